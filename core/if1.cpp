// Interface 1 (placeholder until the machine lands).
#include "core/if1.h"

void if1_init() {}
void if1_reset() {}
uint8_t if1_port_in(uint32_t) { return 0xFF; }
void if1_port_out(uint32_t, uint8_t) {}
