// Quit requests: a flag the signal handler and the event loops set, and every loop of the program reads.
#include "front/quit.h"

#include <signal.h>

#include <cstdlib>

namespace {

volatile sig_atomic_t quit_flag = 0;

void on_signal(int) { quit_flag = 1; }

}  // namespace

void quit_catch_signals() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void quit_request() { quit_flag = 1; }

bool quit_pending() { return quit_flag != 0; }

void quit_if_pending() {
    if (quit_flag) exit(0);
}

void quit_clear() { quit_flag = 0; }
