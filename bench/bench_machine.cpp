// bench-machine: the whole machine, headless, running a busy BASIC program on 48K and 128K with every frame drawn.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/machine.h"
#include "core/memory.h"
#include "tools/headless_machine.h"
#include "tools/screen_text.h"

// Random border colour and a random character on a random paper colour at a random place, forever:
// floating-point arithmetic in the ROM calculator, screen printing and port writes in every pass.
static const char* const PROGRAM = "10 BORDER RND*7: PRINT AT RND*21,RND*31; PAPER RND*7;CHR$ (48+RND*40);: GOTO 10\n";

// Types text from the next frame on and runs until it has been typed.
static void type(const char* text) {
    headless_run_until(headless_type(text) + 50);  // the editor lists the program after ENTER
}

static void bench_model(int model, const char* name, int measured_frames) {
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    settings_defaults();
    headless_machine_build(model);
    headless_run_until(100);
    type(PROGRAM);
    type("RUN\n");
    headless_run_until(headless_frames + 50);

    int first = headless_frames;
    uint64_t t0 = machine.tstates;
    auto start = std::chrono::steady_clock::now();
    headless_run_until(first + measured_frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double emulated = static_cast<double>(machine.tstates - t0) / double(MACHINE_CLOCK_HZ);
    // The program is running when the screen fills with characters.
    ScreenFont font;
    int shown = 0;
    std::string rom = std::string(QUORIL_SOURCE_DIR) + "/data/spectrum.rom.gz";
    if (screen_font_load(rom.c_str(), &font))
        for (char c : screen_text_from_memory(font, memory_ram_bank(5))) shown += c != ' ' && c != '\n';
    printf("%-5s frames=%d wall=%.3f s  %.0f frames/s  speed=%.1fx real time  (%d characters on screen)\n", name,
           headless_frames - first, wall, (headless_frames - first) / wall, emulated / wall, shown);
}

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 20000;
    if (n <= 0) n = 20000;
    printf("busy BASIC program, every frame drawn, sound off: %s", PROGRAM);
    bench_model(MODEL_48K, "48k", n);
    bench_model(MODEL_128K, "128k", n);
    return 0;
}
