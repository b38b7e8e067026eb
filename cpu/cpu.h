// Public interface of the Z80 processor core: registers, memory and port maps, the budgeted run loop.
//
// Callbacks (memory handlers, port callbacks, the RETI hook) run inside cpu_run. From there they may call
// cpu_end_slice, cpu_drain_budget, cpu_elapsed, cpu_add_elapsed and the map operations (paging); the registers
// are held outside the state record during a run, so cpu_get_reg shows them as the run found them, and
// cpu_set_reg, cpu_irq, cpu_nmi, cpu_reset and cpu_load_state belong between runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Register identifiers of cpu_get_reg and cpu_set_reg.
enum CpuReg {
    CPU_AF = 0,
    CPU_BC = 1,
    CPU_DE = 2,
    CPU_HL = 3,
    CPU_IX = 4,
    CPU_IY = 5,
    CPU_PC = 6,
    CPU_SP = 7,
    CPU_AF_ALT = 8,
    CPU_BC_ALT = 9,
    CPU_DE_ALT = 10,
    CPU_HL_ALT = 11,
    CPU_IFF1 = 12,
    CPU_IFF2 = 13,
    CPU_IR = 14,
    CPU_IM = 15,
    CPU_IRQ_DATA = 16,
    CPU_IRQ_PENDING = 17,
    CPU_HALTED = 18,
};

// Memory and port callbacks. Addresses and ports are 16-bit values; bytes are the low 8 bits.
typedef uint32_t (*CpuReadFn)(uint32_t address);
typedef void (*CpuWriteFn)(uint32_t address, uint32_t value);
typedef uint32_t (*CpuInFn)(uint32_t port);
typedef void (*CpuOutFn)(uint32_t port, uint32_t value);
typedef void (*CpuRetiFn)();

// Kinds of a read or write range.
enum { CPU_RANGE_BUFFER = 0, CPU_RANGE_HANDLER = 1 };

// Executes whole instructions for a budget of T-states; returns the T-states executed.
int cpu_run(int budget);
// Most slices one cpu_run_slices call runs.
constexpr int CPU_BATCH_SLICES = 64;
// Runs slices of budget T-states back to back, each exactly as a cpu_run(budget) of its own would run it, until a
// callback ends one early (cpu_end_slice, cpu_drain_budget), max slices (at most CPU_BATCH_SLICES) have run, or the
// slices' counts reach limit in all (a count of 0 or less adding 4). The counts of the slices that ended go to
// finished, in order and n at a time, before any callback of a later slice and before the call returns: the
// caller's per-slice work sees what it would see after separate runs; it must not run the processor itself.
// Returns the number of slices run.
int cpu_run_slices(int budget, int max, int limit, void (*finished)(const int* counts, int n));
// Sets registers and interrupt state to their power-on values; maps and callbacks stay.
void cpu_reset();
// Records a maskable interrupt request with its data-bus byte; accepted at once when IFF1 is on, unless the last
// instruction was an EI (then it waits for the end of the next one).
void cpu_irq(int data);
// Accepts a non-maskable interrupt at once.
void cpu_nmi();
// Withdraws a pending maskable interrupt request.
void cpu_clear_irq();
// Reads a register as the CpuReg table defines it.
unsigned int cpu_get_reg(CpuReg id);
// Writes a register as the CpuReg table defines it.
void cpu_set_reg(CpuReg id, unsigned int value);

// Starts a new data map: default handlers everywhere, empty range lists, default port callbacks.
void cpu_begin_map();
// Closes the data map with the catch-all range (reads 0xFF, writes dropped).
void cpu_end_map();
// Points the fetch pages of first..last at host memory so that address a fetches host[a - first].
void cpu_map_fetch(uint32_t first, uint32_t last, uint8_t* host);
// Points the read pages of first..last at host memory (no handler).
void cpu_map_read(uint32_t first, uint32_t last, uint8_t* host);
// Points the write pages of first..last at host memory (no handler).
void cpu_map_write(uint32_t first, uint32_t last, uint8_t* host);
// Points the write pages of first..last at a handler (no range entry: the paging code re-points them at will).
void cpu_map_write_handler(uint32_t first, uint32_t last, CpuWriteFn fn);
// Adds a read range: kind CPU_RANGE_BUFFER (target = uint8_t* buffer) or CPU_RANGE_HANDLER (target = CpuReadFn).
void cpu_add_read_handler(uint32_t first, uint32_t last, int kind, void* target);
// Adds a write range: kind CPU_RANGE_BUFFER (target = uint8_t* buffer) or CPU_RANGE_HANDLER (target = CpuWriteFn).
void cpu_add_write_handler(uint32_t first, uint32_t last, int kind, void* target);
// Sets the callback called for every IN.
void cpu_set_in_handler(CpuInFn fn);
// Sets the callback called for every OUT.
void cpu_set_out_handler(CpuOutFn fn);
// Sets the function called after every RETI (nullptr for none).
void cpu_set_reti_hook(CpuRetiFn fn);

// From a callback: end the run after the current instruction; returns the budget that was left before it.
int cpu_end_slice();
// From a callback: end the run after the current instruction, reporting the whole budget as used.
void cpu_drain_budget();
// During a run: T-states charged so far (defined below, inline: a port callback asks it at every EAR read).
inline int cpu_elapsed();
// During a run: adds count to the reported total without moving the end of the run.
void cpu_add_elapsed(int count);

// Size in bytes of the processor's state record.
size_t cpu_state_size();
// Copies the whole state record out (host pointers included; same process only).
void cpu_save_state(void* destination);
// Copies a state record in.
void cpu_load_state(const void* source);

// Private to the core and cpu_elapsed: the bookkeeping of the run in progress.
struct CpuRunInfo {
    int counter;  // budget left, synchronised with the run's local copy around every callback
    int given;    // budget given (moved by cpu_end_slice and cpu_add_elapsed)
    int bias;     // budget held back while the EI window is open (the run's counter runs from 0 meanwhile)
};
extern CpuRunInfo cpu_run_info;

inline int cpu_elapsed() { return cpu_run_info.given - cpu_run_info.counter; }
