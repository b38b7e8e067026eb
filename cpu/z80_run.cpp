// The run loop of the processor core: hot registers in locals, routines chained by computed goto through six
// 256-entry tables (unprefixed, CB, ED, DD, FD and the shared DD CB/FD CB table), the EI window and HALT, and
// slices run back to back for cpu_run_slices.
#include "cpu/cpu_state.h"
#include "cpu/z80_macros.h"

namespace {

// The slow paths of the data and port accesses: hand the budget counter (with what an open EI window holds back)
// and the slices that ended to the callers, then call them.
__attribute__((noinline)) uint32_t read_with_handler(void* handler, uint32_t address, int counter) {
    cpu_run_info.counter = counter + cpu_run_info.bias;
    cpu_batch_catch_up();
    return reinterpret_cast<CpuReadFn>(handler)(address) & 0xFF;
}

__attribute__((noinline)) void write_with_handler(void* handler, uint32_t address, uint32_t value, int counter) {
    cpu_run_info.counter = counter + cpu_run_info.bias;
    cpu_batch_catch_up();
    reinterpret_cast<CpuWriteFn>(handler)(address, value & 0xFF);
}

__attribute__((noinline)) uint32_t port_in_sync(uint32_t port, int counter) {
    cpu_run_info.counter = counter + cpu_run_info.bias;
    cpu_batch_catch_up();
    return cpu_state.in_fn(port) & 0xFF;
}

__attribute__((noinline)) void port_out_sync(uint32_t port, uint32_t value, int counter) {
    cpu_run_info.counter = counter + cpu_run_info.bias;
    cpu_batch_catch_up();
    cpu_state.out_fn(port, value & 0xFF);
}

__attribute__((noinline)) void reti_sync(int counter) {
    cpu_run_info.counter = counter + cpu_run_info.bias;
    cpu_batch_catch_up();
    cpu_state.reti_fn();
}

// Repetitions of a block instruction at address at, writing first at w and moving by dir, up to and including
// its first write into its own two bytes (1 to 65536).
inline uint32_t block_own_writes(uint32_t at, uint32_t w, int dir) {
    const uint32_t k1 = (dir > 0 ? at - w : w - at) & 0xFFFF;
    const uint32_t k2 = (dir > 0 ? at + 1 - w : w - at - 1) & 0xFFFF;
    return (k1 < k2 ? k1 : k2) + 1;
}

}  // namespace

CpuBatch cpu_batch;

// Moves the hot registers between the state record and the run's locals.
#define LOAD_REGS()                                                                                                    \
    do {                                                                                                               \
        a = S.af & 0xFF;                                                                                               \
        f = (S.af >> 8) & ~(FLAG_X | FLAG_Y) & 0xFF;                                                                   \
        bc = S.bc;                                                                                                     \
        de = S.de;                                                                                                     \
        hl = S.hl;                                                                                                     \
        pc = S.pc;                                                                                                     \
        sp = S.sp;                                                                                                     \
        ix = S.ix;                                                                                                     \
        iy = S.iy;                                                                                                     \
        r = S.r_counter;                                                                                               \
    } while (0)
#define SAVE_REGS()                                                                                                    \
    do {                                                                                                               \
        S.af = a | ((f | S.f_shadow) << 8);                                                                            \
        S.bc = bc;                                                                                                     \
        S.de = de;                                                                                                     \
        S.hl = hl;                                                                                                     \
        S.pc = pc;                                                                                                     \
        S.sp = sp;                                                                                                     \
        S.ix = ix;                                                                                                     \
        S.iy = iy;                                                                                                     \
        S.r_counter = r;                                                                                               \
    } while (0)

int cpu_run(int budget) {
    static void* const main_table[256] = TABLE_256(op_);
    static void* const cb_table[256] = TABLE_256(cb_);
    static void* const xycb_table[256] = TABLE_256(xc_);
    static void* ed_table[256];
    static void* dd_table[256];
    static void* fd_table[256];
    static bool tables_built = false;
    if (!tables_built) {
        for (int n = 0; n < 256; n++) {
            ed_table[n] = &&ed_undefined;
            dd_table[n] = &&dd_drop;
            fd_table[n] = &&fd_drop;
        }
#define FILL_ED(n) ed_table[0x##n] = &&ed_##n;
#define FILL_XY(n)                                                                                                     \
    dd_table[0x##n] = &&dd_##n;                                                                                        \
    fd_table[0x##n] = &&fd_##n;
        ED_DEFINED(FILL_ED)
        INDEXED_OPS(FILL_XY)
#undef FILL_ED
#undef FILL_XY
        tables_built = true;
    }

    CpuState& S = cpu_state;
    uint32_t a, f, bc, de, hl, pc, sp, ix, iy, r;
    uint32_t op;
    uint32_t xaddr = 0;
    int t = budget;  // the budget counter; the EI window's state is kept in memory, off the hot path
    S.f_shadow = (S.af >> 8) & (FLAG_X | FLAG_Y);
    LOAD_REGS();
slice_start:  // what a separate run would do first; the registers stay in the locals between slices of a batch
    cpu_run_info.given = budget;
    cpu_run_info.counter = budget;
    cpu_run_info.bias = 0;
    if (S.halted) {
        t = (budget & 3) - 4;
        goto run_exit;
    }
    if (S.ei_window) {  // the last run ended in a chain of EIs: the window is still open
        cpu_run_info.bias = t;
        t = 0;
    }
    DISPATCH();

#include "cpu/z80_ops_cb.inc"
#include "cpu/z80_ops_ed.inc"
#include "cpu/z80_ops_main.inc"
#define XY      ix
#define XPREFIX dd_
#include "cpu/z80_ops_index.inc"
#undef XY
#undef XPREFIX
#define XY      iy
#define XPREFIX fd_
#include "cpu/z80_ops_index.inc"
#undef XY
#undef XPREFIX
#include "cpu/z80_ops_xycb.inc"

run_end:
    if (S.ei_window) {  // the instruction after EI has completed: take a pending interrupt, charge, test the budget
        S.ei_window = 0;
        t += cpu_run_info.bias;
        cpu_run_info.bias = 0;
        if (S.irq_pending && S.iff1) {
            SAVE_REGS();
            cpu_run_info.counter = t;
            cpu_batch_catch_up();  // the pushes may reach a write handler
            cpu_accept_irq();
            t = cpu_run_info.counter;
            LOAD_REGS();
        }
        if (t > 0) DISPATCH();
    }
run_exit:
    if (cpu_batch.max) {
        int executed = cpu_run_info.given - t;
        cpu_batch.counts[cpu_batch.waiting++] = executed;
        cpu_batch.total += executed > 0 ? executed : 4;
        if (++cpu_batch.ran < cpu_batch.max && !cpu_batch.stop && cpu_batch.total < cpu_batch.limit) {
            t = budget;
            goto slice_start;
        }
    }
    SAVE_REGS();
    return cpu_run_info.given - t;
}

void cpu_batch_hand_over() {
    int n = cpu_batch.waiting;
    cpu_batch.waiting = 0;
    if (n) cpu_batch.finished(cpu_batch.counts, n);
}

int cpu_run_slices(int budget, int max, int limit, void (*finished)(const int* counts, int n)) {
    cpu_batch.max = max < 1 ? 1 : (max > CPU_BATCH_SLICES ? CPU_BATCH_SLICES : max);
    cpu_batch.limit = limit;
    cpu_batch.total = cpu_batch.ran = cpu_batch.waiting = 0;
    cpu_batch.stop = false;
    cpu_batch.finished = finished;
    cpu_run(budget);
    cpu_batch.max = 0;
    cpu_batch_hand_over();
    return cpu_batch.ran;
}
