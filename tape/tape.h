// Tape images (TAP, TZX, CSW, PZX; plain, gzip or in a ZIP archive) read once into a list of blocks and played into
// the emulated EAR input, every edge at its own T-state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Phases of the tape player; the fast-load loop runs in every phase that produces signal (tape_phase_plays).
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
    TAPE_DIRECT = 10,       // direct recording: one level a sample
    TAPE_CSW = 11,          // run lengths of alternating pulses
    TAPE_GENERALIZED = 12,  // pulses of symbol tables
};
// Phase of the player: what the pulse being played belongs to.
extern int tape_phase;

// Image formats.
enum TapeFormat { TAPE_FORMAT_TAP = 0, TAPE_FORMAT_TZX = 1, TAPE_FORMAT_CSW = 2, TAPE_FORMAT_PZX = 3 };

// Opens a tape image (returns 1 at once when it is the open one); 0 when it cannot be opened or is refused, with
// safe_file_error() naming the file and the reason.
int tape_open(const char* path);
// Back to the first block; tape_stopped = stop.
void tape_rewind(bool stop);
// Back to the first block of the open image without touching tape_stopped.
void tape_restart_file();
// Advances the tape signal to the end of a slice of tstates T-states and sets tape_ear_level.
void tape_step(int tstates);
// Brings the tape up to elapsed T-states into the current slice (a port read at that instant); tape_step at the
// slice's end plays only what is left.
void tape_catch_up(int elapsed);
// T-state of the current slice at which the tape's next edge falls: a read before it sees the level as it stands.
extern int tape_edge_at;
// The machine's slice: an instruction starts only while some of its 224 T-states are left, and its port read comes
// before its own count, so no read in a slice sees an edge due later than that (one in a slice the last instruction
// stretched waits for the slice's end), and the port read need not ask.
enum { TAPE_SLICE_MAX = 224 };
// Closes the open tape, if any, and forgets its name.
void tape_close();
// Name of the open tape, empty when none.
const char* tape_name();
// True while a tape image is open.
bool tape_is_open();
// Format of the open image (TapeFormat).
int tape_format();
// True in the phases in which the tape produces signal (the fast-load loop runs in them).
bool tape_phase_plays(int phase);

// Number of blocks of the open image, and the one being played (0-based; the count at the end of the tape).
size_t tape_block_count();
size_t tape_current_block();
// Text of a block for the tape panel and the listing: its kind, and a standard header's file name ("Bytes: SCREEN$").
void tape_block_label(size_t block, char* out, size_t size);
// Moves a stopped tape to the start of the previous (-1) or next (+1) data block; false when there is none.
bool tape_seek_data_block(int direction);
// Prints one line per block of the open image: number, kind, label, length in bytes and in T-states. The lengths
// come from playing the blocks, at most `steps` pulses in all (a length cut short is marked "or more").
void tape_list(FILE* out, uint64_t steps = uint64_t(1) << 27);

// Bytes of the tape player's position record (block index, pulse state, levels; not the image itself).
size_t tape_state_size();
void tape_state_save(uint8_t* out);          // copies the player's position out
void tape_state_restore(const uint8_t* in);  // puts it back, on the same inserted image
