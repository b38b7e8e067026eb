/* The AY synthesiser used from C: its header compiles as C and its functions link under their own names. */
#include <stdio.h>
#include <string.h>

#include "sound/aysynth.h"

int main(void) {
    static AyState ay;
    static const uint8_t regs[14] = {100, 0, 0, 0, 0, 0, 0, 0x3E, 15, 0, 0, 0, 0, 255};
    uint8_t samples[400];
    memset(&ay, 0, sizeof ay);
    aysynth_init(&ay);
    aysynth_reset(&ay);
    if (!aysynth_set_chip_type(&ay, 0, NULL) || !aysynth_set_stereo(&ay, 1, NULL) ||
        !aysynth_set_sound_format(&ay, 44100, 1, 16)) {
        printf("set-up refused: %s\n", ay_last_error ? ay_last_error : "?");
        return 1;
    }
    aysynth_set_chip_freq(&ay, 1750000);
    aysynth_set_regs(&ay, regs);
    uint8_t* end = aysynth_gen_sound(&ay, samples, sizeof samples);
    int loud = 0;
    for (uint8_t* p = samples; p < end; p++) loud |= *p;
    if (end != samples + sizeof samples || !loud) {
        printf("tone A was not generated\n");
        return 1;
    }
    printf("aysynth from C: %d samples\n", (int)(end - samples) / 2);
    return 0;
}
