// A minimal CP/M machine around the Z80 core: the program at 0x0100, BDOS console output, end at warm boot.
#include "tools/cpm_machine.h"

#include <cstring>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t BDOS_ENTRY = 0xFE00;  // BDOS code; the word at 0x0006 points here and bounds the TPA
constexpr uint8_t TRAP_BOOT = 0x00;      // OUT (TRAP_BOOT),A at 0x0000: the program ended
constexpr uint8_t TRAP_BDOS = 0x01;      // OUT (TRAP_BDOS),A at BDOS_ENTRY: a BDOS call

struct CpmState {
    uint8_t memory[0x10000];
    CpmConsoleFn console;
    int trap;  // port low byte of the trap that ended the last run, or -1
};

CpmState cpm;

// The traps end the run at once so that the harness can act on registers between runs.
void cpm_out(uint32_t port, uint32_t) {
    cpm.trap = port & 0xFF;
    cpu_end_slice();
}

// BDOS function 2 prints E; function 9 prints the string at DE up to '$'. Others do nothing.
void cpm_bdos() {
    uint32_t function = cpu_get_reg(CPU_BC) & 0xFF;
    uint32_t de = cpu_get_reg(CPU_DE);
    if (function == 2) {
        cpm.console(static_cast<char>(de & 0xFF));
    } else if (function == 9) {
        for (uint32_t a = de, n = 0; cpm.memory[a & 0xFFFF] != '$' && n < 0x10000; a++, n++)
            cpm.console(static_cast<char>(cpm.memory[a & 0xFFFF]));
    }
}

}  // namespace

bool cpm_load(const uint8_t* program, size_t size, CpmConsoleFn console) {
    if (size > BDOS_ENTRY - 0x0200) return false;  // leave room for the stack below the BDOS
    std::memset(cpm.memory, 0, sizeof cpm.memory);
    std::memcpy(cpm.memory + 0x0100, program, size);
    const uint8_t boot[] = {0xD3, TRAP_BOOT, 0x76};                     // OUT (0),A; HALT
    const uint8_t jump[] = {0xC3, BDOS_ENTRY & 0xFF, BDOS_ENTRY >> 8};  // JP BDOS_ENTRY
    const uint8_t bdos[] = {0xD3, TRAP_BDOS, 0xC9};                     // OUT (1),A; RET
    std::memcpy(cpm.memory + 0x0000, boot, sizeof boot);
    std::memcpy(cpm.memory + 0x0005, jump, sizeof jump);
    std::memcpy(cpm.memory + BDOS_ENTRY, bdos, sizeof bdos);
    // The CCP's return address: a RET from the program's top level warm-boots.
    uint32_t sp = BDOS_ENTRY - 2;
    cpm.memory[sp] = 0x00;
    cpm.memory[sp + 1] = 0x00;
    cpm.console = console;
    cpm.trap = -1;

    cpu_begin_map();
    cpu_map_fetch(0x0000, 0xFFFF, cpm.memory);
    cpu_map_read(0x0000, 0xFFFF, cpm.memory);
    cpu_map_write(0x0000, 0xFFFF, cpm.memory);
    cpu_end_map();
    cpu_set_out_handler(cpm_out);
    cpu_reset();
    cpu_set_reg(CPU_PC, 0x0100);
    cpu_set_reg(CPU_SP, sp);
    return true;
}

uint64_t cpm_run() {
    uint64_t tstates = 0;
    for (;;) {
        cpm.trap = -1;
        tstates += static_cast<uint64_t>(cpu_run(1 << 26));
        if (cpm.trap == TRAP_BOOT) break;
        if (cpm.trap == TRAP_BDOS) {
            if ((cpu_get_reg(CPU_BC) & 0xFF) == 0) break;  // system reset
            cpm_bdos();
        }
    }
    return tstates;
}

uint8_t* cpm_memory() { return cpm.memory; }
