// Emulated sound generation: AY slots, the beeper ramp, the sample buffers and their hand-over.
#include "sound/sound.h"

#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/machine.h"

unsigned char sound_off = 0;
int (*sound_output_silence)(int state) = nullptr;

bool (*sound_buffer_full)(const uint8_t* buffer, int bytes) = nullptr;

SoundState sound = {44100,     1,       0, 0, {0}, 79, {nullptr, nullptr}, 0, {nullptr},
                    {nullptr}, nullptr, 0, 0, 0,   0,  MACHINE_CLOCK_HZ,   1};
AyState ay;

namespace {

// The registers last handed to the synthesiser (valid until the synthesiser is set up again).
uint8_t ay_handed[14];
bool ay_handed_valid = false;

// Tells the synthesiser the output rate: a slot is 3,500,000 / rate T-states of emulated time, fraction included.
void sound_configure_ay() {
    aysynth_set_sound_format(&ay, sound.audio_rate, sound.audio_channels, sound.sample_class == 0 ? 8 : 16);
}

// Gives the next n slots their AY part (or the bias byte without an AY).
void sound_prepare_slots(int n) {
    const int bytes = n * sound_frame_bytes();
    if (machine.ay_present)
        aysynth_gen_sound(&ay, sound.write_pos, bytes);
    else
        std::memset(sound.write_pos, sound.sample_bias, bytes);
}

// Adds the beeper level to one sample, clamped to the device format's range instead of wrapping.
// The bias marks the 8-bit signed and the 16-bit unsigned formats.
inline void sound_add_beeper(uint8_t* slot, int amp) {
    if (sound.sample_class == 0) {
        const bool device_signed = sound.sample_bias != 0;
        int v = slot[0] + amp - sound.sample_bias;
        const int lo = device_signed ? -128 : 0, hi = device_signed ? 127 : 255;
        v = v < lo ? lo : v > hi ? hi : v;
        slot[0] = static_cast<uint8_t>(v);
        return;
    }
    // The AY writes little-endian words; an unsigned device takes the beeper plus half range.
    const bool device_signed = sound.sample_bias == 0;
    const int word = static_cast<int16_t>(slot[0] | (slot[1] << 8));
    int v = word + (amp + (device_signed ? 0 : 128)) * 256;
    const int lo = device_signed ? -32768 : 0, hi = device_signed ? 32767 : 65535;
    v = v < lo ? lo : v > hi ? hi : v;
    if (sound.sample_class == 2) {
        slot[0] = static_cast<uint8_t>(v >> 8);
        slot[1] = static_cast<uint8_t>(v);
    } else {
        slot[0] = static_cast<uint8_t>(v);
        slot[1] = static_cast<uint8_t>(v >> 8);
    }
}

// A completed fill buffer goes to the receiver, then filling moves to the other buffer.
void sound_hand_over() {
    uint8_t* fill = sound.fill_buffer.load();
    if (sound_off) {
        sound.write_pos = fill;
        sound.sample_count = 0;
        return;
    }
    if (sound_buffer_full && !sound_buffer_full(fill, sound.sample_count * sound_frame_bytes())) {
        sound.write_pos = fill;
        sound.sample_count = 0;
        return;
    }
    fill = fill == sound.sample_buffers[0] ? sound.sample_buffers[1] : sound.sample_buffers[0];
    sound.fill_buffer.store(fill);
    sound.write_pos = fill;
    sound.sample_count = 0;
}

// Hands over the first limit samples; samples past a size the hook has just reduced open the next buffer.
void sound_complete_buffer(int limit) {
    const int frame = sound_frame_bytes();
    const int excess = sound.sample_count - limit;
    const uint8_t* tail = sound.fill_buffer.load() + limit * frame;
    sound.sample_count = limit;
    sound_hand_over();
    if (excess > 0) {
        std::memmove(sound.write_pos, tail, static_cast<size_t>(excess) * frame);
        sound.write_pos += excess * frame;
        sound.sample_count = excess;
    }
}

}  // namespace

int sound_set_output_silence(int state) { return sound_output_silence ? sound_output_silence(state) : AUDIO_SILENT; }

int sound_tstates_per_sample(int rate) {
    const int tps = rate > 0 ? sound.clock_hz / rate : 79;
    return tps > 0 ? tps : 1;
}

void sound_set_clock(int clock_hz) {
    if (clock_hz <= 0 || clock_hz == sound.clock_hz) return;
    sound.clock_hz = clock_hz;
    sound.tstates_per_sample = sound_tstates_per_sample(sound.audio_rate);
    aysynth_set_chip_freq(&ay, clock_hz / 2);
}

namespace {

// The synthesiser's preset of a placement: 0 all in the middle, 1 A B C, 2 A C B from left to right.
void apply_stereo() {
    const int preset = sound.audio_channels == 1 || sound.stereo == 0 ? 0 : sound.stereo == 2 ? 2 : 1;
    aysynth_set_stereo(&ay, preset, nullptr);
}

}  // namespace

void sound_set_stereo(int placement) {
    sound.stereo = placement >= 0 && placement <= 2 ? placement : 1;
    apply_stereo();
}

int sound_frame_bytes() { return (sound.sample_class == 0 ? 1 : 2) * sound.audio_channels; }

void sound_set_format(int rate, int channels, int format) {
    sound.audio_rate = rate;
    sound.audio_channels = channels == 2 ? 2 : 1;
    switch (format) {
        case SOUND_U8:
            sound.sample_class = 0;
            sound.sample_bias = 0;
            break;
        case SOUND_S8:
            sound.sample_class = 0;
            sound.sample_bias = 0x80;
            break;
        case SOUND_U16LSB:
            sound.sample_class = 1;
            sound.sample_bias = 0x80;
            break;
        case SOUND_U16MSB:
            sound.sample_class = 2;
            sound.sample_bias = 0x80;
            break;
        case SOUND_S16MSB:
            sound.sample_class = 2;
            sound.sample_bias = 0;
            break;
        default:
            sound.sample_class = 1;
            sound.sample_bias = 0;
            break;
    }
    sound.tstates_per_sample = sound_tstates_per_sample(rate);
    std::memset(&ay, 0, sizeof ay);
    ay_handed_valid = false;
    aysynth_init(&ay);
    aysynth_set_chip_type(&ay, 0, nullptr);
    aysynth_set_chip_freq(&ay, sound.clock_hz / 2);
    // A mono device hears the three channels alike; stereo places them as the setting says.
    apply_stereo();
    sound_configure_ay();
}

int sound_init(int rate, int samples_per_buffer, int channels) {
    if (samples_per_buffer < 1) samples_per_buffer = 1;
    sound.audio_rate = rate;
    sound.audio_channels = channels == 2 ? 2 : 1;
    sound.tstates_per_sample = sound_tstates_per_sample(rate);
    sound.samples_per_buffer.store(samples_per_buffer);
    const int frames = samples_per_buffer + 65536;
    const size_t bytes = static_cast<size_t>(frames) * 2 * sound.audio_channels;
    for (uint8_t*& buffer : sound.sample_buffers) {
        std::free(buffer);
        buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    }
    if (!sound.sample_buffers[0] || !sound.sample_buffers[1]) {
        for (uint8_t*& buffer : sound.sample_buffers) {
            std::free(buffer);
            buffer = nullptr;
        }
        sound.buffer_frames = 0;
        return -1;
    }
    sound.buffer_frames = frames;
    sound_configure_ay();
    sound_reset_buffers();
    return 0;
}

void beeper_set_volume(int v) {
    v &= 0xFF;
    sound.beeper_max = static_cast<uint8_t>(v < 40 ? v : 40);
}

void sound_reset_buffers() {
    sound.write_pos = sound.sample_buffers[0];
    sound.fill_buffer.store(sound.sample_buffers[0]);
    sound.play_buffer.store(sound.sample_buffers[1]);
    sound.sample_count = 0;
}

void sound_step(int tstates) {
    if (!sound.write_pos || tstates <= 0) return;
    // The 128K family has its own clock: the samples and the AY follow the hardware in force.
    sound_set_clock(machine.hardware == HW_48K ? MACHINE_CLOCK_HZ : MACHINE_128K_CLOCK_HZ);
    // The accumulator counts T-states times the sample rate, so that a slot is exactly clock / rate T-states
    // (79.365... at 44100 Hz on the 48K, 80.429... on the 128K) and an emulated second makes exactly rate samples.
    sound.tstate_acc +=
        static_cast<uint64_t>(tstates) * static_cast<uint64_t>(sound.audio_rate > 0 ? sound.audio_rate : 1);
    const uint64_t tps = static_cast<uint64_t>(sound.clock_hz);
    const int step = sound.tstates_per_sample / 8;
    const bool high = machine.speaker_level != 0;
    const int frame = sound_frame_bytes();
    const int channels = sound.audio_channels;
    const int slot_bytes = frame / channels;
    while (sound.tstate_acc >= tps) {
        // The audio hook may change the buffer size at any time: read it once per pass and obey it.
        int limit = sound.samples_per_buffer.load();
        if (limit > sound.buffer_frames) limit = sound.buffer_frames;
        if (limit < 1) limit = 1;
        if (sound.sample_count >= limit) {
            sound_complete_buffer(limit);
            continue;
        }
        // The slots due, counted without a division: a slice brings only a few.
        int n = 0;
        for (uint64_t due = sound.tstate_acc; due >= tps && n < limit - sound.sample_count; due -= tps) ++n;
        // Exactly the slots this pass completes, so the AY's time follows the samples kept.
        sound_prepare_slots(n);
        int amp = sound.beeper_amp;
        for (int i = 0; i < n; ++i) {
            sound.tstate_acc -= tps;
            if (high)
                amp = amp + step < sound.beeper_max ? amp + step : sound.beeper_max;
            else
                amp = amp < step ? 0 : amp - step;
            for (int c = 0; c < channels; ++c) sound_add_beeper(sound.write_pos + c * slot_bytes, amp);
            sound.write_pos += frame;
        }
        sound.beeper_amp = static_cast<uint8_t>(amp);
        sound.sample_count += n;
        if (sound.sample_count >= limit) sound_complete_buffer(limit);
    }
}

void sound_flush() {
    if (sound.write_pos && sound.sample_count > 0) sound_hand_over();
}

void ay_update_registers() {
    if (!machine.ay_present) return;
    // Only a change is handed over: the synthesiser keeps what it was given, and an unchanged hand-over
    // would only make it derive its mixer state again.
    if (ay_handed_valid && !machine.ay_envelope_written && std::memcmp(ay_handed, machine.ay_registers, 14) == 0)
        return;
    std::memcpy(ay_handed, machine.ay_registers, 14);
    ay_handed_valid = true;
    uint8_t regs[14];
    std::memcpy(regs, machine.ay_registers, sizeof regs);
    // Only a write restarts the envelope; the shape's four bits are all the chip keeps.
    if (machine.ay_envelope_written) {
        regs[13] &= 0x0F;
        machine.ay_envelope_written = 0;
    } else {
        regs[13] = 255;
    }
    aysynth_set_regs(&ay, regs);
}

void sound_ay_reset() { aysynth_reset(&ay); }

namespace {

// The generator's own part of a saved state; the fill buffer's samples follow it.
struct SoundSaved {
    uint64_t tstate_acc;
    int sample_count;
    uint8_t beeper_amp;
    AyState ay;
    uint8_t ay_handed[14];  // the registers the synthesiser holds, so that a restored copy hands over as it did
    bool ay_handed_valid;
};

size_t sound_saved_samples_bytes() { return static_cast<size_t>(sound.buffer_frames) * 2 * 2; }

}  // namespace

size_t sound_state_size() { return sizeof(SoundSaved) + sound_saved_samples_bytes(); }

void sound_state_save(uint8_t* out) {
    SoundSaved saved{sound.tstate_acc, sound.sample_count, sound.beeper_amp, ay, {}, ay_handed_valid};
    std::memcpy(saved.ay_handed, ay_handed, sizeof ay_handed);
    std::memcpy(out, &saved, sizeof saved);
    const size_t bytes = static_cast<size_t>(sound.sample_count) * sound_frame_bytes();
    if (sound.fill_buffer.load() && bytes <= sound_saved_samples_bytes())
        std::memcpy(out + sizeof saved, sound.fill_buffer.load(), bytes);
}

void sound_state_restore(const uint8_t* in) {
    SoundSaved saved;
    std::memcpy(&saved, in, sizeof saved);
    sound.tstate_acc = saved.tstate_acc;
    sound.beeper_amp = saved.beeper_amp;
    ay = saved.ay;
    std::memcpy(ay_handed, saved.ay_handed, sizeof ay_handed);
    ay_handed_valid = saved.ay_handed_valid;
    uint8_t* fill = sound.fill_buffer.load();
    const size_t bytes = static_cast<size_t>(saved.sample_count) * sound_frame_bytes();
    if (!fill || bytes > sound_saved_samples_bytes()) {
        sound.sample_count = 0;
        sound.write_pos = fill;
        return;
    }
    std::memcpy(fill, in + sizeof saved, bytes);
    sound.sample_count = saved.sample_count;
    sound.write_pos = fill + bytes;
}
