// Shared set-up of the machine tests: a machine of a chosen model built on the project's data, frames counted.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ula.h"
#include "cpu/cpu.h"

// The test machine's drawing target and the counts of its frame-end calls.
struct TestScreen {
    RenderTarget target;
    uint16_t pixels[320 * 240];
    int frames;     // poll_event calls (every frame end)
    int presented;  // present_frame calls
};
inline TestScreen test_screen;

inline void test_count_frame() { test_screen.frames++; }
inline void test_count_present() { test_screen.presented++; }

// Builds a machine of a model from the source tree's data/, every frame drawn, sound off.
inline void test_build_machine(int model, int frameskip = 0) {
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    data_set_directory("");
    TestScreen& s = test_screen;
    memset(s.pixels, 0, sizeof s.pixels);
    s.target = RenderTarget{s.pixels, 640, 320, 240, 0xF800, 0x07E0, 0x001F};
    s.frames = s.presented = 0;
    ula_target = &s.target;
    machine_host.present_frame = test_count_present;
    machine_host.poll_event = test_count_frame;
    settings_defaults();
    settings.model = model;
    settings.frameskip = frameskip;
    settings.sound = 0;
    machine_build();
}

// Pixel of the test target at (x, y).
inline uint16_t test_pixel(int x, int y) { return test_screen.pixels[y * 320 + x]; }

// Runs the main loop until n more frames have ended.
inline void test_run_frames(int n) {
    int until = test_screen.frames + n;
    while (test_screen.frames < until) machine_run_slice();
}

// Places bytes in RAM bank n at an offset.
inline void test_poke(int bank, int offset, std::initializer_list<uint8_t> bytes) {
    uint8_t* p = ram_bank(bank) + offset;
    for (uint8_t b : bytes) *p++ = b;
}
