// Emulated sound generation: beeper and AY samples produced slice by slice into the sample buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "sound/aysynth.h"

// States of audio_silent.
enum AudioSilence {
    AUDIO_PLAYING = 0,  // the hook plays the handed-over buffers, waiting for them when the emulation is behind
    AUDIO_SILENT = 1,   // the hook plays silence and never waits (opening, menus, fast load, sound off)
};
// Set: full buffers are discarded and the emulation never waits for the audio output.
extern unsigned char sound_off;
// The host output's silence switch, installed by the front end: sets an AudioSilence state and returns the one it
// replaced. Null without an output.
extern int (*sound_output_silence)(int state);
// Sets the host output's AudioSilence state (the Fast Load turbo and sound off play silence); returns the previous
// state, AUDIO_SILENT without an output.
int sound_set_output_silence(int state);

// Turns a slice of T-states into output samples (beeper plus AY).
void sound_step(int tstates);
// Restarts the sample generator at the start of the first sample buffer.
void sound_reset_buffers();
// Hands the AY register file to the synthesiser (R13 as 255 unless it was written).
void ay_update_registers();
// Restarts the AY synthesiser's counters (machine reset).
void sound_ay_reset();

// Host sample formats, by their SDL values.
enum SoundFormat {
    SOUND_U8 = 0x0008,
    SOUND_S8 = 0x8008,
    SOUND_U16LSB = 0x0010,
    SOUND_U16MSB = 0x1010,
    SOUND_S16LSB = 0x8010,
    SOUND_S16MSB = 0x9010,
};

// Whole T-states of the 3.5 MHz clock per output sample at a sample rate (79 at 44100 Hz; the sample clock
// itself keeps the fraction).
int sound_tstates_per_sample(int rate);
// Follows the hardware's clock (T-states per second; the AY runs at half of it): the 48K's 3,500,000 Hz or the
// 128K's 3,546,900 Hz, so that both sound at their own pitch.
void sound_set_clock(int clock_hz);
// Places the AY's channels on a stereo output (AyStereo: all in the middle, A B C or A C B from left to right).
void sound_set_stereo(int placement);
// Takes the output format the device delivers (rate, channels, SoundFormat) and sets the AY synthesiser up for it.
void sound_set_format(int rate, int channels, int format);
// Allocates the two zero-filled sample buffers and sets the T-states per sample; 0, or -1 when out of memory.
int sound_init(int rate, int samples_per_buffer, int channels);
// Sets the beeper's highest level: min(v & 0xFF, 40).
void beeper_set_volume(int v);
// Hands over the samples completed so far in the fill buffer (the end of a recording).
void sound_flush();

// Receives each completed buffer (bytes of samples in the device format) unless sound_off is set; returns true
// when it took the buffer (filling moves to the other one), false when it dropped it (the buffer is filled
// again). The front end installs the hand-over to the audio thread here, the headless runner a WAV writer.
extern bool (*sound_buffer_full)(const uint8_t* buffer, int bytes);

// The sample generator's state; the fields marked shared are also used by the audio thread.
struct SoundState {
    int audio_rate;                       // output sample rate obtained from the device
    int audio_channels;                   // channels obtained (1 requested)
    int sample_class;                     // 0 8-bit, 1 16-bit little-endian, 2 16-bit big-endian
    uint8_t sample_bias;                  // 0 or 0x80: AY-less slot value, subtracted from the beeper
    std::atomic<int> samples_per_buffer;  // shared: samples per hand-over, the hook's size once it ran
    int tstates_per_sample;               // clock_hz / audio_rate, whole T-states (sets the beeper's ramp step)
    uint8_t* sample_buffers[2];           // each buffer_frames frames of 2 bytes per channel
    int buffer_frames;                    // allocated frames per buffer
    std::atomic<uint8_t*> fill_buffer;    // shared: the buffer the emulation writes
    std::atomic<uint8_t*> play_buffer;    // shared: the buffer the audio hook plays next
    uint8_t* write_pos;                   // next sample slot in fill_buffer
    int sample_count;                     // samples completed in fill_buffer
    uint64_t tstate_acc;                  // T-states not yet turned into samples, times audio_rate
    uint8_t beeper_max;                   // highest beeper level, at most 40
    uint8_t beeper_amp;                   // current beeper level
    int clock_hz = MACHINE_CLOCK_HZ;      // T-states per second of the hardware the samples follow
    int stereo = 1;                       // AyStereo placement of the AY's channels on a stereo output
};

extern SoundState sound;
// The AY synthesiser's state, driven by the register hand-over and sound_step.
extern AyState ay;

// Bytes of one sample slot (one frame: a sample per channel) in the device format.
int sound_frame_bytes();
// Bytes of the sample generator's saved state: the beeper, the sample clock, the AY synthesiser and the samples
// of the fill buffer not handed over yet.
size_t sound_state_size();
// Copies the sample generator's state out.
void sound_state_save(uint8_t* out);
// Puts a saved sample generator state back (into the buffer now being filled).
void sound_state_restore(const uint8_t* in);
