// Main menu: the hub through which the user loads, changes settings, resets, resumes or quits.
#pragma once

#include <SDL.h>

// Set once the machine has been started; the main menu reads it.
extern int machine_started;

// What the main menu decided to do when it closes.
enum MenuAction {
    MENU_NONE = -1,
    MENU_EXIT,
    MENU_LOAD_SNAPSHOT,
    MENU_SELECT_TAPE,
    MENU_OPTIONS,
    MENU_RUN,
    MENU_RESET,
    MENU_BACK,
    MENU_SAVE_SNAPSHOT
};

// The main menu's items, top to bottom.
enum MainMenuItem {
    ITEM_LOAD_SNAPSHOT,
    ITEM_SAVE_SNAPSHOT,
    ITEM_SELECT_TAPE,
    ITEM_OPTIONS,
    ITEM_FRAMESKIP,
    ITEM_SOUND,
    ITEM_RESET,
    ITEM_RUN,
    ITEM_EXIT,
    MAIN_MENU_ITEMS
};

// The keys both menus read alike (the cursor keys or W/S/A/D move, Return, Z, E or Left Ctrl accept, Q or Left Alt
// go back); several presses of one key count once.
struct MenuKeys {
    bool up, down, left, right, accept, back;
};

// Input gathered in one main menu cycle.
struct MainMenuFlags : MenuKeys {
    bool run_key, reset_key, load_key, save_key, exit_key;
};

// The main menu's state: the selection survives from one visit to the next, the pending action does not.
struct MainMenuState {
    int selection;             // highlighted MainMenuItem
    int pending;               // MenuAction decided in this visit, MENU_NONE while none
    int pointer_x, pointer_y;  // last pointer position, window coordinates
};
extern MainMenuState main_menu;

// Results of main_menu_run.
enum MainMenuResult {
    MENU_RESULT_RESUME = 1,  // back to the emulation
    MENU_RESULT_RESET = 2,   // reset, and run the chosen tape afresh
    MENU_RESULT_EXIT = 3,    // "Exit": the program ends with status 0
    MENU_RESULT_SAVE = 4,    // "Save Snapshot": keep the running machine in a file, then back to the emulation
};
// Runs the main menu until the user resumes, resets or exits; returns a MainMenuResult.
int main_menu_run();
// One host event of a main menu cycle: sets flags, moves the selection under the pointer, or acts at once.
void main_menu_take_event(const SDL_Event& ev, MainMenuFlags* flags);
// Applies a cycle's flags: selection, frameskip and sound, and the pending action.
void main_menu_apply(const MainMenuFlags& flags);
// Draws the main menu's window with its rows at the window's top y, and presents it.
void main_menu_draw(int y);

// Records a key of the menus' common set in *k; false for any other key.
bool menu_common_key(int sym, MenuKeys* k);
