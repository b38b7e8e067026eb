// Interface 1: microdrive and network port decoding with every drive empty.
#pragma once

#include <cstddef>
#include <cstdint>

// Power-on set-up: interface in force, all drives empty.
void if1_init();
// Microdrive reset at every machine reset: drives stopped and empty.
void if1_reset();
// Port read of the interface (A3 or A4 low).
uint8_t if1_port_in(uint32_t port);
// Port write of the interface (A3 or A4 low).
void if1_port_out(uint32_t port, uint8_t value);
// Bytes of the interface's state record (the microdrive units).
size_t if1_state_size();
// Copies the interface's state out.
void if1_state_save(uint8_t* out);
// Puts a saved interface state back.
void if1_state_restore(const uint8_t* in);
