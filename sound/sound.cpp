// Emulated sound generation (placeholder until the synthesiser and beeper land): consumes slices silently.
#include "sound/sound.h"

volatile int audio_silent = 1;
unsigned char sound_off = 0;
int audio_wait_count = 0;

void sound_step(int) {}
void sound_reset_buffers() {}
void ay_update_registers() {}
void ay_reset() {}
