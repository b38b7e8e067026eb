// The memory store, slot paging of the 48K/128K/+2/+3 hardware, ROM images and machine reset.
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
uint8_t* ram_bank(int n);
// Data read handler of the processor for 0x0000-0xFFFF.
uint32_t memory_read(uint32_t address);
// Data write handler of the processor; ROM slot writes are dropped except in +3 special paging.
void memory_write(uint32_t address, uint32_t value);
// Recomputes the slot mapping from port_7ffd, port_1ffd and hardware; re-maps the core when a slot changed.
void update_paging();
// Points the processor's fetch pages at the four slots.
void memory_map_slots();
// Results of load_roms and machine_reset.
enum RomStatus { ROM_OK = 0, ROM_CANT_OPEN = 1, ROM_IF1_CANT_OPEN = 2 };
// Resets processor, ROMs, paging, AY registers and frame geometry; returns the ROM status (kept in the machine's
// record too, so that the callers of compound operations can tell).
int machine_reset();
// Reads the ROM images of a hardware and the Interface 1 ROM; a missing, unreadable or corrupt image is an error.
int load_roms(int hardware);
// The program's message for a ROM status ("Can't open ROM file\n"), empty for ROM_OK.
const char* rom_status_message(int status);
// Restarts the machine from the stored boot snapshot of a hardware.
void load_boot_snapshot(int hardware);
// Builds base_directory + "./data" + name into out (size bytes), or data_directory + name when one is set.
void data_file_path(char* out, int size, const char* name);
// Data directory override for tools (empty: base_directory + "./data").
extern char data_directory[];
// Sets the data directory override; an empty or null dir returns to base_directory + "./data".
void data_set_directory(const char* dir);
