// Tape player (placeholder until TAP/TZX playback lands): no tape can be opened.
#include "tape/tape.h"

int tape_phase = TAPE_BETWEEN_BLOCKS;

int tape_open(const char*) { return 0; }
void tape_rewind(bool) {}
void tape_step(int) {}
void tape_close() { tape_phase = TAPE_END; }
const char* tape_name() { return ""; }
