// Rewind: whole-machine copies in a ring, one per emulated second, within a memory budget.
#include "core/rewind.h"

#include <cstdlib>
#include <cstring>

#include "core/machine.h"

RewindRing rewind_ring;

namespace {

// (Re)allocates the ring for the present copy size: REWIND_SECONDS copies, fewer when they would pass the budget.
bool set_up() {
    RewindRing& r = rewind_ring;
    size_t size = machine_state_size();
    if (r.states && r.state_size == size) return true;
    free(r.states);
    int capacity = static_cast<int>(REWIND_BUDGET / size);
    if (capacity > REWIND_SECONDS) capacity = REWIND_SECONDS;
    if (capacity < REWIND_MIN_SECONDS) capacity = REWIND_MIN_SECONDS;
    // Touched once here, so that the copies taken while the machine runs never wait for fresh pages.
    r.states = static_cast<uint8_t*>(malloc(size * static_cast<size_t>(capacity)));
    if (r.states)
        memset(r.states, 0xFF, size * static_cast<size_t>(capacity));  // not 0: that would be folded into calloc
    r.state_size = size;
    r.capacity = r.states ? capacity : 0;
    r.count = 0;
    r.newest = -1;
    return r.states != nullptr;
}

uint8_t* copy_at(int index) { return rewind_ring.states + static_cast<size_t>(index) * rewind_ring.state_size; }

}  // namespace

void rewind_frame_end() {
    RewindRing& r = rewind_ring;
    // A restored machine counts its frames from the copy: a count below the newest copy's starts afresh from it.
    if (r.count > 0 && machine.frames - r.last_frame < REWIND_INTERVAL_FRAMES && machine.frames >= r.last_frame) return;
    if (!set_up()) return;
    r.newest = (r.newest + 1) % r.capacity;
    if (r.count < r.capacity) r.count++;
    machine_state_save(copy_at(r.newest));
    r.last_frame = machine.frames;
}

bool rewind_restore(int back) {
    RewindRing& r = rewind_ring;
    if (back < 0 || back >= r.count || r.state_size != machine_state_size()) return false;
    machine_state_restore(copy_at((r.newest - back + r.capacity) % r.capacity));
    return true;
}

void rewind_drop_newer(int back) {
    RewindRing& r = rewind_ring;
    if (back <= 0 || r.count == 0) return;
    if (back >= r.count) back = r.count - 1;
    r.newest = (r.newest - back + r.capacity) % r.capacity;
    r.count -= back;
    r.last_frame = machine.frames;
}

void rewind_clear() {
    rewind_ring.count = 0;
    rewind_ring.newest = -1;
}

void rewind_release() {
    free(rewind_ring.states);
    rewind_ring = RewindRing();
}
