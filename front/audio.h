// The host audio device: emulated sound hand-over to the audio thread, menu music and key click.
#pragma once

#include <atomic>

// Shared with the audio thread: an AudioSilence state, written by the main thread, read by both.
extern std::atomic<int> audio_silent;
// Waits for the audio output during the last buffer hand-over; read by the frame pacing.
extern int audio_wait_count;

// Opens the audio device (rate in Hz, samples per buffer) and sets up the AY synthesiser; 0 or -1.
int audio_open(int rate, int chunk);
// Sets the beeper's highest level: min(v & 0xFF, 40).
void beeper_set_volume(int v);
// Switches the audio stream to emulated sound.
void audio_to_emulation();
// Switches the audio stream to the looping menu music.
void audio_to_menu_music();
// Pauses the audio device.
void audio_pause();
// Plays the key click once.
void audio_play_click();
// Closes the audio device.
void audio_close();

// Audio thread: SDL_mixer music hook that plays the completed sample buffers (stream of len bytes).
void audio_mix_hook(void* udata, unsigned char* stream, int len);
// Hand-overs whose buffer was dropped because the device took nothing for a while (stalled or paused).
extern std::atomic<int> audio_stalled_handovers;
// Posts of the hand-over's ready signal not taken yet: at most one once the hook has looked for a buffer.
int audio_ready_backlog();
