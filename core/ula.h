// ULA raster renderer: border, paper and flash drawn in step with the processor; the beam ends each frame.
#pragma once

#include <cstddef>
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
// Whether the cells of the frames to come are drawn (the frameskip's decision, made at a frame end).
void ula_set_drawing(bool on);
// T-states of the beam into the current frame (0 = the frame interrupt).
int ula_frame_tstate();
// Puts the beam at a T-state of the frame (as a snapshot left it); nothing is drawn on the way.
void ula_set_frame_tstate(int tstate);
// Bytes of the renderer's state record (beam, flash phase, drawing).
size_t ula_state_size();
// Copies the renderer's state out.
void ula_state_save(uint8_t* out);
// Puts a saved renderer state back; the drawing target stays as it is.
void ula_state_restore(const uint8_t* in);
