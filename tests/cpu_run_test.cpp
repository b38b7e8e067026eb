// Processor tests of the run loop, interrupts, block instructions, memory maps, ports and access order.
#include "tests/cpu_fixture.h"

#include <cstdio>

namespace {

TEST_F(CpuTest, ResetValuesAndRegisterAccess) {
    cpu_set_reg(CPU_PC, 0x1234);
    cpu_set_reg(CPU_IX, 0);
    cpu_reset();
    EXPECT_EQ(cpu_get_reg(CPU_AF), 0x0040u);
    EXPECT_EQ(cpu_get_reg(CPU_IX), 0xFFFFu);
    EXPECT_EQ(cpu_get_reg(CPU_IY), 0xFFFFu);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_IR), 0u);

    cpu_set_reg(CPU_IFF1, 5);
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), 1u);
    cpu_set_reg(CPU_IFF1, 0x10000);
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), 0u);

    cpu_set_reg(CPU_AF, 0x12345678);
    EXPECT_EQ(cpu_get_reg(CPU_AF), 0x5678u);
    cpu_set_reg(CPU_IRQ_PENDING, 1);  // pending, not accepted, even with IFF1 on
    cpu_set_reg(CPU_IFF1, 1);
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
}

TEST_F(CpuTest, RefreshCounterWrapsInSevenBits) {
    cpu_set_reg(CPU_IR, 0x3F85);
    EXPECT_EQ(cpu_get_reg(CPU_IR), 0x3F85u);
    cpu_run(1);
    EXPECT_EQ(cpu_get_reg(CPU_IR), 0x3F86u);
    cpu_run(0x7B * 4);
    EXPECT_EQ(cpu_get_reg(CPU_IR), 0x3F81u);
}

TEST_F(CpuTest, RunReportsBudgetPlusOverrun) {
    EXPECT_EQ(cpu_run(224), 224);  // 56 NOPs
    EXPECT_EQ(cpu_get_reg(CPU_PC), 56u);
    cpu_reset();
    for (int n = 0; n < 0x10000; n += 3) test_bus.ram[n] = 0x01;  // LD BC,nn
    EXPECT_EQ(cpu_run(224), 230);                                 // 23 instructions
    EXPECT_EQ(cpu_get_reg(CPU_PC), 69u);
    EXPECT_EQ(cpu_run(0), 10);  // a budget of 0 still runs one instruction
}

TEST_F(CpuTest, HaltedRunsSpendTheBudgetInStepsOfFour) {
    const int cases[][2] = {{224, 228}, {225, 228}, {226, 228}, {227, 228}, {228, 232}, {1, 4}};
    cpu_set_reg(CPU_HALTED, 1);
    cpu_set_reg(CPU_IR, 0x10);
    for (const auto& c : cases) EXPECT_EQ(cpu_run(c[0]), c[1]) << c[0];
    EXPECT_EQ(cpu_get_reg(CPU_IR), 0x10u);  // R does not advance while halted
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
}

TEST_F(CpuTest, HaltEndsTheRunAndLeavesPcAfterIt) {
    load({0x00, 0x76});  // NOP; HALT reached with 10 T-states left
    EXPECT_EQ(cpu_run(14), 14 - 2 + 4);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 1u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 2u);
    // the next run executes nothing
    EXPECT_EQ(cpu_run(100), 104);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 2u);
}

TEST_F(CpuTest, MaskableInterruptModes) {
    const struct {
        const char* name;
        int mode;
        uint32_t i;
        int data;
        uint32_t vector_at;  // 0 when no vector is read
        uint32_t pc_after;
    } cases[] = {
        {"mode 0 RST 10", 0, 0, 0xD7, 0, 0x0010},
        {"mode 0 RST 38", 0, 0, 0xFF, 0, 0x0038},
        {"mode 1", 1, 0, 0xFF, 0, 0x0038},
        {"mode 2", 2, 0x3B, 0xFF, 0x3BFF, 0xBEEF},
        {"mode 2 vector wraps", 2, 0xFF, 0xFF, 0xFFFF, 0xBEEF},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.vector_at) {
            test_bus.ram[c.vector_at] = 0xEF;
            test_bus.ram[(c.vector_at + 1) & 0xFFFF] = 0xBE;
        }
        cpu_set_reg(CPU_IM, c.mode);
        cpu_set_reg(CPU_IR, c.i << 8);
        cpu_set_reg(CPU_PC, 0x1234);
        cpu_set_reg(CPU_SP, 0x8000);
        cpu_set_reg(CPU_IFF1, 1);
        cpu_set_reg(CPU_IFF2, 1);
        cpu_irq(c.data);
        EXPECT_EQ(cpu_get_reg(CPU_PC), c.pc_after) << c.name;
        EXPECT_EQ(cpu_get_reg(CPU_SP), 0x7FFEu) << c.name;
        EXPECT_EQ(test_bus.ram[0x7FFE], 0x34) << c.name;
        EXPECT_EQ(test_bus.ram[0x7FFF], 0x12) << c.name;
        EXPECT_EQ(cpu_get_reg(CPU_IFF1), 0u) << c.name;
        EXPECT_EQ(cpu_get_reg(CPU_IFF2), 0u) << c.name;
        EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u) << c.name;
        EXPECT_EQ(cpu_get_reg(CPU_IR) & 0x7F, 1u) << c.name;
    }
}

TEST_F(CpuTest, InterruptWaitsForTheEndOfTheEiWindow) {
    load({0xFB, 0x00, 0x00});  // EI; NOP; NOP
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IM, 1);
    cpu_irq(0xFF);
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
    // budget 1: EI and the NOP run without a budget test between them; then the interrupt is taken
    EXPECT_EQ(cpu_run(1), 8);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0038u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x02);  // the address after the NOP
    EXPECT_EQ(test_bus.ram[0x7FFF], 0x00);
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), 0u);
}

TEST_F(CpuTest, ConsecutiveEisKeepTheWindowOpen) {
    load({0xFB, 0xFB, 0xFB, 0x00, 0x00});
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IM, 1);
    cpu_set_reg(CPU_IRQ_PENDING, 1);
    EXPECT_EQ(cpu_run(1), 8);  // the second EI finds the budget spent: the run ends, the window stays open
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(cpu_run(1), 4);  // the third EI
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(cpu_run(1), 4);  // the NOP, after which the request is taken
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x04);
}

// Memory full of EI or of prefixes: every run still ends at its budget, overrunning it by at most the last
// instruction (for EI: the instruction after it as well).
TEST_F(CpuTest, ChainsOfEiAndPrefixesEndTheRun) {
    const struct {
        const char* name;
        uint8_t first, second;
        int overrun;
    } cases[] = {
        {"EI", 0xFB, 0xFB, 4},    {"DD", 0xDD, 0xDD, 4},    {"FD", 0xFD, 0xFD, 4},
        {"DD FD", 0xDD, 0xFD, 4}, {"EI DD", 0xFB, 0xDD, 8},
    };
    for (const auto& c : cases) {
        SetUp();
        for (int n = 0; n < 0x10000; n += 2) {
            test_bus.ram[n] = c.first;
            test_bus.ram[n + 1] = c.second;
        }
        for (int budget : {224, 1, 0}) {
            for (int run = 0; run < 600; run++) {  // 600 runs of 224 go round the address space twice
                int used = cpu_run(budget);
                ASSERT_GE(used, budget) << c.name;
                ASSERT_LE(used, budget + c.overrun) << c.name << " budget " << budget;
                if (budget != 224) break;
            }
        }
    }
}

// A run that ends inside a chain of EIs keeps the window open: a request made between runs is not taken until
// the first instruction after the chain has completed.
TEST_F(CpuTest, EiChainAcrossRunsHoldsOffTheInterrupt) {
    std::memset(test_bus.ram, 0xFB, 0x40);  // 64 EIs, then a NOP at 0x0040
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IM, 1);
    EXPECT_EQ(cpu_run(224), 224);  // 56 EIs
    EXPECT_EQ(cpu_get_reg(CPU_PC), 56u);
    cpu_irq(0xFF);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 56u);  // not taken right after EI
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    cpu_run(36);  // 8 EIs, then the NOP closes the window and the interrupt is taken
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x41);  // pushed: the address after the NOP
    EXPECT_EQ(test_bus.ram[0x7FFF], 0x00);
    // After a reset (or the flip-flops set from outside) no window is left over.
    cpu_reset();
    cpu_set_reg(CPU_IM, 1);
    cpu_run(224);
    cpu_set_reg(CPU_IFF1, 1);
    cpu_irq(0xFF);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x38u);
}

TEST_F(CpuTest, EiBeforeHaltReportsBudgetPlusFour) {
    load({0xFB, 0x76});
    EXPECT_EQ(cpu_run(100), 104);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 1u);
    // with a request pending the window's close takes it, which ends the halt
    SetUp();
    load({0xFB, 0x76});
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IM, 1);
    cpu_set_reg(CPU_IRQ_PENDING, 1);
    EXPECT_EQ(cpu_run(100), 104);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0038u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x02);
}

TEST_F(CpuTest, InterruptEndsHaltAndPushesTheAddressAfterIt) {
    load({0x76, 0x00});
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IM, 1);
    cpu_set_reg(CPU_IFF1, 1);
    cpu_run(10);
    ASSERT_EQ(cpu_get_reg(CPU_HALTED), 1u);
    cpu_irq(0xFF);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x01);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0038u);
}

TEST_F(CpuTest, NonMaskableInterrupt) {
    cpu_set_reg(CPU_PC, 0x4321);
    cpu_set_reg(CPU_SP, 0x8000);
    cpu_set_reg(CPU_IFF1, 1);
    cpu_set_reg(CPU_IFF2, 1);
    cpu_set_reg(CPU_HALTED, 1);
    cpu_set_reg(CPU_IRQ_PENDING, 1);
    cpu_nmi();
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0066u);
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x21);
    EXPECT_EQ(test_bus.ram[0x7FFF], 0x43);
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_IFF2), 1u);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(cpu_get_reg(CPU_IR) & 0x7F, 1u);
    cpu_clear_irq();
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u);
}

TEST_F(CpuTest, LdirRepeatsInsideOneRoutine) {
    load({0xED, 0xB0}, 0x0000);
    load({1, 2, 3}, 0x8000);
    cpu_set_reg(CPU_HL, 0x8000);
    cpu_set_reg(CPU_DE, 0x9000);
    cpu_set_reg(CPU_BC, 3);
    EXPECT_EQ(cpu_run(58), 21 + 21 + 16);
    EXPECT_EQ(r7(), 2u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 2u);
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0x04, 0u);
    EXPECT_EQ(test_bus.ram[0x9002], 3);
}

TEST_F(CpuTest, LdirResumesAcrossRuns) {
    load({0xED, 0xB0}, 0x0100);
    load({1, 2, 3}, 0x8000);
    cpu_set_reg(CPU_PC, 0x0100);
    cpu_set_reg(CPU_HL, 0x8000);
    cpu_set_reg(CPU_DE, 0x9000);
    cpu_set_reg(CPU_BC, 3);
    EXPECT_EQ(cpu_run(21), 21);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0100u);
    EXPECT_EQ(cpu_get_reg(CPU_BC), 2u);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0x04, 0x04u);
    // an interrupt between the runs pushes the address of the block instruction
    cpu_set_reg(CPU_SP, 0x7000);
    cpu_set_reg(CPU_IFF1, 1);
    cpu_set_reg(CPU_IM, 1);
    load({0xFB, 0xC9}, 0x0038);  // EI; RET
    cpu_irq(0xFF);
    EXPECT_EQ(test_bus.ram[0x6FFE], 0x00);
    EXPECT_EQ(test_bus.ram[0x6FFF], 0x01);
    EXPECT_EQ(cpu_run(4 + 10 + 21 + 16), 4 + 10 + 21 + 16);
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0102u);
    EXPECT_EQ(test_bus.ram[0x9000] + test_bus.ram[0x9001] + test_bus.ram[0x9002], 6);
    EXPECT_EQ(r7(), 2u + 1 + 1 + 1 + 2);  // LDIR, interrupt, EI, RET, LDIR fetched again
}

TEST_F(CpuTest, BlockWriteOverItsOwnOpcodeEndsTheRepetition) {
    // The block instruction sits at 0x0100. A write into its two bytes ends the repetition there (21 T-states,
    // PC back on it), and the next fetch runs the new instruction: LDI, LDD, INI or IND, 16 T-states.
    const struct {
        uint8_t op;
        uint32_t hl, de, bc;
        uint8_t source;  // the byte at HL, or the port's byte
        int budget;
        uint32_t pc, bc_after, pointer;  // pointer: DE after the copies, HL after the inputs
    } cases[] = {
        {0xB0, 0x0200, 0x0101, 0x0010, 0xA0, 37, 0x0102, 0x000E, 0x0103},  // LDIR over its second byte: LDI
        {0xB8, 0x0201, 0x0101, 0x0010, 0xA8, 37, 0x0102, 0x000E, 0x00FF},  // LDDR: LDD
        {0xB2, 0x0101, 0, 0x10FE, 0xA2, 37, 0x0102, 0x0EFE, 0x0103},       // INIR: INI
        {0xBA, 0x0101, 0, 0x10FE, 0xAA, 37, 0x0102, 0x0EFE, 0x00FF},       // INDR: IND
        {0xB0, 0x0200, 0x0102, 0x0003, 0x00, 58, 0x0102, 0x0000, 0x0105},  // just after the instruction
        {0xB8, 0x0200, 0x00FF, 0x0003, 0x00, 58, 0x0102, 0x0000, 0x00FC},  // just before it
        {0xB0, 0x0200, 0x00FE, 0x0010, 0x00, 67, 0x0101, 0x000D, 0x0101},  // the third write hits: a NOP runs next
        {0xB0, 0x0200, 0x0101, 0x0001, 0xA0, 16, 0x0102, 0x0000, 0x0102},  // the last write hits: done anyway
    };
    for (const auto& c : cases) {
        SetUp();
        bool input = c.op == 0xB2 || c.op == 0xBA;
        load({0xED, c.op, 0x76}, 0x0100);
        if (input)
            test_bus.in_value = c.source;
        else
            test_bus.ram[c.hl] = c.source;
        cpu_set_reg(CPU_PC, 0x0100);
        cpu_set_reg(CPU_HL, c.hl);
        cpu_set_reg(CPU_DE, c.de);
        cpu_set_reg(CPU_BC, c.bc);
        EXPECT_EQ(cpu_run(c.budget), c.budget) << std::hex << int(c.op);
        EXPECT_EQ(cpu_get_reg(CPU_PC), c.pc) << std::hex << int(c.op);
        EXPECT_EQ(cpu_get_reg(CPU_BC), c.bc_after) << std::hex << int(c.op);
        EXPECT_EQ(cpu_get_reg(input ? CPU_HL : CPU_DE), c.pointer) << std::hex << int(c.op);
    }
}

TEST_F(CpuTest, CpirStopsOnAMatch) {
    const struct {
        uint32_t bc;
        uint32_t bc_after;
        uint32_t pv;  // BC is tested before the match: a match on the last byte ends with P/V clear
    } cases[] = {{5, 3, 0x04}, {2, 0, 0x00}};
    for (const auto& c : cases) {
        SetUp();
        load({0xED, 0xB1});
        load({0x10, 0x42, 0x42}, 0x8000);
        cpu_set_reg(CPU_AF, 0x4200);
        cpu_set_reg(CPU_HL, 0x8000);
        cpu_set_reg(CPU_BC, c.bc);
        EXPECT_EQ(cpu_run(37), 21 + 16);
        uint32_t f = cpu_get_reg(CPU_AF) & 0xFF;
        EXPECT_EQ(f & 0x40, 0x40u);  // Z: matched
        EXPECT_EQ(f & 0x04, c.pv);
        EXPECT_EQ(cpu_get_reg(CPU_BC), c.bc_after);
        EXPECT_EQ(cpu_get_reg(CPU_HL), 0x8002u);
        EXPECT_EQ(cpu_get_reg(CPU_PC), 2u);
    }
}

TEST_F(CpuTest, BlockOutputPortWords) {
    load({0xED, 0xB3});  // OTIR
    load({0xAA, 0xBB}, 0x8000);
    cpu_set_reg(CPU_HL, 0x8000);
    cpu_set_reg(CPU_BC, 0x02FE);
    EXPECT_EQ(cpu_run(37), 37);
    ASSERT_EQ(test_bus.ports.size(), 2u);
    EXPECT_EQ(test_bus.ports[0].port, 0x01FEu);
    EXPECT_EQ(test_bus.ports[0].value, 0xAAu);
    EXPECT_EQ(test_bus.ports[1].port, 0x00FEu);
    EXPECT_EQ(test_bus.ports[1].value, 0xBBu);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0xFF, 0x46u);  // Z, P/V, N when B reaches 0

    SetUp();
    load({0xED, 0xB3});
    cpu_set_reg(CPU_HL, 0x8000);
    cpu_set_reg(CPU_BC, 0x80FD);
    EXPECT_EQ(cpu_run(21), 21);  // ends with B = 0x7F unfinished
    ASSERT_EQ(test_bus.ports.size(), 1u);
    EXPECT_EQ(test_bus.ports[0].port, 0x7FFDu);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0xFF, 0x02u);  // S = bit 7 of B, Z and P/V clear, N
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
}

TEST_F(CpuTest, BlockInputTakesBBeforeItsDecrement) {
    load({0xED, 0xB2});  // INIR
    cpu_set_reg(CPU_HL, 0x8000);
    cpu_set_reg(CPU_BC, 0x0210);
    test_bus.in_value = 0x5A;
    EXPECT_EQ(cpu_run(37), 37);
    ASSERT_EQ(test_bus.ports.size(), 2u);
    EXPECT_EQ(test_bus.ports[0].port, 0x0210u);
    EXPECT_EQ(test_bus.ports[1].port, 0x0110u);
    EXPECT_EQ(test_bus.ram[0x8001], 0x5A);
}

TEST_F(CpuTest, PortWordsOfSingleTransfers) {
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        uint32_t af, bc;
        uint32_t port, value;
        bool out;
    } cases[] = {
        {"IN A,(n)", {0xDB, 0xFE}, 0x7F00, 0, 0x7FFE, 0, false},
        {"OUT (n),A", {0xD3, 0xFE}, 0x1200, 0, 0x12FE, 0x12, true},
        {"OUT (C),A", {0xED, 0x79}, 0x3300, 0x7FFD, 0x7FFD, 0x33, true},
        {"OUT (C),0", {0xED, 0x71}, 0x3300, 0x7FFD, 0x7FFD, 0x00, true},
        {"IN E,(C)", {0xED, 0x58}, 0x0000, 0xBFFE, 0xBFFE, 0, false},
        {"INI", {0xED, 0xA2}, 0x0000, 0x05FE, 0x05FE, 0, false},
        {"OUTI", {0xED, 0xA3}, 0x0000, 0x05FE, 0x04FE, 0x99, true},
    };
    for (const auto& c : cases) {
        SetUp();
        load(c.code);
        test_bus.ram[0x8000] = 0x99;
        cpu_set_reg(CPU_HL, 0x8000);
        cpu_set_reg(CPU_AF, c.af | 0xD7);
        cpu_set_reg(CPU_BC, c.bc);
        cpu_run(1);
        ASSERT_EQ(test_bus.ports.size(), 1u) << c.name;
        EXPECT_EQ(test_bus.ports[0].port, c.port) << c.name;
        EXPECT_EQ(test_bus.ports[0].value, c.value) << c.name;
        EXPECT_EQ(test_bus.ports[0].out, c.out) << c.name;
    }
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0xFF, 0x03u);  // OUTI: C kept, N; B = 4 has odd parity
    // IN A,(n) leaves F alone
    SetUp();
    load({0xDB, 0xFE});
    cpu_set_reg(CPU_AF, 0x7FD7);
    cpu_run(1);
    EXPECT_EQ(cpu_get_reg(CPU_AF), 0xFFD7u);
}

TEST_F(CpuTest, EndingARunFromAPortCallback) {
    const struct {
        bool drain;
        int reported;
    } cases[] = {{false, 4 + 4 + 11}, {true, 224 + 11}};
    for (const auto& c : cases) {
        SetUp();
        load({0x00, 0x00, 0xD3, 0xFE, 0x00});  // NOP; NOP; OUT (0xFE),A; NOP
        test_bus.end_slice_on_out = !c.drain;
        test_bus.drain_on_out = c.drain;
        EXPECT_EQ(cpu_run(224), c.reported);
        EXPECT_EQ(cpu_get_reg(CPU_PC), 4u);
        if (!c.drain) {
            EXPECT_EQ(test_bus.end_slice_result, 224 - 8);
        }
    }
}

int elapsed_seen;
void elapsed_out(uint32_t, uint32_t) {
    elapsed_seen = cpu_elapsed();
    cpu_add_elapsed(100);
}

TEST_F(CpuTest, CallbacksSeeAndExtendTheRunsCount) {
    load({0x00, 0x00, 0xD3, 0xFE});  // NOP; NOP; OUT (0xFE),A; then NOPs
    cpu_set_out_handler(elapsed_out);
    elapsed_seen = -1;
    EXPECT_EQ(cpu_run(43), 43 + 100);  // the end of the run does not move: six NOPs follow the OUT
    EXPECT_EQ(elapsed_seen, 8);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 10u);
}

// Memory accesses logged through handlers covering the whole address space.
std::string access_log;
uint8_t logged_ram[0x10000];
uint32_t logging_read(uint32_t address) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "r%04X ", address);
    access_log += entry;
    return logged_ram[address];
}
void logging_write(uint32_t address, uint32_t value) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "w%04X=%02X ", address, value);
    access_log += entry;
    logged_ram[address] = static_cast<uint8_t>(value);
}
uint32_t logging_in(uint32_t port) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "i%04X ", port);
    access_log += entry;
    return 0x5A;
}
void logging_out(uint32_t port, uint32_t value) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "o%04X=%02X ", port, value);
    access_log += entry;
}

TEST_F(CpuTest, OrderOfMemoryAndPortAccesses) {
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        const char* log;
    } cases[] = {
        {"PUSH BC", {0xC5}, "w7FFF=12 w7FFE=34 "},
        {"POP BC", {0xC1}, "r8000 r8001 "},
        {"EX (SP),HL", {0xE3}, "r8000 w8000=CD r8001 w8001=AB "},
        {"INC (HL)", {0x34}, "rABCD wABCD=01 "},
        {"LD (nn),HL", {0x22, 0x00, 0x70}, "w7000=CD w7001=AB "},
        {"LD (IX+d),n fetches d and n", {0xDD, 0x36, 0x02, 0x77}, "w6002=77 "},
        {"RLD", {0xED, 0x6F}, "rABCD wABCD=00 "},
        {"LDI", {0xED, 0xA0}, "rABCD w5000=00 "},
        {"INI", {0xED, 0xA2}, "i1234 wABCD=5A "},
        {"OUTI", {0xED, 0xA3}, "rABCD o1134=00 "},
        {"RST 38", {0xFF}, "w7FFF=00 w7FFE=01 "},
    };
    for (const auto& c : cases) {
        SetUp();
        std::memset(logged_ram, 0, sizeof logged_ram);
        cpu_begin_map();
        cpu_map_fetch(0x0000, 0xFFFF, test_bus.ram);
        cpu_add_read_handler(0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&logging_read));
        cpu_add_write_handler(0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&logging_write));
        cpu_end_map();
        cpu_set_in_handler(logging_in);
        cpu_set_out_handler(logging_out);
        load(c.code);
        cpu_set_reg(CPU_BC, 0x1234);
        cpu_set_reg(CPU_DE, 0x5000);
        cpu_set_reg(CPU_HL, 0xABCD);
        cpu_set_reg(CPU_SP, 0x8000);
        cpu_set_reg(CPU_IX, 0x6000);
        access_log.clear();
        cpu_run(1);
        EXPECT_EQ(access_log, c.log) << c.name;
    }
}

uint32_t counting_reads;
uint32_t counting_read(uint32_t address) {
    counting_reads++;
    return address & 0xFF;
}
uint32_t constant_read(uint32_t) {
    counting_reads++;
    return 0x77;
}

TEST_F(CpuTest, FetchesBypassTheReadHandler) {
    uint8_t rom[0x4000] = {0x3A, 0x00, 0x00};  // LD A,(0x0000): the handler answers, not the ROM's 0x3A
    cpu_begin_map();
    cpu_map_fetch(0x0000, 0x3FFF, rom);
    cpu_map_fetch(0x4000, 0xFFFF, test_bus.ram + 0x4000);
    cpu_add_read_handler(0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&constant_read));
    cpu_end_map();
    cpu_reset();
    counting_reads = 0;
    cpu_run(1);
    EXPECT_EQ(counting_reads, 1u);  // the data read only
    EXPECT_EQ(cpu_get_reg(CPU_AF) >> 8, 0x77u);
}

TEST_F(CpuTest, RangesCoveringPartsOfPages) {
    uint8_t buffer[0xE0];
    for (int n = 0; n < 0xE0; n++) buffer[n] = static_cast<uint8_t>(n + 1);
    cpu_begin_map();
    cpu_map_fetch(0x0000, 0xFFFF, test_bus.ram);
    cpu_add_read_handler(0x8010, 0x80EF, CPU_RANGE_BUFFER, buffer);
    cpu_add_read_handler(0x9000, 0xA0FF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&counting_read));
    cpu_add_read_handler(0xA080, 0xA0FF, CPU_RANGE_BUFFER, buffer);  // inside a dispatched page the first wins
    cpu_add_write_handler(0x8010, 0x80EF, CPU_RANGE_BUFFER, buffer);
    cpu_end_map();
    // LD A,(nn) at several addresses
    const struct {
        uint32_t address;
        uint32_t expected;
    } reads[] = {{0x8010, 0x01}, {0x80EF, 0xE0}, {0x8000, 0xFF}, {0x80F0, 0xFF},
                 {0x9042, 0x42}, {0xA0F0, 0xF0}, {0xA100, 0xFF}, {0x7FFF, 0xFF}};
    for (const auto& rd : reads) {
        load({0x3A, static_cast<uint8_t>(rd.address), static_cast<uint8_t>(rd.address >> 8)});
        cpu_set_reg(CPU_PC, 0);
        cpu_run(1);
        EXPECT_EQ(cpu_get_reg(CPU_AF) >> 8, rd.expected) << std::hex << rd.address;
    }
    // LD (0x8011),A writes the buffer; LD (0x8000),A is dropped
    load({0x3E, 0x99, 0x32, 0x11, 0x80, 0x32, 0x00, 0x80});
    cpu_set_reg(CPU_PC, 0);
    cpu_run(7 + 13 + 13);
    EXPECT_EQ(buffer[1], 0x99);
    EXPECT_EQ(test_bus.ram[0x8000], 0x00);
}

TEST_F(CpuTest, FullRangeListRefusesFurtherRanges) {
    static uint8_t bytes[64];
    for (int n = 0; n < 64; n++) bytes[n] = static_cast<uint8_t>(0xC0 + n);
    cpu_begin_map();
    cpu_map_fetch(0x0000, 0xFFFF, test_bus.ram);
    for (int n = 0; n < 63; n++) cpu_add_read_handler(0x8000 + n, 0x8000 + n, CPU_RANGE_BUFFER, &bytes[n]);
    cpu_end_map();  // the catch-all takes the 64th entry
    std::vector<uint8_t> before(cpu_state_size());
    cpu_save_state(before.data());
    cpu_add_read_handler(0x8040, 0x8040, CPU_RANGE_BUFFER, &bytes[0]);
    cpu_add_read_handler(0x9000, 0x9FFF, CPU_RANGE_BUFFER, test_bus.ram);
    std::vector<uint8_t> after(cpu_state_size());
    cpu_save_state(after.data());
    EXPECT_EQ(before, after);

    const uint32_t reads[][2] = {{0x8000, 0xC0}, {0x803E, 0xFE}, {0x8040, 0xFF}, {0x9000, 0xFF}};
    for (const auto& rd : reads) {
        load({0x3A, static_cast<uint8_t>(rd[0]), static_cast<uint8_t>(rd[0] >> 8)});
        cpu_set_reg(CPU_PC, 0);
        cpu_run(1);
        EXPECT_EQ(cpu_get_reg(CPU_AF) >> 8, rd[1]) << std::hex << rd[0];
    }
}

TEST_F(CpuTest, SaveAndLoadStateRestoresTheProcessor) {
    load({0x01, 0x34, 0x12, 0x00});
    std::vector<uint8_t> saved(cpu_state_size());
    cpu_save_state(saved.data());
    cpu_run(10);
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0x1234u);
    cpu_load_state(saved.data());
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0u);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0u);
    EXPECT_EQ(cpu_run(10), 10);  // maps and callbacks came back with the registers
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0x1234u);
}

}  // namespace

// What a run of slices shows its caller: slice counts and port writes, in the order the caller sees them.
std::vector<std::string> slice_log;
int slice_total;
void log_slice(int executed) {
    slice_log.push_back("s" + std::to_string(executed));
    slice_total += executed > 0 ? executed : 4;
}
void log_slices(const int* counts, int n) {
    for (int i = 0; i < n; i++) log_slice(counts[i]);
}
void log_slice_out(uint32_t port, uint32_t value) {
    slice_log.push_back("o" + std::to_string(value));
    test_port_out(port, value);
}

TEST_F(CpuTest, SlicesInARowMatchSeparateRuns) {
    // A loop of port writes in EI chains around an interrupt, then a HALT nothing ends: cpu_run_slices must hand
    // each slice over before the next port write and end where separate cpu_run(224) calls would have ended them,
    // also when the writes end their slices early.
    const std::vector<uint8_t> program = {
        0x31, 0x00, 0xF0,  // 0000 LD SP,0xF000
        0xED, 0x56,        // 0003 IM 1
        0xFB,              // 0005 EI
        0x06, 0x00,        // 0006 LD B,0
        0x3C,              // 0008 loop: INC A
        0xD3, 0xFE,        // 0009 OUT (0xFE),A
        0xFB, 0xFB,        // 000B EI; EI
        0x10, 0xF9,        // 000D DJNZ loop
        0x76,              // 000F HALT
    };
    for (bool end_on_out : {false, true}) {
        std::vector<std::string> logs[2];
        uint32_t pcs[2];
        for (int batched = 0; batched < 2; batched++) {
            SetUp();
            load(program);
            load({0xFB, 0xC9}, 0x38);  // EI; RET
            cpu_set_out_handler(log_slice_out);
            test_bus.end_slice_on_out = end_on_out;
            cpu_irq(0xFF);
            slice_log.clear();
            slice_total = 0;
            while (slice_total < 40000) {
                if (batched)
                    cpu_run_slices(224, CPU_BATCH_SLICES, 40000 - slice_total, log_slices);
                else
                    log_slice(cpu_run(224));
            }
            logs[batched] = slice_log;
            pcs[batched] = cpu_get_reg(CPU_PC);
        }
        EXPECT_EQ(logs[0], logs[1]) << "end_on_out " << end_on_out;
        EXPECT_EQ(pcs[0], pcs[1]);
        EXPECT_EQ(pcs[0], 0x10u);  // halted after the HALT
    }
}

TEST_F(CpuTest, SlicesInARowStopAtTheirLimitAndCount) {
    load({0x18, 0xFE});  // JR $: 12 T-states a pass
    slice_log.clear();
    slice_total = 0;
    EXPECT_EQ(cpu_run_slices(224, 3, 100000, log_slices), 3);
    EXPECT_EQ(slice_log, (std::vector<std::string>{"s228", "s228", "s228"}));
    EXPECT_EQ(cpu_run_slices(224, CPU_BATCH_SLICES, 229, log_slices), 2);  // the second slice passes the limit
    EXPECT_EQ(cpu_run_slices(224, 1000, 1 << 30, log_slices), CPU_BATCH_SLICES);
}
