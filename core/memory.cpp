// Memory store and paging (placeholder until the machine lands).
#include "core/memory.h"

uint8_t memory_store[STORE_SIZE];
uint8_t* slot_pages[4];
int tstates_per_line = 224;
int lines_per_frame = 312;

uint8_t* ram_bank(int n) { return memory_store + STORE_RAM_OFFSET + (n & 7) * PAGE_SIZE_16K; }
uint32_t memory_read(uint32_t) { return 0xFF; }
void memory_write(uint32_t, uint32_t) {}
void update_paging() {}
void memory_map_slots() {}
void machine_reset() {}
void load_roms(int) {}
void load_boot_snapshot(int) {}
void data_file_path(char* out, int size, const char*) { if (size > 0) out[0] = 0; }
