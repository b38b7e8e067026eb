// Virtual keyboard and tape control overlays shown over the running emulation, drawn onto the ScreenSurface.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "ui/gui.h"

extern int vkbd_visible;          // the virtual keyboard is shown
extern int tape_overlay_visible;  // the tape panel is shown
extern int vkbd_nav;              // navigation bits: 1 left, 2 right, 4 up, 8 down, 16 select; 0 none
extern int tape_nav;              // the same for the tape panel
extern int vkbd_result;           // key symbol chosen on the virtual keyboard, 0 none

// Navigation bits of vkbd_nav and tape_nav.
enum { NAV_LEFT = 1, NAV_RIGHT = 2, NAV_UP = 4, NAV_DOWN = 8, NAV_SELECT = 16 };

// Results of tape_overlay_frame that the frame code acts on; any other value does nothing.
enum {
    TAPE_PANEL_PLAY = 3,      // clears tape_stopped
    TAPE_PANEL_REWIND = 4,    // back to the start, stopped
    TAPE_PANEL_STOP = 6,      // sets tape_stopped (and ends a recording)
    TAPE_PANEL_PREVIOUS = 7,  // Up: a stopped tape to the previous data block
    TAPE_PANEL_NEXT = 8,      // Down: a stopped tape to the next data block
    TAPE_PANEL_RECORD = 9,    // starts recording the MIC output
};

// The tape panel's state line drawn above the button label (a recording's time); empty for none.
extern char tape_overlay_status[32];

// One key of the virtual keyboard: rectangle on the keyboard picture, grid neighbours, host key symbol.
struct VkbdKey {
    uint16_t x, y, w, h;
    uint8_t up, down, left, right;
    uint32_t code;
};

// One button of the tape panel: rectangle on the tape picture, neighbours, result code.
struct TapeButton {
    uint16_t x, y, w, h;
    uint8_t left, right;
    uint32_t code;
};

enum { VKBD_KEYS = 40, VKBD_CAPS_SHIFT = 30, VKBD_SYMBOL_SHIFT = 38, TAPE_BUTTONS = 6 };

// The virtual keyboard's pictures and selection.
struct VkbdState {
    SDL_Surface* image;            // the keyboard; none when it failed to load
    SDL_Surface* keys[VKBD_KEYS];  // enlarged picture per key; none past the first missing one
    int selection;                 // key index 0..39
    uint32_t blink;                // highlight pixel value, inverted every displayed frame
    int caps_latch, symbol_latch;  // CAPS SHIFT and SYMBOL SHIFT held down by the keyboard
};
extern VkbdState vkbd;

// The tape panel's pictures, animation and selection.
struct TapeOverlayState {
    SDL_Surface* tape[3];                // tape pictures; frames 1 and 2 alternate
    SDL_Surface* numbers;                // counter digits, kept for the run
    SDL_Surface* buttons[TAPE_BUTTONS];  // picture per button; none past the first missing one
    int loaded;                          // every required picture is there
    int selection;                       // button index 0..5
    int frame;                           // tape picture shown
    uint32_t frame_counter;              // displayed steps; the picture changes every fourth
    uint32_t blink;                      // highlight pixel value
    BitmapFont font;                     // text of the block the tape is at; none when its picture is missing
    int block_move;                      // TAPE_PANEL_PREVIOUS/NEXT asked by an Up or Down press, 0 none
};
extern TapeOverlayState tape_overlay;

extern const VkbdKey vkbd_keys[VKBD_KEYS];
extern const TapeButton tape_buttons[TAPE_BUTTONS];

// Where the overlays sit on the ScreenSurface: the tape panel at the bottom, the keyboard at the top, so that the
// edit line at the foot of the Spectrum's screen stays in sight while typing on it.
enum { OVERLAY_X = 20, OVERLAY_Y = 200, VKBD_Y = 0 };
// The tape panel names the inserted tape on this picture row, in the machine's own characters.
enum { TAPE_NAME_Y = 232 };

// The held direction of the shown overlay: its highlight moves one step when the direction is pressed, again after
// NAV_REPEAT_DELAY frames held and then every NAV_REPEAT_EVERY frames (250 ms, then every 100 ms at 50 frames a
// second), counted in emulated frames whether or not they are shown.
enum { NAV_REPEAT_DELAY = 13, NAV_REPEAT_EVERY = 5 };
struct OverlayNavigation {
    int directions = 0;   // direction bits held (NAV_LEFT..NAV_DOWN); 0 none
    int held_frames = 0;  // frames they have been held
};
extern OverlayNavigation overlay_navigation;

// Loads the virtual keyboard's images; 0 on success.
int vkbd_load();
// Loads the tape panel's images; 0 on success.
int tape_overlay_load();
// Moves the shown overlay's highlight by its held direction; called once per emulated frame.
void overlay_navigate();
// Draws the virtual keyboard; returns the key symbol chosen, 0 none.
int vkbd_frame();
// Draws the tape panel and the block the tape is at; returns 1 stop, 3 play, 4 rewind, 6 stop, 7 previous block,
// 8 next block, anything else nothing.
int tape_overlay_frame();
// A left mouse button press or release at picture coordinates: pressing on a key or button of the shown overlay
// selects it and chooses it as Left Ctrl would; true when the press hit one.
bool overlay_click(int x, int y, bool press);
// Frees the overlays' pictures and returns both to their initial state.
void overlay_release();
