// The AY-3-8912 sound generator: three tone channels, noise, envelope, mixer and stereo placement.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The eight aysynth_ functions and ay_last_error are exported under their own names (C linkage); the header is C.
#ifdef __cplusplus
extern "C" {
#endif

// The synthesiser's state; the caller owns it and zero-fills it before aysynth_init.
typedef struct AyState {
    int32_t volume_table[32];    // volume curve, indexed 0..31
    int32_t table_is_32_level;   // 1: 32 distinct levels (YM style); 0: each of 16 levels fills two entries
    int32_t chip_clock;          // chip clock in Hz
    int32_t channel_weights[6];  // stereo weights in percent: AL AR BL BR CL CR
    int32_t tone_period[3];      // 12-bit tone periods of A, B, C
    int32_t noise_period;        // 5-bit noise period
    int32_t tone_enable[3];      // 1: the channel's tone is enabled
    int32_t noise_enable[3];     // 1: noise is enabled on the channel
    int32_t amplitude[3];        // 4-bit fixed amplitudes
    int32_t envelope_mode[3];    // nonzero: the channel follows the envelope
    int32_t envelope_period;     // 16-bit envelope period
    int32_t envelope_shape;      // 4-bit envelope shape
    int32_t output_rate;         // output samples per second
    int32_t output_channels;     // 1 or 2
    int32_t output_bits;         // 8 or 16
    int32_t magic;               // AY_MAGIC once initialised
    int32_t default_chip;        // 1 until the caller chose a chip type
    int32_t default_stereo;      // 1 until the caller chose a stereo placement
    int32_t default_format;      // 1 until the caller chose an output format
    int32_t dirty;               // derived values must be recomputed before generating
    int32_t tone_bit[3];         // tone generator outputs (0/1)
    int32_t noise_bit;           // noise output (0/1)
    int32_t tone_counter[3];     // tick counters
    int32_t noise_counter;
    int32_t envelope_counter;
    int32_t ticks_per_sample;   // derived: chip ticks (8 clock cycles) per sample, 16.16 fixed point
    int32_t tick_fraction;      // fraction of a tick carried to the next sample, 16.16 fixed point
    int32_t amplitude_divisor;  // derived: scales one tick's summed volumes to 0..24575, in 1/256 steps
    int32_t mix_table[6][32];   // derived: volume_table weighted by each channel weight
    int32_t envelope_position;  // 0..127 in the envelope curve
    int32_t noise_seed;         // noise shift register
    // Derived: exact reciprocals of the two scales a sample can have (its tick count times amplitude_divisor),
    // so that scaling a sample is a multiplication; the first is for the smaller tick count.
    uint64_t scale_multiplier[2];
    int32_t scale_shift[2];
    int32_t scale_first_ticks;  // the smaller tick count (at least 1)
    // Derived mixer state, kept from one generation to the next until a register, setting or reset changes it.
    int32_t mixer_ready;       // 1 while the fields below match the registers and the generators
    uint32_t tone_free;        // bit c: channel c's tone is disabled (never silences it)
    uint32_t noise_free;       // bit c: channel c's noise is disabled
    uint32_t enveloped;        // bit c: channel c follows the envelope
    int32_t channel_left[3];   // what each channel adds to the left sum while it sounds
    int32_t channel_right[3];  // the same for the right sum
    int64_t level_left;        // present sum of the sounding channels, left
    int64_t level_right;       // present sum, right
    int32_t ticks_to_event;    // ticks up to and including the next one at which a counter turns over
    // Channels whose tone period is 0 or 1 turn over at every tick; they are stepped as a pair of alternating
    // levels rather than as events.
    uint32_t fast_tones;  // bit c: channel c's tone turns over at every tick
    int64_t flip_left;    // the sum with the fast tones' outputs inverted (the next tick's), left
    int64_t flip_right;   // the same, right
    int32_t silent;       // 1: no channel can sound (fixed amplitudes whose levels are 0), whatever the generators do
} AyState;

// Value of AyState::magic once initialised.
enum { AY_MAGIC = 0xCDEF };
// Stereo type whose weights come from the caller.
enum { AY_STEREO_CUSTOM = 255 };

// Text of the last error of any synthesiser call (nullptr before the first error).
extern const char* ay_last_error;

// Sets the defaults (chip clock 1,773,400 Hz, chip, stereo and format pending) and restarts the generators.
void aysynth_init(AyState* ay);
// Restarts the tone, noise and envelope generators; registers and settings stay.
void aysynth_reset(AyState* ay);
// Chooses the volume curve: 0-5 built-in, 8 custom 16 levels, 9 custom 32 levels; 1 or 0 on error.
int aysynth_set_chip_type(AyState* ay, int type, const int32_t* custom_table);
// Sets the chip clock in Hz; a negative clock is taken as 0 (the chip stands still).
void aysynth_set_chip_freq(AyState* ay, int clock_hz);
// Chooses a stereo preset 0-6 or AY_STEREO_CUSTOM with six weights in percent; 1 or 0 on error.
int aysynth_set_stereo(AyState* ay, int stereo_type, const int32_t* custom_eq);
// Sets the output rate (at least 50 Hz), channels (1 or 2) and bits (8 or 16); 1 or 0 on error.
int aysynth_set_sound_format(AyState* ay, int rate, int channels, int bits_per_sample);
// Takes the 14-byte register file R0..R13; an R13 of 255 leaves the envelope running.
void aysynth_set_regs(AyState* ay, const uint8_t* regs);
// Generates whole samples into at most byte_count bytes; returns the end of what was written
// (buffer itself when nothing fits, nullptr when ay is not initialised).
uint8_t* aysynth_gen_sound(AyState* ay, void* buffer, size_t byte_count);

#ifdef __cplusplus
}
#endif
