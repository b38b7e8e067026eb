// The whole machine copied to memory and back: a program with sound, border, screen writes and a playing tape
// continues from the copy exactly as it did the first time.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "sound/sound.h"
#include "tape/tape.h"
#include "tests/machine_support.h"
#include "tests/tape_images.h"

namespace {

std::vector<uint8_t> samples;  // every buffer the sample generator handed over

bool record_samples(const uint8_t* buffer, int bytes) {
    samples.insert(samples.end(), buffer, buffer + bytes);
    return true;
}

// A loop that writes the AY's tone A (period from E), its mixer and volume, the border and speaker from D, and a
// byte of screen memory, then counts DE up.
const std::initializer_list<uint8_t> SOUND_LOOP = {
    0x01, 0xFD, 0xFF,  // LD BC,0xFFFD
    0x3E, 0x00,        // LD A,0
    0xED, 0x79,        // OUT (C),A
    0x06, 0xBF,        // LD B,0xBF
    0x7B,              // LD A,E
    0xED, 0x79,        // OUT (C),A
    0x06, 0xFF,        // LD B,0xFF
    0x3E, 0x07,        // LD A,7
    0xED, 0x79,        // OUT (C),A
    0x06, 0xBF,        // LD B,0xBF
    0x3E, 0x3E,        // LD A,0x3E
    0xED, 0x79,        // OUT (C),A
    0x06, 0xFF,        // LD B,0xFF
    0x3E, 0x08,        // LD A,8
    0xED, 0x79,        // OUT (C),A
    0x06, 0xBF,        // LD B,0xBF
    0x3E, 0x0F,        // LD A,15
    0xED, 0x79,        // OUT (C),A
    0x7A,              // LD A,D
    0xE6, 0x17,        // AND 0x17
    0xD3, 0xFE,        // OUT (0xFE),A
    0x62,              // LD H,D
    0x6B,              // LD L,E
    0x7C,              // LD A,H
    0xE6, 0x17,        // AND 0x17
    0xF6, 0x40,        // OR 0x40
    0x67,              // LD H,A
    0x73,              // LD (HL),E
    0x13,              // INC DE
    0x18, 0xCB,        // JR 0x8000
};

// What the machine shows of itself after a frame.
struct FrameRecord {
    std::vector<uint8_t> ram;
    std::vector<uint16_t> picture;
    unsigned pc, de;
    uint8_t ear;

    bool operator==(const FrameRecord& o) const {
        return ram == o.ram && picture == o.picture && pc == o.pc && de == o.de && ear == o.ear;
    }
};

std::vector<FrameRecord> run_recorded(int frames) {
    std::vector<FrameRecord> out;
    for (int i = 0; i < frames; i++) {
        test_run_frames(1);
        FrameRecord r;
        r.ram.assign(memory_ram_bank(0), memory_ram_bank(0) + 8 * PAGE_SIZE_16K);
        r.picture.assign(test_screen.pixels, test_screen.pixels + 320 * 240);
        r.pc = cpu_get_reg(CPU_PC);
        r.de = cpu_get_reg(CPU_DE);
        r.ear = machine.tape_ear_level;
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(MachineState, RestoredCopyContinuesExactly) {
    ASSERT_TRUE(write_tape_file("machine_state_test.tap", tap_image({{0x00, 1, 2, 3}, {0xFF, 4, 5, 6, 7}})));
    for (int model : {MODEL_48K, MODEL_128K, MODEL_PLUS3}) {
        SCOPED_TRACE(model);
        test_build_machine(model);
        // Sound on, recorded as the headless runner's WAV writer does.
        sound_set_format(44100, 1, SOUND_S16LSB);
        ASSERT_EQ(sound_init(44100, 1024, 1), 0);
        beeper_set_volume(70);
        sound_reset_buffers();
        settings.sound = -1;
        settings.fast_load = 0;
        apply_settings();
        sound_buffer_full = record_samples;
        test_run_frames(60);
        insert_tape("machine_state_test.tap");
        machine_play_tape();
        test_poke(2, 0, SOUND_LOOP);
        cpu_set_reg(CPU_PC, 0x8000);
        test_run_frames(20);
        for (int i = 0; i < 37; i++) test_run_slice();  // the copy is taken in the middle of a frame

        std::vector<uint8_t> copy(machine_state_size());
        machine_state_save(copy.data());
        samples.clear();
        std::vector<FrameRecord> first = run_recorded(30);
        std::vector<uint8_t> first_samples = samples;

        machine_state_restore(copy.data());
        samples.clear();
        std::vector<FrameRecord> second = run_recorded(30);

        ASSERT_GT(first_samples.size(), 30u * 800 * 2);
        EXPECT_TRUE(first_samples == samples) << "the sound differs after the restore";
        ASSERT_EQ(first.size(), second.size());
        for (size_t f = 0; f < first.size(); f++) EXPECT_TRUE(first[f] == second[f]) << "frame " << f;
        EXPECT_NE(first.front().de, first.back().de);  // the program ran
        sound_buffer_full = nullptr;
        tape_close();
    }
    std::remove("machine_state_test.tap");
}
