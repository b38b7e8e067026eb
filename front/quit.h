// Quit requests of the windowed program: the window's close button and the termination signals, which may come at
// any moment, before the window exists or while a menu or a long load runs.
#pragma once

// Catches SIGTERM and SIGINT as quit requests; called first thing at start-up, before the host library, which then
// keeps these handlers instead of its own.
void quit_catch_signals();
// Records a quit request (the window was closed).
void quit_request();
// True once a quit request came, by signal or by the window.
bool quit_pending();
// Ends the program with status 0 when a quit request came.
void quit_if_pending();
// Forgets a quit request, for a process that runs the menus as several sessions (the interface tests).
void quit_clear();
