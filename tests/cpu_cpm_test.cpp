// The CP/M harness that cpm-run uses, running small programs of the test's own through the core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cpm_machine.h"

namespace {

std::string console;
void console_put(char ch) { console += ch; }

TEST(CpmHarness, PrintsStringsAndCharactersAndEndsAtWarmBoot) {
    const std::vector<uint8_t> program = {
        0x11, 0x12, 0x01,  // LD DE,message
        0x0E, 0x09,        // LD C,9
        0xCD, 0x05, 0x00,  // CALL BDOS
        0x1E, 0x21,        // LD E,'!'
        0x0E, 0x02,        // LD C,2
        0xCD, 0x05, 0x00,  // CALL BDOS
        0xC3, 0x00, 0x00,  // JP 0
        'H',  'i',  '$',
    };
    console.clear();
    ASSERT_TRUE(cpm_load(program.data(), program.size(), console_put));
    EXPECT_GT(cpm_run(), 0u);
    EXPECT_EQ(console, "Hi!");
}

TEST(CpmHarness, ReturnFromTheProgramEndsItAndCountsEveryTState) {
    const std::vector<uint8_t> program = {
        0x06, 0x0A,        // LD B,10
        0x1E, 0x30,        // LD E,'0'
        0xC5,              // loop: PUSH BC
        0xD5,              // PUSH DE
        0x0E, 0x02,        // LD C,2
        0xCD, 0x05, 0x00,  // CALL BDOS
        0xD1,              // POP DE
        0xC1,              // POP BC
        0x1C,              // INC E
        0x10, 0xF4,        // DJNZ loop
        0xC9,              // RET to the CCP's 0x0000
    };
    console.clear();
    ASSERT_TRUE(cpm_load(program.data(), program.size(), console_put));
    // 14 before the loop; per pass 101 including the BDOS path (JP 10, OUT 11, RET 10) plus DJNZ 13 (8 at the
    // end); the final RET 10 and the warm-boot trap's OUT 11.
    EXPECT_EQ(cpm_run(), 14u + 10 * 101 + 9 * 13 + 8 + 10 + 11);
    EXPECT_EQ(console, "0123456789");
}

TEST(CpmHarness, RefusesAProgramReachingTheBdos) {
    std::vector<uint8_t> program(0xFE00, 0x00);
    EXPECT_FALSE(cpm_load(program.data(), program.size(), console_put));
}

}  // namespace
