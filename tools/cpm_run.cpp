// cpm-run FILE.com: runs a CP/M program on the Z80 core and reports the T-states and emulated MHz.
#include <chrono>
#include <cstdio>
#include <vector>

#include "tools/cpm_machine.h"

namespace {

// Reads a whole .com image, hands it to cpm_load together with a console callback, and times the
// cpm_run call. The callback runs inside cpm_run and leaves the last character here, so that main
// can finish an open line before its report. The initial newline keeps a silent program from
// causing a blank line.
char last_printed = '\n';

void console_put(char ch) {
    std::putchar(static_cast<unsigned char>(ch));
    last_printed = ch;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: cpm-run FILE.com\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::printf("cpm-run: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> program;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) program.insert(program.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so the stream is asked which it was while
    // it is still open.
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::printf("cpm-run: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!cpm_load(program.data(), program.size(), console_put)) {
        std::printf("cpm-run: %s is too large for the CP/M memory\n", argv[1]);
        return 2;
    }
    // setvbuf must come before any output on the stream; the printf calls above all lead to a
    // return.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines show as they come
    auto start = std::chrono::steady_clock::now();
    uint64_t tstates = cpm_run();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double mhz = wall > 0 ? static_cast<double>(tstates) / wall / 1e6 : 0.0;
    if (last_printed != '\n') std::putchar('\n');
    std::printf("tstates=%llu wall=%.3f mhz=%.1f\n", static_cast<unsigned long long>(tstates), wall, mhz);
    return 0;
}
