// Interface 1: microdrive and network ports, every drive empty; its ROM is held in the store, never mapped.
#include "core/if1.h"

#include <cstring>

#include "core/machine.h"

namespace {

// Microdrive unit state: no cartridge is ever inserted, so only the control port's last byte is kept.
struct MicrodriveState {
    uint8_t last_control;  // last byte written to the control port
};
MicrodriveState microdrive;

}  // namespace

void if1_init() {
    machine.interface1_active = 1;
    if1_reset();
}

void if1_reset() { memset(&microdrive, 0, sizeof microdrive); }

uint8_t if1_port_in(uint32_t) {
    // Data (0xE7), control/status (0xEF) and network (0xF7) all read 0xFF with no cartridge.
    return 0xFF;
}

void if1_port_out(uint32_t port, uint8_t value) {
    // Only the control port is remembered; with every drive empty the writes have no visible effect.
    if ((port & 0x18) == 0x08) microdrive.last_control = value;
}

size_t if1_state_size() { return sizeof microdrive; }
void if1_state_save(uint8_t* out) { memcpy(out, &microdrive, sizeof microdrive); }
void if1_state_restore(const uint8_t* in) { memcpy(&microdrive, in, sizeof microdrive); }
