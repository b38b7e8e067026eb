// The quoril program: the windowed emulator; command-line arguments are ignored.
#include "core/emulator.h"

int main(int, char**) { return emulator_main(); }
