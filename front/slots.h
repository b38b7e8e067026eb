// Quick slots and rewind in the window: four SZX slots with thumbnails per program, and the rewind key's steps.
#pragma once

enum { SLOT_COUNT = 4, REWIND_STEP_FRAMES = 25 };  // rewinding goes back two seconds per second held

// The quick slots' and the rewind key's state.
struct SlotsState {
    int slot = 1;              // slot the save and load keys use, 1..4
    bool rewinding = false;    // the rewind key is held and a copy is shown
    int back = 0;              // copies behind the newest that is shown
    int held_frames = 0;       // frames since the rewind key went down
    int silence = -1;          // the sound output's state before rewinding; -1 none kept
    unsigned start_frame = 0;  // machine.frames when rewinding began
    int shown_seconds = -1;    // seconds the notice last told
};
extern SlotsState slots;

// Directory of a program's slots: $XDG_DATA_HOME/quoril/slots/<program>/ (~/.local/share/ without it); false
// when no home is known.
bool slots_directory(const char* program, char* out, int size);
// Writes the running machine into the current slot (SZX and a PNG thumbnail), with a notice.
void slots_save();
// Loads the current slot, with a notice; an empty or damaged slot leaves the machine as it is.
void slots_load();
// Chooses the next slot (4 wraps to 1), with a notice.
void slots_next();
// At every frame end: a rewind copy each second, or while the rewind key is held the next older copy every
// REWIND_STEP_FRAMES frames (the picture shows it, the sound is silent); on release the machine runs on from it.
void slots_frame_end(bool rewind_held);
