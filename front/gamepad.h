// Gamepads: the first axes (with a dead zone), the hat and the buttons read as directions, fire and the menu button.
#pragma once

#include <SDL.h>

enum {
    GAMEPAD_MAX = 2,            // pads opened: the first two the host lists
    GAMEPAD_DEAD_ZONE = 12000,  // axis values nearer the centre than this are no direction (of +-32767)
};

// What a pad holds, as bits: the four directions, fire (any button but the menu button) and the menu button.
enum GamepadBits { PAD_UP = 1, PAD_DOWN = 2, PAD_RIGHT = 4, PAD_LEFT = 8, PAD_FIRE = 16, PAD_MENU = 32 };

// Per pad: what its axes, hat and buttons hold, and which button stands for Escape.
struct GamepadState {
    int menu_button[GAMEPAD_MAX] = {-1, -1};  // the pad's highest-numbered button (of two or more); -1 none
    int axes[GAMEPAD_MAX] = {};               // directions the first two axes hold
    int hat[GAMEPAD_MAX] = {};                // directions the first hat holds
    int buttons[GAMEPAD_MAX] = {};            // fire buttons held, one bit per button (the first 30)
    int menu_held[GAMEPAD_MAX] = {};          // the menu button is held
};
extern GamepadState gamepad;

// A change of what the pads hold: the bits that went down and those that came up.
struct GamepadChange {
    int pressed = 0, released = 0;
};

// Opens the first two pads (once) and notes their menu buttons.
void gamepad_open();
// Reads a joystick event into the pads' state; returns what changed (nothing for other events and for moves
// inside the dead zone).
GamepadChange gamepad_take(const SDL_Event& ev);
// The menus' view of a pad event: it becomes the key press or release of the menus' own keys (the arrow keys,
// Return for fire, q for the menu button, which goes back); false when it changes nothing.
bool gamepad_as_menu_key(SDL_Event* ev);
