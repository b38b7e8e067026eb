// Host window and video mode, the ScreenSurface, and frame presentation through OpenGL or SDL's 2D path.
#pragma once

#include <SDL.h>
#include <cstdint>

// The display module's state; one record for the life of the program.
struct DisplayState {
    SDL_Surface* screen;                // window surface of the mode in force; none before a mode is set
    SDL_Surface* target;                // the ScreenSurface handed to callers (stable across mode changes)
    int request_width, request_height;  // window size to ask for; 0 until chosen or resized
    int screen_width, screen_height;    // largest fullscreen mode, then the window obtained
    int picture_width, picture_height;  // picture size of the last mode set
    int picture_bpp;                    // 16 or 32
    uint32_t mode_flags;                // SDL flags of the mode in force
    int offset_x, offset_y;             // picture corner in projection units (window pixels on the 2D path)
    int resize_countdown;               // presents left before a pending resize; 0 = none
    unsigned picture_texture;           // texture showing the ScreenSurface
    int texture_width, texture_height;  // power-of-two texture size
    uint8_t* texture_pixels;            // the ScreenSurface's pixel memory
    uint8_t* rgba_buffer;               // 8-bit RGBA upload buffer when the driver refuses 5-6-5 data
    bool linear_filter;                 // picture texture filtering: linear or nearest
    bool blur, scanlines, mask;         // presentation effects
    unsigned scanline_texture, mask_texture;
    double scanline_t;         // highest t coordinate on the scan-line texture
    float mask_s, mask_t;      // highest s and t coordinates on the mask texture
    float depth;               // z of the next picture quad
    bool opengl;               // the mode in force presents through OpenGL
    bool multitexture;         // two texture units: picture and overlays drawn in one pass
    unsigned overlay_texture;  // scan lines and mask composed into one texture
    unsigned blur_texture;     // picture and blur composed at picture resolution
    uint8_t* blur_buffer;      // its upload buffer, (picture + 2) x (picture + 2) RGBA
    int mode_count;            // successful mode sets so far
    bool stale;                // the window needs the whole picture again (mode, resize, effects, expose)
    int idle_presents;         // presents skipped since the last one, the picture unchanged
};
extern DisplayState display;

// Called after every mode set (the ScreenSurface's pixels, size or pitch may have changed).
extern void (*video_mode_listener)();

// Projection of the picture into the window: x range 0..right, y range 0..bottom, picture corner.
struct VideoProjection {
    double right, bottom;
    int offset_x, offset_y;
};

// Opens the window for a width x height picture (bpp 16 or 32); returns the ScreenSurface or none.
SDL_Surface* video_set_mode(int width, int height, int bpp, uint32_t flags);
// Shows the ScreenSurface: pending resize, texture upload, picture and effect quads, buffer swap.
void video_present(SDL_Surface* surface);
// Shows the ScreenSurface when rows first..end-1 changed since the last present (uploading only them), or when
// the window needs it whole (a mode set, a resize, an effect switch, an expose); an unchanged picture is still
// shown once in 25 calls. True when it presented.
bool video_present_changes(SDL_Surface* surface, int first, int end);
// The window lost its contents: the next present shows the whole picture.
void video_expose();
// Switches between window and fullscreen.
void video_toggle_fullscreen();
// Switches the picture texture between nearest and linear filtering.
void video_toggle_filter();
// Switches the soft blur.
void video_toggle_blur();
// Switches the scan-line overlay.
void video_toggle_scanlines();
// Switches the shadow-mask overlay.
void video_toggle_mask();
// The display keys, the same in the emulation, the menus and the file manager: F5 window/fullscreen, F6 sharp or
// smooth, F7 blur, F8 scan lines, F9 shadow mask; true when sym is one of them (and was acted on).
bool video_display_key(int sym);
// Records a new window size; the window is re-created eight presents later.
void video_window_resized(int width, int height);
// Window x coordinate to picture x coordinate.
int video_map_x(int x);
// Window y coordinate to picture y coordinate.
int video_map_y(int y);
// Releases the textures and the pixel buffer.
void video_shutdown();

// Projection and picture corner for a picture of w x h in a window of sw x sh.
VideoProjection video_aspect(int w, int h, int sw, int sh);
// Smallest power of two from 8 that holds size, trying only values below 8 x screen; else previous.
int video_texture_size(int size, int screen, int previous);
// First window size: double size when two thirds of the largest mode allow it, else the picture, else the mode.
void video_first_request(int w, int h, int screen_w, int screen_h, int* request_w, int* request_h);
