// A machine driven without a window: every frame drawn into a 320x240 picture, no sound, the keyboard typer run at
// each frame's end, and the frames counted. The headless runner, the benchmarks, the boot snapshot tool and the
// tests build on it.
#pragma once

#include "core/ula.h"

extern int headless_frames;           // frames ended since headless_machine_build
extern RenderTarget headless_target;  // the RGB565 picture every frame is drawn into
// Called at every end of frame after the typer, with the frames ended so far (null: nothing).
extern void (*headless_frame_hook)(int frame);

// Builds the machine for a model from the settings as they stand, with every frame drawn (into headless_target
// unless another target is given) and the sound off; returns the RomStatus of its reset.
int headless_machine_build(int model, RenderTarget* target = &headless_target);
// Runs one frame, then counts it, types and calls the frame hook.
void headless_run_frame();
// Runs frames until `frame` frames have ended.
void headless_run_until(int frame);
// Types text (keyboard_text's notation) from the next frame on; returns the frame at which the typing ends.
int headless_type(const char* text);
