// A machine driven without a window, for the headless runner, the benchmarks, the boot snapshot tool and the tests.
#include "tools/headless_machine.h"

#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "tools/keyboard_text.h"

namespace {

// Drives the machine one frame at a time around a single frame counter. Each step runs the
// machine, raises the counter, then lets the typer and after it the hook act on the new number;
// building resets the counter and drops text still being typed.
uint16_t pixels[320 * 240];

}  // namespace

int headless_frames;
// The pitch is in bytes: 320 pixels of 2 bytes make 640.
RenderTarget headless_target = {pixels, 640, 320, 240, 0xF800, 0x07E0, 0x001F};
void (*headless_frame_hook)(int frame) = nullptr;

int headless_machine_build(int model, RenderTarget* target) {
    settings.model = model;
    settings.frameskip = 0;
    settings.sound = 0;
    ula_target = target;
    headless_frames = 0;
    typer_start("", 0);
    return machine_build();
}

void headless_run_frame() {
    machine_run_frame();
    headless_frames++;
    typer_frame(headless_frames);
    if (headless_frame_hook) headless_frame_hook(headless_frames);
}

void headless_run_until(int frame) {
    while (headless_frames < frame) headless_run_frame();
}

int headless_type(const char* text) {
    std::string parsed;
    typer_parse(text, &parsed);
    // The typer next sees headless_frames + 1; a press set for an earlier frame would never match.
    typer_start(parsed, headless_frames + 1);
    return typer_end_frame();
}
