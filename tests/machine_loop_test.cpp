// Main loop and settings: frame interrupt byte and the HALT rule, model changes, Interface 1 option, tape insertion.
#include <gtest/gtest.h>

#include "tape/tape.h"
#include "tests/machine_support.h"

TEST(MachineLoop, FrameInterruptByteAndHaltWithInterruptsOff) {
    struct Case {
        int model;
        uint8_t latch, byte;
    } cases[] = {{MODEL_48K, 0x3A, 0x3A}, {MODEL_128K, 0xFF, 0xFF}, {MODEL_PLUS3, 0x3A, 0xFF}};
    for (const Case& c : cases) {
        test_build_machine(c.model);
        machine.bus_latch = c.latch;
        EXPECT_EQ(interrupt_bus_byte(), c.byte);
    }
    // A HALT executed with interrupts off is released by the next frame interrupt (IM 1: to 0x0038).
    cpu_set_reg(CPU_IM, 1);
    cpu_set_reg(CPU_IFF1, 0);
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_PC, 0x9001);
    cpu_set_reg(CPU_HALTED, 1);
    raise_frame_interrupt();
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0038u);
}

TEST(MachineLoop, ModelChangesResetAndCarryTheirSideEffects) {
    test_build_machine(MODEL_48K);
    EXPECT_EQ(machine.keyboard_issue, 2);
    EXPECT_EQ(machine.ay_present, 0);
    EXPECT_EQ(settings.ay_sound, 0);
    settings.model = MODEL_64K;
    cpu_set_reg(CPU_PC, 0x1234);
    apply_settings();
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);  // reset
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(machine.keyboard_issue, 3);
    EXPECT_EQ(tape_phase, TAPE_END);  // Fast Load on and no tape chosen: ejected
    settings.model = MODEL_PLUS3;
    apply_settings();
    EXPECT_EQ(machine.hardware, HW_PLUS3);
    EXPECT_EQ(settings.interface1, 0);
    EXPECT_EQ(machine.interface1_active, 0);
    EXPECT_EQ(machine.ay_present, 0xFF);
    EXPECT_EQ(tstates_per_line, 228);
    // Back on 128K the interface stays off until the option is set again.
    settings.model = MODEL_128K;
    apply_settings();
    EXPECT_EQ(machine.interface1_active, 0);
    settings.interface1 = 1;
    apply_settings();
    EXPECT_EQ(machine.interface1_active, 1);
}

TEST(MachineLoop, FastLoadToggleStartsAndStopsTheTape) {
    test_build_machine(MODEL_128K);
    EXPECT_TRUE(machine.tape_stopped);
    settings.fast_load = 0;
    apply_settings();
    EXPECT_EQ(machine.fast_load_active, 0);
    EXPECT_TRUE(machine.tape_stopped);  // rewound and stopped
    settings.fast_load = 1;
    apply_settings();
    EXPECT_EQ(machine.fast_load_active, 1);
    EXPECT_FALSE(machine.tape_stopped);  // starts playing
    insert_tape("");
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_EQ(tape_phase, TAPE_END);
}
