// The AY-3-8912 sound generator: tables, settings, register decoding and sample generation.
#include "sound/aysynth.h"

#include <cstring>
#include <utility>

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
// Scaled sums below 2^AY_EXACT_BITS are divided by multiplying with a reciprocal, exactly.
const int AY_EXACT_BITS = 48;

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
    // A sample spans the whole ticks of its share or one more; without a whole tick it is one look.
    const int32_t whole = ay->ticks_per_sample >> 16;
    ay->scale_first_ticks = whole > 0 ? whole : 1;
    for (int i = 0; i < 2; ++i) {
        const uint64_t d =
            uint64_t(ay->scale_first_ticks + i) * uint64_t(ay->amplitude_divisor > 0 ? ay->amplitude_divisor : 1);
        int shift = 0;
        while ((uint64_t(1) << shift) < d) ++shift;
        ay->scale_shift[i] = AY_EXACT_BITS + shift;
        ay->scale_multiplier[i] = static_cast<uint64_t>(((unsigned __int128)1 << (AY_EXACT_BITS + shift)) / d) + 1;
    }
    ay->mixer_ready = 0;
    ay->dirty = 0;
}

// Scales a sample's summed levels: sum * 256 / (ticks * amplitude_divisor), cut toward zero as the division
// would, through a multiplication by the reciprocal wherever that is exact (non-negative sums below
// 2^AY_EXACT_BITS).
struct AyScaler {
    int64_t divisor;
    int32_t first_ticks;
    uint64_t multiplier[2];
    int32_t shift[2];

    int32_t scale(int64_t sum, int looks) const {
        const int64_t scale = int64_t(looks) * divisor;
        // A divisor of 0 only comes from all-silent weights or levels.
        if (!scale) return static_cast<int32_t>(sum / looks);
        const int64_t n = sum * 256;
        const uint32_t i = static_cast<uint32_t>(looks - first_ticks);
        if (n >= 0 && n < (int64_t(1) << AY_EXACT_BITS) && i < 2)
            return static_cast<int32_t>(
                static_cast<uint64_t>((static_cast<unsigned __int128>(n) * multiplier[i]) >> shift[i]));
        return static_cast<int32_t>(n / scale);
    }
};

// Looks up each channel's volume: the envelope's present level or its fixed amplitude.
inline void ay_channel_volumes(AyState* ay) {
    for (int c = 0; c < 3; ++c) {
        const int index = ay->envelope_mode[c] ? ay_envelope_curves[ay->envelope_shape][ay->envelope_position]
                                               : 2 * ay->amplitude[c] + 1;
        ay->channel_left[c] = ay->mix_table[2 * c][index];
        ay->channel_right[c] = ay->mix_table[2 * c + 1][index];
    }
}

// Sums the levels of the channels that sound with the given tone outputs: tone output high (or tone off) and
// noise high (or noise off).
inline void ay_sum(const AyState* ay, uint32_t tones, int64_t* left, int64_t* right) {
    const uint32_t on = (tones | ay->tone_free) & (ay->noise_bit ? 7u : ay->noise_free);
    int64_t l = 0, r = 0;
    for (int c = 0; c < 3; ++c) {
        if (!((on >> c) & 1)) continue;
        l += ay->channel_left[c];
        r += ay->channel_right[c];
    }
    *left = l;
    *right = r;
}

// The present sums, and those of the next tick at which the fast tones will have turned over.
inline void ay_mix(AyState* ay) {
    const uint32_t tones = (ay->tone_bit[0] & 1) | (ay->tone_bit[1] & 1) << 1 | (ay->tone_bit[2] & 1) << 2;
    ay_sum(ay, tones, &ay->level_left, &ay->level_right);
    if (ay->fast_tones)
        ay_sum(ay, tones ^ ay->fast_tones, &ay->flip_left, &ay->flip_right);
    else
        ay->flip_left = ay->level_left, ay->flip_right = ay->level_right;
}

// Ticks up to and including the next one at which a counter reaches its period (at least 1: a counter already
// at or past a lowered period turns over at the next tick). The fast tones are not events.
inline int32_t ay_ticks_to_event(const AyState* ay) {
    int32_t k = INT32_MAX;
    for (int c = 0; c < 3; ++c) {
        if ((ay->fast_tones >> c) & 1) continue;
        const int32_t d = ay->tone_period[c] - ay->tone_counter[c];
        k = d < k ? d : k;
    }
    const int32_t dn = 2 * ay->noise_period - ay->noise_counter;
    const int32_t de = ay->envelope_period - ay->envelope_counter;
    k = dn < k ? dn : k;
    k = de < k ? de : k;
    return k > 1 ? k : 1;
}

// Derives the mixer state from the registers and the generators.
void ay_mixer_setup(AyState* ay) {
    ay->tone_free = ay->noise_free = ay->enveloped = ay->fast_tones = 0;
    for (int c = 0; c < 3; ++c) {
        ay->fast_tones |= uint32_t(ay->tone_period[c] <= 1) << c;
        ay->tone_free |= uint32_t(!ay->tone_enable[c]) << c;
        ay->noise_free |= uint32_t(!ay->noise_enable[c]) << c;
        ay->enveloped |= uint32_t(ay->envelope_mode[c] != 0) << c;
    }
    ay_channel_volumes(ay);
    ay->silent = !ay->enveloped;
    for (int c = 0; c < 3; ++c) ay->silent &= ay->channel_left[c] == 0 && ay->channel_right[c] == 0;
    ay_mix(ay);
    ay->ticks_to_event = ay_ticks_to_event(ay);
    ay->mixer_ready = 1;
}

// One step of the noise generator: a 17-bit shift register fed back from bits 16 and 13; higher bits never matter.
inline void ay_noise_step(AyState* ay) {
    const uint32_t seed = static_cast<uint32_t>(ay->noise_seed);
    const uint32_t next = ((seed * 2 + 1) ^ (((seed >> 16) ^ (seed >> 13)) & 1)) & 0x1FFFF;
    ay->noise_seed = static_cast<int32_t>(next);
    ay->noise_bit = (next >> 16) & 1;
}

// Advances every counter but the fast tones' by k ticks and turns over those that reach their period at the last
// of them (the ticks before it hold no event); the fast tones turn over at that tick as at every other. Then
// brings the mixer up to date.
inline void ay_advance(AyState* ay, int32_t k) {
    for (int c = 0; c < 3; ++c) {
        if ((ay->fast_tones >> c) & 1) {
            ay->tone_bit[c] ^= 1;
            continue;
        }
        ay->tone_counter[c] += k;
        if (ay->tone_counter[c] >= ay->tone_period[c]) {
            ay->tone_counter[c] = 0;
            ay->tone_bit[c] ^= 1;
        }
    }
    ay->noise_counter += k;
    if (ay->noise_counter >= 2 * ay->noise_period) {
        ay->noise_counter = 0;
        ay_noise_step(ay);
    }
    ay->envelope_counter += k;
    if (ay->envelope_counter >= ay->envelope_period) {
        ay->envelope_counter = 0;
        if (++ay->envelope_position > 127) ay->envelope_position = 64;
        if (ay->enveloped) ay_channel_volumes(ay);
    }
    ay_mix(ay);
    ay->ticks_to_event = ay_ticks_to_event(ay);
}

// Adds the levels of n ticks without an event: the fast tones turn over at each of them, so the sums alternate,
// the flipped one first.
inline void ay_span(AyState* ay, int32_t n, int64_t* left, int64_t* right) {
    if (n <= 0) return;
    const int64_t odd = (n + 1) / 2, even = n / 2;
    *left += ay->flip_left * odd + ay->level_left * even;
    *right += ay->flip_right * odd + ay->level_right * even;
    if (n & 1) {
        for (int c = 0; c < 3; ++c) ay->tone_bit[c] ^= (ay->fast_tones >> c) & 1;
        std::swap(ay->level_left, ay->flip_left);
        std::swap(ay->level_right, ay->flip_right);
    }
}

// Writes one output frame of scaled levels: little-endian 16-bit words, or unsigned bytes of their top halves.
inline uint8_t* ay_put_frame(uint8_t* out, int32_t l, int32_t r, bool wide, bool stereo) {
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
    return out;
}

// Turnovers of a counter over k ticks, as the chip counts them: the first when it reaches its period (at the next
// tick if it is already there or past it), then one every period ticks (every tick for a period of 0 or 1).
// Leaves the counter where the last tick puts it.
inline int64_t ay_turnovers(int32_t* counter, int32_t period, int64_t k) {
    const int64_t first = period - *counter > 1 ? period - *counter : 1;
    if (k < first) {
        *counter += static_cast<int32_t>(k);
        return 0;
    }
    const int64_t every = period > 1 ? period : 1, after = k - first;
    *counter = static_cast<int32_t>(after % every);
    return 1 + after / every;
}

// Runs k ticks of a silent chip: nothing of it is heard, so each generator goes straight to where k ticks take it.
void ay_skip(AyState* ay, int64_t k) {
    for (int c = 0; c < 3; ++c)
        ay->tone_bit[c] ^= static_cast<int32_t>(ay_turnovers(&ay->tone_counter[c], ay->tone_period[c], k) & 1);
    for (int64_t m = ay_turnovers(&ay->noise_counter, 2 * ay->noise_period, k); m > 0; --m) ay_noise_step(ay);
    const int64_t steps = ay_turnovers(&ay->envelope_counter, ay->envelope_period, k);
    const int64_t position = ay->envelope_position + steps;  // past 127 the curve repeats its second half
    ay->envelope_position = static_cast<int32_t>(position <= 127 ? position : 64 + (position - 128) % 64);
    ay_mix(ay);
    ay->ticks_to_event = ay_ticks_to_event(ay);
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
    ay->mixer_ready = 0;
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
    ay->mixer_ready = 0;
}

uint8_t* aysynth_gen_sound(AyState* ay, void* buffer, size_t byte_count) {
    if (!ay_ready(ay)) return nullptr;
    if (ay->dirty) ay_prepare(ay);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const bool stereo = ay->output_channels == 2;
    const bool wide = ay->output_bits == 16;
    const size_t count = byte_count >> (int(stereo) + int(wide));  // frames of 1, 2 or 4 bytes
    if (!count) return out;
    if (!ay->mixer_ready) ay_mixer_setup(ay);
    const AyScaler scaler = {ay->amplitude_divisor,
                             ay->scale_first_ticks,
                             {ay->scale_multiplier[0], ay->scale_multiplier[1]},
                             {ay->scale_shift[0], ay->scale_shift[1]}};
    const int32_t step = ay->ticks_per_sample;
    int32_t fraction = ay->tick_fraction;
    if (ay->silent) {
        // Every sample is the level 0; the generators still run, so that a later write finds them where the chip
        // would have them.
        const int64_t end = int64_t(fraction) + int64_t(step) * int64_t(count);
        ay->tick_fraction = static_cast<int32_t>(end & 0xFFFF);
        ay_skip(ay, end >> 16);
        const int32_t zero = scaler.scale(0, 1);
        for (size_t n = 0; n < count; ++n) out = ay_put_frame(out, zero, zero, wide, stereo);
        return out;
    }
    // The output changes only where a counter turns over: between two such events every tick adds the same
    // levels, so the generators go from event to event. Ticks passed without an event are added to the
    // counters at the next event (or at the end).
    int32_t until = ay->ticks_to_event;
    int32_t quiet = 0;
    int64_t ticked = 0;
    for (size_t n = 0; n < count; ++n) {
        const int64_t frac = int64_t(fraction) + step;
        const int32_t ticks = static_cast<int32_t>(frac >> 16);
        fraction = static_cast<int32_t>(frac & 0xFFFF);
        // Below one tick per sample the output is held at the current levels.
        int looks = 1;
        int64_t left = ay->level_left, right = ay->level_right;
        if (ticks > 0) {
            looks = ticks;
            left = right = 0;
            int32_t rest = ticks;
            while (until <= rest) {
                ay_span(ay, until - 1, &left, &right);
                ay_advance(ay, quiet + until);
                quiet = 0;
                rest -= until;
                until = ay->ticks_to_event;
                left += ay->level_left;
                right += ay->level_right;
            }
            ay_span(ay, rest, &left, &right);
            until -= rest;
            quiet += rest;
            ticked += ticks;
        }
        out = ay_put_frame(out, scaler.scale(left, looks), stereo ? scaler.scale(right, looks) : 0, wide, stereo);
    }
    // A fast tone's counter is back at 0 after every tick; the others take the ticks since their last event.
    for (int c = 0; c < 3; ++c) {
        if (!((ay->fast_tones >> c) & 1))
            ay->tone_counter[c] += quiet;
        else if (ticked)
            ay->tone_counter[c] = 0;
    }
    ay->noise_counter += quiet;
    ay->envelope_counter += quiet;
    ay->ticks_to_event = until;
    ay->tick_fraction = fraction;
    return out;
}
