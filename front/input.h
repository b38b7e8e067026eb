// Host keyboard and window events turned into the emulated keyboard matrix, joysticks and hot keys.
#pragma once

#include <cstdint>

// Host key symbols the input step tells apart (SDL 1.2 has fewer).
enum { INPUT_HOST_KEYS = 512 };

// State of the host-event step.
struct InputState {
    uint8_t row_masks[8];     // per-event half-row bits of the key being handled
    uint8_t kempston_mask;    // per-event Kempston bits
    int escape_hold;          // frames Escape has been held; 0 idle
    int resize_countdown;     // frames until the window identity is set again after a resize
    int held_key;             // key chosen on the virtual keyboard and held down; 0 none
    int hold_count;           // frames the held key stays down
    int speed_up_mode;        // fast-forward in force
    int saved_frameskip;      // frameskip before fast-forward
    uint8_t saved_sound_off;  // sound_off before fast-forward
    int request;              // InputRequest of the event being handled
    bool rewind_held;         // the rewind key (Delete) is down
    bool host_shift;          // a host Shift key is down (CAPS SHIFT)
    bool host_ctrl;           // a host Ctrl key is down (SYMBOL SHIFT)
    // Per host key symbol: the Spectrum key a typed character pressed (a digit or a letter's half-row name; 0
    // none), and whether SYMBOL SHIFT went with it. Its release, which carries no character, lets go of the same.
    char typed_key[INPUT_HOST_KEYS];
    bool typed_symbol[INPUT_HOST_KEYS];
};
extern InputState input;

// What a host event asks of the frame loop, carried out before the next frame.
enum InputRequest {
    INPUT_NONE = 0,
    INPUT_MENU = 1,       // Escape held long enough: the main menu
    INPUT_RESET = 2,      // F4: reset, and insert the chosen tape again
    INPUT_QUIT = 3,       // the host asked to quit (quit_requested is set)
    INPUT_SLOT_SAVE = 4,  // Insert: the machine into the current quick slot
    INPUT_SLOT_LOAD = 5,  // Home: the current quick slot into the machine
    INPUT_SLOT_NEXT = 6,  // End: the next quick slot
};

// Takes at most one host event (or delivers a virtual key) and applies what concerns the keyboard, joysticks,
// gamepads, overlays and display; called at every end of frame. Returns the InputRequest the frame loop carries
// out. A character the host typed that the Spectrum types with SYMBOL SHIFT ('"', '*', '<' ...) is typed so,
// whatever keys the host's layout typed it with; the arrow keys are the joystick or the cursor keys, by the
// settings.
int poll_host_event();
// Switches fast-forward on (saving frameskip and sound_off) or off (restoring them).
void input_set_speed_up(bool on);
