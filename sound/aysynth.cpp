// The AY-3-8912 sound generator: tables, settings, register decoding and sample generation.
#include "sound/aysynth.h"

#include <cstring>

const char* ay_last_error = nullptr;

namespace {

const int32_t ay_table_16_a[16] = {0,     513,   828,   1239,  1923,  3238,  4926,  9110,
                                   10344, 17876, 24682, 30442, 38844, 47270, 56402, 65535};
const int32_t ay_table_32_a[32] = {0,     0,     190,   286,   375,   470,   560,   664,   866,   1130,  1515,
                                   1803,  2253,  2848,  3351,  3862,  4844,  6058,  7290,  8559,  10474, 12878,
                                   15297, 17787, 21500, 26172, 30866, 35676, 42664, 50986, 58842, 65535};
const int32_t ay_table_16_b[16] = {0,     836,   1212,  1773,  2619,  3875,  5397,  8823,
                                   10392, 16706, 23339, 29292, 36969, 46421, 55195, 65535};
const int32_t ay_table_32_b[32] = {0,     0,     248,   450,   670,   826,   1010,  1239,  1552,  1919,  2314,
                                   2626,  3131,  3778,  4407,  5031,  5968,  7161,  8415,  9622,  11421, 13689,
                                   15957, 18280, 21759, 26148, 30523, 34879, 41434, 49404, 57492, 65535};

// Stereo presets: first for 16-level chips, then for 32-level chips (whose side channels leak less).
const int32_t ay_stereo_presets[2][7][6] = {
    {{100, 100, 100, 100, 100, 100},
     {100, 33, 70, 70, 33, 100},
     {100, 33, 33, 100, 70, 70},
     {70, 70, 100, 33, 33, 100},
     {33, 100, 100, 33, 70, 70},
     {70, 70, 33, 100, 100, 33},
     {33, 100, 70, 70, 100, 33}},
    {{100, 100, 100, 100, 100, 100},
     {100, 5, 70, 70, 5, 100},
     {100, 5, 5, 100, 70, 70},
     {70, 70, 100, 5, 5, 100},
     {5, 100, 100, 5, 70, 70},
     {70, 70, 5, 100, 100, 5},
     {5, 100, 70, 70, 100, 5}},
};

// Envelope curves shared by every generator: 16 shapes x 128 positions of levels 0..31.
uint8_t ay_envelope_curves[16][128];
bool ay_envelope_built = false;

// Full output level of a sample with every channel at its loudest.
const int64_t AY_FULL_LEVEL = 24575;

void ay_build_envelopes() {
    for (int s = 0; s < 16; ++s) {
        const bool attack = s & 4, cont = s & 8, alternate = s & 2, hold_bit = s & 1;
        int v = attack ? -1 : 32;
        int d = attack ? 1 : -1;
        bool holding = false;
        for (int p = 0; p < 128; ++p) {
            if (!holding) {
                v += d;
                if (v < 0 || v > 31) {
                    if (cont) {
                        if (alternate) d = -d;
                        v = d > 0 ? 0 : 31;
                        if (hold_bit) {
                            v = d > 0 ? 31 : 0;
                            holding = true;
                        }
                    } else {
                        v = 0;
                        holding = true;
                    }
                }
            }
            ay_envelope_curves[s][p] = static_cast<uint8_t>(v);
        }
    }
    ay_envelope_built = true;
}

bool ay_ready(const AyState* ay) { return ay && ay->magic == AY_MAGIC; }

// Recomputes the tick rate, the weighted volume tables and the output scaling.
void ay_prepare(AyState* ay) {
    if (!ay_envelope_built) ay_build_envelopes();
    if (ay->default_chip) aysynth_set_chip_type(ay, 0, nullptr);
    if (ay->default_stereo) aysynth_set_stereo(ay, 1, nullptr);
    if (ay->default_format) aysynth_set_sound_format(ay, 44100, 2, 16);
    // Fixed point keeps the chip's time exact when a sample is not a whole number of ticks.
    const int64_t clock = ay->chip_clock > 0 ? ay->chip_clock : 0;
    int64_t step = clock * 65536 / (8 * static_cast<int64_t>(ay->output_rate));
    if (step > INT32_MAX) step = INT32_MAX;
    if (step < 0) step = 0;
    ay->ticks_per_sample = static_cast<int32_t>(step);
    for (int w = 0; w < 6; ++w)
        for (int i = 0; i < 32; ++i)
            ay->mix_table[w][i] = static_cast<int32_t>(ay->volume_table[i] * ay->channel_weights[w] * 0.01);
    int64_t left = int64_t(ay->mix_table[0][31]) + ay->mix_table[2][31] + ay->mix_table[4][31];
    int64_t right = int64_t(ay->mix_table[1][31]) + ay->mix_table[3][31] + ay->mix_table[5][31];
    int64_t loudest = left > right ? left : right;
    // Per tick, so that samples of 4 and of 5 ticks come out at the same level; rounded up so
    // that no sample passes full level.
    int64_t divisor = (loudest * 256 + AY_FULL_LEVEL - 1) / AY_FULL_LEVEL;
    ay->amplitude_divisor = static_cast<int32_t>(divisor > INT32_MAX ? INT32_MAX : divisor);
    ay->dirty = 0;
}

// Advances the generators by one tick of 8 chip clock cycles.
inline void ay_tick(AyState* ay) {
    for (int c = 0; c < 3; ++c) {
        if (++ay->tone_counter[c] >= ay->tone_period[c]) {
            ay->tone_counter[c] = 0;
            ay->tone_bit[c] ^= 1;
        }
    }
    if (++ay->noise_counter >= 2 * ay->noise_period) {
        ay->noise_counter = 0;
        uint32_t seed = static_cast<uint32_t>(ay->noise_seed);
        // 17-bit shift register fed back from bits 16 and 13; higher bits never matter.
        seed = ((seed * 2 + 1) ^ (((seed >> 16) ^ (seed >> 13)) & 1)) & 0x1FFFF;
        ay->noise_seed = static_cast<int32_t>(seed);
        ay->noise_bit = (seed >> 16) & 1;
    }
    if (++ay->envelope_counter >= ay->envelope_period) {
        ay->envelope_counter = 0;
        if (++ay->envelope_position > 127) ay->envelope_position = 64;
    }
}

}  // namespace

void aysynth_init(AyState* ay) {
    if (!ay) return;
    ay->default_chip = ay->default_stereo = ay->default_format = 1;
    ay->chip_clock = 1773400;
    ay->dirty = 1;
    ay->magic = AY_MAGIC;
    aysynth_reset(ay);
}

void aysynth_reset(AyState* ay) {
    if (!ay_ready(ay)) return;
    for (int c = 0; c < 3; ++c) {
        ay->tone_counter[c] = 0;
        ay->tone_bit[c] = 0;
    }
    ay->noise_counter = ay->noise_bit = 0;
    ay->envelope_counter = ay->envelope_position = 0;
    ay->tick_fraction = 0;
    ay->noise_seed = 0xFFFF;
}

int aysynth_set_chip_type(AyState* ay, int type, const int32_t* custom_table) {
    if (!ay_ready(ay)) return 0;
    if (type != 8 && type != 9 && custom_table) {
        ay_last_error = "For non-custom chip type 'custom_table' param must be NULL";
        return 0;
    }
    const int32_t* levels = nullptr;
    int count = 16;
    switch (type) {
        case 0:
        case 2: levels = ay_table_16_a; break;
        case 1:
        case 3:
            levels = ay_table_32_a;
            count = 32;
            break;
        case 4: levels = ay_table_16_b; break;
        case 5:
            levels = ay_table_32_b;
            count = 32;
            break;
        case 8: levels = custom_table; break;
        case 9:
            levels = custom_table;
            count = 32;
            break;
        default: ay_last_error = "Incorrect chip type"; return 0;
    }
    if (!levels) {
        ay_last_error = "For custom chip type 'custom_table' param must not be NULL";
        return 0;
    }
    for (int i = 0; i < 32; ++i) ay->volume_table[i] = count == 32 ? levels[i] : levels[i / 2];
    ay->table_is_32_level = count == 32;
    ay->default_chip = 0;
    ay->dirty = 1;
    return 1;
}

void aysynth_set_chip_freq(AyState* ay, int clock_hz) {
    if (!ay_ready(ay)) return;
    ay->chip_clock = clock_hz < 0 ? 0 : clock_hz;
    ay->dirty = 1;
}

int aysynth_set_stereo(AyState* ay, int stereo_type, const int32_t* custom_eq) {
    if (!ay_ready(ay)) return 0;
    if (stereo_type != AY_STEREO_CUSTOM && custom_eq) {
        ay_last_error = "Stereo type not custom, 'custom_eq' parametr must be NULL";
        return 0;
    }
    const int32_t* weights;
    if (stereo_type >= 0 && stereo_type <= 6) {
        weights = ay_stereo_presets[ay->table_is_32_level ? 1 : 0][stereo_type];
    } else if (stereo_type == AY_STEREO_CUSTOM) {
        if (!custom_eq) {
            ay_last_error = "Stereo type custom, 'custom_eq' param must not be NULL";
            return 0;
        }
        weights = custom_eq;
    } else {
        ay_last_error = "Incorrect stereo type";
        return 0;
    }
    std::memcpy(ay->channel_weights, weights, sizeof ay->channel_weights);
    ay->default_stereo = 0;
    ay->dirty = 1;
    return 1;
}

int aysynth_set_sound_format(AyState* ay, int rate, int channels, int bits_per_sample) {
    if (!ay_ready(ay)) return 0;
    if (bits_per_sample != 8 && bits_per_sample != 16) {
        ay_last_error = "Incorrect bits value";
        return 0;
    }
    if (channels != 1 && channels != 2) {
        ay_last_error = "Incorrect number of channels";
        return 0;
    }
    if (rate < 50) {
        ay_last_error = "Incorrect output sound freq";
        return 0;
    }
    ay->output_rate = rate;
    ay->output_channels = channels;
    ay->output_bits = bits_per_sample;
    ay->default_format = 0;
    ay->dirty = 1;
    return 1;
}

void aysynth_set_regs(AyState* ay, const uint8_t* regs) {
    if (!ay_ready(ay) || !regs) return;
    for (int c = 0; c < 3; ++c) {
        ay->tone_period[c] = (regs[2 * c + 1] & 0x0F) * 256 + regs[2 * c];
        ay->tone_enable[c] = 1 - ((regs[7] >> c) & 1);
        ay->noise_enable[c] = 1 - ((regs[7] >> (3 + c)) & 1);
        ay->amplitude[c] = regs[8 + c] & 0x0F;
        ay->envelope_mode[c] = regs[8 + c] & 0x10;
    }
    ay->noise_period = regs[6] & 0x1F;
    ay->envelope_period = regs[11] + regs[12] * 256;
    if (regs[13] != 255) {
        ay->envelope_shape = regs[13] & 0x0F;
        ay->envelope_counter = 0;
        ay->envelope_position = 0;
    }
}

uint8_t* aysynth_gen_sound(AyState* ay, void* buffer, size_t byte_count) {
    if (!ay_ready(ay)) return nullptr;
    if (ay->dirty) ay_prepare(ay);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t frame_bytes = static_cast<size_t>(ay->output_channels) * (ay->output_bits / 8);
    const size_t count = byte_count / frame_bytes;
    const bool stereo = ay->output_channels == 2;
    const bool wide = ay->output_bits == 16;
    for (size_t n = 0; n < count; ++n) {
        const int64_t frac = int64_t(ay->tick_fraction) + ay->ticks_per_sample;
        const int ticks = static_cast<int>(frac >> 16);
        ay->tick_fraction = static_cast<int32_t>(frac & 0xFFFF);
        // Below one tick per sample the output is held at the current levels.
        const int looks = ticks > 0 ? ticks : 1;
        int64_t left = 0, right = 0;
        for (int t = 0; t < looks; ++t) {
            if (ticks > 0) ay_tick(ay);
            for (int c = 0; c < 3; ++c) {
                if ((ay->tone_enable[c] && !ay->tone_bit[c]) || (ay->noise_enable[c] && !ay->noise_bit)) continue;
                const int index = ay->envelope_mode[c] ? ay_envelope_curves[ay->envelope_shape][ay->envelope_position]
                                                       : 2 * ay->amplitude[c] + 1;
                left += ay->mix_table[2 * c][index];
                right += ay->mix_table[2 * c + 1][index];
            }
        }
        int64_t scale = int64_t(looks) * ay->amplitude_divisor;
        // A divisor of 0 only comes from all-silent weights or levels.
        int32_t l = static_cast<int32_t>(scale ? left * 256 / scale : left / looks);
        int32_t r = static_cast<int32_t>(scale ? right * 256 / scale : right / looks);
        if (wide) {
            *out++ = l & 0xFF;
            *out++ = (l >> 8) & 0xFF;
            if (stereo) {
                *out++ = r & 0xFF;
                *out++ = (r >> 8) & 0xFF;
            }
        } else {
            *out++ = static_cast<uint8_t>((l >> 8) | 0x80);
            if (stereo) *out++ = static_cast<uint8_t>((r >> 8) | 0x80);
        }
    }
    return out;
}
