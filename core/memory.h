// The memory store and slot paging of the 48K/128K/+2/+3 hardware.
#pragma once

#include <cstdint>

// Layout of the memory store: four ROM pages, eight RAM banks, the Interface 1 ROM.
enum {
    PAGE_SIZE_16K = 0x4000,
    STORE_ROM_OFFSET = 0x00000,
    STORE_RAM_OFFSET = 0x10000,
    STORE_IF1_OFFSET = 0x30000,
    STORE_SIZE = 0x32000,
};
extern uint8_t memory_store[STORE_SIZE];

// The paging and frame geometry in force.
struct MemoryState {
    uint8_t* slot_pages[4] = {};  // host address of the page mapped in each of the four 16 KiB slots
    int tstates_per_line = 224;   // frame geometry of the hardware, set by machine_reset
    int lines_per_frame = 312;
    bool core_mapped = false;  // the processor's fetch map follows the slots (not before the first reset's map)
};
extern MemoryState memory;

// Host address of RAM bank n (0..7).
uint8_t* memory_ram_bank(int n);
// Reads a byte of 0x0000-0xFFFF as the processor sees it.
uint32_t memory_read(uint32_t address);
// Writes a byte as the processor does; ROM slot writes are dropped except in +3 special paging.
void memory_write(uint32_t address, uint32_t value);
// Recomputes the slot mapping from port_7ffd, port_1ffd and hardware; re-maps the core when a slot changed.
void update_paging();
// Points the processor's fetch, read and write pages at the four slots (ROM writes at a sink).
void memory_map_slots();
// Host address of ROM page n (0..3).
uint8_t* rom_page(int n);
// Paging and frame geometry of the hardware in force at reset (48K locked, 128K/+2/+3 from 0x7FFD = 0).
void memory_reset();
