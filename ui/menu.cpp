// Menus (placeholder until the menus land): no theme, and the main menu resumes at once.
#include "ui/menu.h"

int machine_started;

void gui_init() {}

int main_menu_run() { return 1; }
