// bench-sound: speed of the sample generator: the beeper alone, with all three AY channels busy, and with an AY
// register rewritten at every slice; the AY's cost per sample is the difference to the beeper alone.
#include <chrono>
#include <cstdio>

#include "core/clock.h"
#include "core/machine.h"
#include "sound/sound.h"

namespace {

bool discard(const uint8_t*, int) { return true; }

// Runs 224 T-state slices for a number of emulated seconds; prints the speed and returns wall seconds.
double bench(const char* name, bool with_ay, bool rewrite) {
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
        if (rewrite) machine.ay_registers[0] = static_cast<uint8_t>(100 + (i & 63));  // a sweep on tone A
        ay_update_registers();
        sound_step(224);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("bench-sound %-18s emulated=%ds wall=%.3fs speed=%.0fx samples_per_s=%.0f\n", name, seconds, wall,
           seconds / wall, seconds * 44100.0 / wall);
    return wall;
}

}  // namespace

int main() {
    const double samples = 120 * 44100.0;
    const double beeper = bench("beeper", false, false);
    const double ay = bench("beeper+ay", true, false);
    const double rewrite = bench("beeper+ay+writes", true, true);
    printf("bench-sound AY cost: %.1f ns per sample; with a register written every slice %.1f ns per sample\n",
           (ay - beeper) / samples * 1e9, (rewrite - beeper) / samples * 1e9);
    return 0;
}
