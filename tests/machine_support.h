// Shared set-up of the machine tests: the headless machine of a chosen model built on the project's data, with a
// small front end of the test's own that counts, paces and "presents" frames as the window does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "core/pacing.h"
#include "core/rom.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "tools/headless_machine.h"

// The test machine's drawing target and what its front end counted.
struct TestScreen {
    RenderTarget target;
    uint16_t pixels[320 * 240];
    int frames;                      // frame ends
    int presented;                   // frames the pacing presented
    bool audio_waited;               // handed to the pacing as the audio output's wait
    void (*frame_hook)() = nullptr;  // also called at every frame end (a typer)
};
inline TestScreen test_screen;

// The test front end's end of a frame: counted, paced (frameskip, lateness) and maybe presented.
inline void test_frame_end() {
    test_screen.frames++;
    if (pacing_end_frame(test_screen.audio_waited)) test_screen.presented++;
    if (test_screen.frame_hook) test_screen.frame_hook();
}

// Builds a machine of a model from the source tree's data/, every frame drawn (or one in frameskip), sound off.
inline void test_build_machine(int model, int frameskip = 0) {
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    data_set_directory("");
    TestScreen& s = test_screen;
    memset(s.pixels, 0, sizeof s.pixels);
    s.target = RenderTarget{s.pixels, 640, 320, 240, 0xF800, 0x07E0, 0x001F};
    s.frames = s.presented = 0;
    s.audio_waited = false;
    s.frame_hook = nullptr;
    settings_defaults();
    headless_machine_build(model, &s.target);
    settings.frameskip = frameskip;
    pacing.real_time = false;
    pacing_rearm();
}

// Pixel of the test target at (x, y).
inline uint16_t test_pixel(int x, int y) { return test_screen.pixels[y * 320 + x]; }

// One pass of the main loop; true when it ended a frame (the test front end has then handled it).
inline bool test_run_slice() {
    if (!machine_run_slice()) return false;
    test_frame_end();
    return true;
}

// Advances the beam alone by a slice, handling a frame end as the main loop's front end would.
inline void test_render_slice(int tstates) {
    ula_render_slice(tstates);
    if (!machine.frame_done) return;
    machine.frame_done = 0;
    test_frame_end();
}

// Runs the main loop until n more frames have ended.
inline void test_run_frames(int n) {
    for (int i = 0; i < n; i++) {
        machine_run_frame();
        test_frame_end();
    }
}

// Places bytes in RAM bank n at an offset.
inline void test_poke(int bank, int offset, std::initializer_list<uint8_t> bytes) {
    uint8_t* p = memory_ram_bank(bank) + offset;
    for (uint8_t b : bytes) *p++ = b;
}
