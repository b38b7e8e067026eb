// Host keyboard and window events turned into the emulated keyboard matrix, joysticks and hot keys.
#pragma once

#include <cstdint>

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
};
extern InputState input;

// Takes at most one host event (or delivers a virtual key) and applies it; called at every end of frame.
void poll_host_event();
// Switches fast-forward on (saving frameskip and sound_off) or off (restoring them).
void input_set_speed_up(bool on);
