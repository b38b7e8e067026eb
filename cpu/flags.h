// Flag bits of the Z80's F register and the lookup tables the instruction routines take flags from.
#pragma once

#include <cstdint>

constexpr uint32_t FLAG_C = 0x01;
constexpr uint32_t FLAG_N = 0x02;
constexpr uint32_t FLAG_PV = 0x04;
constexpr uint32_t FLAG_X = 0x08;  // undocumented bit 3, kept in the F shadow
constexpr uint32_t FLAG_H = 0x10;
constexpr uint32_t FLAG_Y = 0x20;  // undocumented bit 5, kept in the F shadow
constexpr uint32_t FLAG_Z = 0x40;
constexpr uint32_t FLAG_S = 0x80;

// Tables indexed by a byte value; none of them ever sets bits 3 or 5.
struct CpuFlagTables {
    uint8_t sz[256];        // S and Z of a result
    uint8_t szp[256];       // S, Z and even parity of a result
    uint8_t inc[256];       // S Z H P/V N of INC, by the value before the increment
    uint8_t dec[256];       // S Z H P/V N of DEC, by the value before the decrement
    uint16_t daa[2][1024];  // [H][N*512 + C*256 + A] = new A * 256 + new F
};

// The flag tables, built at compile time.
extern const CpuFlagTables cpu_flags;
