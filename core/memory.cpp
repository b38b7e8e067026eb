// Memory store, slot paging of the 48K/128K/+2/+3 hardware, ROM images and machine reset.
#include "core/memory.h"

#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/if1.h"
#include "core/machine.h"
#include "core/ports.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "sound/sound.h"

uint8_t memory_store[STORE_SIZE];
uint8_t* slot_pages[4];
int tstates_per_line = 224;
int lines_per_frame = 312;
char data_directory[PATH_SIZE];

// The first reset of a run precedes the processor's memory map and must not touch it.
static bool core_mapped = false;

static uint8_t* rom_page(int n) { return memory_store + STORE_ROM_OFFSET + (n & 3) * PAGE_SIZE_16K; }

uint8_t* ram_bank(int n) { return memory_store + STORE_RAM_OFFSET + (n & 7) * PAGE_SIZE_16K; }

uint32_t memory_read(uint32_t address) {
    address &= 0xFFFF;
    return slot_pages[address >> 14][address & 0x3FFF];
}

void memory_write(uint32_t address, uint32_t value) {
    address &= 0xFFFF;
    if (address < 0x4000 && !(machine.hardware == HW_PLUS3 && (machine.port_1ffd & 1))) return;
    slot_pages[address >> 14][address & 0x3FFF] = (uint8_t)value;
}

void memory_map_slots() {
    for (int s = 0; s < 4; s++) cpu_map_fetch(s * 0x4000, s * 0x4000 + 0x3FFF, slot_pages[s]);
    core_mapped = true;
}

void update_paging() {
    static const uint8_t special[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
    uint8_t* pages[4];
    machine.screen_bank_offset = (machine.port_7ffd & 0x08) ? 0x8000 : 0;
    if (machine.hardware == HW_PLUS3 && (machine.port_1ffd & 1)) {
        const uint8_t* banks = special[(machine.port_1ffd >> 1) & 3];
        for (int s = 0; s < 4; s++) pages[s] = ram_bank(banks[s]);
    } else {
        int rom = (machine.port_7ffd >> 4) & 1;
        if (machine.hardware == HW_PLUS3) rom += 2 * ((machine.port_1ffd >> 2) & 1);
        pages[0] = rom_page(rom);
        pages[1] = ram_bank(5);
        pages[2] = ram_bank(2);
        pages[3] = ram_bank(machine.port_7ffd & 7);
    }
    bool changed = false;
    for (int s = 0; s < 4; s++) {
        if (slot_pages[s] != pages[s]) changed = true;
        slot_pages[s] = pages[s];
    }
    if (changed && core_mapped) memory_map_slots();
}

// Appends text to out (size bytes), cutting it at the end of the buffer.
static void append_text(char* out, int size, const char* text) {
    size_t used = strlen(out), room = (size_t)size - 1 - used;
    size_t n = strlen(text);
    if (n > room) n = room;
    memcpy(out + used, text, n);
    out[used + n] = 0;
}

void data_file_path(char* out, int size, const char* name) {
    if (size <= 0) return;
    out[0] = 0;
    if (data_directory[0]) {
        append_text(out, size, data_directory);
    } else {
        append_text(out, size, base_directory);
        append_text(out, size, "./data");
    }
    append_text(out, size, name);
}

void data_set_directory(const char* dir) { snprintf(data_directory, sizeof data_directory, "%s", dir ? dir : ""); }

// Reads a ROM image of size bytes (plain or gzip) from the data directory; false when it is not a regular file, is
// shorter than its hardware needs or its gzip stream is corrupt or cut short.
static bool read_data_file(const char* name, uint8_t* into, int size) {
    char path[PATH_SIZE];
    data_file_path(path, sizeof path, name);
    return safe_read_image(path, into, size_t(size));
}

int load_roms(int hardware) {
    static const char* const names[4] = {"/spectrum.rom.gz", "/128.rom.gz", "/plus2.rom.gz", "/plus3.rom.gz"};
    static const int sizes[4] = {16384, 32768, 32768, 65536};
    if (hardware < 0 || hardware > 3 || !read_data_file(names[hardware], rom_page(0), sizes[hardware]))
        return ROM_CANT_OPEN;
    if (!read_data_file("/if1-v2.rom.gz", memory_store + STORE_IF1_OFFSET, 8192)) return ROM_IF1_CANT_OPEN;
    return ROM_OK;
}

const char* rom_status_message(int status) {
    switch (status) {
        case ROM_CANT_OPEN: return "Can't open ROM file\n";
        case ROM_IF1_CANT_OPEN: return "Can't open Interface1 ROM file\n";
        default: return "";
    }
}

int machine_reset() {
    cpu_reset();
    int rom_status = load_roms(machine.hardware);
    memset(machine.ay_registers, 0, sizeof machine.ay_registers);
    machine.port_1ffd = 0;
    machine.screen_bank_offset = 0;
    if (machine.hardware == HW_48K) {
        machine.port_7ffd = 0x20;
        slot_pages[0] = rom_page(0);
        slot_pages[1] = ram_bank(5);
        slot_pages[2] = ram_bank(2);
        slot_pages[3] = ram_bank(3);
        tstates_per_line = 224;
        lines_per_frame = 312;
    } else {
        machine.port_7ffd = 0;
        if (machine.hardware == HW_PLUS3) port_out(0x1FFD, 0);
        port_out(0x7FFD, 0);
        tstates_per_line = 228;
        lines_per_frame = 311;
    }
    ay_reset();
    if1_reset();
    if (core_mapped) memory_map_slots();
    pacing_rearm();
    if (rom_status != ROM_OK && machine_host.rom_failed) machine_host.rom_failed(rom_status);
    return rom_status;
}

void load_boot_snapshot(int hardware) {
    static const char* const names[4] = {"/spectrum.z80.gz", "/128.z80.gz", "/plus2.z80.gz", "/plus3.z80.gz"};
    char path[PATH_SIZE];
    if (hardware < HW_48K || hardware > HW_PLUS3) hardware = HW_48K;
    data_file_path(path, sizeof path, names[hardware]);
    // A missing snapshot, or one of the other family (48K against 128K), leaves the machine as it is.
    bool usable = snapshot_read(path) == SNAPSHOT_OK && (snapshot_record.is_128k != 0) == (hardware != HW_48K);
    if (usable) {
        // A 48K boot state keeps the running keyboard issue and menu model ("48k" or "64k").
        uint8_t issue = machine.keyboard_issue;
        int model = settings.model;
        snapshot_apply();
        if (hardware == HW_48K && (model == MODEL_48K || model == MODEL_64K)) {
            machine.keyboard_issue = issue;
            settings.model = model;
        }
        if (hardware == HW_PLUS2 || hardware == HW_PLUS3) {
            // The snapshot format stores these as 128K machines: put back their own ROM pages, paging and model.
            machine.hardware = (uint8_t)hardware;
            load_roms(hardware);
            // The format keeps no 0x1FFD latch. A +3 waits for a tape in its 48 BASIC ROM (ROM 3), so the high
            // ROM bit goes with the low one.
            if (hardware == HW_PLUS3) machine.port_1ffd = (machine.port_7ffd & 0x10) ? 0x04 : 0x00;
            update_paging();
            settings.model = hardware == HW_PLUS2 ? MODEL_PLUS2 : MODEL_PLUS3;
        }
    }
    machine.hardware = (uint8_t)hardware;
}
