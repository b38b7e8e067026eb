// libFuzzer target: arbitrary bytes opened as a tape image of every format (as they are, behind a TZX, CSW 1, CSW 2
// or PZX header, packed as Z-RLE, in a ZIP archive, or as an archive themselves), listed, moved through, and played
// in slices of several sizes with EAR reads inside them, stopped, started, saved and restored.
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tape/tape.h"
#include "tests/fuzz_support.h"
#include "tests/tape_images.h"

namespace {

std::string work_dir;
FILE* sink;

void remove_work_dir() { fuzz_remove_dir(work_dir); }

// Seeds: the tests' loader tape as TAP and TZX, a TZX with one block of every kind the player knows, and CSW, PZX
// and ZIP images of a short signal (each behind its own mode byte, as the target reads them).
void write_seeds(const char* dir) {
    std::string base = dir;
    auto seed = [&](const char* name, uint8_t mode, const Bytes& body) {
        Bytes b{mode};
        b.insert(b.end(), body.begin(), body.end());
        write_tape_file(base + "/" + name, b);
    };
    std::vector<Bytes> blocks = loader_blocks(test_code(64), 25000, true);
    seed("seed.tap", 0, tap_image(blocks));
    TzxWriter std_tzx;
    for (const Bytes& b : blocks) std_tzx.standard(b);
    seed("seed.tzx", 0, std_tzx.b);
    TzxWriter w(1);
    w.b.clear();  // the target adds the header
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
    seed("seed-blocks.tzx", 1, w.b);
    seed("seed-rle.csw", 2, csw_rle({3, 5, 300, 2, 1, 70000}));
    seed("seed-zrle.csw", 4, csw_rle({3, 5, 300, 2, 1, 70000}));
    PzxWriter pzx;
    pzx.b.clear();
    pzx.pulses({{1, 0}, {3, 1000}, {1, 70000}}).data({0xB0}, 4, false, {300, 300}, {600, 600}, 945);
    pzx.pause(5000, true).block("BRWS", {'x'}).block("STOP", {1, 0}).block("XXXX", {1, 2, 3}).pulses({{2, 100}});
    seed("seed.pzx", 5, pzx.b);
    std::string zip = base + "/seed.zip.tmp";
    write_zip_file(zip, {{"a.txt", {'x'}}, {"b.tap", tap_image({{0xFF, 1, 2}})}});
    FILE* f = fopen(zip.c_str(), "rb");
    if (f) {
        Bytes z(4096);
        z.resize(fread(z.data(), 1, z.size(), f));
        fclose(f);
        seed("seed-zip", 7, z);
    }
    std::remove(zip.c_str());
}

// The image for a mode: the bytes behind a header of the format, packed or archived.
bool make_image(uint8_t mode, const uint8_t* data, size_t size, std::string* path) {
    Bytes body(data, data + size);
    switch (mode & 7) {
        case 0: *path = work_dir + "/in.tap"; break;
        case 1: {
            Bytes h = TzxWriter().b;
            body.insert(body.begin(), h.begin(), h.end());
            *path = work_dir + "/in.tzx";
            break;
        }
        case 2:
        case 3:
        case 4: {
            // CSW 1, CSW 2 with RLE, CSW 2 with the bytes packed as Z-RLE.
            Bytes rle = body;
            body = csw_file((mode & 7) == 2 ? 1 : 2, {}, 44100 + (mode >> 3), mode & 8, false);
            if ((mode & 7) == 4) {
                body[0x21] = 2;
                Bytes z(compressBound(uLong(rle.size())));
                uLongf zlen = z.size();
                if (compress(z.data(), &zlen, rle.data(), uLong(rle.size())) != Z_OK) return false;
                z.resize(zlen);
                rle = z;
            }
            body.insert(body.end(), rle.begin(), rle.end());
            *path = work_dir + "/in.csw";
            break;
        }
        case 5: {
            Bytes h = PzxWriter().b;
            body.insert(body.begin(), h.begin(), h.end());
            *path = work_dir + "/in.pzx";
            break;
        }
        case 6:
            *path = work_dir + "/in.zip";
            return write_zip_file(*path, {{"x.txt", {}}, {(mode & 8) ? "x.tzx" : "x.tap", body}});
        default: *path = work_dir + "/in.zip"; break;  // the bytes as an archive themselves
    }
    fuzz_write_file(*path, body.data(), body.size());
    return true;
}

// Plays the open tape until it stops or a budget of slices runs out: slices of varied sizes with EAR reads in
// them, stops and starts, a move by Up or Down, a save and a restore.
void play(uint8_t mode) {
    static const int slices[4] = {224, 1, 79, 3000};
    machine.hardware = (mode & 16) ? HW_48K : HW_128K;
    machine.tape_stopped = 0;
    std::vector<uint8_t> saved(tape_state_size());
    int restarts = 0;
    for (int i = 0; i < 800; i++) {
        if (machine.tape_stopped) {
            if (restarts++ == 3) break;
            tape_seek_data_block((mode & 32) ? -1 : 1);
            machine.tape_stopped = 0;
        }
        int slice = slices[(i + mode) & 3];
        if (i & 1) tape_catch_up(slice / 3);
        tape_step(slice);
        if (i == 200) tape_state_save(saved.data());
        if (i == 400 && (mode & 64)) tape_state_restore(saved.data());
        if (i == 600 && (mode & 128)) tape_rewind(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_dir = fuzz_make_work_dir("tape");
    atexit(remove_work_dir);
    sink = fopen("/dev/null", "w");
    if (const char* seeds = getenv("QUORIL_FUZZ_SEED_DIR")) write_seeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path;
    tape_close();
    if (make_image(data[0], data + 1, size - 1, &path) && tape_open(path.c_str()) == 1) {
        if ((data[0] & 0x30) == 0x30) tape_list(sink, 1 << 18);  // a quarter of the inputs: it plays every block
        char label[64];
        for (size_t i = 0; i < tape_block_count() && i < 64; i++) tape_block_label(i, label, sizeof label);
        play(data[0]);
    }
    tape_close();
    return 0;
}
