// bench-machine: the whole machine, headless, every frame drawn: a BORDER loop, a busy BASIC program and an AY
// program with its sound written, on 48K and 128K.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "core/machine.h"
#include "core/memory.h"
#include "sound/wav.h"
#include "tools/headless_machine.h"
#include "tools/screen_text.h"

namespace {

// One workload: the program typed and run, and whether the sound (beeper and AY) is generated and written.
struct Workload {
    const char* name;
    const char* program;  // program lines, typed before RUN; none for a direct command
    const char* command;  // what starts it
    bool sound;
    const char* what;
};

// A border stripe loop: port writes and little else; random characters at random places on random paper under a
// random border (floating-point arithmetic in the ROM calculator, screen printing, port writes in every pass);
// a tone and noise under the envelope on all three AY channels, the program waiting in PAUSE 0 while the sound
// is made and written to a WAV file (the 48K with an AY add-on).
const Workload WORKLOADS[] = {
    {"border", "10 BORDER 1: BORDER 2: BORDER 4: BORDER 6: GOTO 10\n", "RUN\n", false, "BORDER loop, sound off"},
    {"busy", "10 BORDER RND*7: PRINT AT RND*21,RND*31; PAPER RND*7;CHR$ (48+RND*40);: GOTO 10\n", "RUN\n", false,
     "busy BASIC, sound off"},
    {"ay", nullptr,
     "OUT 2^16-3,7: OUT 49149,54: OUT 2^16-3,8: OUT 49149,16: OUT 2^16-3,6: OUT 49149,9: OUT 2^16-3,9: "
     "OUT 49149,12: OUT 2^16-3,2: OUT 49149,77: OUT 2^16-3,12-1: OUT 49149,40: OUT 2^16-3,12: OUT 49149,0: "
     "OUT 2^16-3,13: OUT 49149,12: PAUSE 0\n",
     true, "AY program, sound written"},
};

// Types text from the next frame on and runs until it has been typed.
void type(const char* text) {
    headless_run_until(headless_type(text) + 50);  // the editor lists a program line after ENTER
}

// Characters shown on the screen: a program that runs prints them, one that stopped with an error prints few.
int characters_shown() {
    ScreenFont font;
    int shown = 0;
    std::string rom = std::string(QUORIL_SOURCE_DIR) + "/data/spectrum.rom.gz";
    if (screen_font_load(rom.c_str(), &font))
        for (char c : screen_text_from_memory(font, memory_ram_bank(5) + machine.screen_bank_offset))
            shown += c != ' ' && c != '\n';
    return shown;
}

void bench(const Workload& w, int model, const char* model_name, int measured_frames) {
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    settings_defaults();
    headless_machine_build(model);
    char wav[] = "/tmp/bench-machine-XXXXXX";
    int fd = -1;
    if (w.sound) {
        settings.ay_sound = 1;  // the 48K's add-on
        settings.sound = -1;
        apply_settings();
        fd = mkstemp(wav);
        if (fd < 0 || wav_record_start(wav) != 0) {
            printf("%-6s %-5s cannot write a WAV file in /tmp\n", w.name, model_name);
            if (fd >= 0) close(fd);
            return;
        }
    }
    headless_run_until(100);
    if (w.program) type(w.program);
    type(w.command);
    headless_run_until(headless_frames + 50);

    int first = headless_frames;
    uint64_t t0 = machine.tstates;
    auto start = std::chrono::steady_clock::now();
    headless_run_until(first + measured_frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double emulated = double(machine.tstates - t0) / double(MACHINE_CLOCK_HZ);
    if (w.sound) {
        wav_record_stop();
        close(fd);
        unlink(wav);
    }
    printf("%-6s %-5s frames=%d wall=%.3f s  %6.0f frames/s  speed=%6.1fx real time  (%d characters on screen)\n",
           w.name, model_name, headless_frames - first, wall, (headless_frames - first) / wall, emulated / wall,
           characters_shown());
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 20000;
    if (n <= 0) n = 20000;
    const char* only = argc > 2 ? argv[2] : nullptr;  // one workload by name
    for (const Workload& w : WORKLOADS) {
        if (only && strcmp(only, w.name) != 0) continue;
        printf("%s: %s%s", w.what, w.program ? w.program : "", w.program ? "" : "direct command\n");
        bench(w, MODEL_48K, "48k", n);
        bench(w, MODEL_128K, "128k", n);
    }
    return 0;
}
