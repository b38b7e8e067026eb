// Port decoding (placeholder until the machine lands).
#include "core/ports.h"

uint32_t port_in(uint32_t) { return 0xFF; }
void port_out(uint32_t, uint32_t) {}
