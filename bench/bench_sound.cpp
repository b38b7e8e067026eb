// bench-sound: speed of the sample generator (beeper alone, and beeper with all three AY channels busy).
#include <chrono>
#include <cstdio>

#include "core/clock.h"
#include "core/machine.h"
#include "sound/sound.h"

static bool discard(const uint8_t*, int) { return true; }

// Runs 224 T-state slices for a number of emulated seconds and prints emulated seconds per wall second.
static void bench(const char* name, bool with_ay) {
    sound_set_format(44100, 1, SOUND_S16LSB);
    sound_init(44100, 1024, 1);
    beeper_set_volume(70);
    sound_buffer_full = discard;
    sound_off = 0;
    // Three tones, noise on B, channel C on a triangle envelope.
    const uint8_t regs[16] = {120, 0, 87, 1, 33, 0, 9, 0x28, 15, 12, 0x10, 200, 0, 14};
    for (int i = 0; i < 16; ++i) machine.ay_registers[i] = regs[i];
    machine.ay_envelope_written = 1;
    machine.ay_present = with_ay ? 0xFF : 0;
    const int seconds = 120;
    const long slices = long(MACHINE_CLOCK_HZ) * seconds / 224;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < slices; ++i) {
        machine.speaker_level = (i >> 6) & 1;
        ay_update_registers();
        sound_step(224);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("bench-sound %-12s emulated=%ds wall=%.3fs speed=%.0fx samples_per_s=%.0f\n", name, seconds, wall,
           seconds / wall, seconds * double(MACHINE_CLOCK_HZ) / 79 / wall);
}

int main() {
    bench("beeper", false);
    bench("beeper+ay", true);
    return 0;
}
