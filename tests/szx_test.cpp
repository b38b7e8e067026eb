// SZX snapshots: the whole machine through the writer and back for each hardware, damaged files refused with a
// reason and the machine left alone, unknown and older blocks read by their lengths, files through load_snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/szx.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "tests/machine_support.h"

namespace {

// Checks the snapshot code by comparing copies of the emulator's global state taken before and
// after a load. odd_machine() puts recognisable values into the globals, seen() copies them out,
// encode() turns the live machine into bytes, and expect_same() compares two copies. Tests that
// load then build a different machine, so a value left over from the first cannot pass for a
// loaded one. szx_parse() comes before szx_apply(), which takes no arguments and so depends on
// what the parse kept. The byte helpers walk and patch encoded files to make the damaged and older
// variants.
typedef std::vector<uint8_t> Bytes;

// The buffer is static to keep a maximum-size image off the stack. The caller gets its own copy,
// so a later call does not disturb an earlier result.
Bytes encode() {
    static uint8_t buffer[SZX_MAX_SIZE];
    size_t n = szx_encode(buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

uint32_t get32(const Bytes& b, size_t at) {
    // The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would reach the sign bit.
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | uint32_t(b[at + 3]) << 24;
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Offset of the first block with an id, or 0 when there is none.
size_t find_block(const Bytes& b, const char* id) {
    // Each step adds the 8-byte header and the length stored in it: a block at 8 with length 300
    // puts the next at 316. Blocks start at 8, after the file header, which leaves 0 free to mean
    // not found.
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + get32(b, pos + 4))
        if (memcmp(&b[pos], id, 4) == 0) return pos;
    return 0;
}

Bytes block(const char* id, const Bytes& payload) {
    Bytes b(id, id + 4);
    b.resize(8);
    put32(b, 4, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Everything a snapshot must carry, read from the running machine.
struct Seen {
    // Indexed by CpuReg up to and including CPU_HALTED, so it must grow if registers are added
    // before that one.
    unsigned regs[19];
    uint8_t port_7ffd, port_1ffd, border, ay_selected, ay[16], issue, joystick;
    int beam, model;
    Bytes ram;
};
Seen seen() {
    Seen s = {};
    for (int r = 0; r <= CPU_HALTED; r++) s.regs[r] = cpu_get_reg(CpuReg(r));
    s.port_7ffd = machine.port_7ffd;
    s.port_1ffd = machine.port_1ffd;
    s.border = machine.border_index;
    s.ay_selected = uint8_t(machine.ay_selected);
    memcpy(s.ay, machine.ay_registers, 16);
    s.issue = machine.keyboard_issue;
    s.joystick = machine.joystick_type;
    s.beam = ula_frame_tstate();
    s.model = settings.model;
    for (int slot = 1; slot < 4; slot++)
        s.ram.insert(s.ram.end(), memory.slot_pages[slot], memory.slot_pages[slot] + 0x4000);
    // Replaces the three visible slots with all eight banks (0x20000 bytes), so banks that are not
    // paged in are compared too.
    if (machine.hardware != HW_48K) s.ram.assign(memory_ram_bank(0), memory_ram_bank(0) + 8 * 0x4000);
    return s;
}

void expect_same(const Seen& a, const Seen& b, const char* what) {
    for (int r = 0; r <= CPU_HALTED; r++)
        if (r != CPU_IRQ_DATA) {
            EXPECT_EQ(a.regs[r], b.regs[r]) << what << " register " << r;
        }
    EXPECT_EQ(a.port_7ffd, b.port_7ffd) << what;
    EXPECT_EQ(a.port_1ffd, b.port_1ffd) << what;
    EXPECT_EQ(a.border, b.border) << what;
    EXPECT_EQ(a.ay_selected, b.ay_selected) << what;
    EXPECT_EQ(0, memcmp(a.ay, b.ay, 16)) << what;
    EXPECT_EQ(a.issue, b.issue) << what;
    EXPECT_EQ(a.joystick, b.joystick) << what;
    EXPECT_EQ(a.beam, b.beam) << what;
    EXPECT_EQ(a.model, b.model) << what;
    EXPECT_TRUE(a.ram == b.ram) << what << ": RAM differs";
}

// A machine of a model that has run a while, with unusual values in the places a snapshot must keep.
void odd_machine(int model) {
    test_build_machine(model);
    for (int f = 0; f < 60; f++) machine_run_frame();
    for (int i = 0; i < 300; i++) machine_run_slice();  // leave the beam in mid-frame
    cpu_set_reg(CPU_AF, 0x12D7);
    cpu_set_reg(CPU_AF_ALT, 0xA55A);
    cpu_set_reg(CPU_IX, 0x1234);
    cpu_set_reg(CPU_IY, 0xFEDC);
    cpu_set_reg(CPU_IR, 0x3F85);  // R with bit 7 set
    cpu_set_reg(CPU_IM, 2);
    // Above 7 on purpose: the whole value has to come back, not just the three colour bits.
    machine.border_index = 0x13;
    machine.joystick_type = JOY_SINCLAIR2;
    settings.joystick = JOY_SINCLAIR2;
    machine.ay_selected = 9;
    for (int r = 0; r < 16; r++) machine.ay_registers[r] = uint8_t(r * 7 + 1);
    if (machine.hardware != HW_48K) {
        machine.port_7ffd = 0x1B;  // bank 3 at the top, shadow screen, ROM 1
        if (machine.hardware == HW_PLUS3) machine.port_1ffd = 0x04;
        // Setting the port fields does not move the slots by itself. This has to run before the
        // writes below, so that 0xC123 lands in bank 3 (0x1B & 7).
        update_paging();
    }
    // Written after the frames have run, so the machine's own program cannot overwrite these
    // marks.
    memory_write(0xC123, 0x5A);
    memory_write(0x8000, 0xA5);
}

TEST(Szx, EachHardwareComesBackWhole) {
    for (int model : {MODEL_48K, MODEL_64K, MODEL_128K, MODEL_PLUS2, MODEL_PLUS3}) {
        odd_machine(model);
        if (model == MODEL_48K) machine.ay_present = 0xFF;  // an add-on AY comes back too
        Seen before = seen();
        Bytes file = encode();
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(0, memcmp(file.data(), "ZXST\x01\x04", 6));

        // Back from a machine of another model with other memory.
        test_build_machine(model == MODEL_128K ? MODEL_48K : MODEL_128K);
        for (int f = 0; f < 10; f++) machine_run_frame();
        ASSERT_EQ(szx_parse(file.data(), file.size(), nullptr), SNAPSHOT_OK) << machine_models[model].name;
        szx_apply();
        expect_same(before, seen(), machine_models[model].name);
        EXPECT_EQ(machine.ay_present != 0, model != MODEL_64K) << machine_models[model].name;
    }
}

TEST(Szx, DamagedFilesAreRefusedAndTheMachineIsLeftAlone) {
    odd_machine(MODEL_128K);
    const Bytes good = encode();
    // These offsets come from the intact file and hold for each copy below, since the edits that
    // use them change bytes in place or cut the end.
    size_t ramp = find_block(good, "RAMP");
    size_t z80r = find_block(good, "Z80R");
    ASSERT_NE(ramp, 0u);
    ASSERT_NE(z80r, 0u);

    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"another magic", Bytes(good.begin(), good.end())});
    cases.back().file[0] = 'Q';
    cases.push_back({"major version 2", good});
    cases.back().file[4] = 2;
    cases.push_back({"a Pentagon", good});
    cases.back().file[6] = 7;
    // Leaves the four id bytes and a single byte of the length.
    cases.push_back({"cut inside a block header", Bytes(good.begin(), good.begin() + ramp + 5)});
    // 20 bytes are the 8-byte header, 3 bytes of flags and page number, and only 9 bytes of page
    // data.
    cases.push_back({"cut inside a RAM page", Bytes(good.begin(), good.begin() + ramp + 20)});
    cases.push_back({"a block longer than the file", good});
    put32(cases.back().file, ramp + 4, 0x7FFFFFFF);
    cases.push_back({"damaged page data", good});
    // Flips a byte 10 into the page data. A raw page carries no checksum to reveal this, so the
    // case depends on the writer compressing its pages.
    cases.back().file[ramp + 8 + 3 + 10] ^= 0xFF;
    cases.push_back({"page 8", good});
    // Pages run from 0 to 7, so 8 is the first one out of range.
    cases.back().file[ramp + 8 + 2] = 8;
    Bytes raw = block("RAMP", Bytes(3 + 100, 0));
    cases.push_back({"a raw page of 100 bytes", good});
    // Appended after a complete good file, so the refusal comes only once valid blocks have been
    // read, and none of those may have reached the machine.
    cases.back().file.insert(cases.back().file.end(), raw.begin(), raw.end());
    Bytes no_cpu = good;
    // Only the id changes. The length stays valid, so the reader can step over the block as
    // unknown and must notice that the processor is absent.
    memcpy(&no_cpu[z80r], "XXXX", 4);
    cases.push_back({"no processor block", no_cpu});

    for (const Case& c : cases) {
        // The files describe a 128K, so even a partly applied one would show up against this 48K.
        odd_machine(MODEL_48K);
        Seen before = seen();
        const char* why = nullptr;
        EXPECT_EQ(szx_parse(c.file.data(), c.file.size(), &why), SNAPSHOT_REFUSED) << c.what;
        EXPECT_TRUE(why && why[0]) << c.what;
        expect_same(before, seen(), c.what);
    }
}

TEST(Szx, UnknownBlocksAreSkippedAndOlderShortBlocksRead) {
    odd_machine(MODEL_48K);
    machine.keyboard_issue = 2;
    Bytes file = encode();
    Bytes before_pc(1, uint8_t(cpu_get_reg(CPU_PC)));
    // An unknown block before the processor, a 1.0 keyboard block without its joystick, a raw page replacing one.
    Bytes unknown = block("ZZZZ", Bytes(300, 0xEE));
    file.insert(file.begin() + 8, unknown.begin(), unknown.end());
    // Looked up after the insertion, which moved every later block by 308 bytes.
    size_t keyb = find_block(file, "KEYB");
    file.erase(file.begin() + keyb, file.begin() + keyb + 8 + 5);
    // Four bytes of flags where the current block has five bytes; the set low bit stands for issue
    // 2.
    Bytes old_keyb = block("KEYB", {1, 0, 0, 0});
    file.insert(file.end(), old_keyb.begin(), old_keyb.end());
    Bytes page(3 + 0x4000, 0x77);
    page[0] = page[1] = 0;
    page[2] = 2;  // 0x8000-0xBFFF
    Bytes raw = block("RAMP", page);
    // The file now holds page 2 twice, and the later block is expected to win.
    file.insert(file.end(), raw.begin(), raw.end());

    test_build_machine(MODEL_128K);
    ASSERT_EQ(szx_parse(file.data(), file.size(), nullptr), SNAPSHOT_OK);
    szx_apply();
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(machine.keyboard_issue, 2);
    EXPECT_EQ(settings.model, MODEL_48K);
    EXPECT_EQ(memory_read(0x8000), 0x77u);
    EXPECT_EQ(memory_read(0xBFFF), 0x77u);
    // Lies outside the replaced page, so the value from odd_machine() must survive.
    EXPECT_EQ(memory_read(0xC123), 0x5Au);
    EXPECT_EQ(cpu_get_reg(CPU_PC) & 0xFF, before_pc[0]);
}

TEST(Szx, AHaltedProcessorStaysAfterItsHalt) {
    odd_machine(MODEL_48K);
    memory_write(0x8000, 0x76);
    memory_write(0x8001, 0x00);
    cpu_set_reg(CPU_PC, 0x8001);
    cpu_set_reg(CPU_HALTED, 1);
    Bytes file = encode();
    size_t z80r = find_block(file, "Z80R");
    ASSERT_NE(z80r, 0u);
    // As written here (after the HALT), and as a writer that points PC at the HALT leaves it.
    for (unsigned pc : {0x8001u, 0x8000u}) {
        // PC sits at bytes 22 and 23 of the block's data, low byte first: 0x8001 is stored as 01
        // 80.
        file[z80r + 8 + 22] = uint8_t(pc);
        file[z80r + 8 + 23] = uint8_t(pc >> 8);
        test_build_machine(MODEL_128K);
        ASSERT_EQ(szx_parse(file.data(), file.size(), nullptr), SNAPSHOT_OK);
        szx_apply();
        // Both forms must end past the HALT. With PC left at 0x8000, returning from an interrupt
        // would execute the HALT again.
        EXPECT_EQ(cpu_get_reg(CPU_PC), 0x8001u) << pc;
        EXPECT_EQ(cpu_get_reg(CPU_HALTED), 1u) << pc;
    }
}

TEST(Szx, FilesLoadByNameAndRefusalsNameTheFile) {
    std::string dir = testing::TempDir() + "szx_test_files";
    mkdir(dir.c_str(), 0755);
    odd_machine(MODEL_PLUS3);
    Seen before = seen();
    // The upper-case extension also checks that names are matched without regard to case.
    std::string path = dir + "/state.SZX";
    ASSERT_EQ(szx_save(path.c_str()), SNAPSHOT_OK);
    EXPECT_EQ(snapshot_kind(path.c_str()), SNAPSHOT_KIND_SZX);
    EXPECT_EQ(snapshot_kind("a.zx-state.gz"), SNAPSHOT_KIND_SZX);
    // With nothing before the extension, the name does not count as SZX.
    EXPECT_EQ(snapshot_kind(".szx"), SNAPSHOT_KIND_Z80);

    // The same file gzip-compressed also loads.
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes bytes(SZX_MAX_SIZE);
    // Shrinks the buffer to the bytes actually read, so the copies written below have no padding.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    std::string gz = dir + "/state.szx.gz";
    gzFile z = gzopen(gz.c_str(), "wb9");
    ASSERT_NE(z, nullptr);
    gzwrite(z, bytes.data(), unsigned(bytes.size()));
    gzclose(z);

    for (const std::string& p : {path, gz}) {
        // Rebuilt for each path, so the second load cannot pass on state left by the first.
        test_build_machine(MODEL_48K);
        ASSERT_EQ(load_snapshot(p.c_str()), SNAPSHOT_OK) << p;
        expect_same(before, seen(), p.c_str());
    }

    std::string bad = dir + "/bad.szx";
    f = fopen(bad.c_str(), "wb");
    // Half the image is enough to open and recognise by name but not to parse, which separates a
    // refusal from the missing file below.
    fwrite(bytes.data(), 1, bytes.size() / 2, f);
    fclose(f);
    EXPECT_EQ(load_snapshot(bad.c_str()), SNAPSHOT_REFUSED);
    EXPECT_NE(std::string(safe_file_error()).find("bad.szx"), std::string::npos) << safe_file_error();
    EXPECT_EQ(load_snapshot((dir + "/missing.szx").c_str()), SNAPSHOT_CANT_OPEN);
}

}  // namespace
