// The menus' look: off-screen canvas, theme images, bitmap fonts, text, windows, background, fades and the splash.
#pragma once

#include <SDL.h>
#include <cstdint>

// A bitmap font: one strip whose top row holds magenta marker runs between the glyph bodies.
struct BitmapFont {
    SDL_Surface* surface;       // the font image in the screen's pixel format
    int32_t glyph_bounds[512];  // first column and end of each marker run, two entries per run
    int32_t height;             // image height in pixels
};

// Skin pieces, in the order they are loaded.
enum SkinPiece {
    SKIN_UPPER_LEFT,
    SKIN_UPPER_RIGHT,
    SKIN_UPPER,
    SKIN_LEFT,
    SKIN_RIGHT,
    SKIN_BOTTOM_LEFT,
    SKIN_BOTTOM_RIGHT,
    SKIN_BOTTOM,
    SKIN_PIECES
};

// Colour slots of the colour file, in its line order.
enum ColourSlot { COLOUR_INVERSE, COLOUR_WIN0, COLOUR_WIN1, COLOUR_BAR0, COLOUR_BAR1, COLOUR_SLOTS };

// The loaded interface resources; one instance for the run.
struct GuiTheme {
    SDL_Surface* canvas;  // the MenuCanvas: every menu frame is composed here, then copied to the screen
    BitmapFont normal_font;
    BitmapFont highlight_font;
    SDL_Surface* skin[SKIN_PIECES];
    SDL_Surface* background;   // tiled over the whole canvas
    SDL_Surface* window_tile;  // tiled over every window's interior
    uint32_t colours[COLOUR_SLOTS];
    int scroll_x, scroll_y;  // background offsets, kept from frame to frame and menu to menu
};
extern GuiTheme gui;

// Reads an image file of data/ as a regular file only (a FIFO or a device would hold start-up) and decodes it, in
// its own format; null on failure, with the reason in *reason. A quit request during the decode ends the program.
SDL_Surface* gui_decode_image(const char* path, const char** reason);
// Loads the theme, reads the colour file and plays the splash; missing images end the process (-1 to -6).
void gui_init();
// Fills the glyph table and height of a loaded font and sets its transparent colour to its bottom-left pixel.
void font_build_glyph_table(BitmapFont* font);
// Draws text with its first glyph's body starting at pen x and its top at y.
void gui_print(SDL_Surface* surface, BitmapFont* font, int x, int y, const char* text);
// How far gui_print moves the pen over text, in pixels.
int gui_text_width(const BitmapFont* font, const char* text);
// Normal-font text at an 8x8 cell of the canvas.
void gui_print_cell(int column, int row, const char* text);
// Highlight-font text at an 8x8 cell of the canvas.
void gui_print_cell_hilite(int column, int row, const char* text);
// The dithered selection bar of width pixels at a cell, then the text over it in the highlight font.
void gui_print_selected(int column, int row, int width, const char* text);
// A skinned window whose inner box is w x h at (x, y), with its title.
void gui_draw_window(int x, int y, int w, int h, const char* title);
// Advances the diagonal scroll one step and covers the canvas with the background tile.
void gui_draw_background();
// Waits 10 ms, copies the canvas to the screen and presents it.
void gui_present();
// Darkens a 16-bit surface in place: every colour component loses level, down to 0.
void gui_darken(SDL_Surface* surface, unsigned level);
// Reads the five colour lines of a colour file into the theme's slots; the defaults when it cannot be opened.
void gui_read_colours(const char* path);
// Plays the splash picture from a file: fade in, hold, fade out, background fade-in; a key, a button or closing the
// window skips the rest (closing then reaches the next menu). Returns 0, or -6 when the picture cannot be loaded.
int gui_splash(const char* path);
