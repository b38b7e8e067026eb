// Rewind: a ring of whole-machine copies taken once a second of emulated time, to step back through.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    REWIND_INTERVAL_FRAMES = 50,       // one copy per emulated second
    REWIND_SECONDS = 120,              // copies kept when they fit the budget
    REWIND_MIN_SECONDS = 60,           // kept whatever the budget says
    REWIND_BUDGET = 60 * 1024 * 1024,  // bytes the ring may take
};

// The ring: copies oldest to newest, the newest at index newest.
struct RewindRing {
    uint8_t* states = nullptr;  // capacity copies of state_size bytes
    size_t state_size = 0;      // machine_state_size() when the ring was set up
    int capacity = 0;
    int count = 0;            // copies held
    int newest = -1;          // index of the newest copy
    uint32_t last_frame = 0;  // machine.frames at the newest copy
};
extern RewindRing rewind_ring;

// Takes a copy of the machine when a second of emulated time has passed since the last (call at every frame
// end); sets the ring up at the first call and again when the size of a copy changed.
void rewind_frame_end();
// Puts back the copy `back` steps behind the newest (0 = the newest); false when the ring holds no such copy.
// The ring keeps every copy, so the same or an older one can be put back again.
bool rewind_restore(int back);
// Runs on from the copy `back` steps behind the newest: the newer ones are forgotten.
void rewind_drop_newer(int back);
// Forgets every copy (a new program was loaded); the ring's memory stays.
void rewind_clear();
// Frees the ring.
void rewind_release();
