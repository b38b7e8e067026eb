// Main loop and settings: frame interrupt, HALT rule, missed interrupts, model changes, Interface 1, Fast Load,
// the tape motor, and frames of slices run in a row.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/ports.h"
#include "sound/sound.h"
#include "tape/tape.h"
#include "tape/tape_player.h"
#include "tests/machine_support.h"
#include "tests/tape_images.h"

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
    machine_raise_frame_interrupt();
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0038u);
}

TEST(MachineLoop, FrameInterruptMissedWithInterruptsOffIsNotTakenAtTheNextEi) {
    test_build_machine(MODEL_48K);
    // DI; LD BC,0x1000; loop: DEC BC; LD A,B; OR C; JR NZ,loop (over 100,000 T-states: past a frame start);
    // EI; HALT; JR $. IM 2 through a table at 0x9000 to a handler at 0xA0A0 (JR $).
    test_poke(2, 0, {0xF3, 0x01, 0x00, 0x10, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0xFB, 0x76, 0x18, 0xFE});
    for (int n = 0; n <= 256; n++) test_poke(2, 0x1000 + n, {0xA0});
    test_poke(2, 0x20A0, {0x18, 0xFE});
    cpu_set_reg(CPU_PC, 0x8000);
    cpu_set_reg(CPU_SP, 0xFF00);
    cpu_set_reg(CPU_IR, 0x9000);
    cpu_set_reg(CPU_IM, 2);
    int halted_at = -1;
    for (int n = 0; n < 4000 && halted_at < 0; n++) {
        test_run_slice();
        if (cpu_get_reg(CPU_HALTED)) halted_at = test_screen.frames;
    }
    ASSERT_GE(halted_at, 1) << "EI; HALT returned at once";
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u);
    while (cpu_get_reg(CPU_HALTED) && test_screen.frames < halted_at + 3) test_run_slice();
    EXPECT_EQ(test_screen.frames, halted_at + 1);  // released by the next frame's interrupt
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0xA0A0u);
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
    EXPECT_EQ(memory.tstates_per_line, 228);
    // Back on 128K the interface stays off until the option is set again.
    settings.model = MODEL_128K;
    apply_settings();
    EXPECT_EQ(machine.interface1_active, 0);
    settings.interface1 = 1;
    apply_settings();
    EXPECT_EQ(machine.interface1_active, 1);
    // The options menu showed the 48K's own choice (no AY) and the user switched the AY on after it: kept.
    settings.model = MODEL_48K;
    settings_follow_model(MODEL_48K);
    EXPECT_EQ(settings.ay_sound, 0);
    settings.ay_sound = 1;
    apply_settings();
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(machine.ay_present, 0xFF);
}

TEST(MachineLoop, FastLoadToggleStartsAndStopsTheTape) {
    test_build_machine(MODEL_128K);
    ASSERT_TRUE(write_tape_file("machine_loop_test.tap", tap_image({{0xFF, 1, 2}})));
    settings.fast_load = 0;
    apply_settings();
    insert_tape("machine_loop_test.tap");
    EXPECT_EQ(machine.fast_load_active, 0);
    EXPECT_TRUE(machine.tape_stopped);  // inserted, stopped
    settings.fast_load = 1;
    apply_settings();
    EXPECT_EQ(machine.fast_load_active, 1);
    EXPECT_FALSE(machine.tape_stopped);  // starts playing
    machine_step_slice(224);             // and the turbo loop runs it on
    EXPECT_EQ(tape_phase, TAPE_PILOT);
    EXPECT_GT(3223u - tape_player.at.count, 511u * 224 / 2168);  // pilot pulses played by the turbo slices
    settings.fast_load = 0;
    apply_settings();
    EXPECT_TRUE(machine.tape_stopped);  // rewound and stopped
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);
    insert_tape("");
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_EQ(tape_phase, TAPE_END);
    std::remove("machine_loop_test.tap");
}

TEST(MachineLoop, WithoutATapeTheSpeakerStaysWithTheBeeper) {
    // Starting a tape that is not there (F2, the tape panel, Fast Load switched on) leaves the motor stopped,
    // so port 0xFE writes still move the speaker and a slice does not copy a missing tape's level over them.
    test_build_machine(MODEL_48K);
    settings.fast_load = 0;
    apply_settings();
    insert_tape("");
    machine_play_tape();
    settings.fast_load = 1;
    apply_settings();
    EXPECT_TRUE(machine.tape_stopped);
    machine.tape_ear_level = 0;
    port_out(0x00FE, 0x10);
    machine_step_slice(224);
    EXPECT_EQ(machine.speaker_level, 1);
    port_out(0x00FE, 0x00);
    machine_step_slice(224);
    EXPECT_EQ(machine.speaker_level, 0);
    // A path that cannot be opened leaves the same state.
    insert_tape("machine_loop_test_missing.tap");
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_FALSE(tape_is_open());
}

TEST(MachineLoop, TurboSlicesRaiseOneInterruptAndKeepTheSoundState) {
    // BASIC idling with interrupts on counts them in FRAMES (23672); a playing tape with Fast Load adds 511 turbo
    // slices to an ordinary one, with the frame interrupt at the 256th, and leaves the output's silence as it was.
    test_build_machine(MODEL_48K);
    test_run_frames(120);
    ASSERT_TRUE(write_tape_file("machine_loop_test_turbo.tap", tap_image({{0xFF, 1, 2}})));
    settings.fast_load = 0;
    apply_settings();
    insert_tape("machine_loop_test_turbo.tap");
    for (int i = 0; i < 20; i++) test_run_slice();  // the last frame's interrupt routine has run
    settings.fast_load = 1;
    apply_settings();
    ASSERT_FALSE(machine.tape_stopped);
    auto frames_counter = [] { return memory_read(23672) | memory_read(23673) << 8 | memory_read(23674) << 16; };
    // A host output whose silence switch the turbo loop sets and puts back.
    static int output_silence;
    static int silence_calls;
    output_silence = AUDIO_PLAYING;
    silence_calls = 0;
    sound_output_silence = [](int state) {
        silence_calls++;
        int was = output_silence;
        output_silence = state;
        return was;
    };
    uint32_t before = frames_counter();
    uint64_t t0 = machine.tstates;
    machine_step_slice(224);
    EXPECT_EQ(frames_counter(), before + 1);
    EXPECT_GE(machine.tstates - t0, 511u * 224);
    EXPECT_LT(machine.tstates - t0, 511u * 240);
    EXPECT_EQ(output_silence, AUDIO_PLAYING);
    EXPECT_EQ(silence_calls, 2);
    sound_output_silence = nullptr;
    std::remove("machine_loop_test_turbo.tap");
}

TEST(MachineLoop, FramesRunSlicesInARowAsSeparatePassesWould) {
    // A program that writes the border (now and then moving the speaker, which ends a slice), the screen and the AY,
    // reads the floating bus and HALTs: whole frames run with the slices in a row must leave the machine, the
    // picture and the frame ends exactly as slice-by-slice passes of the main loop do.
    const uint8_t program[] = {
        0xFB,              // 8000 EI
        0x21, 0x00, 0x40,  // 8001 LD HL,0x4000
        0x3C,              // 8004 loop: INC A
        0xE6, 0x17,        // 8005 AND 0x17
        0xD3, 0xFE,        // 8007 OUT (0xFE),A
        0x77,              // 8009 LD (HL),A
        0x23,              // 800A INC HL
        0xDB, 0xFF,        // 800B IN A,(0xFF)
        0x77,              // 800D LD (HL),A
        0x23,              // 800E INC HL
        0x7C,              // 800F LD A,H
        0xFE, 0x58,        // 8010 CP 0x58
        0x38, 0x02,        // 8012 JR C,+2
        0x26, 0x40,        // 8014 LD H,0x40
        0x01, 0xFD, 0xFF,  // 8016 LD BC,0xFFFD
        0x7D,              // 8019 LD A,L
        0xE6, 0x0F,        // 801A AND 0x0F
        0xED, 0x79,        // 801C OUT (C),A
        0x06, 0xBF,        // 801E LD B,0xBF
        0xAF,              // 8020 XOR A: writing what the register holds does not end the slice
        0xED, 0x79,        // 8021 OUT (C),A
        0x7D,              // 8023 LD A,L
        0xB7,              // 8024 OR A
        0x20, 0x01,        // 8025 JR NZ,+1
        0x76,              // 8027 HALT
        0x18, 0xDA,        // 8028 JR loop
    };
    for (int model : {MODEL_48K, MODEL_128K}) {
        test_build_machine(model);
        test_run_frames(100);
        for (size_t i = 0; i < sizeof program; i++) memory_write(0x8000 + static_cast<uint32_t>(i), program[i]);
        cpu_set_reg(CPU_PC, 0x8000);
        std::vector<uint8_t> start(machine_state_size()), states[2];
        machine_state_save(start.data());
        std::vector<uint16_t> pictures[2];
        for (int in_a_row = 0; in_a_row < 2; in_a_row++) {
            machine_state_restore(start.data());
            for (int frame = 0; frame < 40; frame++) {
                if (in_a_row) {
                    machine_run_frame();
                    test_frame_end();
                } else {
                    while (!test_run_slice()) {}
                }
                pictures[in_a_row].insert(pictures[in_a_row].end(), test_screen.pixels, test_screen.pixels + 320 * 240);
            }
            states[in_a_row].resize(machine_state_size());
            machine_state_save(states[in_a_row].data());
        }
        EXPECT_TRUE(states[0] == states[1]) << "model " << model;
        EXPECT_TRUE(pictures[0] == pictures[1]) << "model " << model;  // every frame's picture
    }
}
