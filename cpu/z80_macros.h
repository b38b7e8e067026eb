// Building blocks of the instruction routines: fetch, data and port access, dispatch and the ALU, written as
// macros over the run loop's local registers (a f, the pairs bc de hl, pc sp ix iy r, budget counter t).
#pragma once

#include "cpu/flags.h"

// For arithmetic, where P/V means overflow and is worked out separately. The index must be 0 to
// 255, so sums and differences are masked before the lookup.
#define F_SZ  cpu_flags.sz
// For logic, rotates and shifts, where P/V is the parity of the result. The operand is used as an
// index without a mask, so it must already be a clean byte.
#define F_SZP cpu_flags.szp

// Byte registers: A is a local of its own; B C, D E and H L are the halves of the 16-bit locals bc, de, hl.
#define REG_A    a
// There is no mask on the high halves: they are valid bytes only while the pair itself stays
// within 0xFFFF, which is why every 16-bit result is masked before it is stored.
#define REG_B    (bc >> 8)
#define REG_C    (bc & 0xFF)
#define REG_D    (de >> 8)
#define REG_E    (de & 0xFF)
#define REG_H    (hl >> 8)
#define REG_L    (hl & 0xFF)
// The value is stored unmasked, so it must be 0 to 0xFF. The ALU macros depend on that: they index
// tables with a and read the carry from bit 8 of a sum.
#define SET_A(v) (a = (v))
// Keeps the low half and replaces the high one: with bc = 0x1234, SET_B(0x56) gives 0x5634. A
// value above 0xFF would spill past bit 15 and break REG_B.
#define SET_B(v) (bc = (bc & 0x00FF) | ((v) << 8))
// A value above 0xFF would be ORed into the high half, so callers pass a masked byte.
#define SET_C(v) (bc = (bc & 0xFF00) | (v))
#define SET_D(v) (de = (de & 0x00FF) | ((v) << 8))
#define SET_E(v) (de = (de & 0xFF00) | (v))
#define SET_H(v) (hl = (hl & 0x00FF) | ((v) << 8))
#define SET_L(v) (hl = (hl & 0xFF00) | (v))

// Opcode and operand fetches: one page lookup, never a handler.
#define FETCH()                                                                                                        \
    ({                                                                                                                 \
        uint32_t fetch_byte_ = cpu_state.fetch_pages[pc >> 8][pc];                                                     \
        pc = (pc + 1) & 0xFFFF;                                                                                        \
        fetch_byte_;                                                                                                   \
    })
// The low byte is fetched in a statement of its own because the operands of | have no fixed
// evaluation order. The bytes 34 12 thus give 0x1234, and pc moves on by two, wrapping from 0xFFFF
// to 0.
#define FETCH16()                                                                                                      \
    ({                                                                                                                 \
        uint32_t fetch_low_ = FETCH();                                                                                 \
        fetch_low_ | (FETCH() << 8);                                                                                   \
    })
// Sign-extends to 32 bits: the byte 0xFE becomes 0xFFFFFFFE, so adding it to 0x4000 wraps to
// 0x3FFE. A sum can also leave the 16-bit range, as 0x0001 plus 0xFFFFFFFE does, so it has to be
// masked with 0xFFFF before it serves as an address or goes into pc.
#define FETCH_DISP() static_cast<uint32_t>(static_cast<int8_t>(FETCH()))

// Callbacks see the budget counter through cpu_run_info, plus the part an open EI window holds back.
#define SYNC_IN() (t = cpu_run_info.counter - cpu_run_info.bias)

// Data accesses through the read and write pages; a handler (and the counter hand-over) only where a page has one.
#define RD(address)                                                                                                    \
    ({                                                                                                                 \
        uint32_t rd_addr_ = (address);                                                                                 \
        const CpuPage& rd_page_ = cpu_state.read_pages[rd_addr_ >> 8];                                                 \
        uint32_t rd_value_;                                                                                            \
        if (rd_page_.handler) {                                                                                        \
            rd_value_ = read_with_handler(rd_page_.handler, rd_addr_, t);                                              \
            SYNC_IN();                                                                                                 \
        } else {                                                                                                       \
            rd_value_ = rd_page_.base[rd_addr_];                                                                       \
        }                                                                                                              \
        rd_value_;                                                                                                     \
    })
// The address must be masked to 16 bits by the caller, since its upper part selects one of 256
// pages. The base pointer is indexed with the whole address, not the offset in the page. The
// address is evaluated once, and so is the value, as only one branch runs; a handler receives that
// value without truncation. After a handler, t is reloaded, because the callback may have changed
// the budget and the old local copy would undo that.
#define WR(address, value)                                                                                             \
    do {                                                                                                               \
        uint32_t wr_addr_ = (address);                                                                                 \
        const CpuPage& wr_page_ = cpu_state.write_pages[wr_addr_ >> 8];                                                \
        if (wr_page_.handler) {                                                                                        \
            write_with_handler(wr_page_.handler, wr_addr_, (value), t);                                                \
            SYNC_IN();                                                                                                 \
        } else {                                                                                                       \
            wr_page_.base[wr_addr_] = static_cast<uint8_t>(value);                                                     \
        }                                                                                                              \
    } while (0)
// Reads the low byte first, as a separate statement, so that handlers see a fixed order. Each byte
// looks up its own page, which lets a word straddle two pages, and the second address wraps: a
// word at 0xFFFF takes its high byte from 0x0000.
#define RD16(address)                                                                                                  \
    ({                                                                                                                 \
        uint32_t rd16_addr_ = (address);                                                                               \
        uint32_t rd16_low_ = RD(rd16_addr_);                                                                           \
        rd16_low_ | (RD((rd16_addr_ + 1) & 0xFFFF) << 8);                                                              \
    })
// Writes the low byte first, the reverse of PUSH, which matters when a handler watches the
// addresses. The value must fit 16 bits, since its upper part is passed on unmasked. Both
// arguments are copied first, so an expression with side effects runs once; the wr16_ names differ
// from those in WR, as a shared name would make WR initialise its local from itself.
#define WR16(address, value)                                                                                           \
    do {                                                                                                               \
        uint32_t wr16_addr_ = (address), wr16_value_ = (value);                                                        \
        WR(wr16_addr_, wr16_value_ & 0xFF);                                                                            \
        WR((wr16_addr_ + 1) & 0xFFFF, wr16_value_ >> 8);                                                               \
    } while (0)

// Port accesses with the counter handed over to the callback.
#define PORT_IN(port)                                                                                                  \
    ({                                                                                                                 \
        uint32_t port_value_ = port_in_sync((port), t);                                                                \
        SYNC_IN();                                                                                                     \
        port_value_;                                                                                                   \
    })
// Unlike WR, which does so only for pages with a handler, this hands the counter over on each use.
// The reload afterwards lets a callback that calls cpu_end_slice or cpu_drain_budget take effect
// at the NEXT that closes the routine.
#define PORT_OUT(port, value)                                                                                          \
    do {                                                                                                               \
        port_out_sync((port), (value), t);                                                                             \
        SYNC_IN();                                                                                                     \
    } while (0)

// Stack: a push writes the high byte at SP - 1 first; a pop reads the low byte first.
#define PUSH(value)                                                                                                    \
    do {                                                                                                               \
        uint32_t push_value_ = (value);                                                                                \
        sp = (sp - 1) & 0xFFFF;                                                                                        \
        WR(sp, push_value_ >> 8);                                                                                      \
        sp = (sp - 1) & 0xFFFF;                                                                                        \
        WR(sp, push_value_ & 0xFF);                                                                                    \
    } while (0)
// Mirrors PUSH: sp moves up after each byte, so the pair pushed last comes back whole. With sp =
// 0xFFFF the low byte comes from 0xFFFF, the high byte from 0x0000, and sp ends at 0x0001. The two
// reads are separate statements to keep their order when a handler serves the stack page.
#define POP()                                                                                                          \
    ({                                                                                                                 \
        uint32_t pop_low_ = RD(sp);                                                                                    \
        sp = (sp + 1) & 0xFFFF;                                                                                        \
        uint32_t pop_high_ = RD(sp);                                                                                   \
        sp = (sp + 1) & 0xFFFF;                                                                                        \
        pop_low_ | (pop_high_ << 8);                                                                                   \
    })

// Ends a routine: charge its T-states, and while budget is left fetch the next opcode and jump to its routine.
#define DISPATCH()                                                                                                     \
    do {                                                                                                               \
        op = FETCH();                                                                                                  \
        r++;                                                                                                           \
        goto* main_table[op];                                                                                          \
    } while (0)
// The budget is checked before the fetch, so on the way to run_end pc still points at the next
// instruction and r has not counted it. An instruction is never cut short: with t = 3, NEXT(11)
// leaves t at -8 and ends the run, and a result of exactly 0 ends it too. Callbacks can stop the
// run through this same test, as their change to the counter has been reloaded into t. Both paths
// jump, so nothing placed after NEXT in a routine is reached.
#define NEXT(tstates)                                                                                                  \
    do {                                                                                                               \
        t -= (tstates);                                                                                                \
        if (__builtin_expect(t > 0, 1)) DISPATCH();                                                                    \
        goto run_end;                                                                                                  \
    } while (0)

// Conditions of JR, JP, CALL and RET.
#define COND_NZ (!(f & FLAG_Z))
// The forms without a negation yield the flag bit itself, here 0x40 and not 1, so use them as
// truth values and do not compare them with 1.
#define COND_Z  (f & FLAG_Z)
#define COND_NC (!(f & FLAG_C))
#define COND_C  (f & FLAG_C)
// P/V holds parity after logic and shifts but overflow after arithmetic, so PO also means "no
// overflow" following an ADD or SUB.
#define COND_PO (!(f & FLAG_PV))
#define COND_PE (f & FLAG_PV)
// Tests a copy of the result's top bit, so zero counts as positive.
#define COND_P  (!(f & FLAG_S))
#define COND_M  (f & FLAG_S)

// 8-bit arithmetic and logic on A; flags come from the result.
#define ADD_FLAGS(alu_v_, alu_r_)                                                                                      \
    (F_SZ[alu_r_ & 0xFF] | ((a ^ alu_v_ ^ alu_r_) & FLAG_H) | (((a ^ ~alu_v_) & (a ^ alu_r_) & 0x80) >> 5) |           \
     (alu_r_ >> 8))
// Must be evaluated while a still holds the old accumulator. The XOR of both operands and the
// result exposes the borrow into bit 4 as H. Overflow needs operands of different sign and a
// result whose sign differs from a; bit 7 shifted by 5 lands on P/V. A negative difference wraps
// in 32 bits and sets all upper bits, so the borrow is masked to one bit. For example 0x10 - 0x20
// gives 0xF0 with F = 0x83, and 0x80 - 0x01 gives 0x7F with F = 0x16.
#define SUB_FLAGS(alu_v_, alu_r_)                                                                                      \
    (F_SZ[alu_r_ & 0xFF] | ((a ^ alu_v_ ^ alu_r_) & FLAG_H) | (((a ^ alu_v_) & (a ^ alu_r_) & 0x80) >> 5) | FLAG_N |   \
     ((alu_r_ >> 8) & 1))
// The operand is copied first, so a memory or port read passed as the value happens once. The
// flags are computed before a is replaced because ADD_FLAGS needs the old a: 0x7F + 0x01 gives
// 0x80 and F = 0x94 (S, H, overflow).
#define ALU_ADD(value)                                                                                                 \
    do {                                                                                                               \
        uint32_t alu_v_ = (value), alu_r_ = a + alu_v_;                                                                \
        f = ADD_FLAGS(alu_v_, alu_r_);                                                                                 \
        a = alu_r_ & 0xFF;                                                                                             \
    } while (0)
// The old C is taken into the sum before f is overwritten. The largest sum is 0xFF + 0xFF + 1 =
// 0x1FF, so the bits above the byte are exactly the new carry. ADD_FLAGS needs no extra term for
// the carry in, since the result already contains it: 0xFF + 0x00 with C set gives 0x00 and F =
// 0x51.
#define ALU_ADC(value)                                                                                                 \
    do {                                                                                                               \
        uint32_t alu_v_ = (value), alu_r_ = a + alu_v_ + (f & FLAG_C);                                                 \
        f = ADD_FLAGS(alu_v_, alu_r_);                                                                                 \
        a = alu_r_ & 0xFF;                                                                                             \
    } while (0)
// The 32-bit difference is kept unmasked until SUB_FLAGS has read the borrow from it; only then is
// a cut to a byte. Subtracting a from itself gives 0 and F = 0x42 (Z, N).
#define ALU_SUB(value)                                                                                                 \
    do {                                                                                                               \
        uint32_t alu_v_ = (value), alu_r_ = a - alu_v_;                                                                \
        f = SUB_FLAGS(alu_v_, alu_r_);                                                                                 \
        a = alu_r_ & 0xFF;                                                                                             \
    } while (0)
// C acts as a borrow and is read before f changes. With a as its own operand the result depends on
// C alone: C set gives 0xFF and F = 0x93, C clear gives 0x00 and F = 0x42.
#define ALU_SBC(value)                                                                                                 \
    do {                                                                                                               \
        uint32_t alu_v_ = (value), alu_r_ = a - alu_v_ - (f & FLAG_C);                                                 \
        f = SUB_FLAGS(alu_v_, alu_r_);                                                                                 \
        a = alu_r_ & 0xFF;                                                                                             \
    } while (0)
// The same flags as ALU_SUB, but a is left alone. Afterwards Z means equal and C means that a is
// below the value as unsigned bytes.
#define ALU_CP(value)                                                                                                  \
    do {                                                                                                               \
        uint32_t alu_v_ = (value), alu_r_ = a - alu_v_;                                                                \
        f = SUB_FLAGS(alu_v_, alu_r_);                                                                                 \
    } while (0)
// AND is the one logic operation that sets H; C and N end up clear because the table holds
// neither. 0x0F AND 0xF0 gives 0x00 and F = 0x54.
#define ALU_AND(value)                                                                                                 \
    do {                                                                                                               \
        a &= (value);                                                                                                  \
        f = F_SZP[a] | FLAG_H;                                                                                         \
    } while (0)
// The value must be a byte, as any higher bit would stay in a and push the lookup past the table's
// end. XOR of a with itself gives 0 and F = 0x44, clearing C on the way.
#define ALU_XOR(value)                                                                                                 \
    do {                                                                                                               \
        a ^= (value);                                                                                                  \
        f = F_SZP[a];                                                                                                  \
    } while (0)
// ORing a with itself leaves it unchanged but refreshes S, Z and parity and clears C, H and N. The
// value must be a byte here too, for the same table index.
#define ALU_OR(value)                                                                                                  \
    do {                                                                                                               \
        a |= (value);                                                                                                  \
        f = F_SZP[a];                                                                                                  \
    } while (0)

// INC and DEC of a byte variable: flags from the tables, C kept.
#define INC8(x)                                                                                                        \
    do {                                                                                                               \
        f = (f & FLAG_C) | cpu_flags.inc[x];                                                                           \
        x = (x + 1) & 0xFF;                                                                                            \
    } while (0)
// The lookup comes before the update because the table is indexed by the old value. x is used
// several times and assigned, so it must be a plain variable holding a byte, not an expression.
// From 0x00 it wraps to 0xFF, with F = 0x92 plus the kept C.
#define DEC8(x)                                                                                                        \
    do {                                                                                                               \
        f = (f & FLAG_C) | cpu_flags.dec[x];                                                                           \
        x = (x - 1) & 0xFF;                                                                                            \
    } while (0)

// INC and DEC of a named register (A B C D E H L).
#define INC_REG(R)                                                                                                     \
    do {                                                                                                               \
        uint32_t reg_ = REG_##R;                                                                                       \
        INC8(reg_);                                                                                                    \
        SET_##R(reg_);                                                                                                 \
    } while (0)
// B to L are only halves of a pair and cannot be assigned directly, so the byte goes through a
// local and back with the matching SET macro. R is pasted into the macro names and must be the
// bare register letter. DEC_REG(B) with bc = 0x0134 gives bc = 0x0034 and sets Z and N.
#define DEC_REG(R)                                                                                                     \
    do {                                                                                                               \
        uint32_t reg_ = REG_##R;                                                                                       \
        DEC8(reg_);                                                                                                    \
        SET_##R(reg_);                                                                                                 \
    } while (0)

// 16-bit addition: ADD keeps S, Z and P/V; ADC and SBC set them all.
#define ADD16(dst, value)                                                                                              \
    do {                                                                                                               \
        uint32_t w_d_ = (dst), w_v_ = (value), w_r_ = w_d_ + w_v_;                                                     \
        f = (f & (FLAG_S | FLAG_Z | FLAG_PV)) | (((w_d_ ^ w_v_ ^ w_r_) >> 8) & FLAG_H) | (w_r_ >> 16);                 \
        dst = w_r_ & 0xFFFF;                                                                                           \
    } while (0)
// Works on hl only. H is the carry out of bit 11, seen at bit 12 and moved down by 8; overflow at
// bit 15 moves down by 13 to P/V. Z covers all 16 bits, and the carry in is read before f is
// replaced. With hl = 0x7FFF, a value of 0 and C set, hl becomes 0x8000 and F = 0x94.
#define ADC16(value)                                                                                                   \
    do {                                                                                                               \
        uint32_t w_d_ = hl, w_v_ = (value), w_r_ = w_d_ + w_v_ + (f & FLAG_C);                                         \
        f = ((w_r_ >> 8) & FLAG_S) | ((w_r_ & 0xFFFF) ? 0u : FLAG_Z) | (((w_d_ ^ w_v_ ^ w_r_) >> 8) & FLAG_H) |        \
            (((w_d_ ^ ~w_v_) & (w_d_ ^ w_r_) & 0x8000) >> 13) | (w_r_ >> 16);                                          \
        hl = w_r_ & 0xFFFF;                                                                                            \
    } while (0)
// As in the byte version, a negative difference wraps in 32 bits, so bit 16 alone is taken as the
// borrow. The flags use the saved w_d_, not hl, and hl is masked last. 0x0000 - 0x0001 with C
// clear gives hl = 0xFFFF and F = 0x93 (S, H, N, C).
#define SBC16(value)                                                                                                   \
    do {                                                                                                               \
        uint32_t w_d_ = hl, w_v_ = (value), w_r_ = w_d_ - w_v_ - (f & FLAG_C);                                         \
        f = ((w_r_ >> 8) & FLAG_S) | ((w_r_ & 0xFFFF) ? 0u : FLAG_Z) | (((w_d_ ^ w_v_ ^ w_r_) >> 8) & FLAG_H) |        \
            (((w_d_ ^ w_v_) & (w_d_ ^ w_r_) & 0x8000) >> 13) | FLAG_N | ((w_r_ >> 16) & 1);                            \
        hl = w_r_ & 0xFFFF;                                                                                            \
    } while (0)

// CB rotates and shifts of a byte variable: flags from the result, C the bit shifted out.
#define SH_RLC(x)                                                                                                      \
    do {                                                                                                               \
        x = ((x << 1) | (x >> 7)) & 0xFF;                                                                              \
        f = F_SZP[x] | (x & 1);                                                                                        \
    } while (0)
// The outgoing bit is saved first, since it is needed twice: as the new bit 7 and as C. 0x01
// becomes 0x80 with F = 0x81.
#define SH_RRC(x)                                                                                                      \
    do {                                                                                                               \
        uint32_t sh_c_ = x & 1;                                                                                        \
        x = (x >> 1) | (sh_c_ << 7);                                                                                   \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// A nine-bit rotation through C: the old C enters bit 0, so f must not be replaced until x has
// been built. The saved bit needs no mask while x is a byte. 0x80 with C clear becomes 0x00 with F
// = 0x45.
#define SH_RL(x)                                                                                                       \
    do {                                                                                                               \
        uint32_t sh_c_ = x >> 7;                                                                                       \
        x = ((x << 1) | (f & FLAG_C)) & 0xFF;                                                                          \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// The reverse nine-bit rotation. C is bit 0 of f, so a shift by 7 puts it into bit 7: 0x01 with C
// set becomes 0x80, and the bit shifted out sets C again, F = 0x81.
#define SH_RR(x)                                                                                                       \
    do {                                                                                                               \
        uint32_t sh_c_ = x & 1;                                                                                        \
        x = (x >> 1) | ((f & FLAG_C) << 7);                                                                            \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// Bit 0 is filled with 0 and the old C is ignored. The mask drops the bit already saved in sh_c_,
// keeping x valid as a table index: 0xC0 becomes 0x80 with F = 0x81.
#define SH_SLA(x)                                                                                                      \
    do {                                                                                                               \
        uint32_t sh_c_ = x >> 7;                                                                                       \
        x = (x << 1) & 0xFF;                                                                                           \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// Bit 7 is copied back in, so the sign survives and a signed value is halved, rounding down: 0x81
// (-127) becomes 0xC0 (-64) with F = 0x85.
#define SH_SRA(x)                                                                                                      \
    do {                                                                                                               \
        uint32_t sh_c_ = x & 1;                                                                                        \
        x = (x >> 1) | (x & 0x80);                                                                                     \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// Differs from SH_SLA in feeding a 1 into bit 0, so the result is never zero and Z stays clear.
// 0x80 becomes 0x01 with F = 0x01.
#define SH_SLL(x)                                                                                                      \
    do {                                                                                                               \
        uint32_t sh_c_ = x >> 7;                                                                                       \
        x = ((x << 1) | 1) & 0xFF;                                                                                     \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)
// A 0 enters bit 7, so S is clear in each result, and no mask is needed because a right shift
// cannot leave the byte. 0x01 becomes 0x00 with F = 0x45.
#define SH_SRL(x)                                                                                                      \
    do {                                                                                                               \
        uint32_t sh_c_ = x & 1;                                                                                        \
        x >>= 1;                                                                                                       \
        f = F_SZP[x] | sh_c_;                                                                                          \
    } while (0)

// BIT n: Z and P/V when the bit is 0, S only for a set bit 7, H set, C kept.
#define BIT_TEST(n, x) (f = (f & FLAG_C) | FLAG_H | (((x) & (1u << (n))) ? ((1u << (n)) & FLAG_S) : (FLAG_Z | FLAG_PV)))

// Label tables: every routine of a fully populated table is named prefix + two upper-case hex digits.
#define TABLE_ROW(p, hi)                                                                                               \
    &&p##hi##0, &&p##hi##1, &&p##hi##2, &&p##hi##3, &&p##hi##4, &&p##hi##5, &&p##hi##6, &&p##hi##7, &&p##hi##8,        \
        &&p##hi##9, &&p##hi##A, &&p##hi##B, &&p##hi##C, &&p##hi##D, &&p##hi##E, &&p##hi##F
// The rows and their entries run in opcode order, so the opcode itself is the index. A label
// missing from the set stops compilation. Label addresses are a GNU extension and are local to a
// function, so a table built from this must sit in the same function as its routines.
#define TABLE_256(p)                                                                                                   \
    {                                                                                                                  \
        TABLE_ROW(p, 0), TABLE_ROW(p, 1), TABLE_ROW(p, 2), TABLE_ROW(p, 3), TABLE_ROW(p, 4), TABLE_ROW(p, 5),          \
            TABLE_ROW(p, 6), TABLE_ROW(p, 7), TABLE_ROW(p, 8), TABLE_ROW(p, 9), TABLE_ROW(p, A), TABLE_ROW(p, B),      \
            TABLE_ROW(p, C), TABLE_ROW(p, D), TABLE_ROW(p, E), TABLE_ROW(p, F)                                         \
    }
// The defined ED opcodes; ed_table gets ed_undefined everywhere else.
// clang-format off
#define ED_DEFINED(X) \
    X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(4A) X(4B) X(4C) X(4D) X(4E) X(4F) \
    X(50) X(51) X(52) X(53) X(54) X(55) X(56) X(57) X(58) X(59) X(5A) X(5B) X(5C) X(5D) X(5E) X(5F) \
    X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6D) X(6E) X(6F) \
    X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(78) X(79) X(7A) X(7B) X(7C) X(7D) X(7E) X(A0) X(A1) \
    X(A2) X(A3) X(A8) X(A9) X(AA) X(AB) X(B0) X(B1) X(B2) X(B3) X(B8) X(B9) X(BA) X(BB)
// clang-format on

// The opcodes with an indexed form in the DD and FD tables; all others drop the prefix.
// clang-format off
#define INDEXED_OPS(X) \
    X(09) X(19) X(21) X(22) X(23) X(24) X(25) X(26) X(29) X(2A) X(2B) X(2C) X(2D) X(2E) X(34) X(35) \
    X(36) X(39) X(44) X(45) X(46) X(4C) X(4D) X(4E) X(54) X(55) X(56) X(5C) X(5D) X(5E) X(60) X(61) \
    X(62) X(63) X(65) X(66) X(67) X(68) X(69) X(6A) X(6B) X(6C) X(6E) X(6F) X(70) X(71) X(72) X(73) \
    X(74) X(75) X(77) X(7C) X(7D) X(7E) X(84) X(85) X(86) X(8C) X(8D) X(8E) X(94) X(95) X(96) X(9C) \
    X(9D) X(9E) X(A4) X(A5) X(A6) X(AC) X(AD) X(AE) X(B4) X(B5) X(B6) X(BC) X(BD) X(BE) X(CB) X(E1) \
    X(E3) X(E5) X(E9) X(F9)
// clang-format on

#define CAT_(a, b) a##b
// The extra step lets arguments that are macros expand before they are pasted. CAT_ used directly
// would join their names as written, since operands of ## are not expanded.
#define CAT(a, b)  CAT_(a, b)
