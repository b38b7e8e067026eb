// Tape images played into the emulated EAR input.
#pragma once

// Phases of the tape player; the fast-load loop runs in 0, 1, 2, 5, 6, 7 and 9.
enum TapePhase {
    TAPE_PILOT = 0,
    TAPE_DATA = 1,
    TAPE_PAUSE = 2,
    TAPE_BETWEEN_BLOCKS = 3,
    TAPE_END = 4,
    TAPE_PAUSE_STOP = 5,
    TAPE_PURE_TONE = 6,
    TAPE_PULSES = 7,
    TAPE_END_NO_PAUSE = 8,
    TAPE_CLOSING_EDGE = 9,
};
extern int tape_phase;

// Opens a tape image (no-op returning 1 when it is the open one); 0 when it cannot be opened.
int tape_open(const char* path);
// Back to the first block; tape_stopped = stop.
void tape_rewind(bool stop);
// Advances the tape signal by a number of T-states.
void tape_step(int tstates);
// Closes the open tape file, if any, and forgets its name.
void tape_close();
// Name of the open tape, empty when none.
const char* tape_name();
