// Tape images (TAP and TZX, plain or gzip) played into the emulated EAR input as half-pulses counted in T-states.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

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
    TAPE_DIRECT = 10,       // TZX direct recording: one sample per bit
    TAPE_CSW = 11,          // TZX CSW recording: run lengths of alternating pulses
    TAPE_GENERALIZED = 12,  // TZX generalized data: pulses of symbol tables
};
// Phase of the player: what it does when the current pulses end.
extern int tape_phase;

// The player's module state. The current phase is tape_phase.
struct TapeState {
    gzFile file;             // the open image; null when no tape is inserted
    char name[2048];         // path of the open image, empty when none
    int is_tzx;              // 1 TZX, 0 TAP
    uint32_t pulse_first;    // T-states left in the current first half-pulse
    uint32_t pulse_second;   // T-states left in the current second half-pulse
    uint32_t counter;        // pilot pairs left, pulses left or pause T-states left, by phase
    uint8_t data_byte;       // byte being played
    uint8_t bit_mask;        // bit of data_byte being played, 0x80 first
    uint32_t bytes_left;     // bytes of the block not yet finished
    uint32_t pause_tstates;  // TZX: silence after the current data block
    uint8_t level;           // TZX: EAR level of a first half-pulse
    uint32_t pilot_len, sync1_len, sync2_len, zero_len, one_len;  // TZX: half-pulse lengths of the block
    uint8_t used_bits;                                            // TZX: bits used in the block's last byte
    uint32_t loop_count;                                          // TZX: repetitions left in the current loop
    long loop_start;                                              // TZX: file position just after the loop start block
    uint32_t owed;  // T-states already elapsed beyond half-pulses shorter than a slice's remainder
};
extern TapeState tape;

// Opens a tape image (returns 1 at once when it is the open one); 0 when it cannot be opened.
int tape_open(const char* path);
// Back to the first block; tape_stopped = stop.
void tape_rewind(bool stop);
// Advances the tape signal by a number of T-states and sets tape_ear_level.
void tape_step(int tstates);
// Closes the open tape file, if any, and forgets its name.
void tape_close();
// Name of the open tape, empty when none.
const char* tape_name();
// True while a tape image is open.
bool tape_is_open();
// True in the phases in which the tape produces signal (the fast-load loop runs in them).
bool tape_phase_plays(int phase);

// Bytes of the tape player's position record (pulse state, phase, place in the image; not the image itself).
size_t tape_state_size();
// Copies the player's position out.
void tape_state_save(uint8_t* out);
// Puts a saved position back, on the same inserted image.
void tape_state_restore(const uint8_t* in);

// Shared by the TAP and TZX players.
// Reads one byte; -1 at the end of the file.
int tape_read_byte();
// Reads an n-byte little-endian field (n <= 4); false when the file ends first.
bool tape_read_field(int n, uint32_t* out);
// Back to the first block of the open file (TZX header skipped) without touching tape_stopped.
void tape_restart_file();
// A new first half-pulse of len T-states, t of which have already elapsed; an excess is carried on.
uint32_t tape_first_after(uint32_t len, uint32_t t);
// Sets the EAR output.
void tape_output(int level);
// TAP phase step (block set-up in phase 3 included); t are the T-states left after the pulses.
void tap_step(uint32_t t, int edge);
// TZX block set-up in phase 3: reads blocks until one produces signal; false when the call must end.
bool tzx_next_block();
// TZX phase step with the edge level.
void tzx_step(uint32_t t, int edge);
// Forgets TZX state tied to the open file (block index, call sequence, generalized tables).
void tzx_forget();
