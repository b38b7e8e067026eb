// Options menu: model, joystick, AY and stereo, Interface 1, Fast Load and arrow keys, written into the settings.
#pragma once

#include <SDL.h>

#include "ui/menu.h"

// Input gathered in one options cycle: the menus' common keys only.
struct OptionsFlags : MenuKeys {};

// The options menu's state; the selection starts at "Mode:" at every opening.
struct OptionsMenuState {
    int selection;             // row 0..7
    int pointer_x, pointer_y;  // last pointer position, window coordinates
    bool leave;                // the menu closes after this cycle
};
extern OptionsMenuState options_menu;

// Runs the options menu until the user goes back; the settings change in place.
void options_menu_run();
// One host event of an options cycle: sets flags, moves the selection or stores a clicked value.
void options_menu_take_event(const SDL_Event& ev, OptionsFlags* flags);
// Applies a cycle's flags to the selection and the settings; sets leave when the menu closes.
void options_menu_apply(const OptionsFlags& flags);
// Draws the options window with its rows, and presents it.
void options_menu_draw();
