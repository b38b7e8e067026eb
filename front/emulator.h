// The windowed program: start-up, the main loop, menu entry, the window's identity and shutdown.
#pragma once

#include <SDL.h>

#include "core/ula.h"

// The ScreenSurface handed out by the first mode set, and the renderer's view of it.
extern SDL_Surface* emulator_surface;
extern RenderTarget emulator_target;
// Set when a file named on the command line was chosen: start-up skips the splash and the main menu.
extern bool emulator_skip_menu;
// Name of the running program: the last snapshot's or tape's base name, or "quoril"; the window's title shows it
// and the files it is kept in are named after it.
extern char emulator_program[];
// The last notice given to the user.
extern char emulator_last_notice[];

// Writes the running machine as "<program>-<n>.szx" in the file manager's last snapshot directory (or the start-up
// directory) with the next free n, and says so in a notice.
void emulator_save_snapshot();

// Program entry: starts the host library, window, audio and menus, builds the machine and runs it until quit.
int emulator_main();
// Opens the main menu from the running emulation and applies what the user chose there.
void enter_main_menu();
// Registers the exit handler once, opens joysticks, sets caption and icon, loads the overlays once.
void init_window();
// Exit-time handler: closes the display (the window goes at once), then audio and tape.
void shutdown_handler();
// Copies the ScreenSurface's pixels, pitch, size and masks into the renderer's target.
void emulator_sync_target();
// Shows or hides the mouse cursor over the window; the choice outlives mode changes.
void emulator_show_cursor(bool shown);
// End-of-frame presentation of a presented frame: the shown overlay's step, then the picture.
void emulator_present_frame();
// The window's end of a frame: pacing, presentation, one host event and what it asked for.
void emulator_frame_end(int turbo_slices);
// Carries out what a frame's host event asked for (InputRequest), between two frames.
void emulator_carry_out(int request);
// Names the running program (its path's last part) in the window's title.
void emulator_set_program(const char* path);
// Tells the user what just happened ("Tape inserted: F2 plays it"), briefly, over the picture; recorded for now.
void emulator_notice(const char* text);
// Re-arms the pacing after a pause (menu, reset, turbo loading): no lateness and no audio wait carried over.
void emulator_rearm();
