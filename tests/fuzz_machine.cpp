// libFuzzer target: the processor and the machine from arbitrary states. The input chooses the model, the paging
// latches, every register and the contents of all RAM; the machine then runs from that PC for two frames at most,
// with the AY synthesiser and the sample generator working.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "sound/sound.h"
#include "tests/fuzz_support.h"

namespace {

// Bytes of the input before the memory contents: model, two paging latches, 12 register pairs, I, R, IFF1, IFF2,
// IM and the frame-interrupt bus byte.
enum { STATE_BYTES = 3 + 12 * 2 + 6, FRAME_LIMIT = 2, SLICE_LIMIT = 2 * 320 };

RenderTarget target;
uint16_t target_pixels[320 * 240];
int frames_ended;

bool discard_samples(const uint8_t*, int) { return true; }

// ROM images of the fuzzer's own, written once into a scratch data directory: ROM code is ordinary bytes too.
void make_data_dir() {
    static uint8_t rom[0x10000];
    for (size_t i = 0; i < sizeof rom; i++) rom[i] = uint8_t(i * 13 + (i >> 7) + 0x3C);
    fuzz_make_roms(fuzz_make_work_dir("machine"), rom);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_data_dir();
    target = RenderTarget{target_pixels, 320 * 2, 320, 240, 0xF800, 0x07E0, 0x001F};
    ula_target = &target;
    settings_defaults();
    settings.frameskip = 0;  // every frame drawn, no pacing sleeps
    settings.sound = -1;
    sound_set_format(44100, 1, SOUND_S16LSB);
    sound_init(44100, 1024, 1);
    beeper_set_volume(70);
    sound_buffer_full = discard_samples;
    machine_build();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < STATE_BYTES + 1) return 0;
    const uint8_t* p = data;
    settings.model = p[0] % 5;
    apply_settings();
    machine_reset();
    // Paging through the ports, as a program would set it (the lock bit may shut them).
    port_out(0x1FFD, p[1]);
    port_out(0x7FFD, p[2]);
    p += 3;
    static const CpuReg pairs[] = {CPU_AF, CPU_BC, CPU_DE,     CPU_HL,     CPU_IX,     CPU_IY,
                                   CPU_PC, CPU_SP, CPU_AF_ALT, CPU_BC_ALT, CPU_DE_ALT, CPU_HL_ALT};
    for (CpuReg reg : pairs) {
        cpu_set_reg(reg, unsigned(p[0] | p[1] << 8));
        p += 2;
    }
    cpu_set_reg(CPU_IR, unsigned(p[0] << 8 | p[1]));
    cpu_set_reg(CPU_IFF1, p[2] & 1);
    cpu_set_reg(CPU_IFF2, p[3] & 1);
    cpu_set_reg(CPU_IM, p[4] % 3);
    machine.bus_latch = p[5];
    p += 6;
    // All eight RAM banks, the rest of the input repeated over them.
    const size_t memory_bytes = size - STATE_BYTES;
    for (size_t i = 0; i < 8 * size_t(PAGE_SIZE_16K); i++) memory_ram_bank(0)[i] = p[i % memory_bytes];

    frames_ended = 0;
    for (int slice = 0; slice < SLICE_LIMIT && frames_ended < FRAME_LIMIT; slice++) frames_ended += machine_run_slice();
    return 0;
}
