// Tests of SNA and Z80 snapshot loading (hand-made byte fixtures, plain and gzip) and of the Z80 writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "cpu/cpu.h"
#include "sound/sound.h"

namespace {

typedef std::vector<uint8_t> Bytes;
const int K16 = 0x4000;

std::string temp_dir;

std::string temp_path(const std::string& name) { return temp_dir + "/" + name; }

void write_file(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector's data() may be null, which fwrite must not be given.
    if (!data.empty()) {
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    }
    fclose(f);
}

void write_gzip(const std::string& path, const Bytes& data) {
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, data.data(), unsigned(data.size())), int(data.size()));
    gzclose(f);
}

Bytes read_gzip(const std::string& path) {
    Bytes out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

Bytes read_file(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
    fclose(f);
    return out;
}

void put16(Bytes& b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A 16 KiB page whose bytes tell the page and the offset apart.
Bytes page_pattern(int tag) {
    Bytes p(K16);
    for (int i = 0; i < K16; i++) p[i] = uint8_t(tag * 37 + i * 13 + (i >> 8));
    return p;
}

// Processor registers as the tests set and expect them.
struct Regs {
    unsigned af, bc, de, hl, af_alt, bc_alt, de_alt, hl_alt, ix, iy, sp, pc;
    unsigned i, r, iff1, iff2, im;
};

const Regs sample = {0x4455, 0xDDEE, 0xBBCC, 0x99AA, 0x7788, 0x5566, 0x3344, 0x1122, 0x1234,
                     0x5C3A, 0x8000, 0xABCD, 0x3F,   0x55,   1,      1,      1};

void expect_registers(const Regs& e) {
    EXPECT_EQ(cpu_get_reg(CPU_AF), e.af);
    EXPECT_EQ(cpu_get_reg(CPU_BC), e.bc);
    EXPECT_EQ(cpu_get_reg(CPU_DE), e.de);
    EXPECT_EQ(cpu_get_reg(CPU_HL), e.hl);
    EXPECT_EQ(cpu_get_reg(CPU_AF_ALT), e.af_alt);
    EXPECT_EQ(cpu_get_reg(CPU_BC_ALT), e.bc_alt);
    EXPECT_EQ(cpu_get_reg(CPU_DE_ALT), e.de_alt);
    EXPECT_EQ(cpu_get_reg(CPU_HL_ALT), e.hl_alt);
    EXPECT_EQ(cpu_get_reg(CPU_IX), e.ix);
    EXPECT_EQ(cpu_get_reg(CPU_IY), e.iy);
    EXPECT_EQ(cpu_get_reg(CPU_SP), e.sp);
    EXPECT_EQ(cpu_get_reg(CPU_PC), e.pc);
    EXPECT_EQ(cpu_get_reg(CPU_IR), e.i << 8 | e.r);
    EXPECT_EQ(cpu_get_reg(CPU_IFF1), e.iff1);
    EXPECT_EQ(cpu_get_reg(CPU_IFF2), e.iff2);
    EXPECT_EQ(cpu_get_reg(CPU_IM), e.im);
}

// SNA header of the sample registers (R with bit 7 set, which must not survive).
Bytes sna_header(unsigned sp, uint8_t border) {
    Bytes h(27);
    h[0] = uint8_t(sample.i);
    put16(h, 1, sample.hl_alt);
    put16(h, 3, sample.de_alt);
    put16(h, 5, sample.bc_alt);
    put16(h, 7, sample.af_alt);
    put16(h, 9, sample.hl);
    put16(h, 11, sample.de);
    put16(h, 13, sample.bc);
    put16(h, 15, sample.iy);
    put16(h, 17, sample.ix);
    h[19] = 0x04;
    h[20] = uint8_t(sample.r | 0x80);
    put16(h, 21, sample.af);
    put16(h, 23, sp);
    h[25] = uint8_t(sample.im);
    h[26] = border;
    return h;
}

// A 48K SNA file: header, then pages for 0x4000, 0x8000, 0xC000 (return address at SP put by the caller).
Bytes sna48(unsigned sp, const Bytes& ram) {
    Bytes f = sna_header(sp, 0xF3);
    append(f, ram);
    return f;
}

Bytes ram48() {
    Bytes ram;
    for (int p = 0; p < 3; p++) append(ram, page_pattern(p));
    return ram;
}

// Z80 version 1 header of the sample registers.
Bytes z80_header(unsigned pc, uint8_t flags, uint8_t byte29, uint8_t iff) {
    Bytes h(30);
    h[0] = uint8_t(sample.af >> 8);
    h[1] = uint8_t(sample.af);
    put16(h, 2, sample.bc);
    put16(h, 4, sample.hl);
    put16(h, 6, pc);
    put16(h, 8, sample.sp);
    h[10] = uint8_t(sample.i);
    h[11] = uint8_t(sample.r | 0x80);
    h[12] = flags;
    put16(h, 13, sample.de);
    put16(h, 15, sample.bc_alt);
    put16(h, 17, sample.de_alt);
    put16(h, 19, sample.hl_alt);
    h[21] = uint8_t(sample.af_alt >> 8);
    h[22] = uint8_t(sample.af_alt);
    put16(h, 23, sample.iy);
    put16(h, 25, sample.ix);
    h[27] = iff;
    h[28] = iff;
    h[29] = byte29;
    return h;
}

// Z80 version 2 (extra length 23) or 3 (54, or 55 with port 0x1FFD) header; AY registers 0..15 hold 0xA0 + n,
// register 9 selected.
Bytes z80_v23(int extra_length, int hardware, uint8_t port_7ffd) {
    Bytes f = z80_header(0, 0x06, 0x01, 0);
    Bytes extra(2 + extra_length);
    put16(extra, 0, unsigned(extra_length));
    if (extra_length >= 2) put16(extra, 2, sample.pc);
    if (extra_length >= 3) extra[4] = uint8_t(hardware);
    if (extra_length >= 4) extra[5] = port_7ffd;
    if (extra_length >= 23) {
        extra[8] = 0x19;
        for (int n = 0; n < 16; n++) extra[9 + n] = uint8_t(0xA0 + n);
    }
    if (extra_length == 55) extra[2 + 54] = 0x05;  // port 0x1FFD
    append(f, extra);
    return f;
}

// A memory block: raw (length 0xFFFF) or ED ED coded as one run per 255 bytes of a single value.
Bytes raw_block(int page, const Bytes& data) {
    Bytes b = {0xFF, 0xFF, uint8_t(page)};
    append(b, data);
    return b;
}

Bytes filled_block(int page, uint8_t value) {
    Bytes packed;
    for (int left = K16; left > 0; left -= 255) {
        int n = left < 255 ? left : 255;
        append(packed, {0xED, 0xED, uint8_t(n), value});
    }
    Bytes b = {0, 0, uint8_t(page)};
    put16(b, 0, unsigned(packed.size()));
    append(b, packed);
    return b;
}

bool page_equals(const uint8_t* page, const Bytes& expected, size_t offset = 0) {
    return memcmp(page, expected.data() + offset, K16) == 0;
}

bool page_filled(const uint8_t* page, uint8_t value) {
    for (int i = 0; i < K16; i++)
        if (page[i] != value) return false;
    return true;
}

class Snapshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/quoril-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        temp_dir = tmpl;
        data_set_directory(QUORIL_SOURCE_DIR "/data");
        settings_defaults();
        machine_build();
    }
    static void TearDownTestSuite() {
        std::string cmd = "rm -rf '" + temp_dir + "'";
        (void)system(cmd.c_str());
    }
    // Back to a 128K machine with every bank filled with 0x5A, so that loads show what they change.
    void SetUp() override {
        settings.model = MODEL_128K;
        apply_settings();
        for (int b = 0; b < 8; b++) memset(memory_ram_bank(b), 0x5A, K16);
    }
};

TEST_F(Snapshot, NameDispatch) {
    struct Case {
        const char* name;
        SnapshotKind kind;
    } cases[] = {
        {"game.sna", SNAPSHOT_KIND_SNA},  {"GAME.SNA", SNAPSHOT_KIND_SNA}, {"g.SNa", SNAPSHOT_KIND_SNA},
        {"g.SnA", SNAPSHOT_KIND_SNA},     {"g.Sna", SNAPSHOT_KIND_SNA},    {"g.sNA", SNAPSHOT_KIND_SNA},
        {"g.sNa", SNAPSHOT_KIND_SNA},     {"g.snA", SNAPSHOT_KIND_SNA},    {"/d/x.SNA.GZ", SNAPSHOT_KIND_SNA},
        {"x.SNA.gz", SNAPSHOT_KIND_SNA},  {"x.sna.GZ", SNAPSHOT_KIND_SNA}, {"x.sna.gz", SNAPSHOT_KIND_SNA},
        {".sna", SNAPSHOT_KIND_Z80},      {".sna.gz", SNAPSHOT_KIND_Z80},  {"x.Sna.gz", SNAPSHOT_KIND_Z80},
        {"x.sna.Gz", SNAPSHOT_KIND_Z80},  {"x.z80", SNAPSHOT_KIND_Z80},    {"x.z80.gz", SNAPSHOT_KIND_Z80},
        {"x.sna.bak", SNAPSHOT_KIND_Z80}, {"sna", SNAPSHOT_KIND_Z80},      {"x.tap", SNAPSHOT_KIND_Z80},
    };
    for (const Case& c : cases) EXPECT_EQ(snapshot_kind(c.name), c.kind) << c.name;
}

TEST_F(Snapshot, StatusWithoutAFile) {
    EXPECT_EQ(load_snapshot(nullptr), SNAPSHOT_NO_PATH);
    EXPECT_EQ(load_snapshot(""), SNAPSHOT_NO_PATH);
    EXPECT_EQ(load_snapshot(temp_path("missing.z80").c_str()), SNAPSHOT_CANT_OPEN);
    EXPECT_EQ(load_snapshot(temp_path("missing.sna").c_str()), SNAPSHOT_CANT_OPEN);
    // An empty file gives not a single header byte; a directory and a FIFO (which would block in open) are not
    // regular files. Each is unopenable, named in the error text, and leaves the machine untouched.
    write_file(temp_path("empty.sna"), {});
    std::string fifo = temp_path("fifo.z80");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (std::string path : {temp_dir, temp_path("empty.sna"), fifo}) {
        EXPECT_EQ(load_snapshot(path.c_str()), SNAPSHOT_CANT_OPEN) << path;
        EXPECT_NE(strstr(safe_file_error(), path.c_str()), nullptr) << safe_file_error();
    }
    EXPECT_EQ(machine.hardware, HW_128K);
    EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x5A));
}

TEST_F(Snapshot, ParseFromMemoryChangesNothingWhenRefused) {
    Bytes good = z80_v23(54, 0, 0);
    append(good, raw_block(8, Bytes(K16, 0x81)));
    Bytes refused = z80_v23(54, 7, 0);
    append(refused, raw_block(8, Bytes(K16, 0x99)));

    ASSERT_EQ(snapshot_parse(good.data(), good.size(), SNAPSHOT_KIND_Z80), SNAPSHOT_OK);
    SnapshotRecord record = snapshot_record;
    Bytes ram(&snapshot_ram[0][0], &snapshot_ram[0][0] + sizeof snapshot_ram);
    EXPECT_EQ(snapshot_parse(refused.data(), refused.size(), SNAPSHOT_KIND_Z80), SNAPSHOT_REFUSED);
    EXPECT_EQ(memcmp(&record, &snapshot_record, sizeof record), 0);
    EXPECT_EQ(memcmp(ram.data(), snapshot_ram, ram.size()), 0);

    // Through a file the refusal leaves the running machine as it was.
    write_file(temp_path("refused.z80"), refused);
    EXPECT_EQ(load_snapshot(temp_path("refused.z80").c_str()), SNAPSHOT_REFUSED);
    EXPECT_EQ(machine.hardware, HW_128K);
    EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x5A));
}

TEST_F(Snapshot, Sna48kTakesPcFromTheStack) {
    Bytes ram = ram48();
    put16(ram, sample.sp - 0x4000, sample.pc);
    Bytes file = sna48(sample.sp, ram);
    ASSERT_EQ(file.size(), 49179u);
    write_file(temp_path("a.SNA"), file);
    ASSERT_EQ(load_snapshot(temp_path("a.SNA").c_str()), SNAPSHOT_OK);

    Regs e = sample;
    e.sp = sample.sp + 2;
    expect_registers(e);
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(machine.border_index, 0x13);
    EXPECT_EQ(machine.port_7ffd & 0x20, 0x20);
    EXPECT_TRUE(page_equals(memory_ram_bank(5), ram, 0));
    EXPECT_TRUE(page_equals(memory_ram_bank(2), ram, K16));
    EXPECT_TRUE(page_equals(memory_ram_bank(3), ram, 2 * K16));
    EXPECT_EQ(machine.ay_present, 0);
    EXPECT_EQ(settings.ay_sound, 0);
    // No issue field: a machine coming from 128K hardware runs issue 3, which the menu calls "64k";
    // a 48K machine running issue 2 ("48k") keeps it.
    EXPECT_EQ(machine.keyboard_issue, 3);
    EXPECT_EQ(settings.model, MODEL_64K);
    settings.model = MODEL_48K;
    apply_settings();
    ASSERT_EQ(load_snapshot(temp_path("a.SNA").c_str()), SNAPSHOT_OK);
    EXPECT_EQ(machine.keyboard_issue, 2);
    EXPECT_EQ(settings.model, MODEL_48K);
}

TEST_F(Snapshot, Sna48kStackOutsideTheRamReadsTheMachinesMemory) {
    // The return address is popped as RETN would: ROM below 0x4000, 0xFFFF wrapping to 0x0000.
    struct Case {
        unsigned sp, new_sp;
    } cases[] = {{0xFFFF, 0x0001}, {0x3FFF, 0x4001}, {0x0000, 0x0002}, {0xFFFE, 0x0000}};
    Bytes ram = ram48();
    for (const Case& c : cases) {
        write_file(temp_path("sp.sna"), sna48(c.sp, ram));
        ASSERT_EQ(load_snapshot(temp_path("sp.sna").c_str()), SNAPSHOT_OK);
        auto byte_at = [&](unsigned a) -> unsigned {
            a &= 0xFFFF;
            return a < 0x4000 ? memory_store[STORE_ROM_OFFSET + a] : ram[a - 0x4000];
        };
        EXPECT_EQ(cpu_get_reg(CPU_PC), byte_at(c.sp) | byte_at(c.sp + 1) << 8) << std::hex << c.sp;
        EXPECT_EQ(cpu_get_reg(CPU_SP), c.new_sp) << std::hex << c.sp;
    }
}

// A 128K SNA: banks 5, 2 and the paged one, the trailer, then the other banks (bank b filled with 0xB0 + b).
Bytes sna128(uint8_t port_7ffd) {
    Bytes f = sna_header(sample.sp, 0x02);
    int top = port_7ffd & 7;
    append(f, Bytes(K16, 0xB5));
    append(f, Bytes(K16, 0xB2));
    append(f, Bytes(K16, uint8_t(0xB0 + top)));
    append(f, {uint8_t(sample.pc), uint8_t(sample.pc >> 8), port_7ffd, 0});
    for (int b : {0, 1, 3, 4, 6, 7})
        if (b != top) append(f, Bytes(K16, uint8_t(0xB0 + b)));
    return f;
}

TEST_F(Snapshot, Sna128kWithPagingPlainAndGzip) {
    Bytes file = sna128(0x11);
    ASSERT_EQ(file.size(), 131103u);
    write_file(temp_path("b.sna"), file);
    write_gzip(temp_path("b.sna.gz"), file);
    for (const char* name : {"b.sna", "b.sna.gz"}) {
        SetUp();
        ASSERT_EQ(load_snapshot(temp_path(name).c_str()), SNAPSHOT_OK) << name;
        expect_registers(sample);
        EXPECT_EQ(machine.hardware, HW_128K) << name;
        EXPECT_EQ(machine.port_7ffd, 0x11) << name;
        EXPECT_EQ(memory.slot_pages[3], memory_ram_bank(1)) << name;
        EXPECT_EQ(memory.slot_pages[0], memory_store + STORE_ROM_OFFSET + K16) << name;
        for (int b = 0; b < 8; b++)
            EXPECT_TRUE(page_filled(memory_ram_bank(b), uint8_t(0xB0 + b))) << name << " bank " << b;
        EXPECT_EQ(machine.border_index, 0x12);
        EXPECT_EQ(machine.ay_present, 0xFF);
        EXPECT_EQ(settings.model, MODEL_128K);
        EXPECT_EQ(settings.ay_sound, 1);
    }
    // Paging bank 5 in slot 3: the third part is bank 5 again and all six other banks follow.
    Bytes five = sna128(0x05);
    EXPECT_EQ(five.size(), 131103u + K16);
    write_file(temp_path("c.sna"), five);
    ASSERT_EQ(load_snapshot(temp_path("c.sna").c_str()), SNAPSHOT_OK);
    for (int b = 0; b < 8; b++) EXPECT_TRUE(page_filled(memory_ram_bank(b), uint8_t(0xB0 + b))) << "bank " << b;
}

TEST_F(Snapshot, Z80Version1Uncompressed) {
    // Byte 12 = 255 reads as 1: border 0, not compressed. Byte 29 = 0x06: IM 2, issue 2.
    Bytes file = z80_header(sample.pc, 255, 0x06, 1);
    Bytes ram = ram48();
    append(file, ram);
    write_file(temp_path("v1.z80"), file);
    ASSERT_EQ(load_snapshot(temp_path("v1.z80").c_str()), SNAPSHOT_OK);
    Regs e = sample;
    e.im = 2;
    expect_registers(e);
    EXPECT_EQ(machine.border_index, 0x10);
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_TRUE(page_equals(memory_ram_bank(5), ram, 0));
    EXPECT_TRUE(page_equals(memory_ram_bank(2), ram, K16));
    EXPECT_TRUE(page_equals(memory_ram_bank(3), ram, 2 * K16));
    // The same bytes gzip-compressed, under a name without any extension, load the same.
    SetUp();
    write_gzip(temp_path("v1-copy"), file);
    ASSERT_EQ(load_snapshot(temp_path("v1-copy").c_str()), SNAPSHOT_OK);
    expect_registers(e);
    EXPECT_TRUE(page_equals(memory_ram_bank(2), ram, K16));
}

TEST_F(Snapshot, Z80RunLengthCases) {
    struct Case {
        Bytes packed, expanded;
    } cases[] = {
        {{0xED, 0xED, 0x05, 0x00}, {0, 0, 0, 0, 0}},
        {{0xED, 0x05}, {0xED, 0x05}},
        {{0xED, 0xED, 0x02, 0xED}, {0xED, 0xED}},
        {{0xED, 0xED, 0x00, 0x11}, {}},
        {{0x41, 0xED, 0xED, 0x03, 0x42, 0xED, 0x00}, {0x41, 0x42, 0x42, 0x42, 0xED, 0x00}},
        {{0x00, 0xED, 0xED, 0x00, 0x99}, {0x00}},  // the end marker is data until 48 KiB are made
    };
    Bytes packed, expanded;
    for (const Case& c : cases) {
        append(packed, c.packed);
        append(expanded, c.expanded);
    }
    // Fill to 48 KiB with runs of 0x77; the last run reaches past the end and is cut there.
    while (expanded.size() < size_t(3 * K16)) {
        append(packed, {0xED, 0xED, 0xFF, 0x77});
        expanded.resize(expanded.size() + 255, 0x77);
    }
    expanded.resize(3 * K16);
    append(packed, {0x00, 0xED, 0xED, 0x00});
    Bytes file = z80_header(sample.pc, 0x20, 0x01, 0);
    append(file, packed);
    write_file(temp_path("rle.z80"), file);
    ASSERT_EQ(load_snapshot(temp_path("rle.z80").c_str()), SNAPSHOT_OK);
    EXPECT_TRUE(page_equals(memory_ram_bank(5), expanded, 0));
    EXPECT_TRUE(page_equals(memory_ram_bank(2), expanded, K16));
    EXPECT_TRUE(page_equals(memory_ram_bank(3), expanded, 2 * K16));

    // A lone ED that makes the last byte of a page takes the byte after it along, which goes nowhere.
    for (int slot = 0; slot < 8; slot++) memset(snapshot_ram[slot], 0x3C, K16);
    Bytes v3 = z80_v23(54, 4, 0);
    Bytes block = filled_block(3, 0x44);
    block[block.size() - 2]--;  // the last run one byte shorter
    append(block, {0xED, 0x77});
    append(v3, block);
    write_file(temp_path("edge.z80"), v3);
    ASSERT_EQ(load_snapshot(temp_path("edge.z80").c_str()), SNAPSHOT_OK);
    EXPECT_EQ(memory_ram_bank(0)[K16 - 2], 0x44);
    EXPECT_EQ(memory_ram_bank(0)[K16 - 1], 0xED);
    EXPECT_TRUE(page_filled(memory_ram_bank(1), 0x3C));
}

TEST_F(Snapshot, Z80Version2Hardware0WithARawBlock) {
    Bytes file = z80_v23(23, 0, 0x07);
    Bytes raw = page_pattern(4);
    append(file, raw_block(4, raw));
    append(file, filled_block(8, 0x88));
    append(file, filled_block(5, 0x55));
    write_file(temp_path("v2.z80"), file);
    ASSERT_EQ(load_snapshot(temp_path("v2.z80").c_str()), SNAPSHOT_OK);
    Regs e = sample;
    e.iff1 = e.iff2 = 0;
    expect_registers(e);
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 0u);
    EXPECT_EQ(machine.hardware, HW_48K);
    EXPECT_EQ(machine.border_index, 0x13);
    EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x88));
    EXPECT_TRUE(page_equals(memory_ram_bank(2), raw));
    EXPECT_TRUE(page_filled(memory_ram_bank(3), 0x55));
    EXPECT_EQ(machine.ay_present, 0);
}

TEST_F(Snapshot, Z80Version2Hardware3Is128k) {
    Bytes file = z80_v23(23, 3, 0x03);
    for (int b = 0; b < 8; b++) append(file, filled_block(b + 3, uint8_t(0xC0 + b)));
    write_gzip(temp_path("v2-128.z80.gz"), file);
    sound_set_format(44100, 1, SOUND_S16LSB);
    machine.ay_envelope_written = 0;
    ASSERT_EQ(load_snapshot(temp_path("v2-128.z80.gz").c_str()), SNAPSHOT_OK);
    EXPECT_EQ(machine.hardware, HW_128K);
    EXPECT_EQ(machine.port_7ffd, 0x03);
    EXPECT_EQ(memory.slot_pages[3], memory_ram_bank(3));
    EXPECT_EQ(cpu_get_reg(CPU_PC), sample.pc);
    for (int b = 0; b < 8; b++) EXPECT_TRUE(page_filled(memory_ram_bank(b), uint8_t(0xC0 + b))) << "bank " << b;
    EXPECT_EQ(machine.ay_present, 0xFF);
    EXPECT_EQ(machine.ay_selected, 9);
    for (int n = 0; n < 16; n++) EXPECT_EQ(machine.ay_registers[n], 0xA0 + n) << "AY register " << n;
    // The stored envelope shape reaches the synthesiser at the next hand-over.
    ay_update_registers();
    EXPECT_EQ(ay.envelope_shape, 0x0D);
}

TEST_F(Snapshot, Z80HardwareTable) {
    struct Case {
        int extra_length, hardware, status, loaded_hardware;
    } cases[] = {
        {23, 0, SNAPSHOT_OK, HW_48K},   {23, 1, SNAPSHOT_OK, HW_48K},  {23, 3, SNAPSHOT_OK, HW_128K},
        {23, 4, SNAPSHOT_OK, HW_128K},  {23, 2, SNAPSHOT_REFUSED, -1}, {23, 5, SNAPSHOT_REFUSED, -1},
        {23, 6, SNAPSHOT_REFUSED, -1},  {54, 0, SNAPSHOT_OK, HW_48K},  {54, 1, SNAPSHOT_OK, HW_48K},
        {54, 3, SNAPSHOT_OK, HW_48K},   {54, 4, SNAPSHOT_OK, HW_128K}, {54, 5, SNAPSHOT_OK, HW_128K},
        {54, 6, SNAPSHOT_OK, HW_128K},  {54, 2, SNAPSHOT_REFUSED, -1}, {54, 7, SNAPSHOT_REFUSED, -1},
        {54, 13, SNAPSHOT_REFUSED, -1}, {55, 0, SNAPSHOT_OK, HW_48K},  {55, 4, SNAPSHOT_OK, HW_128K},
        {55, 7, SNAPSHOT_REFUSED, -1},  {56, 0, SNAPSHOT_REFUSED, -1}, {0xFFFF, 0, SNAPSHOT_REFUSED, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        cpu_set_reg(CPU_PC, 0x0101);
        Bytes file = c.extra_length <= 55 ? z80_v23(c.extra_length, c.hardware, 0) : z80_v23(23, c.hardware, 0);
        put16(file, 30, unsigned(c.extra_length));
        append(file, filled_block(8, 0x88));
        write_file(temp_path("hw.z80"), file);
        EXPECT_EQ(load_snapshot(temp_path("hw.z80").c_str()), c.status) << c.extra_length << "/" << c.hardware;
        if (c.status == SNAPSHOT_OK) {
            EXPECT_EQ(machine.hardware, c.loaded_hardware) << c.extra_length << "/" << c.hardware;
            EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x88)) << c.extra_length << "/" << c.hardware;
        } else {
            // Refused: the machine is as it was.
            EXPECT_EQ(machine.hardware, HW_128K);
            EXPECT_EQ(cpu_get_reg(CPU_PC), 0x0101u);
            EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x5A));
        }
    }
}

TEST_F(Snapshot, Z80PagesTheMachineLacksAreDropped) {
    // 48K file with 128K page numbers and a 128K file with pages 0, 11 and 255: the blocks reach no bank,
    // which get the RAM image as it was (here 0x3C) and nothing else.
    for (int slot = 0; slot < SNAPSHOT_SLOT_COUNT; slot++) memset(snapshot_ram[slot], 0x3C, K16);
    Bytes small = z80_v23(54, 0, 0);
    append(small, filled_block(3, 0x33));
    append(small, filled_block(9, 0x99));
    write_file(temp_path("p48.z80"), small);
    ASSERT_EQ(load_snapshot(temp_path("p48.z80").c_str()), SNAPSHOT_OK);
    for (int b = 0; b < 8; b++)
        EXPECT_TRUE(page_filled(memory_ram_bank(b), b == 5 || b == 2 || b == 3 ? 0x3C : 0x5A)) << b;
    Bytes big = z80_v23(54, 4, 0);
    append(big, filled_block(0, 0x00));
    append(big, filled_block(11, 0x11));
    append(big, filled_block(255, 0xFF));
    write_file(temp_path("p128.z80"), big);
    ASSERT_EQ(load_snapshot(temp_path("p128.z80").c_str()), SNAPSHOT_OK);
    EXPECT_EQ(machine.hardware, HW_128K);
    for (int b = 0; b < 8; b++) EXPECT_TRUE(page_filled(memory_ram_bank(b), 0x3C)) << b;
    for (int slot = 8; slot <= 10; slot++) EXPECT_TRUE(page_filled(snapshot_ram[slot], 0x3C)) << slot;
}

TEST_F(Snapshot, Z80Byte29AndInterruptState) {
    // Byte 29: issue bit picks "48k" or "64k"; IM 3 keeps the previous IM; IFF1 leaves a request pending.
    struct Case {
        uint8_t byte29, iff;
        int model;
        unsigned im, pending;
    } cases[] = {
        {0x02, 1, MODEL_64K, 2, 1},  // sets IM 2 for the next case
        {0x07, 0, MODEL_48K, 2, 0},  // IM 3: stays 2
        {0x04, 1, MODEL_48K, 0, 1},
        {0x01, 0, MODEL_64K, 1, 0},
    };
    for (const Case& c : cases) {
        Bytes file = z80_header(sample.pc, 0x00, c.byte29, c.iff);
        append(file, ram48());
        write_file(temp_path("b29.z80"), file);
        ASSERT_EQ(load_snapshot(temp_path("b29.z80").c_str()), SNAPSHOT_OK);
        EXPECT_EQ(settings.model, c.model) << int(c.byte29);
        EXPECT_EQ(machine.keyboard_issue, c.model == MODEL_48K ? 2 : 3) << int(c.byte29);
        EXPECT_EQ(cpu_get_reg(CPU_IM), c.im) << int(c.byte29);
        EXPECT_EQ(cpu_get_reg(CPU_IFF1), unsigned(c.iff)) << int(c.byte29);
        EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), c.pending) << int(c.byte29);
    }
}

TEST_F(Snapshot, ReadingStopsAtTheFormatsBounds) {
    // The largest SNA loads; one byte more is refused, as is a Z80 file longer than twelve longest blocks.
    Bytes sna = sna128(0x05);
    ASSERT_EQ(sna.size(), size_t(SNAPSHOT_SNA_MAX_SIZE));
    Bytes sna_over = sna;
    sna_over.push_back(0);
    Bytes z80_over = z80_v23(54, 4, 0);
    z80_over.resize(SNAPSHOT_Z80_MAX_SIZE + 1);
    struct Case {
        const char* name;
        const Bytes& data;
        int status;
    } cases[] = {{"max.sna", sna, SNAPSHOT_OK},
                 {"over.sna", sna_over, SNAPSHOT_REFUSED},
                 {"over.z80", z80_over, SNAPSHOT_REFUSED}};
    for (const Case& c : cases) {
        write_file(temp_path(c.name), c.data);
        EXPECT_EQ(load_snapshot(temp_path(c.name).c_str()), c.status) << c.name;
    }

    // Blocks past the twelfth are not read: a thirteenth block for bank 1 leaves it alone.
    Bytes many = z80_v23(54, 4, 0);
    for (int n = 0; n < SNAPSHOT_Z80_MAX_BLOCKS; n++) append(many, raw_block(3, Bytes(K16, uint8_t(n))));
    append(many, raw_block(4, Bytes(K16, 0xEE)));
    memset(snapshot_ram[1], 0x42, K16);
    ASSERT_EQ(snapshot_parse(many.data(), many.size(), SNAPSHOT_KIND_Z80), SNAPSHOT_OK);
    EXPECT_TRUE(page_filled(snapshot_ram[0], SNAPSHOT_Z80_MAX_BLOCKS - 1));
    EXPECT_TRUE(page_filled(snapshot_ram[1], 0x42));
}

// A gzip stream cut before its end, or whose checksum does not match, is refused as unreadable, naming the file;
// the whole stream of the same snapshot loads.
TEST_F(Snapshot, DamagedGzipStreamsAreRefused) {
    Bytes z80 = z80_v23(54, 4, 0x03);
    for (int bank = 0; bank < 8; bank++) append(z80, raw_block(bank + 3, page_pattern(bank)));
    for (const char* name : {"whole.z80.gz", "whole.sna.gz"}) {
        write_gzip(temp_path(name), name[6] == 'z' ? z80 : sna128(0x03));
        ASSERT_EQ(load_snapshot(temp_path(name).c_str()), SNAPSHOT_OK) << name;
    }
    struct Case {
        const char* from;
        const char* name;
        bool cut;  // only the first half kept
        int flip;  // byte from the end whose bits are inverted, 0 for none
        const char* reason;
    } cases[] = {{"whole.z80.gz", "cut.z80.gz", true, 0, "gzip stream cut short"},
                 {"whole.z80.gz", "nocrc.z80.gz", false, 8, "incorrect data check"},
                 {"whole.sna.gz", "cut.sna.gz", true, 0, "gzip stream cut short"},
                 {"whole.sna.gz", "tail.sna.gz", false, 0, "gzip stream cut short"}};
    for (const Case& c : cases) {
        Bytes file = read_file(temp_path(c.from));
        if (c.cut) file.resize(file.size() / 2);
        if (c.flip) file[file.size() - size_t(c.flip)] ^= 0xFF;
        if (!c.cut && !c.flip) file.resize(file.size() - 4);  // the length field missing
        write_file(temp_path(c.name), file);
        settings.model = MODEL_48K;
        apply_settings();
        memset(memory_ram_bank(5), 0x5A, K16);
        EXPECT_EQ(load_snapshot(temp_path(c.name).c_str()), SNAPSHOT_CANT_OPEN) << c.name;
        EXPECT_EQ(std::string(safe_file_error()), temp_path(c.name) + ": " + c.reason);
        EXPECT_EQ(machine.hardware, HW_48K) << c.name;
        EXPECT_TRUE(page_filled(memory_ram_bank(5), 0x5A)) << c.name;
    }
}

TEST_F(Snapshot, DamagedFilesLoadWhatTheyHold) {
    // Truncated data is not detected: what arrived is loaded, the rest of the image stays as it was.
    Bytes half = z80_v23(54, 0, 0);
    append(half, raw_block(8, Bytes(K16, 0x81)));
    half.resize(half.size() - K16 / 2);
    write_file(temp_path("half.z80"), half);
    memset(snapshot_ram[0], 0x42, K16);
    ASSERT_EQ(load_snapshot(temp_path("half.z80").c_str()), SNAPSHOT_OK);
    EXPECT_EQ(memory_ram_bank(5)[K16 / 2 - 1], 0x81);
    EXPECT_EQ(memory_ram_bank(5)[K16 / 2], 0x42);

    // Files cut anywhere, a block length that lies, a run marker at the very end: each loads and stops.
    Bytes full = z80_v23(54, 4, 0);
    append(full, filled_block(3, 0x12));
    Bytes lying = full;
    put16(lying, 32 + 54, 3);
    Bytes open_run = z80_header(sample.pc, 0x20, 0x01, 0);
    append(open_run, {0x11, 0xED, 0xED});
    Bytes sna = sna128(0x07);
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {{"cut31.z80", Bytes(full.begin(), full.begin() + 31)},
                 {"cut40.z80", Bytes(full.begin(), full.begin() + 40)},
                 {"cut88.z80", Bytes(full.begin(), full.begin() + 88)},
                 {"lying.z80", lying},
                 {"open-run.z80", open_run},
                 {"cut.sna", Bytes(sna.begin(), sna.begin() + 49181)}};
    for (const Case& c : cases) {
        write_file(temp_path(c.name), c.data);
        EXPECT_EQ(load_snapshot(temp_path(c.name).c_str()), SNAPSHOT_OK) << c.name;
    }
    EXPECT_EQ(machine.hardware, HW_128K);
}

// Memory whose packing has every awkward case: lone EDs (also at a page end), ED pairs, runs of ED,
// runs longer than 255, a lone ED followed by a run, short runs, and noise.
void fill_awkward(uint8_t* page, int seed) {
    uint32_t x = 0x9E3779B9u * uint32_t(seed + 1);
    for (int i = 0; i < K16; i++) {
        x = x * 1103515245u + 12345u;
        page[i] = uint8_t(x >> 24);
    }
    memset(page + 100, 0, 700);
    page[900] = 0xED;
    memset(page + 901, 0x21, 9);
    memset(page + 1000, 0xED, 2);
    memset(page + 1100, 0xED, 300);
    memset(page + 2000, 0x07, 4);
    page[3000] = 0xED;
    page[3001] = 0x00;
    page[K16 - 1] = 0xED;
    page[K16 - 2] = 0x01;
}

struct MachineCopy {
    Regs regs;
    uint8_t hardware, issue, border, port_7ffd, ay_selected;
    uint8_t ay[16];
    Bytes banks[8];
};

MachineCopy copy_machine() {
    MachineCopy m;
    m.regs = {cpu_get_reg(CPU_AF),      cpu_get_reg(CPU_BC),        cpu_get_reg(CPU_DE),     cpu_get_reg(CPU_HL),
              cpu_get_reg(CPU_AF_ALT),  cpu_get_reg(CPU_BC_ALT),    cpu_get_reg(CPU_DE_ALT), cpu_get_reg(CPU_HL_ALT),
              cpu_get_reg(CPU_IX),      cpu_get_reg(CPU_IY),        cpu_get_reg(CPU_SP),     cpu_get_reg(CPU_PC),
              cpu_get_reg(CPU_IR) >> 8, cpu_get_reg(CPU_IR) & 0x7F, cpu_get_reg(CPU_IFF1),   cpu_get_reg(CPU_IFF2),
              cpu_get_reg(CPU_IM)};
    m.hardware = machine.hardware;
    m.issue = machine.keyboard_issue;
    m.border = machine.border_index;
    m.port_7ffd = machine.port_7ffd;
    m.ay_selected = uint8_t(machine.ay_selected);
    memcpy(m.ay, machine.ay_registers, 16);
    for (int b = 0; b < 8; b++) m.banks[b].assign(memory_ram_bank(b), memory_ram_bank(b) + K16);
    return m;
}

void set_registers(const Regs& r) {
    cpu_set_reg(CPU_AF, r.af);
    cpu_set_reg(CPU_BC, r.bc);
    cpu_set_reg(CPU_DE, r.de);
    cpu_set_reg(CPU_HL, r.hl);
    cpu_set_reg(CPU_AF_ALT, r.af_alt);
    cpu_set_reg(CPU_BC_ALT, r.bc_alt);
    cpu_set_reg(CPU_DE_ALT, r.de_alt);
    cpu_set_reg(CPU_HL_ALT, r.hl_alt);
    cpu_set_reg(CPU_IX, r.ix);
    cpu_set_reg(CPU_IY, r.iy);
    cpu_set_reg(CPU_SP, r.sp);
    cpu_set_reg(CPU_PC, r.pc);
    cpu_set_reg(CPU_IR, r.i << 8 | r.r);
    cpu_set_reg(CPU_IFF1, r.iff1);
    cpu_set_reg(CPU_IFF2, r.iff2);
    cpu_set_reg(CPU_IM, r.im);
}

void expect_same_machine(const MachineCopy& a, bool is_128k) {
    MachineCopy b = copy_machine();
    expect_registers(a.regs);
    EXPECT_EQ(b.hardware, a.hardware);
    EXPECT_EQ(b.issue, a.issue);
    EXPECT_EQ(b.border, a.border);
    EXPECT_EQ(b.port_7ffd, a.port_7ffd);
    for (int bank = 0; bank < 8; bank++) {
        if (is_128k || bank == 5 || bank == 2 || bank == 3) {
            EXPECT_EQ(b.banks[bank], a.banks[bank]) << "bank " << bank;
        }
    }
    if (is_128k) {
        EXPECT_EQ(b.ay_selected, a.ay_selected);
        EXPECT_EQ(Bytes(b.ay, b.ay + 16), Bytes(a.ay, a.ay + 16));
    }
}

TEST_F(Snapshot, WriterRoundTrip48k) {
    settings.model = MODEL_48K;
    apply_settings();
    ASSERT_EQ(machine.keyboard_issue, 2);
    for (int b : {5, 2, 3}) fill_awkward(memory_ram_bank(b), b);
    Regs r = {0x1234, 0x2345, 0x3456, 0x4567, 0x5678, 0x6789, 0x789A, 0x89AB, 0x9ABC,
              0xABCD, 0xBCDE, 0xCDEF, 0x47,   0x7E,   0,      1,      2};
    set_registers(r);
    cpu_set_reg(CPU_IR, 0x47FE);  // R bit 7 is stored in the file but, like every loader here, not restored
    port_out(0xFE, 0x05);
    MachineCopy before = copy_machine();
    before.regs.r = 0x7E;
    std::string path = temp_path("rt48.z80");
    ASSERT_EQ(snapshot_save_z80(path.c_str()), SNAPSHOT_OK);

    // The file really is packed and is version 3 of a 48K machine.
    Bytes file = read_gzip(path);
    ASSERT_GT(file.size(), 86u);
    EXPECT_LT(file.size(), size_t(86 + 3 * (K16 + 3)));
    EXPECT_EQ(file[6] | file[7], 0);
    EXPECT_EQ(file[30], 54);
    EXPECT_EQ(file[34], 0);
    EXPECT_EQ(file[12] & 1, 1);

    SetUp();
    ASSERT_EQ(load_snapshot(path.c_str()), SNAPSHOT_OK);
    expect_same_machine(before, false);
    EXPECT_EQ(settings.model, MODEL_48K);
}

TEST_F(Snapshot, WriterRoundTrip128kGzip) {
    for (int b = 0; b < 8; b++) fill_awkward(memory_ram_bank(b), 10 + b);
    memset(memory_ram_bank(4), 0xED, K16);
    memset(memory_ram_bank(6), 0x00, K16);
    port_out(0x7FFD, 0x3E);  // bank 6, screen 7, ROM 1, locked
    for (int n = 0; n < 16; n++) {
        port_out(0xFFFD, unsigned(n));
        port_out(0xBFFD, unsigned(0x30 + n * 9));
    }
    port_out(0xFFFD, 11);
    port_out(0xFE, 0x06);
    Regs r = {0xFEDC, 0xEDCB, 0xDCBA, 0xCBA9, 0xBA98, 0xA987, 0x9876, 0x8765, 0x7654,
              0x6543, 0x5432, 0x4321, 0xFE,   0x01,   1,      1,      1};
    set_registers(r);
    MachineCopy before = copy_machine();
    std::string path = temp_path("rt128.z80.gz");
    ASSERT_EQ(snapshot_save_z80(path.c_str()), SNAPSHOT_OK);
    // Written with gzip: the first two bytes are its magic number.
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 0x1F);
    EXPECT_EQ(fgetc(f), 0x8B);
    fclose(f);

    settings.model = MODEL_48K;
    apply_settings();
    memset(memory_ram_bank(0), 0x66, K16);
    ASSERT_EQ(load_snapshot(path.c_str()), SNAPSHOT_OK);
    expect_same_machine(before, true);
    EXPECT_EQ(machine.screen_bank_offset, 0x8000);
    EXPECT_EQ(memory.slot_pages[3], memory_ram_bank(6));
    EXPECT_EQ(cpu_get_reg(CPU_IRQ_PENDING), 1u);
    port_out(0x7FFD, 0x00);  // still locked
    EXPECT_EQ(machine.port_7ffd, 0x3E);
    EXPECT_EQ(settings.model, MODEL_128K);
}

// Pages the ED ED scheme cannot shrink are stored raw, and packing them stays inside the packer's buffer: ED ED 00
// repeated packs to 5/3 of its size, ED ED pairs to twice it, a lone ED and a byte to the same size.
TEST_F(Snapshot, WriterStoresPagesThatDoNotShrinkRaw) {
    const Bytes pieces[] = {{0xED, 0xED, 0x00}, {0xED, 0xED, 0x01, 0x02}, {0xED, 0x00}, {0x01, 0x02, 0x03}};
    for (int b = 0; b < 8; b++) {
        const Bytes& piece = pieces[b % 4];
        for (int i = 0; i < K16; i++) memory_ram_bank(b)[i] = piece[size_t(i) % piece.size()];
    }
    memset(memory_ram_bank(7), 0x00, K16);  // one page that does pack, for contrast
    MachineCopy before = copy_machine();
    std::string path = temp_path("raw.z80");
    ASSERT_EQ(snapshot_save_z80(path.c_str()), SNAPSHOT_OK);

    Bytes file = read_gzip(path);
    size_t at = 86;
    for (int bank = 0; bank < 8; bank++) {
        ASSERT_LE(at + 3, file.size());
        const unsigned length = file[at] | file[at + 1] << 8;
        EXPECT_EQ(file[at + 2], bank + 3);
        if (bank == 7) {
            EXPECT_LT(length, 300u);
        } else {
            EXPECT_EQ(length, 0xFFFFu) << "bank " << bank;
        }
        at += 3 + (length == 0xFFFF ? K16 : length);
    }
    EXPECT_EQ(at, file.size());

    for (int b = 0; b < 8; b++) memset(memory_ram_bank(b), 0x55, K16);
    ASSERT_EQ(load_snapshot(path.c_str()), SNAPSHOT_OK);
    expect_same_machine(before, true);
}

// A plain Z80 file begins with A and F: with A = 0x1F and F = 0x8B it starts as gzip does, and with C = 0x08 even
// as a gzip header; it still loads, as its bytes have exactly the shape of a Z80 file. A damaged gzip stream named
// without ".gz" stays refused.
TEST_F(Snapshot, APlainFileThatBeginsAsGzipLoads) {
    for (unsigned bc : {0x1234u, 0x0008u}) {
        SCOPED_TRACE(bc);
        cpu_set_reg(CPU_AF, 0x1F8B);
        cpu_set_reg(CPU_BC, bc);
        const std::string path = temp_path("magic.z80");
        ASSERT_EQ(snapshot_save_z80(path.c_str()), SNAPSHOT_OK);
        Bytes file = read_file(path);
        ASSERT_GT(file.size(), 3u);
        ASSERT_EQ(file[0], 0x1F);
        ASSERT_EQ(file[1], 0x8B);
        cpu_set_reg(CPU_AF, 0);
        ASSERT_EQ(load_snapshot(path.c_str()), SNAPSHOT_OK) << safe_file_error();
        EXPECT_EQ(cpu_get_reg(CPU_AF), 0x1F8Bu);
    }
    Bytes sna = sna128(0x03);
    sna[0] = 0x1F;  // I
    sna[1] = 0x8B;  // L'
    write_file(temp_path("magic.sna"), sna);
    ASSERT_EQ(load_snapshot(temp_path("magic.sna").c_str()), SNAPSHOT_OK) << safe_file_error();
    EXPECT_EQ(cpu_get_reg(CPU_IR) >> 8, 0x1Fu);

    write_gzip(temp_path("packed.z80"), z80_v23(54, 4, 0));
    Bytes gz = read_file(temp_path("packed.z80"));
    gz.resize(gz.size() / 2);
    write_file(temp_path("cut.z80"), gz);
    EXPECT_EQ(load_snapshot(temp_path("cut.z80").c_str()), SNAPSHOT_CANT_OPEN);
}

TEST_F(Snapshot, WriterPutsAHaltedProcessorBackOnItsHalt) {
    memory_ram_bank(2)[0x0FFF] = 0x76;  // HALT at 0x8FFF
    cpu_set_reg(CPU_PC, 0x9000);
    cpu_set_reg(CPU_HALTED, 1);
    std::string path = temp_path("halt.z80");
    ASSERT_EQ(snapshot_save_z80(path.c_str()), SNAPSHOT_OK);
    ASSERT_EQ(load_snapshot(path.c_str()), SNAPSHOT_OK);
    EXPECT_EQ(cpu_get_reg(CPU_PC), 0x8FFFu);
    EXPECT_EQ(cpu_get_reg(CPU_HALTED), 0u);
}

TEST_F(Snapshot, WriterReportsAFileItCannotWrite) {
    EXPECT_EQ(snapshot_save_z80(temp_path("no/such/dir.z80").c_str()), SNAPSHOT_CANT_OPEN);
    EXPECT_EQ(snapshot_save_z80(nullptr), SNAPSHOT_NO_PATH);
}

}  // namespace
