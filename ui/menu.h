// Menus: theme loading and the main menu (placeholder until the menus land).
#pragma once

// Set once the machine has been started; the main menu reads it.
extern int machine_started;

// Loads the interface theme and plays the splash.
void gui_init();
// Runs the main menu until the user resumes: 1 resume, 2 reset and run the tape afresh.
int main_menu_run();
