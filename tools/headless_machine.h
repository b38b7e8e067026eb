// A machine driven without a window: every frame drawn into a 320x240 picture, no sound, the keyboard typer run at
// each frame's end, and the frames counted. The benchmarks and the boot snapshot tool build on it.
#pragma once

#include "core/ula.h"

extern int headless_frames;           // frames ended since headless_machine_build
extern RenderTarget headless_target;  // the RGB565 picture every frame is drawn into

// Builds the machine for a model from the settings as they stand, with every frame drawn and the sound off.
void headless_machine_build(int model);
// Runs slices until `frame` frames have ended.
void headless_run_until(int frame);
// Types text (keyboard_text's notation) from the next frame on; returns the frame at which the typing ends.
int headless_type(const char* text);
