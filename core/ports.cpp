// I/O port decoding: ULA keyboard/EAR/border/speaker, Kempston, AY registers, 128K/+3 paging, Interface 1.
#include "core/ports.h"

#include "core/if1.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "tape/recorder.h"
#include "tape/tape.h"

namespace {

// True when A3 or A4 is low: the lines the Interface 1 decodes.
inline bool if1_decoded(uint32_t port) { return (port & 0x18) != 0x18; }

// A partially decoded port: the device answers every address with (port & mask) == value.
struct PortDecode {
    uint16_t mask, value;
};

// The AY and paging ports of one hardware type.
struct PortMap {
    PortDecode ay_select;  // 0xFFFD and its aliases: select an AY register, read it back
    PortDecode ay_data;    // 0xBFFD and its aliases: write the selected AY register
    PortDecode paging;     // 0x7FFD and its aliases
    PortDecode paging_1ffd;
};

const PortDecode NO_PORT = {0x0000, 0x0001};  // matches no address

// The AY decodes A15, A14 and A1 (add-on AYs of the 48K answer at the same addresses). The 128K and +2 page
// on A15 = 0, A1 = 0, so 0x1FFD pages them as 0x7FFD does; the +3 adds A14 = 1 for 0x7FFD and uses
// A15..A12 = 0001, A1 = 0 for 0x1FFD. The 48K's paging latch is locked from reset.
const PortMap port_maps[4] = {
    {{0xC002, 0xC000}, {0xC002, 0x8000}, {0x8002, 0x0000}, NO_PORT},           // 48K
    {{0xC002, 0xC000}, {0xC002, 0x8000}, {0x8002, 0x0000}, NO_PORT},           // 128K
    {{0xC002, 0xC000}, {0xC002, 0x8000}, {0x8002, 0x0000}, NO_PORT},           // +2
    {{0xC002, 0xC000}, {0xC002, 0x8000}, {0xC002, 0x4000}, {0xF002, 0x1000}},  // +3
};

inline bool port_is(uint32_t port, PortDecode d) { return (port & d.mask) == d.value; }

inline const PortMap& port_map() { return port_maps[machine.hardware & 3]; }

// The ULA's port: the keyboard half-rows the high byte selects, and EAR.
inline uint32_t ula_port_in(uint32_t port) {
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

// A loader sees each edge at its own T-state, not at the slice's end: the tape is brought up to the read first.
__attribute__((noinline)) uint32_t ula_port_in_after_tape(uint32_t port) {
    int now = cpu_elapsed();
    if (now >= tape_edge_at) tape_catch_up(now);
    return ula_port_in(port);
}

}  // namespace

uint32_t port_in(uint32_t port) {
    port &= 0xFFFF;
    if (!(port & 1)) {
        if (!machine.tape_stopped && tape_edge_at < TAPE_SLICE_MAX) return ula_port_in_after_tape(port);
        return ula_port_in(port);
    }
    if (!(port & 0x20) && machine.joystick_type == JOY_KEMPSTON) return machine.kempston;
    if (port_is(port, port_map().ay_select)) return machine.ay_registers[machine.ay_selected & 0x0F];
    if (if1_decoded(port) && machine.interface1_active) return if1_port_in(port);
    return machine.hardware == HW_PLUS3 ? 0xFF : machine.bus_latch;
}

void port_out(uint32_t port, uint32_t value) {
    port &= 0xFFFF;
    uint8_t v = static_cast<uint8_t>(value);
    if (if1_decoded(port) && machine.interface1_active) if1_port_out(port, v);
    if (!(port & 1)) {
        // The MIC line (bit 3) goes to the tape recorder with the T-state of the write.
        if (recorder_active() && ((v ^ machine.last_fe_out) & 0x08))
            recorder_mic(v & 0x08, machine.tstates + static_cast<uint64_t>(cpu_elapsed()));
        machine.last_fe_out = v;
        uint8_t border = static_cast<uint8_t>((v & 7) + 0x10);
        if (border != machine.border_index) ula_catch_up();  // the cells the beam passed keep the old colour
        machine.border_index = border;
        uint8_t level = (v >> 4) & 1;
        if (machine.tape_stopped && level != machine.speaker_level) {
            cpu_end_slice();
            machine.speaker_level = level;
        }
    }
    const PortMap& map = port_map();
    if (port_is(port, map.paging) && !(machine.port_7ffd & 0x20)) {
        machine.port_7ffd = v;
        update_paging();
        cpu_end_slice();
    }
    if (port_is(port, map.paging_1ffd) && !(machine.port_7ffd & 0x20)) {
        machine.port_1ffd = v;
        update_paging();
        cpu_end_slice();
    }
    if (port_is(port, map.ay_select)) machine.ay_selected = v & 0x0F;
    if (port_is(port, map.ay_data) || port == 0x00FD) {
        int reg = machine.ay_selected & 0x0F;
        if (machine.ay_registers[reg] != v) {
            cpu_end_slice();
            machine.ay_registers[reg] = v;
        }
        if (reg == 13) machine.ay_envelope_written = 1;
    }
}
