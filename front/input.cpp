// Host keyboard and window events turned into the emulated keyboard matrix, joysticks and hot keys.
#include "front/input.h"

#include <SDL.h>

#include "core/machine.h"
#include "core/memory.h"
#include "front/audio.h"
#include "front/emulator.h"
#include "front/gamepad.h"
#include "sound/sound.h"
#include "ui/overlay.h"
#include "video/video.h"

InputState input;

namespace {

// Spectrum half-rows, bit 0 first; '^' CAPS SHIFT, '$' SYMBOL SHIFT, '\r' ENTER.
const char* const HALF_ROWS[8] = {"^zxcv", "asdfg", "qwert", "12345", "09876", "poiuy", "\rlkjh", " $mnb"};

// Sets the mask bits of the emulated key named by a half-row character.
void mask_key(char name) {
    for (int row = 0; row < 8; row++)
        for (int bit = 0; bit < 5; bit++)
            if (HALF_ROWS[row][bit] == name) input.row_masks[row] |= uint8_t(1 << bit);
}

// Key table: host key symbol to the emulated keys it presses.
void mask_host_key(int k) {
    if ((k >= 'a' && k <= 'z') || (k >= '0' && k <= '9')) {
        mask_key(char(k));
        return;
    }
    switch (k) {
        case SDLK_RETURN: mask_key('\r'); break;
        case SDLK_SPACE: mask_key(' '); break;
        case SDLK_BACKSPACE:
            mask_key('^');
            mask_key('0');
            break;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: mask_key('^'); break;
        case SDLK_LCTRL:
        case SDLK_RCTRL: mask_key('$'); break;
        default: break;
    }
}

// The Spectrum key that, with SYMBOL SHIFT, types a character; 0 for a character typed otherwise.
char symbol_shift_key(int c) {
    switch (c) {
        case '!': return '1';
        case '@': return '2';
        case '#': return '3';
        case '$': return '4';
        case '%': return '5';
        case '&': return '6';
        case '\'': return '7';
        case '(': return '8';
        case ')': return '9';
        case '_': return '0';
        case '<': return 'r';
        case '>': return 't';
        case ';': return 'o';
        case '"': return 'p';
        case '^': return 'h';
        case '-': return 'j';
        case '+': return 'k';
        case '=': return 'l';
        case ':': return 'z';
        case 0xA3: return 'x';  // the pound sign
        case '?': return 'c';
        case '/': return 'v';
        case '*': return 'b';
        case ',': return 'n';
        case '.': return 'm';
        default: return 0;
    }
}

// Joystick direction or fire index of a host key: 0 up, 1 down, 2 right, 3 left, 4 fire; -1 none.
int joystick_index(int k) {
    switch (k) {
        case SDLK_UP: return 0;
        case SDLK_DOWN: return 1;
        case SDLK_RIGHT: return 2;
        case SDLK_LEFT: return 3;
        case SDLK_RALT:
        case SDLK_LALT:
        case SDLK_RMETA:
        case SDLK_LMETA:
        case SDLK_LSUPER:
        case SDLK_RSUPER:
        case SDLK_MENU: return 4;
        default: return -1;
    }
}

// Overlay navigation code of a host key (Left Ctrl chooses); 0 none.
int nav_code(int k) {
    switch (k) {
        case SDLK_UP: return NAV_UP;
        case SDLK_DOWN: return NAV_DOWN;
        case SDLK_RIGHT: return NAV_RIGHT;
        case SDLK_LEFT: return NAV_LEFT;
        case SDLK_LCTRL: return NAV_SELECT;
        default: return 0;
    }
}

}  // namespace

void input_set_speed_up(bool on) {
    if (on == bool(input.speed_up_mode)) return;
    if (on) {
        input.saved_frameskip = settings.frameskip;
        input.saved_sound_off = sound_off;
        sound_off = 1;
        audio_silent = AUDIO_SILENT;
        settings.frameskip = 260;
    } else {
        settings.frameskip = input.saved_frameskip;
        sound_off = input.saved_sound_off;
    }
    input.speed_up_mode = on;
    emulator_notice(on ? "Speed-up on" : "Speed-up off");
}

namespace {

// Hot keys on press; returns true when the key is fully handled.
bool hot_key(int k) {
    switch (k) {
        case SDLK_ESCAPE: input.escape_hold = 1; return true;
        case SDLK_PAGEUP: input_set_speed_up(true); return false;
        case SDLK_PAGEDOWN: input_set_speed_up(false); return false;
        case SDLK_F1: machine_stop_tape(); return false;
        case SDLK_F2: machine_play_tape(); return false;
        case SDLK_F4: input.request = INPUT_RESET; return false;
        case SDLK_F10: input_set_speed_up(!input.speed_up_mode); return true;
        case SDLK_INSERT: input.request = INPUT_SLOT_SAVE; return true;
        case SDLK_HOME: input.request = INPUT_SLOT_LOAD; return true;
        case SDLK_END: input.request = INPUT_SLOT_NEXT; return true;
        case SDLK_DELETE: input.rewind_held = true; return true;
        case SDLK_F11:
            if (vkbd_visible)
                vkbd_visible = 0;
            else
                tape_overlay_visible = 1;
            return true;
        case SDLK_F12:
            if (tape_overlay_visible) {
                tape_overlay_visible = 0;
            } else {
                vkbd_result = 0;
                vkbd_visible = 1;
            }
            return true;
        default:
            if (!video_display_key(k)) input.escape_hold = 0;
            return false;
    }
}

// Presses or releases a joystick direction or fire (index as joystick_index gives) on the emulated joystick.
void press_joystick(int joy, bool press) {
    // Kempston bits and the digit keys of Cursor, Sinclair 1 and Sinclair 2, in up down right left fire order.
    // The Interface 2 wires its two ports as 1-5 and 6-0, each in left right down up fire order.
    static const uint8_t KEMPSTON[5] = {0x08, 0x04, 0x01, 0x02, 0x10};
    static const char DIGITS[4][6] = {"76850", "", "43215", "98760"};
    uint8_t masks[8] = {};
    uint8_t kempston = 0;
    const int type = machine.joystick_type;
    if (type == JOY_KEMPSTON) {
        kempston = KEMPSTON[joy];
    } else if (type >= 0 && type < 4) {
        for (int row = 0; row < 8; row++) input.row_masks[row] = 0;
        mask_key(DIGITS[type][joy]);
        for (int row = 0; row < 8; row++) masks[row] = input.row_masks[row];
    }
    machine_press_keys(masks, press);
    machine_press_kempston(kempston, press);
}

// After a release: the host's Shift and Ctrl still held keep CAPS SHIFT and SYMBOL SHIFT down.
void press_held_shifts() {
    uint8_t masks[8] = {};
    if (input.host_shift) masks[0] |= 0x01;
    if (input.host_ctrl) masks[7] |= 0x02;
    machine_press_keys(masks, true);
}

// A typed character the Spectrum has on SYMBOL SHIFT (or a digit typed by a key that is not a digit key, as on
// the keypad or a layout that shifts its digits) is pressed as that; true when the key was taken so. The host's
// Shift that may have typed it is no CAPS SHIFT meanwhile, or CAPS and SYMBOL SHIFT would give the extended mode.
bool press_typed(int k, int unicode) {
    if (k <= 0 || k >= INPUT_HOST_KEYS || unicode <= 0) return false;
    char key = symbol_shift_key(unicode);
    const bool symbol = key != 0;
    if (!key && unicode >= '0' && unicode <= '9' && !(k >= '0' && k <= '9')) key = char(unicode);
    if (!key) return false;
    input.typed_key[k] = key;
    input.typed_symbol[k] = symbol;
    const uint8_t caps[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    if (input.host_shift) machine_press_keys(caps, false);
    mask_key(key);
    if (symbol) mask_key('$');
    machine_press_keys(input.row_masks, true);
    return true;
}

// The release of a key that typed a character: what it pressed comes up; true when it was such a key.
bool release_typed(int k) {
    if (k <= 0 || k >= INPUT_HOST_KEYS || !input.typed_key[k]) return false;
    mask_key(input.typed_key[k]);
    if (input.typed_symbol[k]) mask_key('$');
    input.typed_key[k] = 0;
    machine_press_keys(input.row_masks, false);
    press_held_shifts();
    return true;
}

// Overlay, joystick and matrix handling of one key press or release; unicode is the character it typed, 0 none.
void handle_key(int k, int unicode, bool press) {
    if (!press) {
        input.escape_hold = 0;
        if (k == SDLK_DELETE) input.rewind_held = false;
        if (vkbd_nav != 0 && (k == SDLK_F11 || k == SDLK_F12)) {
            vkbd_nav = 0;
            return;
        }
    } else if (hot_key(k)) {
        if (k == SDLK_F11 || k == SDLK_F12) emulator_show_cursor(vkbd_visible || tape_overlay_visible);
        return;
    }

    int nav = nav_code(k);
    if (vkbd_visible) {
        input.escape_hold = 0;
        if (nav) {
            vkbd_nav = press ? nav : 0;
            return;
        }
    } else if (tape_overlay_visible) {
        input.escape_hold = 0;
        if (nav) {
            tape_nav = press ? nav : 0;
            return;
        }
        if (press) tape_nav = 0;
    }

    if (press ? press_typed(k, unicode) : release_typed(k)) return;
    if (k == SDLK_LSHIFT || k == SDLK_RSHIFT) input.host_shift = press;
    if (k == SDLK_LCTRL || k == SDLK_RCTRL) input.host_ctrl = press;

    int joy = joystick_index(k);
    if (joy >= 0) {
        input.escape_hold = 0;
        if (joy < 4 && settings.arrows == ARROWS_CURSOR_KEYS) {
            // CAPS SHIFT with 7, 6, 8 or 5: the Spectrum's own cursor keys.
            static const char CURSOR[4] = {'7', '6', '8', '5'};
            mask_key('^');
            k = CURSOR[joy];
        } else {
            press_joystick(joy, press);
            return;
        }
    }

    mask_host_key(k);

    machine_press_keys(input.row_masks, press);
    machine_press_kempston(input.kempston_mask, press);
    if (!press) press_held_shifts();
}

// What the pads changed: the shown overlay's navigation, the Escape hold of the menu button, or the emulated
// joystick's directions and fire.
void handle_pad(const GamepadChange& c) {
    if (c.pressed & PAD_MENU) input.escape_hold = 1;
    if (c.released & PAD_MENU) input.escape_hold = 0;
    static const int NAV[5] = {NAV_UP, NAV_DOWN, NAV_RIGHT, NAV_LEFT, NAV_SELECT};
    static const int BITS[5] = {PAD_UP, PAD_DOWN, PAD_RIGHT, PAD_LEFT, PAD_FIRE};
    int* nav = vkbd_visible ? &vkbd_nav : tape_overlay_visible ? &tape_nav : nullptr;
    for (int joy = 0; joy < 5; joy++) {
        const bool down = c.pressed & BITS[joy], up = c.released & BITS[joy];
        if (!down && !up) continue;
        if (nav) {
            *nav = down ? (*nav | NAV[joy]) & (joy == 4 ? NAV_SELECT : ~NAV_SELECT) : *nav & ~NAV[joy];
        } else {
            input.escape_hold = 0;
            press_joystick(joy, down);
        }
    }
}

// True for the events the emulation acts on: keys, resizes, quit, and left clicks on a shown overlay.
bool event_matters(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_VIDEORESIZE:
        case SDL_QUIT: return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return ev.button.button == SDL_BUTTON_LEFT && (vkbd_visible || tape_overlay_visible);
        default: return false;
    }
}

}  // namespace

int poll_host_event() {
    for (uint8_t& m : input.row_masks) m = 0;
    input.kempston_mask = 0;
    input.request = INPUT_NONE;

    if (input.resize_countdown > 0 && --input.resize_countdown == 0) init_window();

    if (input.escape_hold != 0) {
        if (input.escape_hold > 10) {
            input.escape_hold = 0;
            // The menu runs before this frame's event is taken; the event waits for the next frame.
            return INPUT_MENU;
        }
        input.escape_hold++;
    }

    if (vkbd_result != 0) {
        int k = vkbd_result;
        vkbd_result = 0;
        if (k == SDLK_LCTRL) {
            handle_key(SDLK_RCTRL, 0, false);
        } else if (k == SDLK_RSHIFT) {
            handle_key(SDLK_LSHIFT, 0, false);
        } else {
            // CAPS SHIFT and SYMBOL SHIFT stay down until their release codes arrive.
            if (k != SDLK_LSHIFT && k != SDLK_RCTRL) {
                input.held_key = k;
                input.hold_count = 10;
            }
            handle_key(k, 0, true);
        }
        return input.request;
    }

    if (input.held_key != 0) {
        if (input.hold_count > 0) {
            input.hold_count--;
            return input.request;
        }
        int k = input.held_key;
        input.held_key = 0;
        handle_key(k, 0, false);
        return input.request;
    }

    // One event that matters per frame: pointer motion, window-activity events, pad moves inside the dead zone
    // (and mouse buttons while no overlay is shown) change nothing here, so they are dropped on the way and cannot
    // delay a key or starve the keyboard.
    SDL_Event ev;
    GamepadChange pad;
    for (;;) {
        if (!SDL_PollEvent(&ev)) return INPUT_NONE;
        if (ev.type == SDL_VIDEOEXPOSE) video_expose();  // the window shows the whole picture again
        if (event_matters(ev)) break;
        pad = gamepad_take(ev);
        if (pad.pressed || pad.released) break;
    }
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: handle_key(ev.key.keysym.sym, ev.key.keysym.unicode, ev.type == SDL_KEYDOWN); break;
        case SDL_JOYAXISMOTION:
        case SDL_JOYHATMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: handle_pad(pad); break;
        case SDL_VIDEORESIZE:
            video_window_resized(ev.resize.w, ev.resize.h);
            input.resize_countdown = 20;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT)
                overlay_click(video_map_x(ev.button.x), video_map_y(ev.button.y), ev.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_QUIT:
            machine_request_quit();
            while (SDL_PollEvent(&ev)) {}
            return INPUT_QUIT;
        default: break;
    }
    return input.request;
}
