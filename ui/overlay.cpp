// Virtual keyboard and tape panel: pictures loaded once, drawn onto the ScreenSurface at the end of displayed frames.
#include "ui/overlay.h"

#include "ui/gui.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "tape/tape.h"
#include "ui/gui.h"
#include "ui/notice.h"
#include "video/video.h"

int vkbd_visible;
int tape_overlay_visible;
char tape_overlay_status[32];
int vkbd_nav;
int tape_nav;
int vkbd_result;

VkbdState vkbd;
TapeOverlayState tape_overlay = {{}, nullptr, {}, 0, 0, 1, 0, 0, {}, 0};
OverlayNavigation overlay_navigation;

namespace {

// A key of the 10 x 4 grid, its neighbours wrapping in both directions.
constexpr VkbdKey grid_key(int i, int x, int y, int w, uint32_t code) {
    int r = i / 10, c = i % 10;
    return {uint16_t(x),
            uint16_t(y),
            uint16_t(w),
            5,
            uint8_t(10 * ((r + 3) % 4) + c),
            uint8_t(10 * ((r + 1) % 4) + c),
            uint8_t(10 * r + (c + 9) % 10),
            uint8_t(10 * r + (c + 1) % 10),
            code};
}

}  // namespace

// Codes are host key symbols: digits and lower-case letters by character; CAPS SHIFT and SYMBOL SHIFT latch and
// carry the code of their "on" press here.
const VkbdKey vkbd_keys[VKBD_KEYS] = {
    grid_key(0, 6, 4, 7, '1'),
    grid_key(1, 16, 4, 7, '2'),
    grid_key(2, 25, 4, 7, '3'),
    grid_key(3, 35, 4, 7, '4'),
    grid_key(4, 44, 4, 7, '5'),
    grid_key(5, 53, 4, 7, '6'),
    grid_key(6, 63, 4, 7, '7'),
    grid_key(7, 72, 4, 7, '8'),
    grid_key(8, 82, 4, 7, '9'),
    grid_key(9, 91, 4, 7, '0'),
    grid_key(10, 11, 14, 7, 'q'),
    grid_key(11, 21, 14, 7, 'w'),
    grid_key(12, 30, 14, 7, 'e'),
    grid_key(13, 40, 14, 7, 'r'),
    grid_key(14, 49, 14, 7, 't'),
    grid_key(15, 58, 14, 7, 'y'),
    grid_key(16, 68, 14, 7, 'u'),
    grid_key(17, 77, 14, 7, 'i'),
    grid_key(18, 87, 14, 7, 'o'),
    grid_key(19, 96, 14, 7, 'p'),
    grid_key(20, 13, 23, 7, 'a'),
    grid_key(21, 23, 23, 7, 's'),
    grid_key(22, 32, 23, 7, 'd'),
    grid_key(23, 41, 23, 7, 'f'),
    grid_key(24, 51, 23, 7, 'g'),
    grid_key(25, 60, 23, 7, 'h'),
    grid_key(26, 70, 23, 7, 'j'),
    grid_key(27, 79, 23, 7, 'k'),
    grid_key(28, 89, 23, 7, 'l'),
    grid_key(29, 98, 23, 7, SDLK_RETURN),
    grid_key(30, 6, 33, 10, SDLK_LSHIFT),
    grid_key(31, 18, 33, 7, 'z'),
    grid_key(32, 27, 33, 7, 'x'),
    grid_key(33, 37, 33, 7, 'c'),
    grid_key(34, 46, 33, 7, 'v'),
    grid_key(35, 55, 33, 7, 'b'),
    grid_key(36, 65, 33, 7, 'n'),
    grid_key(37, 74, 33, 7, 'm'),
    grid_key(38, 84, 33, 7, SDLK_RCTRL),
    grid_key(39, 93, 33, 10, SDLK_SPACE),
};

// Record, play, rewind, fast forward, pause, stop: record, play, rewind and stop act on the tape.
const TapeButton tape_buttons[TAPE_BUTTONS] = {
    {8, 34, 5, 5, 5, 1, TAPE_PANEL_RECORD},
    {14, 34, 5, 5, 0, 2, TAPE_PANEL_PLAY},
    {20, 34, 4, 5, 1, 3, TAPE_PANEL_REWIND},
    {25, 34, 5, 5, 2, 4, 2},
    {31, 34, 5, 5, 3, 5, 5},
    {37, 34, 5, 5, 4, 0, TAPE_PANEL_STOP},
};

namespace {

// The surface the overlays draw on.
SDL_Surface* screen_surface() { return display.target; }

// Pixels whose alpha is below one half become this colour key.
uint32_t transparent_key(SDL_PixelFormat* f) { return SDL_MapRGB(f, 255, 0, 255); }

// Converts a decoded picture to the ScreenSurface's format; transparent pixels become its colour key.
SDL_Surface* to_screen_format(SDL_Surface* raw) {
    SDL_Surface* s = screen_surface();
    int bpp = s ? s->format->BitsPerPixel : 16;
    uint32_t rm = s ? s->format->Rmask : 0xF800, gm = s ? s->format->Gmask : 0x07E0, bm = s ? s->format->Bmask : 0x1F;
    SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, raw->w, raw->h, bpp, rm, gm, bm, 0);
    SDL_Surface* rgba = SDL_CreateRGBSurface(SDL_SWSURFACE, raw->w, raw->h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    if (!out || !rgba || (bpp != 16 && bpp != 32)) {
        SDL_FreeSurface(out);
        SDL_FreeSurface(rgba);
        return nullptr;
    }
    // Without SDL_SRCALPHA the blit copies the alpha channel; colour-keyed pixels are skipped and stay clear.
    SDL_SetAlpha(raw, 0, 255);
    SDL_FillRect(rgba, nullptr, 0);
    SDL_BlitSurface(raw, nullptr, rgba, nullptr);
    uint32_t key = transparent_key(out->format);
    bool keyed = false;
    for (int y = 0; y < raw->h; y++) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch);
        uint8_t* row = static_cast<uint8_t*>(out->pixels) + y * out->pitch;
        for (int x = 0; x < raw->w; x++) {
            uint32_t p = from[x], v;
            if ((p >> 24) < 128) {
                v = key;
                keyed = true;
            } else {
                v = SDL_MapRGB(out->format, uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16));
                if (v == key) v ^= 1;
            }
            if (bpp == 16)
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
            else
                reinterpret_cast<uint32_t*>(row)[x] = v;
        }
    }
    SDL_FreeSurface(rgba);
    if (keyed) SDL_SetColorKey(out, SDL_SRCCOLORKEY, key);
    return out;
}

// Loads <name> of the data directory converted to the screen format; a failure is reported when required.
SDL_Surface* load_picture(const char* name, bool required) {
    char path[PATH_SIZE];
    data_file_path(path, sizeof path, name);
    // A regular file only, read without waiting: a FIFO in its place must not hold start-up.
    const char* reason = nullptr;
    SDL_Surface* raw = gui_decode_image(path, &reason);
    if (!raw) {
        if (required) {
            printf("Virtual Keyboard Bitmap Error: %s: %s\n", path, reason ? reason : "cannot read the picture");
            fflush(stdout);
        }
        return nullptr;
    }
    SDL_Surface* out = to_screen_format(raw);
    SDL_FreeSurface(raw);
    if (!out && required) {
        printf("Virtual Keyboard Bitmap Error: %s\n", SDL_GetError());
        fflush(stdout);
    }
    return out;
}

// Loads a bitmap font for the overlay's own text, in the ScreenSurface's format; none when it is missing.
void load_font(const char* name, BitmapFont* font) {
    char path[PATH_SIZE];
    data_file_path(path, sizeof path, name);
    SDL_Surface* raw = IMG_Load(path);
    SDL_Surface* s = screen_surface();
    font->surface = raw && s ? SDL_ConvertSurface(raw, s->format, SDL_SWSURFACE) : nullptr;
    SDL_FreeSurface(raw);
    if (font->surface) font_build_glyph_table(font);
}

// Loads numbered optional pictures until the first that is missing.
void load_series(const char* pattern, SDL_Surface** into, int count) {
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, pattern, i);
        into[i] = load_picture(name, false);
        if (!into[i]) break;
    }
}

}  // namespace

int vkbd_load() {
    vkbd.image = load_picture("/vkbd.png", true);
    if (!vkbd.image) return -1;
    load_series("/key%i.png", vkbd.keys, VKBD_KEYS);
    vkbd.selection = 0;
    vkbd_visible = 0;
    return 0;
}

int tape_overlay_load() {
    tape_overlay.loaded = 0;
    for (int i = 0; i < 3; i++) {
        char name[32];
        snprintf(name, sizeof name, "/vtape%i.png", i);
        tape_overlay.tape[i] = load_picture(name, true);
        if (!tape_overlay.tape[i]) return -1;
    }
    tape_overlay.numbers = load_picture("/vnumbers.png", true);
    if (!tape_overlay.numbers) return -1;
    load_series("/vtkey%i.png", tape_overlay.buttons, TAPE_BUTTONS);
    load_font("/font2.png", &tape_overlay.font);  // outlined, so that it reads over any border colour
    tape_overlay.selection = 0;
    tape_overlay.loaded = 1;
    return 0;
}

namespace {

// Blits a picture with its top-left corner at (x, y); true when it was drawn.
bool draw_picture(SDL_Surface* picture, int x, int y) {
    SDL_Surface* s = screen_surface();
    if (!picture || !s) return false;
    SDL_Rect at = {Sint16(x), Sint16(y), 0, 0};
    SDL_BlitSurface(picture, nullptr, s, &at);
    return true;
}

// Fills a rectangle of the ScreenSurface with a raw pixel value.
void fill_rect(int x, int y, int w, int h, uint32_t pixel) {
    SDL_Surface* s = screen_surface();
    if (!s) return;
    SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    SDL_FillRect(s, &r, pixel);
}

// Shows a rectangle at once where the ScreenSurface is the window itself.
void update_rect(int x, int y, int w, int h) {
    SDL_Surface* s = screen_surface();
    if (!s || x >= s->w || y >= s->h) return;
    if (x + w > s->w) w = s->w - x;
    if (y + h > s->h) h = s->h - y;
    SDL_UpdateRect(s, x, y, w, h);
}

// All bits of a pixel value of the ScreenSurface's depth inverted.
uint32_t invert_pixel(uint32_t v) {
    SDL_Surface* s = screen_surface();
    uint32_t all = s && s->format->BitsPerPixel == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    return ~v & all;
}

// Moves the keyboard's selection one key: left or right first, then up or down from there.
void vkbd_step(int nav) {
    const VkbdKey& k = vkbd_keys[vkbd.selection];
    if (nav & NAV_LEFT)
        vkbd.selection = k.left;
    else if (nav & NAV_RIGHT)
        vkbd.selection = k.right;
    const VkbdKey& n = vkbd_keys[vkbd.selection];
    if (nav & NAV_UP)
        vkbd.selection = n.up;
    else if (nav & NAV_DOWN)
        vkbd.selection = n.down;
}

}  // namespace

void overlay_navigate() {
    const int nav = vkbd_visible ? vkbd_nav : tape_overlay_visible ? tape_nav : 0;
    const int directions = nav & (NAV_LEFT | NAV_RIGHT | NAV_UP | NAV_DOWN);
    OverlayNavigation& n = overlay_navigation;
    if (directions != n.directions) n.held_frames = 0;  // a new direction steps at once
    n.directions = directions;
    if (!directions) return;
    const int held = n.held_frames++;
    if (held != 0 && (held < NAV_REPEAT_DELAY || (held - NAV_REPEAT_DELAY) % NAV_REPEAT_EVERY != 0)) return;
    if (vkbd_visible) {
        if (vkbd.image) vkbd_step(directions);
    } else if (tape_overlay.loaded) {
        const TapeButton& b = tape_buttons[tape_overlay.selection];
        if (directions & NAV_LEFT)
            tape_overlay.selection = b.left;
        else if (directions & NAV_RIGHT)
            tape_overlay.selection = b.right;
        // A press moves the tape by a data block; a held key does not repeat it.
        if (held == 0 && (directions & (NAV_UP | NAV_DOWN)))
            tape_overlay.block_move = (directions & NAV_UP) ? TAPE_PANEL_PREVIOUS : TAPE_PANEL_NEXT;
    }
}

int vkbd_frame() {
    if (!vkbd.image) {
        vkbd_visible = 0;  // nothing to show: the keys go back to the machine
        return 0;
    }
    int key_x = vkbd.image->w + 22, key_y = VKBD_Y + 2;
    draw_picture(vkbd.image, OVERLAY_X, VKBD_Y);
    draw_picture(vkbd.keys[vkbd.selection], key_x, key_y);

    if (vkbd_nav & NAV_SELECT) {
        vkbd_nav = 0;
        if (vkbd.selection == VKBD_CAPS_SHIFT) {
            vkbd.caps_latch = !vkbd.caps_latch;
            return vkbd.caps_latch ? SDLK_LSHIFT : SDLK_RSHIFT;
        }
        if (vkbd.selection == VKBD_SYMBOL_SHIFT) {
            vkbd.symbol_latch = !vkbd.symbol_latch;
            return vkbd.symbol_latch ? SDLK_RCTRL : SDLK_LCTRL;
        }
        return int(vkbd_keys[vkbd.selection].code);
    }

    const VkbdKey& sel = vkbd_keys[vkbd.selection];
    fill_rect(OVERLAY_X + sel.x, VKBD_Y + sel.y, sel.w, sel.h, vkbd.blink);
    // A latched shift flashes dim while another key is highlighted.
    const int latched[2][2] = {{VKBD_CAPS_SHIFT, vkbd.caps_latch}, {VKBD_SYMBOL_SHIFT, vkbd.symbol_latch}};
    for (const auto& l : latched) {
        if (!l[1] || vkbd.selection == l[0]) continue;
        const VkbdKey& k = vkbd_keys[l[0]];
        fill_rect(OVERLAY_X + k.x, VKBD_Y + k.y, k.w, k.h, vkbd.blink & 0x6666);
    }
    vkbd.blink = invert_pixel(vkbd.blink);
    if (vkbd_nav != 0) draw_picture(vkbd.keys[vkbd.selection], key_x, key_y);
    return 0;
}

namespace {

// The running machine's own character set: the 48 BASIC ROM's 96 glyphs of 8 x 8 at 0x3D00.
const uint8_t* rom_glyphs() {
    const int page = machine.hardware == HW_48K ? 0 : machine.hardware == HW_PLUS3 ? 3 : 1;
    return rom_page(page) + 0x3D00;
}

// Writes text in the machine's character set, white on black, from (x, y) to the surface's right edge at most.
void draw_rom_text(int x, int y, const char* text) {
    SDL_Surface* s = screen_surface();
    if (!s || y < 0 || y + 8 > s->h) return;
    const uint32_t ink = SDL_MapRGB(s->format, 255, 255, 255), paper = SDL_MapRGB(s->format, 0, 0, 0);
    const uint8_t* glyphs = rom_glyphs();
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c && x + 8 <= s->w; c++, x += 8) {
        const uint8_t* g = glyphs + 8 * ((*c >= 32 && *c < 128 ? *c : '?') - 32);
        for (int row = 0; row < 8; row++) {
            uint8_t* line = static_cast<uint8_t*>(s->pixels) + (y + row) * s->pitch;
            for (int bit = 0; bit < 8; bit++) {
                const uint32_t v = g[row] & (0x80 >> bit) ? ink : paper;
                if (s->format->BytesPerPixel == 2)
                    reinterpret_cast<uint16_t*>(line)[x + bit] = static_cast<uint16_t>(v);
                else
                    reinterpret_cast<uint32_t*>(line)[x + bit] = v;
            }
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// The inserted tape's file name under the button's label, beside the panel.
void draw_tape_name(int x) {
    const char* name = tape_name();
    if (!name || !name[0]) return;
    const char* slash = strrchr(name, '/');
    draw_rom_text(x, TAPE_NAME_Y, slash ? slash + 1 : name);
    update_rect(x, TAPE_NAME_Y, 320 - x, 8);
}

}  // namespace

int tape_overlay_frame() {
    if (!tape_overlay.loaded) {
        tape_overlay_visible = 0;  // nothing to show: the keys go back to the machine
        return 0;
    }
    if (tape_overlay.frame != 0) {
        tape_overlay.frame_counter++;
        if (tape_overlay.frame_counter % 4 == 0) tape_overlay.frame = tape_overlay.frame == 1 ? 2 : 1;
    }
    SDL_Surface* picture = tape_overlay.tape[tape_overlay.frame];
    draw_picture(picture, OVERLAY_X, OVERLAY_Y);
    update_rect(OVERLAY_X, OVERLAY_Y, picture->w, picture->h);

    // Up and Down move the tape by one data block a press, however long the key is held.
    int move = tape_overlay.block_move;
    tape_overlay.block_move = 0;

    const TapeButton& sel = tape_buttons[tape_overlay.selection];
    fill_rect(OVERLAY_X + sel.x, OVERLAY_Y + sel.y, sel.w, sel.h, tape_overlay.blink);
    update_rect(OVERLAY_X + sel.x, OVERLAY_Y + sel.y, sel.w, sel.h);
    tape_overlay.blink = invert_pixel(tape_overlay.blink);

    SDL_Surface* label = tape_overlay.buttons[tape_overlay.selection];
    if (draw_picture(label, picture->w + 30, 210)) update_rect(picture->w + 30, 210, label->w, label->h);
    // Above the block line, a recording's state.
    if (tape_overlay_status[0])
        notice_draw_text(screen_surface(), OVERLAY_X + picture->w + 10, 182, tape_overlay_status);
    draw_tape_name(picture->w + 30);

    // Beside the deck, the block the tape is at: "3/12 Bytes: SCREEN$".
    if (tape_is_open() && tape_overlay.font.surface && screen_surface()) {
        char name[48], text[64];
        size_t at = tape_current_block(), count = tape_block_count();
        tape_block_label(at, name, sizeof name);
        snprintf(text, sizeof text, "%zu/%zu %s", at < count ? at + 1 : count, count, name);
        int x = OVERLAY_X + picture->w + 10, y = OVERLAY_Y - 4;
        gui_print(screen_surface(), &tape_overlay.font, x, y, text);
        update_rect(x, y, screen_surface()->w - x, tape_overlay.font.height);
    }

    if (move) return move;
    return (tape_nav & NAV_SELECT) ? int(sel.code) : 0;
}

namespace {

// True when (x, y) lies on a rectangle of an overlay whose top is at top, widened by a pixel on each side.
bool hits(int x, int y, int top, int rx, int ry, int rw, int rh) {
    x -= OVERLAY_X;
    y -= top;
    return x >= rx - 1 && x <= rx + rw && y >= ry - 1 && y <= ry + rh;
}

}  // namespace

bool overlay_click(int x, int y, bool press) {
    if (vkbd_visible && vkbd.image) {
        if (!press) return false;  // the step clears the choice itself
        for (int i = 0; i < VKBD_KEYS; i++) {
            const VkbdKey& k = vkbd_keys[i];
            if (!hits(x, y, VKBD_Y, k.x, k.y, k.w, k.h)) continue;
            vkbd.selection = i;
            vkbd_nav = NAV_SELECT;
            return true;
        }
    } else if (tape_overlay_visible && tape_overlay.loaded) {
        if (!press) {
            if (tape_nav == NAV_SELECT) tape_nav = 0;
            return false;
        }
        for (int i = 0; i < TAPE_BUTTONS; i++) {
            const TapeButton& b = tape_buttons[i];
            if (!hits(x, y, OVERLAY_Y, b.x, b.y, b.w, b.h)) continue;
            tape_overlay.selection = i;
            tape_nav = NAV_SELECT;
            return true;
        }
    }
    return false;
}

void overlay_release() {
    SDL_FreeSurface(vkbd.image);
    for (SDL_Surface* s : vkbd.keys) SDL_FreeSurface(s);
    for (SDL_Surface* s : tape_overlay.tape) SDL_FreeSurface(s);
    SDL_FreeSurface(tape_overlay.numbers);
    for (SDL_Surface* s : tape_overlay.buttons) SDL_FreeSurface(s);
    SDL_FreeSurface(tape_overlay.font.surface);
    vkbd = VkbdState();
    tape_overlay = TapeOverlayState();
    tape_overlay.frame = 1;
    vkbd_visible = tape_overlay_visible = vkbd_nav = tape_nav = vkbd_result = 0;
    overlay_navigation = OverlayNavigation();
}
