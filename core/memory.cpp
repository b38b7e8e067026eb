// Memory store and slot paging of the 48K/128K/+2/+3 hardware.
#include "core/memory.h"

#include "core/machine.h"
#include "core/ports.h"
#include "core/ula.h"
#include "cpu/cpu.h"

uint8_t memory_store[STORE_SIZE];
MemoryState memory;

namespace {

// Writes to a ROM slot land here: the processor writes straight to a page, and the ROM stays as it is.
uint8_t rom_write_sink[PAGE_SIZE_16K];

// True when slot s holds RAM: every slot but the first, and the first too in the +3's special paging.
bool slot_is_ram(int s) { return s > 0 || (machine.hardware == HW_PLUS3 && (machine.port_1ffd & 1)); }

// The processor's writes to the shown bank's bitmap and attributes: the renderer draws behind the beam, so the
// cells it passed must be drawn from the byte the ULA read before it changes.
void memory_write_screen(uint32_t address, uint32_t value) {
    uint8_t* byte = &memory.slot_pages[(address >> 14) & 3][address & 0x3FFF];
    if (*byte == static_cast<uint8_t>(value)) return;
    ula_screen_written(address & 0x3FFF);
    *byte = static_cast<uint8_t>(value);
}

}  // namespace

uint8_t* rom_page(int n) { return memory_store + STORE_ROM_OFFSET + (n & 3) * PAGE_SIZE_16K; }

uint8_t* memory_ram_bank(int n) { return memory_store + STORE_RAM_OFFSET + (n & 7) * PAGE_SIZE_16K; }

uint32_t memory_read(uint32_t address) {
    address &= 0xFFFF;
    return memory.slot_pages[address >> 14][address & 0x3FFF];
}

void memory_write(uint32_t address, uint32_t value) {
    address &= 0xFFFF;
    if (!slot_is_ram(static_cast<int>(address >> 14))) return;
    memory.slot_pages[address >> 14][address & 0x3FFF] = static_cast<uint8_t>(value);
}

void memory_map_slots() {
    // Fetches, data reads and RAM writes go straight to the pages; only the shown bitmap and attributes keep
    // a write handler.
    const uint8_t* shown = memory_ram_bank(5) + machine.screen_bank_offset;
    for (int s = 0; s < 4; s++) {
        uint32_t first = static_cast<uint32_t>(s) * 0x4000, last = first + 0x3FFF;
        cpu_map_fetch(first, last, memory.slot_pages[s]);
        cpu_map_read(first, last, memory.slot_pages[s]);
        cpu_map_write(first, last, slot_is_ram(s) ? memory.slot_pages[s] : rom_write_sink);
        if (memory.slot_pages[s] == shown) cpu_map_write_handler(first, first + 0x1AFF, memory_write_screen);
    }
    memory.core_mapped = true;
}

void update_paging() {
    static const uint8_t special[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
    uint8_t* pages[4];
    int screen = (machine.port_7ffd & 0x08) ? 0x8000 : 0;
    bool changed = screen != machine.screen_bank_offset;
    if (changed) ula_catch_up();  // the cells the beam passed showed the other bank
    machine.screen_bank_offset = screen;
    if (machine.hardware == HW_PLUS3 && (machine.port_1ffd & 1)) {
        const uint8_t* banks = special[(machine.port_1ffd >> 1) & 3];
        for (int s = 0; s < 4; s++) pages[s] = memory_ram_bank(banks[s]);
    } else {
        int rom = (machine.port_7ffd >> 4) & 1;
        if (machine.hardware == HW_PLUS3) rom += 2 * ((machine.port_1ffd >> 2) & 1);
        pages[0] = rom_page(rom);
        pages[1] = memory_ram_bank(5);
        pages[2] = memory_ram_bank(2);
        pages[3] = memory_ram_bank(machine.port_7ffd & 7);
    }
    for (int s = 0; s < 4; s++) {
        if (memory.slot_pages[s] != pages[s]) changed = true;
        memory.slot_pages[s] = pages[s];
    }
    if (changed && memory.core_mapped) memory_map_slots();
}

void memory_reset() {
    if (machine.screen_bank_offset) ula_catch_up();
    machine.port_1ffd = 0;
    machine.screen_bank_offset = 0;
    if (machine.hardware == HW_48K) {
        machine.port_7ffd = 0x20;
        memory.slot_pages[0] = rom_page(0);
        memory.slot_pages[1] = memory_ram_bank(5);
        memory.slot_pages[2] = memory_ram_bank(2);
        memory.slot_pages[3] = memory_ram_bank(3);
        memory.tstates_per_line = 224;
        memory.lines_per_frame = 312;
    } else {
        machine.port_7ffd = 0;
        if (machine.hardware == HW_PLUS3) port_out(0x1FFD, 0);
        port_out(0x7FFD, 0);
        memory.tstates_per_line = 228;
        memory.lines_per_frame = 311;
    }
    if (memory.core_mapped) memory_map_slots();
}
