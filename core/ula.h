// ULA raster renderer: border, paper and flash drawn a line at a time behind the beam; the beam ends each frame.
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
// Draws the cells the beam has passed on its line: called before anything they show changes (the border, a
// displayed byte, the shown bank), so that they keep what the ULA read.
void ula_catch_up();
// A byte at offset (0x0000-0x1AFF) of the shown bank is about to change: catches up when the beam passed it.
void ula_screen_written(uint32_t offset);
// Forgets what the lines were drawn from, so the next frame draws each of them (another drawer used the target).
void ula_redraw();
// Rows of the target drawn since the last call, first..end-1; false (and 0, 0) when none was.
bool ula_take_drawn_rows(int* first, int* end);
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
