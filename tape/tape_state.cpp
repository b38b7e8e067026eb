// The tape player's position as a copyable record: the pulse state, the phase and the place in the image.
#include <cstring>

#include "tape/tape.h"

namespace {

// The player's scalar state and where its reading stands in the open image.
struct TapeSaved {
    TapeState player;  // file and name are not restored: the same image stays inserted
    int phase;
    long offset;  // uncompressed position of the next byte read
};

}  // namespace

size_t tape_state_size() { return sizeof(TapeSaved); }

void tape_state_save(uint8_t* out) {
    TapeSaved saved;
    std::memset(&saved, 0, sizeof saved);
    saved.player = tape;
    saved.phase = tape_phase;
    saved.offset = tape.file ? static_cast<long>(gztell(tape.file)) : 0;
    std::memcpy(out, &saved, sizeof saved);
}

void tape_state_restore(const uint8_t* in) {
    TapeSaved saved;
    std::memcpy(&saved, in, sizeof saved);
    gzFile file = tape.file;
    char name[sizeof tape.name];
    std::memcpy(name, tape.name, sizeof name);
    tape = saved.player;
    tape.file = file;
    std::memcpy(tape.name, name, sizeof name);
    tape_phase = saved.phase;
    if (file) gzseek(file, saved.offset, SEEK_SET);
}
