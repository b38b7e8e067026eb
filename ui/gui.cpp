// The menus' look: off-screen canvas, theme images, bitmap fonts, text, windows, background, fades and the splash.
#include "ui/gui.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "front/quit.h"
#include "video/video.h"

GuiTheme gui;

namespace {

// The screen surface every image is converted to and the canvas is copied onto.
SDL_Surface* screen_surface() { return display.target; }

// Data files are read whole before decoding; none of the theme's comes near this.
const size_t IMAGE_FILE_MAX = 64u << 20;

// The memory reader's own read, which quit_aware_read hands on to.
int(SDLCALL* memory_read)(SDL_RWops*, void*, int, int);

// Reads for the image decoder; once quit is asked for they fail, so that decoding a large picture stops early.
int SDLCALL quit_aware_read(SDL_RWops* rw, void* into, int size, int count) {
    if (quit_pending()) {
        SDL_SetError("quit requested");
        return -1;
    }
    return memory_read(rw, into, size, count);
}

// The name of a data file as the user knows it ("data/font.png"), wherever the data directory is.
const char* shown_name(const char* path) {
    const char* shown = path;
    for (const char* p = path; (p = strstr(p, "data/")) != nullptr; p++)
        if (p == path || p[-1] == '/') shown = p;
    return shown;
}

// The path of a file of the data directory, in one of a few buffers that last until they are used again.
const char* data_path(const char* name) {
    static char paths[4][PATH_SIZE];
    static int next = 0;
    char* p = paths[next++ % 4];
    data_file_path(p, PATH_SIZE, name);
    return p;
}

// Prints the line that names an image the theme cannot do without.
void image_failed(const char* path, const char* reason) {
    printf("Can't load %s: %s\n", shown_name(path), reason);
    fflush(stdout);
}

// Decodes a PNG and converts it to the screen's format; null on either failure (loaded tells which, *reason why).
SDL_Surface* load_image(const char* path, bool* loaded, const char** reason) {
    SDL_Surface* raw = gui_decode_image(path, reason);
    if (loaded) *loaded = raw != nullptr;
    if (!raw) return nullptr;
    SDL_Surface* s = SDL_ConvertSurface(raw, screen_surface()->format, SDL_SWSURFACE);
    SDL_FreeSurface(raw);
    if (!s) *reason = "cannot be converted to the screen's format";
    return s;
}

// A colour keyed image, or the process ends with the given statuses after a line naming the file.
SDL_Surface* load_keyed(const char* path, int not_loaded, int not_converted, uint32_t key, uint32_t key_flags) {
    bool loaded = false;
    const char* reason = "";
    SDL_Surface* s = load_image(path, &loaded, &reason);
    if (!s) {
        image_failed(path, reason);
        exit(loaded ? not_converted : not_loaded);
    }
    if (key_flags) SDL_SetColorKey(s, key_flags, key);
    return s;
}

uint32_t map_rgb(uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(gui.canvas->format, r, g, b); }

void blit(SDL_Surface* src, SDL_Rect* area, SDL_Surface* dst, int x, int y) {
    SDL_Rect to = {Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(src, area, dst, &to);
}

void blit_at(SDL_Surface* src, int x, int y) {
    if (src) blit(src, nullptr, gui.canvas, x, y);
}

bool splash_quit;  // the window was closed during the splash

// Takes every pending host event: a resize goes to the display; true when the user pressed something or closed
// the window. Pointer motion and window activity (the pointer entering the new window, focus, exposure) are not
// the user asking to go on, so they do not end the splash.
bool splash_events() {
    bool skip = false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_VIDEORESIZE: video_window_resized(ev.resize.w, ev.resize.h); break;
            case SDL_QUIT:
                quit_request();
                splash_quit = skip = true;
                break;
            case SDL_KEYDOWN:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_JOYBUTTONDOWN: skip = true; break;
            default: break;
        }
    }
    return skip || quit_pending();
}

// Drops pending events, waiting 50 ms after each one; closing the window is kept as a quit request.
void discard_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            quit_request();
            splash_quit = true;
        }
        SDL_Delay(50);
    }
}

// One splash step: the picture at its centre darkened by level, presented; true when the splash is skipped.
bool splash_step(SDL_Surface* picture, int px, int py, unsigned level) {
    SDL_Delay(50);
    SDL_FillRect(gui.canvas, nullptr, 0);
    blit_at(picture, px, py);
    gui_darken(gui.canvas, level);
    gui_present();
    return splash_events();
}

}  // namespace

SDL_Surface* gui_decode_image(const char* path, const char** reason) {
    static char text[256];
    size_t size = 0;
    uint8_t* data = safe_load_file(path, IMAGE_FILE_MAX, &size);
    if (!data) {
        snprintf(text, sizeof text, "%s", safe_file_reason());
        *reason = text;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    SDL_Surface* raw = nullptr;
    if (rw) {
        memory_read = rw->read;
        rw->read = quit_aware_read;
        raw = IMG_Load_RW(rw, 1);
    }
    free(data);
    quit_if_pending();
    if (!raw) {
        const char* why = IMG_GetError();
        snprintf(text, sizeof text, "%s", why && why[0] ? why : "not a picture the image library reads");
        *reason = text;
    }
    return raw;
}

void font_build_glyph_table(BitmapFont* font) {
    SDL_Surface* s = font->surface;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const uint32_t magenta = SDL_MapRGB(s->format, 255, 0, 255);
    const int bpp = s->format->BytesPerPixel;
    auto pixel = [&](int x, int y) -> uint32_t {
        const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * bpp;
        switch (bpp) {
            case 1: return *p;
            case 2: return *reinterpret_cast<const uint16_t*>(p);
            case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            default: return *reinterpret_cast<const uint32_t*>(p);
        }
    };
    memset(font->glyph_bounds, 0, sizeof font->glyph_bounds);
    int entries = 0;
    for (int x = 0; x < s->w && entries < 512;) {
        if (pixel(x, 0) != magenta) {
            x++;
            continue;
        }
        int start = x;
        while (x < s->w && pixel(x, 0) == magenta) x++;
        font->glyph_bounds[entries++] = start;
        font->glyph_bounds[entries++] = x < s->w ? x : s->w - 1;
    }
    uint32_t key = pixel(0, s->h - 1);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    font->height = s->h;
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, key);
}

// Walks text as gui_print draws it from pen position x: calls draw(glyph area, destination x) for each glyph;
// returns the pen's last position.
template <typename Draw>
int walk_text(const BitmapFont* font, int x, const char* text, Draw draw) {
    const int32_t* b = font->glyph_bounds;
    int runs = 0;
    while (runs < 256 && (b[2 * runs] != 0 || b[2 * runs + 1] != 0)) runs++;
    int pen = x;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        if (*c == 32) {
            pen += b[2] - b[1];
            continue;
        }
        int k = int(*c) - 33;
        if (k < 0 || k + 1 >= runs) continue;
        int left = (b[2 * k] + b[2 * k + 1]) / 2;
        int right = (b[2 * k + 2] + b[2 * k + 3]) / 2;
        if (right <= left) continue;
        SDL_Rect area = {Sint16(left), 1, Uint16(right - left), Uint16(font->height - 1)};
        draw(area, int(pen - (b[2 * k + 1] - b[2 * k]) / 2.0));
        pen += b[2 * k + 2] - b[2 * k + 1];
    }
    return pen;
}

void gui_print(SDL_Surface* surface, BitmapFont* font, int x, int y, const char* text) {
    if (!surface || !font || !font->surface || !text) return;
    walk_text(font, x, text, [&](SDL_Rect area, int to_x) { blit(font->surface, &area, surface, to_x, y); });
}

int gui_text_width(const BitmapFont* font, const char* text) {
    if (!font || !text) return 0;
    return walk_text(font, 0, text, [](SDL_Rect, int) {});
}

void gui_print_cell(int column, int row, const char* text) {
    gui_print(gui.canvas, &gui.normal_font, 8 * column, 8 * row, text);
}

void gui_print_cell_hilite(int column, int row, const char* text) {
    gui_print(gui.canvas, &gui.highlight_font, 8 * column, 8 * row, text);
}

void gui_print_selected(int column, int row, int width, const char* text) {
    SDL_Surface* c = gui.canvas;
    if (!c) return;
    const int x0 = 8 * column - 4, y0 = 8 * row;
    if (y0 >= 0 && y0 < c->h) {
        if (SDL_MUSTLOCK(c)) SDL_LockSurface(c);
        const int rows = c->h - y0 < 14 ? c->h - y0 : 14;
        for (int i = 0; i < rows; i++) {
            uint16_t* line = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(c->pixels) + (y0 + i) * c->pitch);
            int x = (i & 1) ? x0 - 1 : x0;
            for (int n = 0; n < width / 2; n++, x += 2) line[x] = 0x3333;
        }
        if (SDL_MUSTLOCK(c)) SDL_UnlockSurface(c);
    }
    gui_print_cell_hilite(column, row, text);
}

void gui_draw_window(int x, int y, int w, int h, const char* title) {
    if (!gui.canvas) return;
    SDL_Surface** s = gui.skin;
    blit_at(s[SKIN_UPPER_LEFT], x - 6, y - 22);
    for (int i = 0; 16 * i < w - 88; i++) blit_at(s[SKIN_UPPER], x + 72 + 16 * i, y - 22);
    blit_at(s[SKIN_UPPER_RIGHT], x + w - 74, y - 22);
    for (int i = 0; 16 * i < h - 16; i++) {
        blit_at(s[SKIN_LEFT], x - 6, y + 16 * i);
        blit_at(s[SKIN_RIGHT], x + w - 74, y + 16 * i);
    }
    blit_at(s[SKIN_BOTTOM_LEFT], x - 6, y + h - 24);
    for (int i = 0; 16 * i < w - 88; i++) blit_at(s[SKIN_BOTTOM], x + 72 + 16 * i, y + h - 24);
    blit_at(s[SKIN_BOTTOM_RIGHT], x + w - 74, y + h - 24);
    gui_print(gui.canvas, &gui.highlight_font, (x + 72) / 8 * 8, (y - 12) / 8 * 8, title);
    if (gui.window_tile) {
        SDL_Rect clip = {Sint16(x + 2), Sint16(y + 4), Uint16(w > 4 ? w - 4 : 0), Uint16(h > 16 ? h - 16 : 0)};
        SDL_SetClipRect(gui.canvas, &clip);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 2; j++)
                blit_at(gui.window_tile, x + 2 + i * gui.window_tile->w, y + 4 + j * gui.window_tile->h);
        SDL_SetClipRect(gui.canvas, nullptr);
    }
}

void gui_draw_background() {
    if (!gui.canvas) return;
    const int W = gui.canvas->w, H = gui.canvas->h;
    gui.scroll_x = gui.scroll_x < 0 ? gui.scroll_x + 1 : -W;
    gui.scroll_y = gui.scroll_y < 0 ? gui.scroll_y + 1 : -H;
    SDL_Surface* t = gui.background;
    if (!t || t->w <= 0 || t->h <= 0) return;
    for (int x = gui.scroll_x; x < W + t->w - 1; x += t->w)
        for (int y = gui.scroll_y; y < H + t->h - 1; y += t->h) blit_at(t, x, y);
}

void gui_present() {
    SDL_Delay(10);
    SDL_Surface* screen = screen_surface();
    if (!gui.canvas || !screen) return;
    // Same size and format: a row copy, which also works while the screen surface is locked.
    const int rows = screen->h < gui.canvas->h ? screen->h : gui.canvas->h;
    const int bytes = (screen->w < gui.canvas->w ? screen->w : gui.canvas->w) * screen->format->BytesPerPixel;
    for (int y = 0; y < rows; y++)
        memcpy(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch,
               static_cast<uint8_t*>(gui.canvas->pixels) + y * gui.canvas->pitch, bytes);
    video_present(screen);
}

void gui_darken(SDL_Surface* surface, unsigned level) {
    if (!surface) return;
    level &= 0xFFFF;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const SDL_PixelFormat* f = surface->format;
    uint16_t* p = static_cast<uint16_t*>(surface->pixels);
    const size_t words = size_t(surface->pitch) * surface->h / 2;
    auto fade = [level](uint32_t c) -> uint32_t { return c > level ? c - level : 0; };
    for (size_t i = 0; i < words; i++) {
        uint32_t v = p[i];
        uint32_t r = fade((v & f->Rmask) >> f->Rshift);
        uint32_t g = fade((v & f->Gmask) >> f->Gshift);
        uint32_t b = fade((v & f->Bmask) >> f->Bshift);
        p[i] = uint16_t((r << f->Rshift & f->Rmask) | (g << f->Gshift & f->Gmask) | (b << f->Bshift & f->Bmask) |
                        (v & ~(f->Rmask | f->Gmask | f->Bmask)));
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void gui_read_colours(const char* path) {
    static const char* const FORMATS[COLOUR_SLOTS] = {
        "menu_inv_color=0x%X,0x%X,0x%X\n",    "menu_win0_color=0x%X,0x%X,0x%X\n",   "menu_win1_color=0x%X,0x%X,0x%X\n",
        "menu_barra0_color=0x%X,0x%X,0x%X\n", "menu_barra1_color=0x%X,0x%X,0x%X\n",
    };
    static const uint8_t DEFAULTS[COLOUR_SLOTS][3] = {
        {32, 32, 64}, {16, 8, 8}, {32, 16, 16}, {48, 32, 32}, {80, 64, 64}};
    FILE* f = safe_fopen_read(path);  // a regular file only: a FIFO would hold start-up
    if (!f) {
        for (int i = 0; i < COLOUR_SLOTS; i++) gui.colours[i] = map_rgb(DEFAULTS[i][0], DEFAULTS[i][1], DEFAULTS[i][2]);
        return;
    }
    // A line that does not match leaves the values last read; the first slot then keeps its default.
    unsigned rgb[3] = {DEFAULTS[0][0], DEFAULTS[0][1], DEFAULTS[0][2]};
    for (int i = 0; i < COLOUR_SLOTS; i++) {
        if (fscanf(f, FORMATS[i], &rgb[0], &rgb[1], &rgb[2]) < 0) {
            // End of file: nothing more to match.
        }
        gui.colours[i] = map_rgb(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
    }
    fclose(f);
}

int gui_splash(const char* path) {
    const char* reason = "";
    SDL_Surface* picture = load_image(path, nullptr, &reason);
    if (!picture) {
        image_failed(path, reason);
        return -6;
    }
    splash_quit = false;
    const int px = (gui.canvas->w - picture->w) / 2, py = (gui.canvas->h - picture->h) / 2;
    SDL_FillRect(gui.canvas, nullptr, 0);
    discard_events();
    bool skip = quit_pending();
    for (int level = 128; level >= 0 && !skip; level -= 8) skip = splash_step(picture, px, py, level);
    for (int waits = 0; !skip && waits < 23;) {
        skip = splash_events();
        SDL_Delay(100);
        waits++;
    }
    for (int level = 0; level <= 112 && !skip; level += 16) skip = splash_step(picture, px, py, level);
    for (int level = 128; level >= 0 && !skip; level -= 8) {
        SDL_Delay(50);
        gui_draw_background();
        gui_darken(gui.canvas, level);
        gui_present();
        skip = splash_events();
    }
    SDL_FreeSurface(picture);
    discard_events();
    // Closing the window skips the splash and still closes the program: the menu after it sees the request.
    if (splash_quit) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        splash_quit = false;
    }
    return 0;
}

void gui_init() {
    SDL_Surface* screen = screen_surface();
    gui.canvas = screen ? SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE) : nullptr;
    if (!gui.canvas) exit(-1);
    gui.scroll_x = gui.scroll_y = 1;

    const uint32_t black = map_rgb(0, 0, 0), white = map_rgb(255, 255, 255);
    const uint32_t rle_key = SDL_SRCCOLORKEY | SDL_RLEACCEL;
    BitmapFont* fonts[2] = {&gui.highlight_font, &gui.normal_font};
    const char* font_files[2] = {"/font2.png", "/font.png"};
    for (int i = 0; i < 2; i++) {
        fonts[i]->surface = load_keyed(data_path(font_files[i]), -1, -2, black, SDL_SRCCOLORKEY);
        font_build_glyph_table(fonts[i]);
    }

    static const char* const SKIN_FILES[SKIN_PIECES] = {
        "/mac-upper-left.png", "/mac-upper-right.png", "/mac-upper.png",        "/mac-left.png",
        "/mac-right.png",      "/mac-bottom-left.png", "/mac-bottom-right.png", "/mac-bottom.png",
    };
    for (int i = 0; i < SKIN_PIECES; i++) gui.skin[i] = load_keyed(data_path(SKIN_FILES[i]), -3, -3, white, rle_key);
    gui.background = load_keyed(data_path("/background.png"), -3, -3, 0, 0);
    gui.window_tile = load_keyed(data_path("/window.png"), -4, -5, white, rle_key);

    gui_read_colours(data_path("/colors.txt"));
    if (gui_splash(data_path("/splash.png")) != 0) exit(-6);
}
