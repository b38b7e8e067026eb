// The host audio device (placeholder until the audio output lands): opens nothing, plays nothing.
#include "sound/audio.h"

int audio_open(int, int) { return 0; }
void beeper_set_volume(int) {}
void audio_to_emulation() {}
void audio_to_menu_music() {}
void audio_pause() {}
void audio_play_click() {}
void audio_close() {}
