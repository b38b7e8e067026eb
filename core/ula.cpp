// ULA renderer (placeholder until the machine lands).
#include "core/ula.h"

RenderTarget* ula_target;

void build_render_tables(RenderTarget* target) { ula_target = target; }
void ula_render_slice(int) {}
void pacing_rearm() {}
uint32_t host_ticks_ms() { return 0; }
