// Inside the tape player: the image in memory, its list of blocks, the player's position, and the block players that
// turn each kind of block into pulses. Only the tape module and its tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tape/image.h"

// Bounds of one image: bytes held in memory (the image unpacked, plus CSW data inflated from it) and blocks listed.
enum {
    TAPE_MAX_BYTES = IMAGE_MAX_BYTES,
    TAPE_MAX_BLOCKS = 1 << 18,
    // Steps without signal (control and information blocks, empty symbols) one search may take before the image
    // counts as broken: every step is a few comparisons, so this bounds the work of one call.
    TAPE_MAX_QUIET_STEPS = 1 << 20,
    TAPE_MS = 3500,  // T-states per millisecond
};

// How a block plays; the index of its entry in the table of block players.
enum TapeBlockKind : uint8_t {
    KIND_INFO,         // no signal: texts, groups, glue, headers of the container, empty TAP blocks
    KIND_DATA,         // pilot, syncs, data bits and pause (TAP blocks, TZX 0x10, 0x11, 0x14)
    KIND_TONE,         // TZX 0x12: pulses of one length
    KIND_PULSES,       // TZX 0x13: pulses of their own lengths
    KIND_DIRECT,       // TZX 0x15: one level a sample
    KIND_CSW,          // TZX 0x18 and CSW files: run lengths of alternating pulses
    KIND_GENERALIZED,  // TZX 0x19: pulses from symbol tables
    KIND_PAUSE,        // TZX 0x20 with a length: silence
    KIND_STOP,         // TZX 0x20 with 0, PZX STOP: the tape stops
    KIND_STOP_48K,     // TZX 0x2A, PZX STOP with flag 1: the tape stops on 48K hardware
    KIND_JUMP,         // TZX 0x23
    KIND_LOOP_START,   // TZX 0x24
    KIND_LOOP_END,     // TZX 0x25
    KIND_CALL,         // TZX 0x26
    KIND_RETURN,       // TZX 0x27
    KIND_SELECT,       // TZX 0x28: the first choice is taken
    KIND_SET_LEVEL,    // TZX 0x2B
    KIND_PZX_PULSES,   // PZX PULS
    KIND_PZX_DATA,     // PZX DATA
    KIND_PZX_PAUSE,    // PZX PAUS
    KIND_BROKEN,       // unsupported block or header cut short: back to the first block, stopped
    KIND_COUNT,
};

// Flags of a block.
enum {
    BLOCK_CUT = 1,        // the data ends before the length it declares: the tape stops after what is there
    BLOCK_NO_SYNC = 2,    // data block without pilot or syncs (TZX 0x14)
    BLOCK_UNPACKED = 4,   // CSW data held in the player's unpacked bytes, not in the image
    BLOCK_LEVEL_SET = 8,  // CSW file: the first pulse's level is given (bit 4), not an edge from the level before
    BLOCK_LEVEL_HIGH = 16,
};

// One block of the list. Lengths in T-states; offsets into the image (or the unpacked bytes).
struct TapeBlock {
    uint32_t offset = 0;  // first byte of the block in the image (its ID or tag)
    uint32_t data = 0;    // first byte of its data: bits, pulse lengths, samples, tables
    uint32_t size = 0;    // bytes of data present
    uint32_t count = 0;   // pilot pulses, tone pulses, pulse lengths, loop repetitions, calls, choices, samples' rate
    uint32_t pause = 0;   // silence after the block, T-states
    uint16_t pilot = 0, sync1 = 0, sync2 = 0, zero = 0, one = 0;  // half-pulse lengths; tone length, sample length
    int16_t jump = 0;                                             // relative jump of 0x23 and the first 0x28 choice
    uint8_t kind = KIND_INFO;
    uint8_t id = 0;  // TZX block ID (0x10 for TAP blocks), 0 for other formats
    uint8_t used_bits = 8;
    uint8_t flags = 0;
    uint8_t level = 0;           // 0x2B level, PZX PAUS level
    const char* what = nullptr;  // kind of block, for the listing
};

// Where the player is: everything tape_state_save copies. Plain data without padding, so that two saves of one
// position are the same bytes.
struct TapePosition {
    uint64_t samples = 0;  // CSW: samples played, and the T-states given to them
    uint64_t tstates = 0;
    uint32_t block = 0;                      // block being played
    uint32_t stage = 0;                      // 0: the block is not started; then the block player's own stages
    uint32_t left = 0;                       // T-states left in the current pulse
    uint32_t count = 0;                      // pulses left in the stage, pulse of the symbol being played
    uint32_t pos = 0;                        // byte or bit of the block's data being played, entry, symbol
    uint32_t sub = 0;                        // half-pulse of a bit, repetitions left
    uint32_t value = 0;                      // the pulse length being repeated, the current symbol
    uint32_t loop_start = 0, loop_left = 0;  // the loop body's first block and the passes left
    uint32_t call_block = 0, call_next = 0;  // the call block in progress and its next call
    uint32_t slice_done = 0;                 // T-states of the current slice already played (EAR reads)
    int32_t phase = 3;                       // tape_phase
    uint8_t level = 0;                       // EAR level of the pulse being played
    uint8_t next_level = 0;                  // PZX: level of the next pulse
    uint8_t quiet = 1;                       // the last thing played was silence (no closing edge before a pause)
    uint8_t loop_played = 0;                 // a pulse was played since the loop started or went round
    uint8_t call_active = 0;
    uint8_t reserved[7] = {};
};

// One pulse from a block player: its length (0 is played as 1 T-state); its level is the position's level.
struct TapePulse {
    uint32_t len;
    int phase;  // TapePhase while it plays
};

// What a block player's step did.
enum TapeStep {
    STEP_PULSE,  // a pulse is ready
    STEP_QUIET,  // something without time (a zero-length pulse, an empty symbol): step again
    STEP_DONE,   // the block is over: next block
    STEP_MOVED,  // the block moved the position itself (jumps, loops, calls)
    STEP_STOP,   // the tape stops; the position is already past the block
    STEP_CUT,    // the image ends here: back to the first block, stopped
};

// The open image and the player.
struct TapePlayer {
    bool open = false;
    std::string name;   // path of the open image
    int format = 0;     // TapeFormat
    ImageBytes image;   // the whole image, unpacked
    ImageBytes unpack;  // CSW data inflated from Z-RLE blocks
    std::vector<TapeBlock> blocks;
    TapePosition at;
};
extern TapePlayer tape_player;

// Block players by kind: the next step of a block at the position; for STEP_PULSE the pulse is in *out and its level
// in p.level.
using TapeBlockStep = TapeStep (*)(const TapeBlock& b, TapePosition& p, TapePulse* out);
extern const TapeBlockStep tape_block_steps[KIND_COUNT];

// Bytes of a block's data.
const uint8_t* tape_block_bytes(const TapeBlock& b);

// Parsers: each appends the blocks of an image to the list; false (message set for name) when the image is refused.
bool tap_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, const char* name);
bool tzx_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, ImageBytes* unpack, const char* name);
bool csw_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, ImageBytes* unpack, const char* name);
bool pzx_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, const char* name);
// Inflates a CSW Z-RLE stream onto the end of unpack, at most room bytes; false when damaged or larger.
bool csw_inflate(const uint8_t* data, size_t size, ImageBytes* unpack, size_t room);
// Appends a block; false (message set for name) when the list is full.
bool tape_add_block(std::vector<TapeBlock>* out, const TapeBlock& b, const char* name);

// The firmware's timing for a standard speed block, its pilot as long as its flag byte asks.
void tape_standard_timing(TapeBlock* b, uint8_t flag);

// The silence of pause T-states after a block, in the player's stages first to first + 2. A last pulse that was low
// is ended by an edge and 1 ms high, so that a loader can time it; then the level is low. After silence it stays low.
TapeStep tape_pause_step(uint32_t pause, TapePosition& p, TapePulse* out, uint32_t first);

// Block players shared by the formats.
TapeStep csw_step(const TapeBlock& b, TapePosition& p, TapePulse* out);
TapeStep pzx_pulses_step(const TapeBlock& b, TapePosition& p, TapePulse* out);
TapeStep pzx_data_step(const TapeBlock& b, TapePosition& p, TapePulse* out);
TapeStep pzx_pause_step(const TapeBlock& b, TapePosition& p, TapePulse* out);

// Little-endian fields.
inline uint32_t tape_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t tape_u24(const uint8_t* p) { return tape_u16(p) | uint32_t(p[2]) << 16; }
inline uint32_t tape_u32(const uint8_t* p) { return tape_u24(p) | uint32_t(p[3]) << 24; }
