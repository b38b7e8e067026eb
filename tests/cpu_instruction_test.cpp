// Processor tests of single instructions: T-states, R advance, flags and the F shadow, indexed forms.
#include "tests/cpu_fixture.h"

#include <cctype>

// Runs single instructions and short sequences on the processor core and checks the T-states,
// registers, flags and memory they leave behind. The port callbacks and test_bus, defined here and
// declared in the fixture, hold the state shared between the core and the tests, and SetUp
// restores it before each test. Two table-driven suites load a row's bytes, set the registers and
// then run, one judging time and refresh count, the other AF and BC. The remaining tests step
// through longer programs with budgets equal to the summed T-states, so registers must be set
// after the reset and before the first cpu_run.
CpuTestBus test_bus;

uint32_t test_port_in(uint32_t port) {
    test_bus.ports.push_back(PortAccess{port, 0, false});
    return test_bus.in_value;
}

// The access is logged first, then the slice requests are made while cpu_run is still active. The
// value returned by cpu_end_slice is kept because a test can only look at it after the run has
// returned.
void test_port_out(uint32_t port, uint32_t value) {
    test_bus.ports.push_back(PortAccess{port, value, true});
    if (test_bus.end_slice_on_out) test_bus.end_slice_result = cpu_end_slice();
    if (test_bus.drain_on_out) cpu_drain_budget();
}

namespace {

struct TimingCase {
    const char* name;
    std::vector<uint8_t> code;
    uint32_t f;   // F before the instruction (conditions)
    uint32_t b;   // B before the instruction (DJNZ)
    int steps;    // runs of budget 1 (a dropped prefix ends a run of its own)
    int tstates;  // total reported
    uint32_t r_advance;
};

// A dropped prefix costs 4 T-states and one R step more than the opcode bytes suggest: DD 00 takes
// 4 + 4 = 8 T-states in two runs, yet R advances by 3. FD FD 21 likewise gives 4 + 14 = 18 and R
// by 4.
const TimingCase timing_cases[] = {
    {"NOP", {0x00}, 0, 0, 1, 4, 1},
    {"LD BC,nn", {0x01, 0x34, 0x12}, 0, 0, 1, 10, 1},
    {"POP BC", {0xC1}, 0, 0, 1, 10, 1},
    {"ADD A,n", {0xC6, 0x01}, 0, 0, 1, 7, 1},
    {"RET NZ taken", {0xC0}, 0x00, 0, 1, 11, 1},
    {"RET NZ not taken", {0xC0}, 0x40, 0, 1, 5, 1},
    {"CALL Z taken", {0xCC, 0x00, 0x80}, 0x40, 0, 1, 17, 1},
    {"CALL Z not taken", {0xCC, 0x00, 0x80}, 0x00, 0, 1, 10, 1},
    {"JR NZ taken", {0x20, 0x10}, 0x00, 0, 1, 12, 1},
    {"JR NZ not taken", {0x20, 0x10}, 0x40, 0, 1, 7, 1},
    {"JP C taken", {0xDA, 0x00, 0x80}, 0x01, 0, 1, 10, 1},
    {"JP C not taken", {0xDA, 0x00, 0x80}, 0x00, 0, 1, 10, 1},
    {"DJNZ taken", {0x10, 0xFE}, 0, 2, 1, 13, 1},
    {"DJNZ not taken", {0x10, 0xFE}, 0, 1, 1, 8, 1},
    {"RST 38", {0xFF}, 0, 0, 1, 11, 1},
    {"EX (SP),HL", {0xE3}, 0, 0, 1, 19, 1},
    {"INC (HL)", {0x34}, 0, 0, 1, 11, 1},
    {"OUT (n),A", {0xD3, 0xFE}, 0, 0, 1, 11, 1},
    {"IN A,(n)", {0xDB, 0xFE}, 0, 0, 1, 11, 1},
    {"SLL B", {0xCB, 0x30}, 0, 0, 1, 8, 2},
    {"SLL (HL)", {0xCB, 0x36}, 0, 0, 1, 15, 2},
    {"BIT 0,(HL)", {0xCB, 0x46}, 0, 0, 1, 12, 2},
    {"LD (nn),BC", {0xED, 0x43, 0x00, 0x80}, 0, 0, 1, 20, 2},
    {"ADC HL,BC", {0xED, 0x4A}, 0, 0, 1, 15, 2},
    {"LD A,I", {0xED, 0x57}, 0, 0, 1, 9, 2},
    {"RLD", {0xED, 0x6F}, 0, 0, 1, 18, 2},
    {"LDI", {0xED, 0xA0}, 0, 0, 1, 16, 2},
    {"IN F,(C)", {0xED, 0x70}, 0, 0, 1, 12, 2},
    {"OUT (C),0", {0xED, 0x71}, 0, 0, 1, 12, 2},
    {"NEG at ED 4C", {0xED, 0x4C}, 0, 0, 1, 8, 2},
    {"RETN at ED 55", {0xED, 0x55}, 0, 0, 1, 14, 2},
    {"IM at ED 4E", {0xED, 0x4E}, 0, 0, 1, 8, 2},
    {"undefined ED 00", {0xED, 0x00}, 0, 0, 1, 8, 3},
    {"undefined ED 77", {0xED, 0x77}, 0, 0, 1, 8, 3},
    {"LD IX,nn", {0xDD, 0x21, 0x00, 0x80}, 0, 0, 1, 14, 2},
    {"LD IXh,n", {0xDD, 0x26, 0x12}, 0, 0, 1, 11, 2},
    {"LD IXh,IXl", {0xDD, 0x65}, 0, 0, 1, 8, 2},
    {"INC IYl", {0xFD, 0x2C}, 0, 0, 1, 8, 2},
    {"ADD A,IXh", {0xDD, 0x84}, 0, 0, 1, 8, 2},
    {"LD H,(IX+1)", {0xDD, 0x66, 0x01}, 0, 0, 1, 19, 2},
    {"LD (IY+d),n", {0xFD, 0x36, 0x01, 0x55}, 0, 0, 1, 19, 2},
    {"INC (IX+d)", {0xDD, 0x34, 0x01}, 0, 0, 1, 23, 2},
    {"ADD IX,BC", {0xDD, 0x09}, 0, 0, 1, 15, 2},
    {"EX (SP),IX", {0xDD, 0xE3}, 0, 0, 1, 23, 2},
    {"PUSH IY", {0xFD, 0xE5}, 0, 0, 1, 15, 2},
    {"JP (IX)", {0xDD, 0xE9}, 0, 0, 1, 8, 2},
    {"DD CB rotate with copy", {0xDD, 0xCB, 0x05, 0x00}, 0, 0, 1, 23, 3},
    {"FD CB SET (HL) field", {0xFD, 0xCB, 0x05, 0xC6}, 0, 0, 1, 23, 3},
    {"DD CB BIT", {0xDD, 0xCB, 0x05, 0x46}, 0, 0, 1, 20, 3},
    {"DD CB BIT other field", {0xDD, 0xCB, 0x05, 0x41}, 0, 0, 1, 20, 3},
    {"dropped DD before NOP", {0xDD, 0x00}, 0, 0, 2, 8, 3},
    {"FD FD LD IY,nn", {0xFD, 0xFD, 0x21, 0x00, 0x80}, 0, 0, 2, 18, 4},
    {"DD before ED", {0xDD, 0xED, 0x57}, 0, 0, 2, 13, 4},
};

class TimingTest : public CpuTest, public ::testing::WithParamInterface<TimingCase> {};

// Code, data and stack are placed at 0x4000, 0x8000 and 0x9000 so that an instruction writing
// through HL or SP does not overwrite its own bytes. AF receives only the F value, which leaves A
// at 0.
TEST_P(TimingTest, TStatesAndRefresh) {
    const TimingCase& tc = GetParam();
    load(tc.code, 0x4000);
    cpu_set_reg(CPU_PC, 0x4000);
    cpu_set_reg(CPU_SP, 0x9000);
    cpu_set_reg(CPU_AF, tc.f);
    cpu_set_reg(CPU_BC, tc.b << 8);
    cpu_set_reg(CPU_HL, 0x8000);
    uint32_t r_before = r7();
    int total = 0;
    // The first instruction already spends a budget of 1, so each call executes one and returns
    // its full cost. DD before ED needs two calls: 4 for the prefix, then 9 for LD A,I, 13 in all.
    for (int n = 0; n < tc.steps; n++) total += cpu_run(1);
    EXPECT_EQ(total, tc.tstates);
    // The mask keeps the difference right if the seven-bit counter wraps: from 0x7F to 0x01 counts
    // as 2.
    EXPECT_EQ((r7() - r_before) & 0x7F, tc.r_advance);
}

INSTANTIATE_TEST_SUITE_P(Instructions, TimingTest, ::testing::ValuesIn(timing_cases),
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so "LD BC,nn" becomes
                             // LD_BC_nn. Two rows must not differ in punctuation alone.
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Register pairs are packed with the first register in the high byte, so af 0x7F01 means A = 0x7F
// and F = 0x01. HL has no field; rows that need it begin with an LD HL,nn.
struct FlagCase {
    const char* name;
    uint32_t af, bc;
    std::vector<uint8_t> code;
    uint32_t af_after, bc_after;
};

// Expected F is the sum of its flag bits. For 0x7F + 1 = 0x80 these are S (0x80), H (0x10) and P/V
// for overflow (0x04), giving 0x94 and AF = 0x8094.
const FlagCase flag_cases[] = {
    // bits 5 and 3 come from the F shadow, not from the addition
    {"ADD keeps shadow bits", 0x0028, 0, {0xC6, 0x01}, 0x0128, 0},
    {"ADD overflow and half carry", 0x7F00, 0, {0xC6, 0x01}, 0x8094, 0},
    {"SUB overflow", 0x8000, 0, {0xD6, 0x01}, 0x7F16, 0},
    {"CP sets carry, A kept", 0x1000, 0, {0xFE, 0x20}, 0x1083, 0},
    {"DAA after 9A", 0x9A00, 0, {0x27}, 0x0055, 0},
    {"DAA after subtraction", 0x0F12, 0, {0x27}, 0x0906, 0},
    {"INC of 7F keeps C", 0x7F01, 0, {0x3C}, 0x8095, 0},
    {"DEC of 80", 0x8000, 0, {0x3D}, 0x7F16, 0},
    {"BIT 7,A set", 0x8000, 0, {0xCB, 0x7F}, 0x8090, 0},
    {"BIT 7,A clear", 0x0000, 0, {0xCB, 0x7F}, 0x0054, 0},
    {"BIT 0,A set keeps C", 0x0101, 0, {0xCB, 0x47}, 0x0111, 0},
    {"SLL B", 0x0000, 0x8000, {0xCB, 0x30}, 0x0001, 0x0100},
    {"CCF: H takes old C, shadow kept", 0x00FF, 0, {0x3F}, 0x00FC, 0},
    {"CPL", 0x5A00, 0, {0x2F}, 0xA512, 0},
    {"SCF keeps S Z PV", 0x00C4, 0, {0x37}, 0x00C5, 0},
    {"RLCA", 0x8100, 0, {0x07}, 0x0301, 0},
    {"NEG of 80", 0x8000, 0, {0xED, 0x44}, 0x8087, 0},
    {"ADC HL,BC overflow", 0x0000, 0x0001, {0x21, 0xFF, 0x7F, 0xED, 0x4A}, 0x0094, 0x0001},
    {"SBC HL,BC to zero", 0x0000, 0x1234, {0x21, 0x34, 0x12, 0xED, 0x42}, 0x0042, 0x1234},
    {"ADD HL,BC carry out of 15", 0x00C4, 0x0001, {0x21, 0xFF, 0xFF, 0x09}, 0x00D5, 0x0001},
    {"IN r,(C) parity, C kept", 0x0001, 0x00FE, {0xED, 0x78}, 0xFF85, 0x00FE},
};

class FlagTest : public CpuTest, public ::testing::WithParamInterface<FlagCase> {};

// Execution starts at 0x0000 and goes on until PC reaches the length of the code. Rows must
// therefore be straight-line code; one that jumped back to its start would never finish.
TEST_P(FlagTest, ResultAndFlags) {
    const FlagCase& fc = GetParam();
    load(fc.code);
    cpu_set_reg(CPU_AF, fc.af);
    cpu_set_reg(CPU_BC, fc.bc);
    while (cpu_get_reg(CPU_PC) < fc.code.size()) cpu_run(1);
    EXPECT_EQ(cpu_get_reg(CPU_AF), fc.af_after) << std::hex << cpu_get_reg(CPU_AF);
    EXPECT_EQ(cpu_get_reg(CPU_BC), fc.bc_after);
}

INSTANTIATE_TEST_SUITE_P(Instructions, FlagTest, ::testing::ValuesIn(flag_cases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// F bits 5 and 3 travel only with F as a whole: POP AF, PUSH AF, EX AF,AF'.
TEST_F(CpuTest, FShadowFollowsWholeLoadsOfF) {
    // LD SP,0x8000; POP AF; ADD A,1; PUSH AF; EX AF,AF'; PUSH AF; EX AF,AF'
    load({0x31, 0x00, 0x80, 0xF1, 0xC6, 0x01, 0xF5, 0x08, 0xF5, 0x08});
    test_bus.ram[0x8000] = 0xFF;  // F
    test_bus.ram[0x8001] = 0x10;  // A
    cpu_set_reg(CPU_AF_ALT, 0x3300);
    // The budget covers exactly LD SP, POP, ADD and PUSH, stopping before the first exchange. POP
    // moves SP to 0x8002, so the PUSH lands on the two bytes just read and replaces 0xFF with the
    // new F.
    cpu_run(10 + 10 + 7 + 11);
    // ADD A,1 of 0x10 with C set in F: result 0x11, flags all clear but the shadow bits
    EXPECT_EQ(test_bus.ram[0x8000], 0x28);
    EXPECT_EQ(test_bus.ram[0x8001], 0x11);
    cpu_run(4 + 11);  // the alternate F has bits 5 and 3 clear
    EXPECT_EQ(test_bus.ram[0x7FFE], 0x00);
    EXPECT_EQ(test_bus.ram[0x7FFF], 0x33);
    cpu_run(1);
    EXPECT_EQ(cpu_get_reg(CPU_AF), 0x1128u);
    EXPECT_EQ(cpu_get_reg(CPU_AF_ALT), 0x3300u);
}

// The two INC SP move the stack from 0x8002 to 0x8004, so PUSH writes 0x8003 and 0x8002. The copy
// is thus checked apart from the source bytes at 0x8000.
TEST_F(CpuTest, PopAfThenPushAfKeepsAllBitsOfF) {
    load({0xF1, 0x33, 0x33, 0xF5});  // POP AF; INC SP; INC SP; PUSH AF
    cpu_set_reg(CPU_SP, 0x8000);
    test_bus.ram[0x8000] = 0xFF;
    test_bus.ram[0x8001] = 0x42;
    cpu_run(10 + 6 + 6 + 11);
    EXPECT_EQ(test_bus.ram[0x8002], 0xFF);
    EXPECT_EQ(test_bus.ram[0x8003], 0x42);
}

// The order matters for the result: EX DE,HL first makes DE 0x7788 and HL 0x5566, and EXX then
// moves those swapped values into the alternate set.
TEST_F(CpuTest, ExchangesSwapWholePairs) {
    load({0xEB, 0xD9, 0x08});  // EX DE,HL; EXX; EX AF,AF'
    cpu_set_reg(CPU_AF, 0x1122);
    cpu_set_reg(CPU_BC, 0x3344);
    cpu_set_reg(CPU_DE, 0x5566);
    cpu_set_reg(CPU_HL, 0x7788);
    cpu_set_reg(CPU_AF_ALT, 0x99AA);
    cpu_set_reg(CPU_BC_ALT, 0xBBCC);
    cpu_set_reg(CPU_DE_ALT, 0xDDEE);
    cpu_set_reg(CPU_HL_ALT, 0xFF00);
    cpu_run(12);
    const struct {
        CpuReg reg;
        unsigned value;
    } after[] = {{CPU_AF, 0x99AA},     {CPU_BC, 0xBBCC},     {CPU_DE, 0xDDEE},     {CPU_HL, 0xFF00},
                 {CPU_AF_ALT, 0x1122}, {CPU_BC_ALT, 0x3344}, {CPU_DE_ALT, 0x7788}, {CPU_HL_ALT, 0x5566}};
    for (const auto& reg : after) EXPECT_EQ(cpu_get_reg(reg.reg), reg.value) << reg.reg;
}

TEST_F(CpuTest, IndexedFormsUseHalvesOrRealRegisters) {
    // LD IX,0x8000; LD IXh,0x12 (IX becomes 0x1200); LD H,(IX+1) loads the real H
    load({0xDD, 0x21, 0x00, 0x80, 0xDD, 0x26, 0x12, 0xDD, 0x66, 0x01});
    test_bus.ram[0x1201] = 0x77;
    cpu_set_reg(CPU_HL, 0xABCD);
    cpu_run(14);
    cpu_run(11);
    EXPECT_EQ(cpu_get_reg(CPU_IX), 0x1200u);
    // H must still be 0xAB here, since the DD prefix turned the H of LD H,n into the high half of
    // IX.
    EXPECT_EQ(cpu_get_reg(CPU_HL), 0xABCDu);
    cpu_run(19);
    EXPECT_EQ(cpu_get_reg(CPU_HL), 0x77CDu);
    EXPECT_EQ(cpu_get_reg(CPU_IX), 0x1200u);
}

TEST_F(CpuTest, IndexedBitOperationsCopyIntoTheRegisterField) {
    // DD CB 05 00: RLC (IX+5) -> B as well; DD CB 05 06: RLC (IX+5) alone; FD CB FE 8C: RES 1,(IY-2) -> H
    load({0xDD, 0xCB, 0x05, 0x00, 0xDD, 0xCB, 0x05, 0x06, 0xFD, 0xCB, 0xFE, 0x8C});
    cpu_set_reg(CPU_IX, 0x8000);
    cpu_set_reg(CPU_IY, 0x9002);
    cpu_set_reg(CPU_BC, 0x5555);
    cpu_set_reg(CPU_HL, 0x1111);
    test_bus.ram[0x8005] = 0x81;
    test_bus.ram[0x9000] = 0xFF;
    cpu_run(1);
    EXPECT_EQ(test_bus.ram[0x8005], 0x03);
    // RLC turns 0x81 into 0x03, and register field 0 copies it into B while C keeps 0x55.
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0x0355u);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0xFF, 0x05u);  // C from bit 7, even parity
    cpu_run(1);
    EXPECT_EQ(test_bus.ram[0x8005], 0x06);
    // Register field 6 names no register, so only memory changes, from 0x03 to 0x06.
    EXPECT_EQ(cpu_get_reg(CPU_BC), 0x0355u);
    // The displacement 0xFE is signed: 0x9002 - 2 = 0x9000. Clearing bit 1 of 0xFF gives 0xFD, and
    // field 4 copies it into H.
    cpu_run(1);
    EXPECT_EQ(test_bus.ram[0x9000], 0xFD);
    EXPECT_EQ(cpu_get_reg(CPU_HL), 0xFD11u);
}

TEST_F(CpuTest, InterruptModeOpcodes) {
    const struct {
        uint8_t op;
        unsigned mode;
    } cases[] = {{0x46, 0}, {0x4E, 1}, {0x56, 1}, {0x5E, 2}, {0x66, 0}, {0x6E, 1}, {0x76, 1}, {0x7E, 2}};
    for (const auto& c : cases) {
        cpu_reset();
        // Starting from mode 2 makes a switch to mode 0 or 1 visible.
        cpu_set_reg(CPU_IM, 2);
        load({0xED, c.op});
        cpu_run(1);
        EXPECT_EQ(cpu_get_reg(CPU_IM), c.mode) << std::hex << unsigned(c.op);
    }
}

TEST_F(CpuTest, RetiCallsTheHookAndRetnDoesNot) {
    // The counter is static because the hook is a plain function pointer: a lambda converts to one
    // only without captures. It outlives the test body, hence the explicit zeroing.
    static int hook_calls;
    hook_calls = 0;
    cpu_set_reti_hook([] { hook_calls++; });
    load({0xED, 0x4D}, 0x0000);
    load({0xED, 0x45}, 0x0100);
    cpu_set_reg(CPU_SP, 0x8000);
    test_bus.ram[0x8001] = 0x01;  // returns to 0x0100
    cpu_set_reg(CPU_IFF2, 1);
    cpu_run(1);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0100u);
    // RETI copies IFF2, set above, into IFF1.
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), 1u);
    EXPECT_EQ(hook_calls, 1);
    cpu_run(1);
    EXPECT_EQ(hook_calls, 1);
}

// The fetches of LD R,A come before its load and do not count towards the final R; only the two of
// LD A,R do, taking 0x85 to 0x87.
TEST_F(CpuTest, LdAFromRAndLdRA) {
    // LD A,0x85; LD R,A; LD A,R -> R advanced by 2 (the ED 5F fetches), bit 7 kept
    load({0x3E, 0x85, 0xED, 0x4F, 0xED, 0x5F});
    cpu_set_reg(CPU_IFF2, 1);
    cpu_run(7 + 9 + 9);
    EXPECT_EQ(cpu_get_reg(CPU_AF) >> 8, 0x87u);
    EXPECT_EQ(cpu_get_reg(CPU_AF) & 0xFF, 0x84u);  // S, P/V = IFF2
    EXPECT_EQ(cpu_get_reg(CPU_IR) & 0xFF, 0x87u);
}

}  // namespace
