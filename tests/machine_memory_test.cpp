// Memory store and paging: locks, ROM protection, +3 special paging, screen bank, ROM images across models.
#include <gtest/gtest.h>

#include "core/ports.h"
#include "cpu/cpu_state.h"
#include "tests/machine_support.h"

namespace {

// Marks the first byte of every RAM bank with 0xB0 + bank number.
void mark_banks() {
    for (int n = 0; n < 8; n++) memory_ram_bank(n)[0] = static_cast<uint8_t>(0xB0 + n);
}

// Bank seen in each of slots 1..3 (slot 0 too when it holds RAM), -1 for ROM: by the processor's data path,
// which must agree with memory_read.
int slot_bank(int slot) {
    uint8_t v = static_cast<uint8_t>(cpu_read_byte(uint32_t(slot * 0x4000)));
    if (v != static_cast<uint8_t>(memory_read(uint32_t(slot * 0x4000)))) return -2;
    return v >= 0xB0 && v <= 0xB7 ? v - 0xB0 : -1;
}

}  // namespace

TEST(MachineMemory, PagingPortsDoNothingOn48K) {
    test_build_machine(MODEL_48K);
    mark_banks();
    EXPECT_EQ(machine.port_7ffd, 0x20);
    port_out(0x7FFD, 0x07);
    port_out(0x1FFD, 0x01);
    EXPECT_EQ(slot_bank(1), 5);
    EXPECT_EQ(slot_bank(2), 2);
    EXPECT_EQ(slot_bank(3), 3);
    EXPECT_EQ(machine.screen_bank_offset, 0);
}

TEST(MachineMemory, LockOn128KAppliesThenHoldsUntilReset) {
    test_build_machine(MODEL_128K);
    mark_banks();
    port_out(0x7FFD, 0x04);
    EXPECT_EQ(slot_bank(3), 4);
    port_out(0x7FFD, 0x21);  // bank 1 and lock
    EXPECT_EQ(slot_bank(3), 1);
    port_out(0x7FFD, 0x06);
    port_out(0x1FFD, 0x01);
    EXPECT_EQ(slot_bank(3), 1);
    EXPECT_EQ(machine.port_7ffd, 0x21);
    EXPECT_EQ(machine.port_1ffd, 0);
    machine_reset();
    EXPECT_EQ(slot_bank(3), 0);
    port_out(0x7FFD, 0x03);
    EXPECT_EQ(slot_bank(3), 3);
}

TEST(MachineMemory, RomSlotWritesReachRamOnlyInPlus3SpecialPaging) {
    struct Case {
        int model;
        uint8_t p1ffd;
        bool written;
    } cases[] = {{MODEL_48K, 0, false}, {MODEL_128K, 0, false}, {MODEL_PLUS3, 0x00, false}, {MODEL_PLUS3, 0x01, true}};
    for (const Case& c : cases) {
        test_build_machine(c.model);
        port_out(0x1FFD, c.p1ffd);
        // Through the handler and through the processor's own write pages.
        uint8_t before = static_cast<uint8_t>(memory_read(0x0123));
        memory_write(0x0123, before ^ 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(memory_read(0x0123)), c.written ? before ^ 0xFF : before) << "model " << c.model;
        uint8_t kept = static_cast<uint8_t>(memory_read(0x0124));
        cpu_write_byte(0x0124, kept ^ 0xA5);
        EXPECT_EQ(static_cast<uint8_t>(cpu_read_byte(0x0124)), c.written ? kept ^ 0xA5 : kept) << "model " << c.model;
        EXPECT_EQ(static_cast<uint8_t>(memory_read(0x0124)), static_cast<uint8_t>(cpu_read_byte(0x0124)));
        if (c.written) {
            EXPECT_EQ(memory_ram_bank(0)[0x0123], before ^ 0xFF);
        }
    }
}

TEST(MachineMemory, Plus3SpecialConfigurations) {
    const int banks[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {4, 5, 6, 3}, {4, 7, 6, 3}};
    test_build_machine(MODEL_PLUS3);
    for (int c = 0; c < 4; c++) {
        mark_banks();
        port_out(0x1FFD, static_cast<uint8_t>(1 | c << 1));
        for (int s = 0; s < 4; s++) EXPECT_EQ(slot_bank(s), banks[c][s]) << "config " << c << " slot " << s;
    }
    // Configuration 3: a write to 0x4000 lands in bank 7, by either path; leaving special paging puts ROM back.
    memory_write(0x4001, 0x5A);
    EXPECT_EQ(memory_ram_bank(7)[1], 0x5A);
    cpu_write_byte(0x0002, 0x6B);
    EXPECT_EQ(memory_ram_bank(4)[2], 0x6B);
    port_out(0x1FFD, 0x00);
    uint8_t rom_byte = rom_page(0)[2];
    cpu_write_byte(0x0002, rom_byte ^ 0xFF);
    EXPECT_EQ(rom_page(0)[2], rom_byte);
    EXPECT_EQ(memory_ram_bank(4)[2], 0x6B);
}

TEST(MachineMemory, ScreenBitChangesOnlyTheShownBank) {
    test_build_machine(MODEL_128K);
    mark_banks();
    port_out(0x7FFD, 0x08);
    EXPECT_EQ(machine.screen_bank_offset, 0x8000);
    EXPECT_EQ(slot_bank(1), 5);
    port_out(0x7FFD, 0x00);
    EXPECT_EQ(machine.screen_bank_offset, 0);
}

TEST(MachineMemory, Plus3RomSelectionAndLeftoverPagesAfter48K) {
    test_build_machine(MODEL_PLUS3);
    // The default +3 image is stub, OpenSE, stub, OpenSE: page = bit 4 of 0x7FFD + 2 * bit 2 of 0x1FFD.
    const uint8_t* stub = memory_store + 0 * PAGE_SIZE_16K;
    const uint8_t* opense = memory_store + 1 * PAGE_SIZE_16K;
    ASSERT_NE(memcmp(stub, opense, 64), 0);
    struct Case {
        uint8_t p7ffd, p1ffd;
        const uint8_t* rom;
    } cases[] = {{0x00, 0x00, stub}, {0x10, 0x00, opense}, {0x00, 0x04, stub}, {0x10, 0x04, opense}};
    for (const Case& c : cases) {
        port_out(0x1FFD, c.p1ffd);
        port_out(0x7FFD, c.p7ffd);
        for (int a = 0; a < 16; a++) EXPECT_EQ(static_cast<uint8_t>(memory_read(a)), c.rom[a]);
    }
    uint8_t page3[64];
    memcpy(page3, memory_store + 3 * PAGE_SIZE_16K, sizeof page3);
    memory_store[2 * PAGE_SIZE_16K] = 0x77;  // pages 1-3 are not reloaded by a 48K reset
    settings.model = MODEL_48K;
    apply_settings();
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(memory_store[2 * PAGE_SIZE_16K], 0x77);
    EXPECT_EQ(memcmp(memory_store + 3 * PAGE_SIZE_16K, page3, sizeof page3), 0);
}

TEST(MachineMemory, PagingReachesTheFetchMapAndEndsTheSlice) {
    test_build_machine(MODEL_128K);
    // Bank 0 at 0xC000: LD A,0x11; LD BC,0x7FFD; OUT (C),A; then LD A,0x99; HALT (bank 0) or LD A,0x42; HALT (bank 1).
    test_poke(0, 0x0000, {0x3E, 0x11, 0x01, 0xFD, 0x7F, 0xED, 0x79, 0x3E, 0x99, 0x76});
    test_poke(1, 0x0007, {0x3E, 0x42, 0x76});
    cpu_set_reg(CPU_PC, 0xC000);
    cpu_set_reg(CPU_IFF1, 0);
    int executed = cpu_run(224);
    EXPECT_EQ(executed, 7 + 10 + 12);  // the paging write ends the slice right after the OUT
    cpu_run(224);
    EXPECT_EQ(cpu_get_reg(CPU_AF) >> 8, 0x42u);
}
