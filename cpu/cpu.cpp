// Z80 processor core (placeholder until the instruction set lands).
#include "cpu/cpu.h"
