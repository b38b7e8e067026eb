// Z80 processor core (placeholder until the instruction set lands): links, executes nothing.
#include "cpu/cpu.h"

int cpu_run(int budget) { return budget > 0 ? budget : 4; }
void cpu_reset() {}
void cpu_irq(int) {}
void cpu_nmi() {}
void cpu_clear_irq() {}
unsigned int cpu_get_reg(CpuReg) { return 0; }
void cpu_set_reg(CpuReg, unsigned int) {}
void cpu_begin_map() {}
void cpu_end_map() {}
void cpu_map_fetch(uint32_t, uint32_t, uint8_t*) {}
void cpu_map_read(uint32_t, uint32_t, uint8_t*) {}
void cpu_map_write(uint32_t, uint32_t, uint8_t*) {}
void cpu_add_read_handler(uint32_t, uint32_t, int, void*) {}
void cpu_add_write_handler(uint32_t, uint32_t, int, void*) {}
void cpu_set_in_handler(CpuInFn) {}
void cpu_set_out_handler(CpuOutFn) {}
void cpu_set_reti_hook(CpuRetiFn) {}
int cpu_end_slice() { return 0; }
void cpu_drain_budget() {}
int cpu_elapsed() { return 0; }
void cpu_add_elapsed(int) {}
size_t cpu_state_size() { return 0; }
void cpu_save_state(void*) {}
void cpu_load_state(const void*) {}
