// Main menu (placeholder until the menu lands): resumes at once.
#include "ui/menu.h"

int machine_started;

int main_menu_run() { return 1; }
