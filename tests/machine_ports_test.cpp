// Port decoding: keyboard half-rows, EAR bit by keyboard issue and tape, Kempston, AY and paging aliases,
// Interface 1, floating bus, and which writes end the processor's slice.
#include <gtest/gtest.h>

#include "core/ports.h"
#include "tests/machine_support.h"

TEST(MachinePorts, KeyboardHalfRowsAreAndedBySelectedLines) {
    test_build_machine(MODEL_48K);
    machine.keyboard.half_rows[1] &= ~0x01;  // A
    machine.keyboard.half_rows[6] &= ~0x04;  // K
    struct Case {
        uint16_t port;
        uint8_t value;
    } cases[] = {
        {0xFFFE, 0xBF},  // no half-row selected
        {0xFEFE, 0xBF},  // CAPS..V row: nothing pressed
        {0xFDFE, 0xBE},  // A row
        {0xBFFE, 0xBB},  // ENTER row
        {0xBCFE, 0xBA},  // both rows selected
        {0x00FE, 0xBA},  // every row
        {0xFD00, 0xBE},  // any even port is the ULA
    };
    for (const Case& c : cases) EXPECT_EQ(port_in(c.port), c.value) << std::hex << c.port;
}

TEST(MachinePorts, EarBitFollowsIssueWithTapeStoppedAndTheTapeWhilePlaying) {
    test_build_machine(MODEL_48K);
    struct Case {
        int issue;
        uint8_t fe_out;
        bool stopped;
        uint8_t tape_level;
        uint8_t bit6;
    } cases[] = {
        {2, 0x08, true, 0, 0x40}, {3, 0x08, true, 0, 0x00},  {2, 0x10, true, 0, 0x40},  {3, 0x10, true, 0, 0x40},
        {3, 0x00, true, 1, 0x00}, {3, 0x10, false, 0, 0x00}, {2, 0x00, false, 1, 0x40},
    };
    for (const Case& c : cases) {
        machine.keyboard_issue = static_cast<uint8_t>(c.issue);
        machine.last_fe_out = c.fe_out;
        machine.tape_stopped = c.stopped;
        machine.tape_ear_level = c.tape_level;
        EXPECT_EQ(port_in(0xFFFE) & 0x40, c.bit6) << "issue " << c.issue << " out " << int(c.fe_out);
    }
}

TEST(MachinePorts, UlaWritesMoveTheSpeakerOnlyWhileTheTapeIsStopped) {
    test_build_machine(MODEL_48K);
    port_out(0x00FE, 0x13);
    EXPECT_EQ(machine.border_index, 0x13);
    EXPECT_EQ(machine.speaker_level, 1);
    EXPECT_EQ(machine.last_fe_out, 0x13);
    port_out(0x00FE, 0x08);  // MIC only: speaker off (bit 4 clear)
    EXPECT_EQ(machine.speaker_level, 0);
    machine.tape_stopped = 0;
    port_out(0x00FE, 0x15);
    EXPECT_EQ(machine.border_index, 0x15);
    EXPECT_EQ(machine.speaker_level, 0);
}

TEST(MachinePorts, OddPortsJoystickAyInterface1AndFloatingBus) {
    struct Case {
        int model;
        int joystick;
        int if1;
        uint16_t port;
        int expect;  // -1: the bus latch
    } cases[] = {
        {MODEL_48K, JOY_KEMPSTON, 0, 0x001F, 0x05},  // Kempston byte
        {MODEL_48K, JOY_CURSOR, 0, 0x001F, -1},      // no Kempston: floating bus
        {MODEL_PLUS3, JOY_CURSOR, 0, 0x001F, 0xFF},  // +3 has no floating bus
        {MODEL_48K, JOY_SINCLAIR1, 0, 0x00FF, -1},
        {MODEL_48K, JOY_CURSOR, 1, 0x00EF, 0xFF},    // Interface 1 control port
        {MODEL_48K, JOY_CURSOR, 0, 0x00EF, -1},      // interface off
        {MODEL_48K, JOY_KEMPSTON, 1, 0x00E7, 0xFF},  // A5 set: interface, not joystick
        {MODEL_48K, JOY_KEMPSTON, 1, 0x00F7, 0xFF},  // network port
        {MODEL_48K, JOY_CURSOR, 0, 0xFFFD, 0x3C},    // AY register even on 48K with AY off
        {MODEL_48K, JOY_CURSOR, 0, 0xBFFD, -1},      // AY write port reads the bus
    };
    for (const Case& c : cases) {
        test_build_machine(c.model);
        settings.joystick = c.joystick;
        settings.interface1 = c.if1;
        settings.ay_sound = 0;
        apply_settings();
        machine.kempston = 0x05;
        machine.bus_latch = 0x5A;
        port_out(0xFFFD, 0x07);
        port_out(0xBFFD, 0x3C);
        int expect = c.expect < 0 ? 0x5A : c.expect;
        EXPECT_EQ(port_in(c.port), static_cast<uint32_t>(expect))
            << "model " << c.model << " port " << std::hex << c.port;
    }
}

TEST(MachinePorts, AyWritesSelectAndStoreAndFlagTheEnvelope) {
    test_build_machine(MODEL_128K);
    port_out(0xFFFD, 0x1D);  // low four bits: register 13
    EXPECT_EQ(machine.ay_selected, 13);
    machine.ay_envelope_written = 0;
    port_out(0x00FD, 0x0E);
    EXPECT_EQ(machine.ay_registers[13], 0x0E);
    EXPECT_EQ(machine.ay_envelope_written, 1);
    machine.ay_envelope_written = 0;
    port_out(0xBFFD, 0x0E);  // the same shape still restarts the envelope
    EXPECT_EQ(machine.ay_envelope_written, 1);
    port_out(0xFFFD, 2);
    port_out(0xBFFD, 0x44);
    EXPECT_EQ(machine.ay_registers[2], 0x44);
    EXPECT_EQ(port_in(0xFFFD), 0x44u);
}

namespace {

// Runs code placed at 0x8000 for one slice and returns the T-states it reports.
int run_code(std::initializer_list<uint8_t> code) {
    test_poke(2, 0, code);
    cpu_set_reg(CPU_PC, 0x8000);
    cpu_set_reg(CPU_IFF1, 0);
    return cpu_run(224);
}

}  // namespace

TEST(MachinePorts, OnlyRealChangesEndTheSlice) {
    test_build_machine(MODEL_48K);
    // LD BC,0xFFFD; LD A,13; OUT (C),A; LD B,0xBF; LD A,5; OUT (C),A (changes R13: ends); OUT (C),A; JR -2
    std::initializer_list<uint8_t> ay = {0x01, 0xFD, 0xFF, 0x3E, 0x0D, 0xED, 0x79, 0x06, 0xBF,
                                         0x3E, 0x05, 0xED, 0x79, 0xED, 0x79, 0x18, 0xFC};
    EXPECT_EQ(run_code(ay), 10 + 7 + 12 + 7 + 7 + 12);
    machine.ay_envelope_written = 0;
    EXPECT_GE(cpu_run(224), 224);  // the same value again and again: the slice runs out
    EXPECT_EQ(machine.ay_envelope_written, 1);

    // LD A,0x10; OUT (0xFE),A (speaker on: ends); LD A,0x17; OUT (0xFE),A (border only); JR -4
    std::initializer_list<uint8_t> ula = {0x3E, 0x10, 0xD3, 0xFE, 0x3E, 0x17, 0xD3, 0xFE, 0x18, 0xFA};
    machine.speaker_level = 0;
    EXPECT_EQ(run_code(ula), 7 + 11);
    EXPECT_GE(cpu_run(224), 224);
    EXPECT_EQ(machine.border_index, 0x17);
}

TEST(MachinePorts, AyAndPagingPortsDecodeOnlyTheirAddressLines) {
    enum { SELECT = 1, DATA = 2, PAGING = 4, PAGING_1FFD = 8 };
    struct Case {
        int model;
        uint16_t port;
        int hits;
    } cases[] = {
        {MODEL_128K, 0xFFFD, SELECT},
        {MODEL_128K, 0xFEFD, SELECT},
        {MODEL_128K, 0xC001, SELECT},
        {MODEL_128K, 0xBFFD, DATA},
        {MODEL_128K, 0xBEFD, DATA},
        {MODEL_128K, 0x8001, DATA},
        {MODEL_128K, 0xFFFF, 0},
        {MODEL_128K, 0xBFFF, 0},
        {MODEL_128K, 0x7FFD, PAGING},
        {MODEL_128K, 0x7FFF, 0},
        {MODEL_128K, 0x1FFD, PAGING},
        {MODEL_128K, 0x3FFD, PAGING},
        {MODEL_128K, 0x00FD, PAGING | DATA},
        {MODEL_PLUS2, 0x7DFD, PAGING},
        {MODEL_PLUS2, 0xBEFD, DATA},
        {MODEL_PLUS3, 0x7FFD, PAGING},
        {MODEL_PLUS3, 0x5FFD, PAGING},
        {MODEL_PLUS3, 0x3FFD, 0},
        {MODEL_PLUS3, 0x1FFD, PAGING_1FFD},
        {MODEL_PLUS3, 0x1001, PAGING_1FFD},
        {MODEL_PLUS3, 0x0FFD, 0},
        {MODEL_PLUS3, 0x1FFF, 0},
        {MODEL_PLUS3, 0xFEFD, SELECT},
        {MODEL_PLUS3, 0xBEFD, DATA},
        {MODEL_48K, 0xFEFD, SELECT},
        {MODEL_48K, 0xBEFD, DATA},
        {MODEL_48K, 0x7FFD, 0},  // paging locked
    };
    for (const Case& c : cases) {
        test_build_machine(c.model);
        settings.joystick = JOY_CURSOR;
        apply_settings();
        uint8_t locked = machine.port_7ffd;
        machine.ay_selected = 1;
        machine.ay_registers[1] = 0;
        machine.ay_registers[3] = 0x77;
        port_out(c.port, 0x03);
        int hits = (machine.ay_selected == 3 ? SELECT : 0) | (machine.ay_registers[1] == 3 ? DATA : 0) |
                   (machine.port_7ffd != locked ? PAGING : 0) | (machine.port_1ffd == 3 ? PAGING_1FFD : 0);
        EXPECT_EQ(hits, c.hits) << "model " << c.model << " port " << std::hex << c.port;
        if (c.hits & SELECT) {
            EXPECT_EQ(port_in(c.port), 0x77u) << std::hex << c.port;
        }
    }
}

TEST(MachinePorts, OutiThroughThePartiallyDecodedDataPortFillsTheAyRegisters) {
    test_build_machine(MODEL_128K);
    // The register loop of the common tracker players: select through 0xFFFD, OUTI with B = 0xBF writes
    // through 0xBEFD. LD HL,0x9000; LD DE,0xFFBF; LD BC,0xFFFD; XOR A; loop: OUT (C),A; LD B,E; OUTI; LD B,D;
    // INC A; CP 14; JR NZ,loop; HALT
    test_poke(2, 0, {0x21, 0x00, 0x90, 0x11, 0xBF, 0xFF, 0x01, 0xFD, 0xFF, 0xAF, 0xED,
                     0x79, 0x43, 0xED, 0xA3, 0x42, 0x3C, 0xFE, 0x0E, 0x20, 0xF5, 0x76});
    for (int r = 0; r < 14; r++) test_poke(2, 0x1000 + r, {uint8_t(0x10 + r)});
    cpu_set_reg(CPU_PC, 0x8000);
    cpu_set_reg(CPU_IFF1, 0);
    for (int n = 0; n < 40 && !cpu_get_reg(CPU_HALTED); n++) cpu_run(224);
    ASSERT_EQ(cpu_get_reg(CPU_HALTED), 1u);
    for (int r = 0; r < 14; r++) EXPECT_EQ(machine.ay_registers[r], 0x10 + r) << "R" << r;
    EXPECT_EQ(machine.ay_envelope_written, 1);
}
