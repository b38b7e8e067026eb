// Z80 processor core: state record, register access, memory maps and range dispatch, interrupts.
#include "cpu/cpu_state.h"

#include <cstring>

CpuState cpu_state;
CpuRunInfo cpu_run_info;

namespace {

uint32_t default_read(uint32_t) { return 0xFF; }
void default_write(uint32_t, uint32_t) {}
uint32_t default_in(uint32_t) { return 0xFF; }
void default_out(uint32_t, uint32_t) {}

// Fetches from pages nobody mapped yet read zeros (NOPs) instead of faulting.
uint8_t unmapped_fetch_page[256];

// Walks a range list for the first entry holding address; the catch-all (or running off the list) gives none.
const CpuRange* range_find(const CpuRange* list, uint32_t address) {
    for (int n = 0; n < CPU_RANGE_SLOTS && list[n].first != CPU_FREE_RANGE; n++)
        if (list[n].first <= address && address <= list[n].last) return &list[n];
    return nullptr;
}

// The read handler of pages that ranges cover only in part.
uint32_t range_read(uint32_t address) {
    const CpuRange* range = range_find(cpu_state.read_ranges, address);
    if (!range) return 0xFF;
    if (range->kind == CPU_RANGE_HANDLER) return reinterpret_cast<CpuReadFn>(range->target)(address) & 0xFF;
    return reinterpret_cast<const uint8_t*>(range->target)[address];
}

// The write handler of pages that ranges cover only in part.
void range_write(uint32_t address, uint32_t value) {
    const CpuRange* range = range_find(cpu_state.write_ranges, address);
    if (!range) return;
    if (range->kind == CPU_RANGE_HANDLER)
        reinterpret_cast<CpuWriteFn>(range->target)(address, value & 0xFF);
    else
        reinterpret_cast<uint8_t*>(range->target)[address] = static_cast<uint8_t>(value);
}

void ranges_clear(CpuRange* list) {
    for (int n = 0; n < CPU_RANGE_SLOTS; n++) list[n] = CpuRange{CPU_FREE_RANGE, 0, 0, 0};
}

// Puts an entry after the used ones; false when the list is full.
bool range_append(CpuRange* list, const CpuRange& entry) {
    for (int slot = 0; slot < CPU_RANGE_SLOTS; slot++) {
        if (list[slot].first == CPU_FREE_RANGE) {
            list[slot] = entry;
            return true;
        }
    }
    return false;
}

// Appends a range and points the pages it touches; a full list refuses the range and nothing changes.
void range_add(CpuRange* list, CpuPage* pages, void* dispatcher, uint32_t first, uint32_t last, int kind,
               void* target) {
    first &= 0xFFFF;
    last &= 0xFFFF;
    uint8_t* buffer_base = static_cast<uint8_t*>(target) - first;
    uintptr_t stored =
        kind == CPU_RANGE_HANDLER ? reinterpret_cast<uintptr_t>(target) : reinterpret_cast<uintptr_t>(buffer_base);
    if (!range_append(list, CpuRange{first, last, static_cast<uint32_t>(kind), stored})) return;
    uint32_t whole_first = first;
    uint32_t whole_last = last;
    if (whole_first & 0xFF) {
        pages[whole_first >> 8] = CpuPage{dispatcher, nullptr};
        whole_first = (whole_first | 0xFF) + 1;
    }
    if ((whole_last & 0xFF) != 0xFF) {
        pages[whole_last >> 8] = CpuPage{dispatcher, nullptr};
        whole_last = (whole_last & 0xFF00) - 1;  // may wrap below zero: then no whole page is left
    }
    if (static_cast<int32_t>(whole_last) < static_cast<int32_t>(whole_first)) return;
    for (uint32_t page = whole_first >> 8; page <= (whole_last >> 8); page++) {
        if (kind == CPU_RANGE_HANDLER)
            pages[page] = CpuPage{target, nullptr};
        else
            pages[page] = CpuPage{nullptr, buffer_base};
    }
}

// Points the pages of first, first + 256, ... up to last at host so that address a uses host[a - first].
void pages_map(CpuPage* pages, uint32_t first, uint32_t last, uint8_t* host) {
    first &= 0xFFFF;
    last &= 0xFFFF;
    for (uint32_t a = first; a <= last; a += 0x100) pages[a >> 8] = CpuPage{nullptr, host - first};
}

void push_pc() {
    CpuState& s = cpu_state;
    s.sp = (s.sp - 1) & 0xFFFF;
    cpu_write_byte(s.sp, s.pc >> 8);
    s.sp = (s.sp - 1) & 0xFFFF;
    cpu_write_byte(s.sp, s.pc & 0xFF);
}

uint32_t on_off(unsigned int value) { return (value & 0xFFFF) ? 4 : 0; }

struct CpuInit {
    CpuInit() {
        // Page p is read at addresses p * 256 on; the bias is done on the address as an integer, since a pointer
        // before the start of the array is undefined.
        const uintptr_t unmapped = reinterpret_cast<uintptr_t>(unmapped_fetch_page);
        for (int page = 0; page < 256; page++)
            cpu_state.fetch_pages[page] = reinterpret_cast<uint8_t*>(unmapped - uintptr_t(page) * 256);
        cpu_begin_map();
        cpu_reset();
    }
} cpu_init;

}  // namespace

void cpu_reset() {
    CpuState& s = cpu_state;
    s.af = 0x4000;  // A = 0x00 in the low byte, F = 0x40 (Z) in the second
    s.bc = s.de = s.hl = 0;
    s.ix = s.iy = 0xFFFF;
    s.pc = s.sp = 0;
    s.af_alt = s.bc_alt = s.de_alt = s.hl_alt = 0;
    s.i = 0;
    s.r_counter = s.r_bit7 = 0;
    s.iff1 = s.iff2 = 0;
    s.im = 0;
    s.irq_data = 0;
    s.irq_pending = 0;
    s.halted = 0;
    s.ei_window = 0;
    s.f_shadow = 0;
}

void cpu_accept_irq() {
    CpuState& s = cpu_state;
    s.irq_pending = 0;
    s.iff1 = s.iff2 = 0;
    s.halted = 0;
    s.r_counter++;
    push_pc();
    if (s.im == 0) {
        s.pc = (s.irq_data - 0xC7) & 0xFF;
    } else if (s.im == 1) {
        s.pc = 0x0038;
    } else {
        uint32_t vector = (s.i << 8) | s.irq_data;
        uint32_t low = cpu_read_byte(vector);
        uint32_t high = cpu_read_byte((vector + 1) & 0xFFFF);
        s.pc = (high << 8) | low;
    }
}

void cpu_irq(int data) {
    cpu_state.irq_data = static_cast<uint8_t>(data);
    cpu_state.irq_pending = 1;
    // Right after EI the request waits for the end of the next instruction.
    if (cpu_state.iff1 && !cpu_state.ei_window) cpu_accept_irq();
}

void cpu_nmi() {
    CpuState& s = cpu_state;
    s.iff1 = 0;
    s.r_counter++;
    s.halted = 0;
    s.ei_window = 0;
    push_pc();
    s.pc = 0x0066;
}

void cpu_clear_irq() { cpu_state.irq_pending = 0; }

unsigned int cpu_get_reg(CpuReg id) {
    const CpuState& s = cpu_state;
    switch (id) {
        case CPU_AF: return ((s.af & 0xFF) << 8) | ((s.af >> 8) & 0xFF);
        case CPU_BC: return s.bc;
        case CPU_DE: return s.de;
        case CPU_HL: return s.hl;
        case CPU_IX: return s.ix;
        case CPU_IY: return s.iy;
        case CPU_PC: return s.pc;
        case CPU_SP: return s.sp;
        case CPU_AF_ALT: return ((s.af_alt & 0xFF) << 8) | ((s.af_alt >> 8) & 0xFF);
        case CPU_BC_ALT: return s.bc_alt;
        case CPU_DE_ALT: return s.de_alt;
        case CPU_HL_ALT: return s.hl_alt;
        case CPU_IFF1: return s.iff1 ? 1 : 0;
        case CPU_IFF2: return s.iff2 ? 1 : 0;
        case CPU_IR: return (s.i << 8) | (s.r_bit7 & 0x80) | (s.r_counter & 0x7F);
        case CPU_IM: return s.im;
        case CPU_IRQ_DATA: return s.irq_data;
        case CPU_IRQ_PENDING: return s.irq_pending ? 1 : 0;
        case CPU_HALTED: return s.halted ? 1 : 0;
    }
    return 0;
}

void cpu_set_reg(CpuReg id, unsigned int value) {
    CpuState& s = cpu_state;
    uint32_t word = value & 0xFFFF;
    switch (id) {
        case CPU_AF:
            s.af = (word >> 8) | ((word & 0xFF) << 8);
            s.f_shadow = word & 0x28;
            break;
        case CPU_BC: s.bc = word; break;
        case CPU_DE: s.de = word; break;
        case CPU_HL: s.hl = word; break;
        case CPU_IX: s.ix = word; break;
        case CPU_IY: s.iy = word; break;
        case CPU_PC: s.pc = word; break;
        case CPU_SP: s.sp = word; break;
        case CPU_AF_ALT: s.af_alt = (word >> 8) | ((word & 0xFF) << 8); break;
        case CPU_BC_ALT: s.bc_alt = word; break;
        case CPU_DE_ALT: s.de_alt = word; break;
        case CPU_HL_ALT: s.hl_alt = word; break;
        case CPU_IFF1:
            s.iff1 = static_cast<uint8_t>(on_off(value));
            s.ei_window = 0;  // the interrupt state is set afresh
            break;
        case CPU_IFF2:
            s.iff2 = static_cast<uint8_t>(on_off(value));
            s.ei_window = 0;
            break;
        case CPU_IR:
            s.i = static_cast<uint8_t>(word >> 8);
            s.r_counter = s.r_bit7 = word & 0xFF;
            break;
        case CPU_IM: s.im = static_cast<uint8_t>(value); break;
        case CPU_IRQ_DATA: s.irq_data = static_cast<uint8_t>(value); break;
        case CPU_IRQ_PENDING: s.irq_pending = on_off(value) ? 1 : 0; break;
        case CPU_HALTED: s.halted = on_off(value) ? 1 : 0; break;
    }
}

void cpu_begin_map() {
    CpuState& s = cpu_state;
    for (int page = 0; page < 256; page++) {
        s.read_pages[page] = CpuPage{reinterpret_cast<void*>(&default_read), nullptr};
        s.write_pages[page] = CpuPage{reinterpret_cast<void*>(&default_write), nullptr};
    }
    ranges_clear(s.read_ranges);
    ranges_clear(s.write_ranges);
    s.in_fn = default_in;
    s.out_fn = default_out;
    s.reti_fn = nullptr;
}

void cpu_end_map() {
    // The catch-all closes each list without touching any page: reads 0xFF, writes dropped. A full list goes
    // without it, and the dispatcher answers the same when it runs off the list.
    range_append(cpu_state.read_ranges,
                 CpuRange{0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<uintptr_t>(&default_read)});
    range_append(cpu_state.write_ranges,
                 CpuRange{0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<uintptr_t>(&default_write)});
}

void cpu_map_fetch(uint32_t first, uint32_t last, uint8_t* host) {
    first &= 0xFFFF;
    last &= 0xFFFF;
    for (uint32_t a = first; a <= last; a += 0x100) cpu_state.fetch_pages[a >> 8] = host - first;
}

void cpu_map_read(uint32_t first, uint32_t last, uint8_t* host) { pages_map(cpu_state.read_pages, first, last, host); }

void cpu_map_write(uint32_t first, uint32_t last, uint8_t* host) {
    pages_map(cpu_state.write_pages, first, last, host);
}

void cpu_map_write_handler(uint32_t first, uint32_t last, CpuWriteFn fn) {
    first &= 0xFFFF;
    last &= 0xFFFF;
    for (uint32_t a = first; a <= last; a += 0x100)
        cpu_state.write_pages[a >> 8] = CpuPage{reinterpret_cast<void*>(fn), nullptr};
}

void cpu_add_read_handler(uint32_t first, uint32_t last, int kind, void* target) {
    range_add(cpu_state.read_ranges, cpu_state.read_pages, reinterpret_cast<void*>(&range_read), first, last, kind,
              target);
}

void cpu_add_write_handler(uint32_t first, uint32_t last, int kind, void* target) {
    range_add(cpu_state.write_ranges, cpu_state.write_pages, reinterpret_cast<void*>(&range_write), first, last, kind,
              target);
}

void cpu_set_in_handler(CpuInFn fn) { cpu_state.in_fn = fn ? fn : default_in; }
void cpu_set_out_handler(CpuOutFn fn) { cpu_state.out_fn = fn ? fn : default_out; }
void cpu_set_reti_hook(CpuRetiFn fn) { cpu_state.reti_fn = fn; }

int cpu_end_slice() {
    CpuRunInfo& run = cpu_run_info;
    int left = run.counter;
    run.given -= run.counter;
    run.counter = 0;
    cpu_batch.stop = true;
    return left;
}

void cpu_drain_budget() {
    cpu_run_info.counter = 0;
    cpu_batch.stop = true;
}

void cpu_add_elapsed(int count) { cpu_run_info.given += count; }

size_t cpu_state_size() { return sizeof(CpuState); }
void cpu_save_state(void* destination) { std::memcpy(destination, &cpu_state, sizeof(CpuState)); }
void cpu_load_state(const void* source) { std::memcpy(&cpu_state, source, sizeof(CpuState)); }
