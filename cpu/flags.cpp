// The flag lookup tables of the processor core: S/Z/parity, INC, DEC and DAA.
#include "cpu/flags.h"

namespace {

constexpr uint8_t sz_of(int v) { return static_cast<uint8_t>((v & 0x80) | (v == 0 ? FLAG_Z : 0u)); }

constexpr uint8_t szp_of(int v) {
    int ones = 0;
    for (int bit = 0; bit < 8; bit++) ones += (v >> bit) & 1;
    return static_cast<uint8_t>(sz_of(v) | ((ones & 1) ? 0u : FLAG_PV));
}

// Decimal adjustment of A after an addition (n = 0) or subtraction (n = 1) with half carry h and carry c.
constexpr uint16_t daa_of(int a, int h, int n, int c) {
    int correction = 0;
    int carry = 0;
    // The limit is 0x99 because 0x9A to 0x9F carry into the tens digit once the low digit gets its
    // 6: 0x9A plus 0x66 wraps to 0x00 with F = 0x55 (Z, H, P/V, C).
    if (c || a > 0x99) {
        correction |= 0x60;
        carry = 1;
    }
    if (h || (a & 0x0F) > 9) correction |= 0x06;
    int result = 0;
    int half = 0;
    if (n) {
        result = (a - correction) & 0xFF;
        // Subtracting 6 borrows out of the low digit only if that digit is below 6; without h it
        // is either above 9 or left uncorrected, so no borrow can arise.
        half = h && (a & 0x0F) < 6;
    } else {
        result = (a + correction) & 0xFF;
        half = (a & 0x0F) > 9;
    }
    int f = szp_of(result) | (half ? FLAG_H : 0u) | (n ? FLAG_N : 0u) | carry;
    return static_cast<uint16_t>(result << 8 | f);
}

constexpr CpuFlagTables build_tables() {
    CpuFlagTables t{};
    for (int v = 0; v < 256; v++) {
        t.sz[v] = sz_of(v);
        t.szp[v] = szp_of(v);
        int up = (v + 1) & 0xFF;
        // Signed overflow has one case here, 0x7F stepping to 0x80.
        t.inc[v] = static_cast<uint8_t>(sz_of(up) | ((v & 0x0F) == 0x0F ? FLAG_H : 0u) | (v == 0x7F ? FLAG_PV : 0u));
        int down = (v - 1) & 0xFF;
        t.dec[v] =
            static_cast<uint8_t>(sz_of(down) | ((v & 0x0F) == 0 ? FLAG_H : 0u) | (v == 0x80 ? FLAG_PV : 0u) | FLAG_N);
    }
    for (int h = 0; h < 2; h++)
        for (int i = 0; i < 1024; i++) t.daa[h][i] = daa_of(i & 0xFF, h, (i >> 9) & 1, (i >> 8) & 1);
    return t;
}

}  // namespace

// The constexpr object forces evaluation during compilation; cpu_flags, declared extern in the
// header, gives the result external linkage.
constexpr CpuFlagTables cpu_flags_built = build_tables();
const CpuFlagTables cpu_flags = cpu_flags_built;
