// Test fixture of the processor tests: 64K of plain RAM mapped for fetch, read and write, with logged ports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"

struct PortAccess {
    uint32_t port;
    uint32_t value;  // byte written, or 0 for an input
    bool out;
};

// Module state of the fixture's callbacks (the core holds plain function pointers).
struct CpuTestBus {
    uint8_t ram[0x10000];
    std::vector<PortAccess> ports;
    uint32_t in_value;
    bool end_slice_on_out;
    bool drain_on_out;
    int end_slice_result;
};

extern CpuTestBus test_bus;

uint32_t test_port_in(uint32_t port);
void test_port_out(uint32_t port, uint32_t value);

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(test_bus.ram, 0, sizeof test_bus.ram);
        test_bus.ports.clear();
        test_bus.in_value = 0xFF;
        test_bus.end_slice_on_out = false;
        test_bus.drain_on_out = false;
        test_bus.end_slice_result = -1;
        cpu_begin_map();
        cpu_map_fetch(0x0000, 0xFFFF, test_bus.ram);
        cpu_map_read(0x0000, 0xFFFF, test_bus.ram);
        cpu_map_write(0x0000, 0xFFFF, test_bus.ram);
        cpu_end_map();
        cpu_set_in_handler(test_port_in);
        cpu_set_out_handler(test_port_out);
        cpu_reset();
    }

    // Copies code to address (default 0x0000).
    void load(const std::vector<uint8_t>& code, uint32_t address = 0) {
        for (size_t n = 0; n < code.size(); n++) test_bus.ram[(address + n) & 0xFFFF] = code[n];
    }

    // R bits 0-6 as software sees them.
    static uint32_t r7() { return cpu_get_reg(CPU_IR) & 0x7F; }
};
