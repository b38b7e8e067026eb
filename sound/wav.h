// Recording of the emulated sound into a mono 16-bit WAV file, for runs without an audio device.
#pragma once

#include <cstdint>

// Opens a WAV file of mono 16-bit samples at rate Hz, closing any open one; 0, or -1 when it cannot be created.
// The file replaces an existing one only when wav_close has written it completely.
int wav_open(const char* path, int rate);
// Appends little-endian 16-bit samples (bytes is a whole number of samples).
void wav_write(const uint8_t* data, int bytes);
// Writes the sizes into the header and closes the file; 0, or -1 on a write error (the old file is kept).
int wav_close();
// Most data bytes a WAV file can hold: its RIFF sizes are 32 bits, and the header counts 36 bytes more.
const uint32_t WAV_DATA_MAX = (0xFFFFFFFFu - 36) & ~1u;
// True when the last recording reached the format's limit: the samples after it were dropped, the file is whole.
bool wav_was_cut();
// Lowers the limit (at most WAV_DATA_MAX), so that reaching it can be tried without writing 4 GiB.
void wav_set_limit(uint32_t bytes);

// Sets the sample generator up for 44100 Hz mono 16-bit and records every completed buffer to path; 0 or -1.
int wav_record_start(const char* path);
// Writes what is left of the current buffer and closes the recording; 0, or -1 on a write error.
int wav_record_stop();
