// Internal to the processor core: the state record, the run's bookkeeping and the data-access helpers.
#pragma once

#include "cpu/cpu.h"

// One 256-byte page of the read or write map: a handler (none = nullptr) or a base pointer used without one.
struct CpuPage {
    void* handler;
    uint8_t* base;
};

// One entry of a range list; an entry whose first word has all bits set is free.
struct CpuRange {
    uint32_t first;
    uint32_t last;
    uint32_t kind;
    uintptr_t target;  // kind 1: the handler; kind 0: buffer - first
};

constexpr int CPU_RANGE_SLOTS = 64;
constexpr uint32_t CPU_FREE_RANGE = 0xFFFFFFFFu;

// The processor's whole state. Pairs hold the high register in the second byte, except AF, which holds A
// in the lowest byte and F in the second.
struct CpuState {
    uint32_t af, bc, de, hl, ix, iy, pc, sp;
    uint32_t af_alt, bc_alt, de_alt, hl_alt;
    uint8_t iff1, iff2;  // 0 off, 4 on (the P/V bit)
    uint32_t r_counter;  // bits 0-6 are R bits 0-6
    uint32_t r_bit7;     // bit 7 is R bit 7
    uint8_t i;
    uint8_t f_shadow;  // bits 3 and 5: the value of F bits 3 and 5
    uint8_t im;
    uint8_t irq_data;
    uint8_t irq_pending;
    uint8_t halted;
    uint8_t ei_window;  // an EI has run and the instruction after it has not completed (kept across runs)
    uint8_t* fetch_pages[256];
    CpuPage read_pages[256];
    CpuPage write_pages[256];
    CpuInFn in_fn;
    CpuOutFn out_fn;
    CpuRetiFn reti_fn;
    CpuRange read_ranges[CPU_RANGE_SLOTS];
    CpuRange write_ranges[CPU_RANGE_SLOTS];
};

extern CpuState cpu_state;

// A cpu_run_slices call in progress: its slices end inside the run loop, and their counts wait there for the
// caller until a callback is due (handing them over at every slice end would break up the instruction stream).
struct CpuBatch {
    int max;      // slices the call may run; 0 outside cpu_run_slices
    int limit;    // T-states after which no further slice starts
    int total;    // T-states of the slices so far, as limit counts them
    int ran;      // slices ended so far
    int waiting;  // ended slices whose counts the caller has not had yet (the first `waiting` of counts)
    bool stop;    // a callback ended the slice early
    void (*finished)(const int* counts, int n);
    int counts[CPU_BATCH_SLICES];
};
extern CpuBatch cpu_batch;

// Gives the waiting slice counts to the caller of cpu_run_slices.
void cpu_batch_hand_over();
// Before a callback: the caller's per-slice work must have seen every slice that ended.
inline void cpu_batch_catch_up() {
    if (cpu_batch.waiting) cpu_batch_hand_over();
}

// Accepts the pending maskable interrupt (pushes PC, selects the handler by IM); used by cpu_irq and the EI window.
void cpu_accept_irq();

// Reads a data byte through the read map (handlers included).
inline uint32_t cpu_read_byte(uint32_t address) {
    const CpuPage& page = cpu_state.read_pages[address >> 8];
    if (page.handler) return reinterpret_cast<CpuReadFn>(page.handler)(address) & 0xFF;
    return page.base[address];
}

// Writes a data byte through the write map (handlers included).
inline void cpu_write_byte(uint32_t address, uint32_t value) {
    const CpuPage& page = cpu_state.write_pages[address >> 8];
    if (page.handler)
        reinterpret_cast<CpuWriteFn>(page.handler)(address, value);
    else
        page.base[address] = static_cast<uint8_t>(value);
}
