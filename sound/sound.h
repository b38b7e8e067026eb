// Emulated sound generation: beeper and AY samples produced slice by slice into the sample buffers.
#pragma once

// Shared with the audio thread: nonzero makes the audio output silent and never wait.
extern volatile int audio_silent;
// Set: full buffers are discarded and the emulation never waits for the audio output.
extern unsigned char sound_off;
// Waits for the audio output during the last buffer hand-over; read by the frame pacing.
extern int audio_wait_count;

// Turns a slice of T-states into output samples (beeper plus AY).
void sound_step(int tstates);
// Restarts the sample generator at the start of the first sample buffer.
void sound_reset_buffers();
// Hands the AY register file to the synthesiser (R13 as 255 unless it was written).
void ay_update_registers();
// Restarts the AY synthesiser's counters (machine reset).
void ay_reset();
