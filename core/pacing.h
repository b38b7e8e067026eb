// Frame pacing: 50 frames a second with automatic or fixed frame skipping, decided at every end of frame.
#pragma once

#include <cstdint>

// The pacing's state; the frame loop that owns the frame (the window, a test) drives it.
struct PacingState {
    int frameskip_countdown = 0;  // frames still to skip drawing
    uint32_t deadline = 0;        // host milliseconds at which the next frame is due
    int skip_accumulator = 0;     // frames skipped in a row by the automatic frameskip
    int unshown_frames = 0;       // frames ended in a row without a presentation (automatic frameskip)
    bool real_time = false;       // a fixed frameskip with sound off sleeps to real time (no audio output paces it)
};
extern PacingState pacing;

// Paces the frame that has just ended and decides whether the next one is drawn; true when this frame is
// presented. audio_waited: the last sample-buffer hand-over had to wait for the audio output.
bool pacing_end_frame(bool audio_waited);
// Re-arms frame pacing after a pause (menu, reset, turbo loading): deadline now + FRAME_MS, frameskip countdown 0.
void pacing_rearm();
// Host milliseconds of the pacing clock.
uint32_t pacing_now_ms();
// Replaces the pacing clock and sleep (tests); null arguments restore the steady clock and the thread sleep.
void pacing_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms));
