// A machine driven without a window, for the benchmarks and the boot snapshot tool.
#include "tools/headless_machine.h"

#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "tools/keyboard_text.h"

namespace {

uint16_t pixels[320 * 240];

void count_frame() {
    headless_frames++;
    typer_frame(headless_frames);
}

}  // namespace

int headless_frames;
RenderTarget headless_target = {pixels, 640, 320, 240, 0xF800, 0x07E0, 0x001F};

void headless_machine_build(int model) {
    settings.model = model;
    settings.frameskip = 0;
    settings.sound = 0;
    ula_target = &headless_target;
    machine_host.present_frame = nullptr;
    machine_host.poll_event = count_frame;
    headless_frames = 0;
    machine_build();
}

void headless_run_until(int frame) {
    while (headless_frames < frame) machine_run_slice();
}

int headless_type(const char* text) {
    std::string parsed;
    typer_parse(text, &parsed);
    typer_start(parsed, headless_frames + 1);
    return typer_end_frame();
}
