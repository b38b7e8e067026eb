// Recording of the emulated sound into a mono 16-bit WAV file, for runs without an audio device.
#include "sound/wav.h"

#include <cstdio>

#include "core/safe_file.h"
#include "sound/sound.h"

namespace {

// The one file being recorded, written beside its target until it is closed.
struct WavWriter {
    SafeOutput out;
    FILE* file;
    uint32_t data_bytes;
    bool failed;
    bool cut;  // samples past the format's limit were dropped (kept after the close, for the caller)
};
WavWriter wav_writer;
// The RIFF sizes are 32 bits: the data may hold at most this many bytes (the header's 36 more, whole samples).
uint32_t wav_limit = WAV_DATA_MAX;

void wav_put32(uint8_t* p, uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

// The 44-byte RIFF header of a mono 16-bit PCM file holding data_bytes of samples.
void wav_header(uint8_t* h, int rate, uint32_t data_bytes) {
    const uint8_t fixed[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                               ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                               0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    for (int i = 0; i < 44; ++i) h[i] = fixed[i];
    wav_put32(h + 4, 36 + data_bytes);
    wav_put32(h + 24, static_cast<uint32_t>(rate));
    wav_put32(h + 28, static_cast<uint32_t>(rate) * 2);
    wav_put32(h + 40, data_bytes);
}

int wav_rate = 44100;

bool wav_sound_buffer(const uint8_t* buffer, int bytes) {
    wav_write(buffer, bytes);
    return true;
}

}  // namespace

int wav_open(const char* path, int rate) {
    wav_close();
    if (!safe_output_open(&wav_writer.out, path)) return -1;
    FILE* f = wav_writer.out.file;
    uint8_t h[44];
    wav_header(h, rate, 0);
    wav_writer.file = f;
    wav_writer.data_bytes = 0;
    wav_writer.cut = false;
    wav_writer.failed = std::fwrite(h, 1, sizeof h, f) != sizeof h;
    wav_rate = rate;
    return 0;
}

void wav_write(const uint8_t* data, int bytes) {
    if (!wav_writer.file || bytes <= 0) return;
    // Past the limit the header could not tell the length: the recording stops there, whole samples kept.
    const uint32_t room = (wav_limit - wav_writer.data_bytes) & ~1u;
    if (uint32_t(bytes) > room) {
        wav_writer.cut = true;
        bytes = int(room);
        if (bytes == 0) return;
    }
    if (std::fwrite(data, 1, static_cast<size_t>(bytes), wav_writer.file) != static_cast<size_t>(bytes))
        wav_writer.failed = true;
    wav_writer.data_bytes += static_cast<uint32_t>(bytes);
}

int wav_close() {
    if (!wav_writer.file) return 0;
    uint8_t h[44];
    wav_header(h, wav_rate, wav_writer.data_bytes);
    bool failed = wav_writer.failed;
    if (std::fseek(wav_writer.file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, wav_writer.file) != sizeof h)
        failed = true;
    wav_writer.file = nullptr;
    wav_writer.data_bytes = 0;
    wav_writer.failed = false;
    return safe_output_commit(&wav_writer.out, !failed) ? 0 : -1;
}

bool wav_was_cut() { return wav_writer.cut; }

void wav_set_limit(uint32_t bytes) { wav_limit = bytes < WAV_DATA_MAX ? bytes : WAV_DATA_MAX; }

int wav_record_start(const char* path) {
    sound_set_format(44100, 1, SOUND_S16LSB);
    if (sound_init(44100, 1024, 1) != 0) return -1;
    beeper_set_volume(70);
    sound_reset_buffers();
    if (wav_open(path, 44100) != 0) return -1;
    sound_off = 0;
    sound_buffer_full = wav_sound_buffer;
    return 0;
}

int wav_record_stop() {
    sound_flush();
    sound_buffer_full = nullptr;
    return wav_close();
}
