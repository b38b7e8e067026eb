// Main menu: the hub through which the user loads, changes settings, resets, resumes or quits.
#pragma once

// Set once the machine has been started; the main menu reads it.
extern int machine_started;

// Runs the main menu until the user resumes: 1 resume, 2 reset and run the tape afresh.
int main_menu_run();
