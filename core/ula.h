// ULA raster renderer: border, paper and flash drawn in step with the processor, and frame pacing.
#pragma once

#include <cstdint>

// A 16-bit drawing target (320x240 for the machine) and its pixel format.
struct RenderTarget {
    uint16_t* pixels;              // first pixel
    int pitch;                     // bytes per row
    int width, height;             // in pixels
    uint32_t rmask, gmask, bmask;  // channel masks of a 16-bit pixel
};
extern RenderTarget* ula_target;  // the target the renderer draws into

// Builds display-order tables, colour and pixel-block tables for a target and restarts the beam.
void build_render_tables(RenderTarget* target);
// Advances the beam by a slice of T-states; ends the frame when it wraps.
void ula_render_slice(int tstates);
// Re-arms frame pacing: deadline now + FRAME_MS, audio_wait_count 0, frameskip countdown 0.
void pacing_rearm();
// Host milliseconds of the pacing clock.
uint32_t host_ticks_ms();
// Replaces the pacing clock and sleep (tests); null arguments restore the steady clock and the thread sleep.
void pacing_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms));
