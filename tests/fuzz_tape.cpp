// libFuzzer target: arbitrary bytes opened as a tape image (as they are, and behind a TZX header) and played
// through to the end, stopped and started again, with steps of several sizes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "tape/tape.h"
#include "tests/fuzz_support.h"
#include "tests/tape_images.h"

namespace {

std::string work_dir, plain_name, tzx_name;

void remove_work_dir() { fuzz_remove_dir(work_dir); }

// Seeds: the tests' loader tape as TAP and TZX, and a TZX with one block of every kind the player knows.
void write_seeds(const char* dir) {
    std::string base = dir;
    std::vector<Bytes> blocks = loader_blocks(test_code(64), 25000, true);
    write_tape_file(base + "/seed.tap", tap_image(blocks));
    TzxWriter std_tzx;
    for (const Bytes& b : blocks) std_tzx.standard(b);
    write_tape_file(base + "/seed.tzx", std_tzx.b);
    TzxWriter w;
    w.standard({0xFF, 1, 2}, 0).turbo({0x00, 3}, 10, 5, 0, 900, 400, 800).tone(600, 3).pulses({300, 40, 500});
    w.pure_data({0x55, 0xAA}, 3, 2).pause(1);
    w.u8(0x15).u16(80).u16(1).u8(5).u24(2).u8(0xF0).u8(0x0F);
    Bytes rle = ByteWriter().u8(3).u8(0).u32(9).u8(2).b;
    w.u8(0x18).u32(10 + unsigned(rle.size())).u16(0).u24(44100).u8(1).u32(3).add(rle);
    w.u8(0x19).u32(28).u16(0).u32(1).u8(1).u8(1).u32(8).u8(1).u8(2);
    w.u8(0).u16(700).u8(0).u16(2).u8(0).u16(300).u8(0).u16(600).u8(0x5A);
    w.u8(0x21).u8(1).text("g").u8(0x24).u16(2).tone(100, 1).u8(0x25).u8(0x22);
    w.u8(0x23).u16(2).tone(200, 1).u8(0x26).u16(1).u16(2).u8(0x27).tone(300, 1).u8(0x27);
    w.u8(0x28).u16(5).u8(1).u16(1).u8(1).text("a").u8(0x2A).u32(0).u8(0x2B).u32(1).u8(1);
    w.u8(0x30).u8(1).text("t").u8(0x31).u8(1).u8(1).text("m").u8(0x32).u16(0).u8(0x33).u8(0);
    w.u8(0x34).u32(0).u32(0).u8(0x35).text("0123456789").u32(0).u8(0x5A).text("XTape!").u8(0x1A).u8(1).u8(20);
    w.pause(0).tone(100, 1);
    write_tape_file(base + "/seed-blocks.tzx", w.b);
}

// Plays the open tape until it stops or a budget of steps runs out; steps of varied sizes, restarting once.
void play(uint8_t mode) {
    static const int steps[4] = {224, 1, 0, 50000};
    machine.hardware = (mode & 1) ? HW_48K : HW_128K;
    machine.tape_stopped = 0;
    int restarts = 0;
    for (int i = 0; i < 6000; i++) {
        if (machine.tape_stopped) {
            if (restarts++ == 2) break;
            machine.tape_stopped = 0;
        }
        tape_step(steps[(i + mode) & 3]);
        if (i == 4000 && (mode & 2)) tape_rewind(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_dir = fuzz_make_work_dir("tape");
    atexit(remove_work_dir);
    plain_name = work_dir + "/input.tap";
    tzx_name = work_dir + "/input.tzx";
    if (const char* seeds = getenv("QUORIL_FUZZ_SEED_DIR")) write_seeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t mode = size ? data[0] : 0;
    fuzz_write_file(plain_name, data, size);
    Bytes tzx = TzxWriter().b;
    tzx.insert(tzx.end(), data, data + size);
    fuzz_write_file(tzx_name, tzx.data(), tzx.size());
    for (const std::string* name : {&plain_name, &tzx_name}) {
        tape_close();
        if (tape_open(name->c_str()) == 1) play(mode);
    }
    tape_close();
    return 0;
}
