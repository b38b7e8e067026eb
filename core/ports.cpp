// I/O port decoding: ULA keyboard/EAR/border/speaker, Kempston, AY registers, 128K/+3 paging, Interface 1.
#include "core/ports.h"

#include "core/if1.h"
#include "core/machine.h"
#include "core/memory.h"
#include "cpu/cpu.h"

// True when A3 or A4 is low: the lines the Interface 1 decodes.
static inline bool if1_decoded(uint32_t port) { return (port & 0x18) != 0x18; }

uint32_t port_in(uint32_t port) {
    port &= 0xFFFF;
    if (!(port & 1)) {
        uint8_t r = 0xBF;
        for (int row = 0; row < 8; row++)
            if (!(port & (0x100u << row))) r &= machine.keyboard.half_rows[row];
        r &= 0xBF;
        bool ear;
        if (machine.tape_stopped)
            ear = (machine.last_fe_out & (machine.keyboard_issue == 2 ? 0x18 : 0x10)) != 0;
        else
            ear = machine.tape_ear_level != 0;
        if (ear) r |= 0x40;
        return r | 0xA0;
    }
    if (!(port & 0x20) && machine.joystick_type == JOY_KEMPSTON) return machine.kempston;
    if (port == 0xFFFD) return machine.ay_registers[machine.ay_selected & 0x0F];
    if (if1_decoded(port) && machine.interface1_active) return if1_port_in(port);
    return machine.hardware == HW_PLUS3 ? 0xFF : machine.bus_latch;
}

void port_out(uint32_t port, uint32_t value) {
    port &= 0xFFFF;
    uint8_t v = (uint8_t)value;
    if (if1_decoded(port) && machine.interface1_active) if1_port_out(port, v);
    if (!(port & 1)) {
        machine.last_fe_out = v;
        machine.border_index = (uint8_t)((v & 7) + 0x10);
        uint8_t level = (v >> 4) & 1;
        if (machine.tape_stopped && level != machine.speaker_level) {
            cpu_end_slice();
            machine.speaker_level = level;
        }
    }
    if (port == 0x7FFD && !(machine.port_7ffd & 0x20)) {
        machine.port_7ffd = v;
        update_paging();
        cpu_end_slice();
    }
    if (port == 0x1FFD && !(machine.port_7ffd & 0x20)) {
        machine.port_1ffd = v;
        update_paging();
        cpu_end_slice();
    }
    if (port == 0xFFFD) machine.ay_selected = v & 0x0F;
    if (port == 0xBFFD || port == 0x00FD) {
        int reg = machine.ay_selected & 0x0F;
        if (machine.ay_registers[reg] != v) {
            cpu_end_slice();
            machine.ay_registers[reg] = v;
        }
        if (reg == 13) machine.ay_envelope_written = 1;
    }
}
