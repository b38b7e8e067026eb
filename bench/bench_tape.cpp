// bench-tape: a standard tape with a 40,000-byte code block, loaded through the firmware's own loader: wall time
// from insertion with Fast Load to the program running, a real-time load's emulated time against the tape, and
// the wall time of a busy loop reading EAR while the tape plays.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "cpu/cpu.h"
#include "tape/tape.h"
#include "tests/tape_images.h"
#include "tools/headless_machine.h"

namespace {

enum { CODE_START = 25000, CODE_SIZE = 40000 };

void build(int model, bool fast_load) {
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    settings_defaults();
    settings.fast_load = fast_load;
    headless_machine_build(model);
}

bool running() { return cpu_get_reg(CPU_PC) == CODE_START + 5; }

// T-states of the tape's signal from the first pilot to the last bit of the last block (the firmware's timing).
double tape_signal_tstates(const std::vector<Bytes>& blocks) {
    std::vector<uint32_t> signal = rom_signal(blocks);
    double t = 0;
    for (size_t i = 0; i + 1 < signal.size(); i++) t += signal[i];  // all but the pause after the last block
    return t;
}

// Wall seconds of `frames` frames of a loop that reads port 0xFE as fast as it can (IN A,(0xFE); JR back: one
// read every 23 T-states) while the tape plays in real time; the best of five runs.
double busy_ear_loop(const char* path, int frames) {
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        build(MODEL_48K, false);
        insert_tape(path);
        static const uint8_t loop[] = {0xF3, 0xDB, 0xFE, 0x18, 0xFC};  // DI; IN A,(0xFE); JR -4
        for (int i = 0; i < int(sizeof loop); i++) memory_write(uint32_t(0x8000 + i), loop[i]);
        cpu_set_reg(CPU_PC, 0x8000);
        machine_play_tape();
        int end = headless_frames + frames;
        auto start = std::chrono::steady_clock::now();
        headless_run_until(end);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wall < best) best = wall;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // "bench-tape busy" measures only the EAR loop (for perf stat and the like).
    bool busy_only = argc > 1 && std::string(argv[1]) == "busy";
    std::vector<Bytes> blocks = loader_blocks(test_code(CODE_SIZE), CODE_START, true);
    const char* path = "bench-tape.tap";
    if (!write_tape_file(path, tap_image(blocks))) {
        fprintf(stderr, "bench-tape: cannot write %s\n", path);
        return 1;
    }
    double tape_seconds = tape_signal_tstates(blocks) / 3500000.0;
    printf("standard tape: BASIC loader and a %d-byte code block, %.1f s of signal\n", CODE_SIZE, tape_seconds);

    for (int model : {MODEL_48K, MODEL_128K}) {
        if (busy_only) break;
        const char* name = model == MODEL_48K ? "48k" : "128k";
        build(model, true);
        auto start = std::chrono::steady_clock::now();
        insert_tape(path);
        while (!running() && machine.frames < 20000u) machine_run_slice();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("%-4s Fast Load: insertion to program running %.3f s wall (%s)\n", name, wall,
               running() ? "running" : "NOT RUNNING");
    }

    for (int model : {MODEL_48K, MODEL_128K}) {
        if (busy_only) break;
        const char* name = model == MODEL_48K ? "48k" : "128k";
        build(model, false);
        insert_tape(path);
        headless_run_until(150);
        headless_run_until(headless_type("LOAD \"\"\\n") + 10);
        machine_play_tape();
        uint64_t t0 = machine.tstates;
        auto start = std::chrono::steady_clock::now();
        while (!running() && machine.frames < 100000u) machine_run_slice();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double emulated = double(machine.tstates - t0) / 3500000.0;
        printf(
            "%-4s real time: %.2f s emulated from play to program running, tape %.2f s: %+.2f %% (%s, %.2f s wall)\n",
            name, emulated, tape_seconds, 100.0 * (emulated - tape_seconds) / tape_seconds,
            running() ? "running" : "NOT RUNNING", wall);
    }
    enum { BUSY_FRAMES = 3000 };
    double busy = busy_ear_loop(path, BUSY_FRAMES);
    printf("48k  busy EAR loop: %d frames (%.0f s emulated, a read every 23 T) in %.3f s wall, %.1f ns per read\n",
           BUSY_FRAMES, BUSY_FRAMES * 69888.0 / 3500000.0, busy, busy * 1e9 / (BUSY_FRAMES * 69888.0 / 23.0));
    std::remove(path);
    return 0;
}
