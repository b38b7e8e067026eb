// bench-cpu [TSTATES] [buffers|handlers] [FILE.com]: emulated MHz of the Z80 core on a fixed instruction mix in
// 224 T-state runs (plain host buffers, then data handlers on every page), and on a CP/M exerciser when given one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "tools/cpm_machine.h"

namespace {

// The mix: loads, ALU, INC/DEC, (HL) and (IX+d) accesses, JR/DJNZ, PUSH/POP, CALL/RET, CB ops and an LDIR.
const uint8_t mix_program[] = {
    0x31, 0x00, 0xF0,        // 0000 LD SP,0xF000
    0xDD, 0x21, 0x00, 0xC0,  // 0003 LD IX,0xC000
    0x21, 0x00, 0x80,        // 0007 loop: LD HL,0x8000
    0x11, 0x00, 0x90,        // 000A LD DE,0x9000
    0x06, 0x10,              // 000D LD B,16
    0x7E,                    // 000F inner: LD A,(HL)
    0x81,                    // 0010 ADD A,C
    0x12,                    // 0011 LD (DE),A
    0x23,                    // 0012 INC HL
    0x13,                    // 0013 INC DE
    0xA8,                    // 0014 XOR B
    0x07,                    // 0015 RLCA
    0x4F,                    // 0016 LD C,A
    0xE6, 0x0F,              // 0017 AND 0x0F
    0x28, 0x01,              // 0019 JR Z,skip
    0x0C,                    // 001B INC C
    0xC5,                    // 001C skip: PUSH BC
    0xCD, 0x40, 0x00,        // 001D CALL sub
    0xC1,                    // 0020 POP BC
    0xCB, 0x59,              // 0021 BIT 3,C
    0xDD, 0x71, 0x02,        // 0023 LD (IX+2),C
    0xDD, 0x86, 0x01,        // 0026 ADD A,(IX+1)
    0x10, 0xE4,              // 0029 DJNZ inner
    0x21, 0x00, 0x80,        // 002B LD HL,0x8000
    0x11, 0x00, 0xA0,        // 002E LD DE,0xA000
    0x01, 0x20, 0x00,        // 0031 LD BC,32
    0xED, 0xB0,              // 0034 LDIR
    0xC3, 0x07, 0x00,        // 0036 JP loop
};
const uint8_t mix_subroutine[] = {
    0xCB, 0x3F,  // 0040 sub: SRL A
    0x2F,        // 0042 CPL
    0xC9,        // 0043 RET
};

uint8_t ram[0x10000];

uint32_t ram_read(uint32_t address) { return ram[address]; }
void ram_write(uint32_t address, uint32_t value) { ram[address] = static_cast<uint8_t>(value); }

void build_machine(bool handlers) {
    std::memset(ram, 0, sizeof ram);
    std::memcpy(ram, mix_program, sizeof mix_program);
    std::memcpy(ram + 0x40, mix_subroutine, sizeof mix_subroutine);
    uint32_t seed = 12345;
    for (int n = 0x8000; n < 0x8100; n++) {
        seed = seed * 1103515245u + 12345u;
        ram[n] = static_cast<uint8_t>(seed >> 16);
    }
    cpu_begin_map();
    cpu_map_fetch(0x0000, 0xFFFF, ram);
    if (handlers) {
        cpu_add_read_handler(0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&ram_read));
        cpu_add_write_handler(0x0000, 0xFFFF, CPU_RANGE_HANDLER, reinterpret_cast<void*>(&ram_write));
    } else {
        cpu_map_read(0x0000, 0xFFFF, ram);
        cpu_map_write(0x0000, 0xFFFF, ram);
    }
    cpu_end_map();
    cpu_reset();
}

void bench(const char* name, bool handlers, long long total) {
    build_machine(handlers);
    auto start = std::chrono::steady_clock::now();
    long long done = 0;
    while (done < total) done += cpu_run(224);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-9s tstates=%lld wall=%.3f mhz=%.1f\n", name, done, wall, done / wall / 1e6);
}

// A CP/M exerciser (zexdoc) through the harness of cpm-run, counting its result lines instead of printing them.
std::string zex_line;
int zex_ok, zex_error;
void zex_console(char ch) {
    if (ch != '\n') {
        zex_line += ch;
        return;
    }
    if (zex_line.find("OK") != std::string::npos) zex_ok++;
    if (zex_line.find("ERROR") != std::string::npos) zex_error++;
    zex_line.clear();
}

void bench_zexdoc(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::printf("cp/m      cannot read %s\n", path);
        return;
    }
    static uint8_t program[0x10000];
    size_t size = std::fread(program, 1, sizeof program, file);
    std::fclose(file);
    if (!cpm_load(program, size, zex_console)) return;
    auto start = std::chrono::steady_clock::now();
    unsigned long long done = cpm_run();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("cp/m      tstates=%llu wall=%.3f mhz=%.1f ok=%d error=%d\n", done, wall, done / wall / 1e6, zex_ok,
                zex_error);
}

}  // namespace

int main(int argc, char** argv) {
    long long total = 4000000000LL;
    const char* only = nullptr;
    const char* exerciser = nullptr;
    for (int n = 1; n < argc; n++) {
        std::string arg = argv[n];
        if (arg == "buffers" || arg == "handlers")
            only = argv[n];
        else if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".com") == 0)
            exerciser = argv[n];
        else
            total = std::atoll(argv[n]);
    }
    std::printf(
        "bench-cpu: instruction mix (loads, ALU, INC/DEC, (HL), (IX+d), JR, DJNZ, PUSH/POP, CALL/RET, "
        "CB, LDIR), 224 T-state runs\n");
    if (!only || std::strcmp(only, "buffers") == 0) bench("buffers", false, total);
    if (!only || std::strcmp(only, "handlers") == 0) bench("handlers", true, total);
    if (exerciser) bench_zexdoc(exerciser);
    return 0;
}
