// Tape recording of the MIC output: edges timed in T-states, decoded into standard blocks when they are the
// firmware's SAVE, kept as a direct recording otherwise, and written as a TAP (or TZX) image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    RECORDER_DIRECT_TSTATES = 79,  // one direct-recording sample per 79 T-states (44.1 kHz)
    RECORDER_GAP_TSTATES = 35000,  // a level held 10 ms ends a stretch of signal
    RECORDER_MIN_EDGES = 64,       // fewer edges in a stretch are clicks, not a recording
    RECORDER_MAX_EDGES = 1 << 26,  // about 40 minutes of the firmware's fastest signal
};

// The recording in progress.
struct RecorderState {
    bool active = false;
    uint8_t level = 0;             // MIC level after the last edge
    uint64_t last_edge = 0;        // T-state of the last edge
    std::vector<uint32_t> pulses;  // T-states between edges, the first from the start of the recording
    uint8_t first_level = 0;       // MIC level at the start
};
extern RecorderState recorder;

// One block found in a recording: a standard block's bytes, or a direct recording's samples.
struct RecordedBlock {
    bool standard;               // firmware timing: bytes holds flag, data and checksum
    std::vector<uint8_t> bytes;  // standard: the block; direct: samples, most significant bit first
    uint32_t samples = 0;        // direct: samples held
};

// Starts recording; level is the MIC bit now (0 or 1) and tstate the machine's T-state count.
void recorder_start(int level, uint64_t tstate);
// A write to the ULA port changed the MIC bit: its new level at a T-state (the port handler calls it).
void recorder_mic(int level, uint64_t tstate);
// Ends the recording; the blocks it holds, in order (stretches too short to be signal are dropped).
std::vector<RecordedBlock> recorder_stop();
// True while recording.
inline bool recorder_active() { return recorder.active; }

// Decodes pulses (T-states between edges, starting at the given level) into blocks.
std::vector<RecordedBlock> recorder_decode(const std::vector<uint32_t>& pulses, int first_level);
// The image of blocks: a TAP when every block is standard, else a TZX with standard and direct recording blocks.
std::vector<uint8_t> recorder_image(const std::vector<RecordedBlock>& blocks, bool* is_tzx);
// The file-name stem the first header names ("my prog" → "my prog"; unsafe characters become '_'), or "recording".
void recorder_name(const std::vector<RecordedBlock>& blocks, char* out, size_t size);
// Writes blocks as an image named after the first header in a directory ("<name>.tap", "<name>-2.tap", ...), or
// as the given file when path is not a directory; the path written in out. False (safe_file_error()) on failure
// or when nothing was recorded.
bool recorder_write(const std::vector<RecordedBlock>& blocks, const char* path, char* out, size_t size);
