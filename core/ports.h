// I/O port decoding: ULA, Kempston, AY registers, 128K/+3 paging and Interface 1.
#pragma once

#include <cstdint>

// Port input callback of the processor; port is the full 16-bit address.
uint32_t port_in(uint32_t port);
// Port output callback of the processor; ends the slice when speaker, paging or an AY register changes.
void port_out(uint32_t port, uint32_t value);
