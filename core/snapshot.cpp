// SNA and Z80 snapshot readers, the step that rebuilds the machine from them, and the version 3 Z80 writer.
#include "core/snapshot.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/safe_file.h"
#include "core/szx.h"
#include "cpu/cpu.h"
#include "tape/image.h"

SnapshotRecord snapshot_record;
SnapshotAy snapshot_ay;
uint8_t snapshot_ram[SNAPSHOT_SLOT_COUNT][SNAPSHOT_SLOT_SIZE];

namespace {

enum {
    RAM_48K = 3 * SNAPSHOT_SLOT_SIZE,
    SNA_HEADER_SIZE = 27,
    Z80_HEADER_SIZE = 30,
    Z80_EXTRA_V3 = 54,   // the version 3 header the writer makes
    Z80_EXTRA_MAX = 55,  // version 3 with port 0x1FFD in its last byte (+3 files, which are refused)
    Z80_EXTRA_V2 = 23,
    Z80_RAW_BLOCK = 0xFFFF,
    Z80_HW_48K = 0,
    Z80_HW_128K = 4,
    HALT_OPCODE = 0x76,
};

// 48K RAM of SNA files and of compressed version 1 Z80 files, before it goes into the slots.
uint8_t staging[RAM_48K];
// Set when the last read was of an SZX file (by name, or an archive's entry): its own reader holds it.
bool read_szx;
// Set by the 48K SNA reader: its PC is popped from the machine's memory once the RAM is in place.
bool pop_pc_on_apply;

// A parse works on these copies; they replace the record and the RAM image only when it succeeds.
SnapshotRecord parse_record;
SnapshotAy parse_ay;
uint8_t parse_ram[SNAPSHOT_SLOT_COUNT][SNAPSHOT_SLOT_SIZE];
bool parse_pop_pc;

// The file as read, at most one byte more than the largest snapshot (the excess tells an oversized file).
uint8_t file_bytes[SNAPSHOT_Z80_MAX_SIZE + 1];

// The snapshot bytes being parsed and the read position in them.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Reads up to n bytes; returns how many arrived. Bytes that did not arrive keep their old value.
int read_bytes(ByteReader& in, void* out, int n) {
    size_t left = in.size - in.pos;
    size_t got = size_t(n) < left ? size_t(n) : left;
    memcpy(out, in.data + in.pos, got);
    in.pos += got;
    return int(got);
}

// The next byte, or -1 at the end of the input.
int read_byte(ByteReader& in) { return in.pos < in.size ? in.data[in.pos++] : -1; }

// Expands the ED ED run-length scheme into out until count bytes are produced or the input ends.
void decompress(ByteReader& file, uint8_t* out, int count) {
    int produced = 0;
    int pending_ed = 0;
    while (produced < count) {
        int b = read_byte(file);
        if (b < 0) return;
        if (pending_ed == 2) {
            int value = read_byte(file);
            if (value < 0) return;
            pending_ed = 0;
            int n = b < count - produced ? b : count - produced;
            memset(out + produced, value, size_t(n));
            produced += n;
        } else if (b == 0xED) {
            pending_ed++;
        } else {
            if (pending_ed == 1) {
                pending_ed = 0;
                out[produced++] = 0xED;
                if (produced == count) return;
            }
            out[produced++] = uint8_t(b);
        }
    }
}

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void put_word(uint8_t* p, unsigned value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

bool ends_with(const char* text, size_t length, const char* tail, bool any_case) {
    size_t n = strlen(tail);
    if (length < n) return false;
    const char* p = text + length - n;
    for (size_t k = 0; k < n; k++) {
        char c = any_case ? char(tolower((unsigned char)p[k])) : p[k];
        if (c != tail[k]) return false;
    }
    return true;
}

// SNA: 27-byte header, 48 KiB of RAM, and for 128K snapshots PC, the paging byte and the other banks.
int read_sna(ByteReader& file) {
    uint8_t h[SNA_HEADER_SIZE] = {};
    if (read_bytes(file, h, SNA_HEADER_SIZE) <= 0) return SNAPSHOT_CANT_OPEN;
    int ram_got = read_bytes(file, staging, RAM_48K);
    uint8_t tail[4] = {};
    int tail_got = ram_got == RAM_48K ? read_bytes(file, tail, 4) : 0;

    SnapshotRecord& s = parse_record;
    s.i = h[0];
    s.l_alt = h[1], s.h_alt = h[2], s.e_alt = h[3], s.d_alt = h[4];
    s.c_alt = h[5], s.b_alt = h[6], s.f_alt = h[7], s.a_alt = h[8];
    s.l = h[9], s.h = h[10], s.e = h[11], s.d = h[12], s.c = h[13], s.b = h[14];
    s.iy = word_at(h + 15);
    s.ix = word_at(h + 17);
    s.iff1 = s.iff2 = (h[19] >> 2) & 1;
    s.r = h[20] & 0x7F;
    s.f = h[21], s.a = h[22];
    s.sp = word_at(h + 23);
    s.im = h[25];
    s.border = h[26] & 7;

    if (tail_got == 0) {
        // No issue field: keep the issue the running 48K machine has (2 only when chosen), else issue 3.
        s.is_128k = 0;
        s.issue = machine.hardware == HW_48K && machine.keyboard_issue == 2 ? 2 : 3;
        memcpy(parse_ram[0], staging, RAM_48K);
        parse_pop_pc = true;
        return SNAPSHOT_OK;
    }
    s.is_128k = 1;
    s.pc = word_at(tail);
    s.port_7ffd = tail[2];
    int top = s.port_7ffd & 7;
    memcpy(parse_ram[5], staging, SNAPSHOT_SLOT_SIZE);
    memcpy(parse_ram[2], staging + SNAPSHOT_SLOT_SIZE, SNAPSHOT_SLOT_SIZE);
    memcpy(parse_ram[top], staging + 2 * SNAPSHOT_SLOT_SIZE, SNAPSHOT_SLOT_SIZE);
    static const int rest[] = {0, 1, 3, 4, 6, 7};
    for (int slot : rest)
        if (slot != top) read_bytes(file, parse_ram[slot], SNAPSHOT_SLOT_SIZE);
    return SNAPSHOT_OK;
}

// The register part of the 30-byte Z80 header; flags is byte 12 with 255 taken as 1.
void fill_z80_registers(const uint8_t* h, uint8_t flags) {
    SnapshotRecord& s = parse_record;
    s.a = h[0], s.f = h[1], s.c = h[2], s.b = h[3], s.l = h[4], s.h = h[5];
    s.sp = word_at(h + 8);
    s.i = h[10];
    s.r = h[11] & 0x7F;
    s.border = (flags >> 1) & 7;
    s.e = h[13], s.d = h[14];
    s.c_alt = h[15], s.b_alt = h[16], s.e_alt = h[17], s.d_alt = h[18], s.l_alt = h[19], s.h_alt = h[20];
    s.a_alt = h[21], s.f_alt = h[22];
    s.iy = word_at(h + 23);
    s.ix = word_at(h + 25);
    s.iff1 = h[27] != 0;
    s.iff2 = h[28] != 0;
    if ((h[29] & 3) != 3) s.im = h[29] & 3;
    s.issue = h[29] & 4 ? 2 : 3;
}

// Slot of the RAM image that a version 2/3 memory page goes to.
int page_slot(int page, bool is_128k) {
    if (is_128k) return page >= 3 && page <= 10 ? page - 3 : SNAPSHOT_SPARE_SLOT;
    switch (page) {
        case 8: return 0;
        case 4: return 1;
        case 5: return 2;
        default: return SNAPSHOT_SPARE_SLOT;
    }
}

// Z80 versions 1, 2 and 3.
int read_z80(ByteReader& file) {
    uint8_t h[Z80_HEADER_SIZE] = {};
    if (read_bytes(file, h, Z80_HEADER_SIZE) <= 0) return SNAPSHOT_CANT_OPEN;
    uint8_t flags = h[12] == 255 ? 1 : h[12];
    SnapshotRecord& s = parse_record;

    if (word_at(h + 6) != 0) {
        fill_z80_registers(h, flags);
        memset(&parse_ay, 0, sizeof parse_ay);
        s.pc = word_at(h + 6);
        s.is_128k = 0;
        if (flags & 0x20) {
            decompress(file, staging, RAM_48K);
            memcpy(parse_ram[0], staging, RAM_48K);
        } else {
            for (int slot = 0; slot < 3; slot++) {
                memset(parse_ram[slot], 0, SNAPSHOT_SLOT_SIZE);
                read_bytes(file, parse_ram[slot], SNAPSHOT_SLOT_SIZE);
            }
        }
        return SNAPSHOT_OK;
    }

    uint8_t length_bytes[2] = {};
    read_bytes(file, length_bytes, 2);
    int length = word_at(length_bytes);
    if (length > Z80_EXTRA_MAX) return SNAPSHOT_REFUSED;
    uint8_t extra[Z80_EXTRA_MAX] = {};  // file offsets 32 onwards; a short header leaves zeros
    read_bytes(file, extra, length);
    int hardware = extra[2];
    bool is_128k;
    if (length == Z80_EXTRA_V2) {
        if (hardware == 0 || hardware == 1)
            is_128k = false;
        else if (hardware == 3 || hardware == 4)
            is_128k = true;
        else
            return SNAPSHOT_REFUSED;
    } else {
        if (hardware == 0 || hardware == 1 || hardware == 3)
            is_128k = false;
        else if (hardware >= 4 && hardware <= 6)
            is_128k = true;
        else
            return SNAPSHOT_REFUSED;
    }

    fill_z80_registers(h, flags);
    s.pc = word_at(extra);
    s.is_128k = is_128k;
    s.port_7ffd = extra[3];
    parse_ay.selected = extra[6];
    memcpy(parse_ay.registers, extra + 7, 16);

    uint8_t block[3];
    for (int blocks = 0; blocks < SNAPSHOT_Z80_MAX_BLOCKS && read_bytes(file, block, 3) == 3; blocks++) {
        uint8_t* slot = parse_ram[page_slot(block[2], is_128k)];
        if (word_at(block) == Z80_RAW_BLOCK)
            read_bytes(file, slot, SNAPSHOT_SLOT_SIZE);
        else
            decompress(file, slot, SNAPSHOT_SLOT_SIZE);  // the stored length is not trusted
    }
    return SNAPSHOT_OK;
}

// Packs one 16 KiB page with the ED ED scheme into out (room for the page size + 4 bytes); returns the packed
// length, or -1 when packing does not make the page shorter. The scheme can double a page (a run of two EDs costs
// four bytes), so packing stops as soon as the page size is reached.
int compress_page(const uint8_t* in, uint8_t* out) {
    int n = 0;
    int i = 0;
    while (i < SNAPSHOT_SLOT_SIZE) {
        if (n >= SNAPSHOT_SLOT_SIZE) return -1;  // each step below writes at most four bytes
        uint8_t v = in[i];
        int run = 1;
        while (i + run < SNAPSHOT_SLOT_SIZE && in[i + run] == v && run < 255) run++;
        if (run >= 5 || (v == 0xED && (run >= 2 || i + 1 == SNAPSHOT_SLOT_SIZE))) {
            // A lone ED at the very end is coded as a run, or the reader would take the next byte with it.
            out[n++] = 0xED;
            out[n++] = 0xED;
            out[n++] = uint8_t(run);
            out[n++] = v;
            i += run;
        } else if (v == 0xED) {
            // A lone ED: the byte after it stays literal, so that ED ED never appears by accident.
            out[n++] = 0xED;
            out[n++] = in[i + 1];
            i += 2;
        } else {
            for (int k = 0; k < run; k++) out[n++] = v;
            i += run;
        }
    }
    return n < SNAPSHOT_SLOT_SIZE ? n : -1;
}

// Writes one page as a memory block: packed when that makes it shorter, else raw (length 0xFFFF).
bool write_page(gzFile file, int page, const uint8_t* data) {
    static uint8_t packed[SNAPSHOT_SLOT_SIZE + 4];
    int n = compress_page(data, packed);
    uint8_t block[3];
    block[2] = uint8_t(page);
    if (n < 0) {
        put_word(block, Z80_RAW_BLOCK);
        return gzwrite(file, block, 3) == 3 && gzwrite(file, data, SNAPSHOT_SLOT_SIZE) == SNAPSHOT_SLOT_SIZE;
    }
    put_word(block, unsigned(n));
    return gzwrite(file, block, 3) == 3 && gzwrite(file, packed, unsigned(n)) == n;
}

// Whether data are a whole snapshot of the kind with nothing missing or left over: an SNA of one of its three sizes;
// a version 1 Z80 of 48 KiB raw, or packed up to its end marker; a version 2 or 3 Z80 whose blocks fill it exactly.
bool has_exact_shape(const uint8_t* data, size_t size, SnapshotKind kind) {
    if (kind == SNAPSHOT_KIND_SNA)
        return size == SNA_HEADER_SIZE + RAM_48K || size == SNA_HEADER_SIZE + RAM_48K + 4 + 5 * SNAPSHOT_SLOT_SIZE ||
               size == SNAPSHOT_SNA_MAX_SIZE;
    if (size < Z80_HEADER_SIZE + 2) return false;
    if (word_at(data + 6) != 0) {
        if (!(data[12] & 0x20) || data[12] == 255) return size == Z80_HEADER_SIZE + RAM_48K;
        static const uint8_t end_marker[4] = {0x00, 0xED, 0xED, 0x00};
        return memcmp(data + size - 4, end_marker, 4) == 0;
    }
    const size_t extra = word_at(data + 30);
    if (extra != Z80_EXTRA_V2 && extra != Z80_EXTRA_V3 && extra != Z80_EXTRA_MAX) return false;
    size_t at = 32 + extra;
    while (at + 3 <= size) {
        const unsigned length = word_at(data + at);
        at += 3 + (length == Z80_RAW_BLOCK ? unsigned(SNAPSHOT_SLOT_SIZE) : length);
    }
    return at == size;
}

}  // namespace

SnapshotKind snapshot_kind(const char* path) {
    size_t length = strlen(path);
    if (length > 4 && ends_with(path, length, ".sna", true)) return SNAPSHOT_KIND_SNA;
    if (length > 7) {
        static const char* const gz_names[] = {".SNA.GZ", ".SNA.gz", ".sna.GZ", ".sna.gz"};
        for (const char* tail : gz_names)
            if (ends_with(path, length, tail, false)) return SNAPSHOT_KIND_SNA;
    }
    static const char* const szx_names[] = {".szx", ".szx.gz", ".zx-state", ".zx-state.gz"};
    for (const char* tail : szx_names)
        if (length > strlen(tail) && ends_with(path, length, tail, true)) return SNAPSHOT_KIND_SZX;
    return SNAPSHOT_KIND_Z80;
}

int snapshot_parse(const uint8_t* data, size_t size, SnapshotKind kind) {
    parse_record = snapshot_record;
    parse_ay = snapshot_ay;
    memcpy(parse_ram, snapshot_ram, sizeof parse_ram);
    parse_pop_pc = false;
    ByteReader in = {data, size, 0};
    int status = kind == SNAPSHOT_KIND_SNA ? read_sna(in) : read_z80(in);
    if (status != SNAPSHOT_OK) return status;
    snapshot_record = parse_record;
    snapshot_ay = parse_ay;
    memcpy(snapshot_ram, parse_ram, sizeof snapshot_ram);
    pop_pc_on_apply = parse_pop_pc;
    return SNAPSHOT_OK;
}

int snapshot_read(const char* path) {
    if (!path || !path[0]) return SNAPSHOT_NO_PATH;
    SnapshotKind kind = snapshot_kind(path);
    read_szx = kind == SNAPSHOT_KIND_SZX;
    if (read_szx) return szx_read(path);
    size_t max = kind == SNAPSHOT_KIND_SNA ? SNAPSHOT_SNA_MAX_SIZE : SNAPSHOT_Z80_MAX_SIZE;
    // A ZIP archive: its first entry with a snapshot's name, read as that name says.
    ImageBytes zipped;
    std::string entry;
    int unzipped = image_unzip_file(path, MEDIA_SNAPSHOT, SNAPSHOT_Z80_MAX_SIZE, &zipped, &entry);
    if (unzipped == 0) return SNAPSHOT_CANT_OPEN;
    if (unzipped > 0 && snapshot_kind(entry.c_str()) == SNAPSHOT_KIND_SZX) {
        const char* why = "";
        read_szx = szx_parse(zipped.data, zipped.size, &why) == SNAPSHOT_OK;
        if (!read_szx) safe_file_set_error(path, "%s: %s", entry.c_str(), why);
        return read_szx ? SNAPSHOT_OK : SNAPSHOT_REFUSED;
    }
    if (unzipped > 0) {
        kind = snapshot_kind(entry.c_str());
        max = kind == SNAPSHOT_KIND_SNA ? SNAPSHOT_SNA_MAX_SIZE : SNAPSHOT_Z80_MAX_SIZE;
        if (zipped.size <= max) memcpy(file_bytes, zipped.data, zipped.size);
    }
    long size = unzipped <= 0        ? safe_read_file(path, file_bytes, max)
                : zipped.size <= max ? long(zipped.size)
                                     : long(SAFE_READ_TOO_LARGE);
    if (unzipped <= 0 && size == SAFE_READ_FAILED && !ends_with(path, strlen(path), ".gz", true)) {
        // A plain snapshot may begin with the marks of gzip (a Z80 file whose A and F are 0x1F and 0x8B, an SNA
        // whose I and L' are): read as it is, it is taken when its bytes have exactly the shape of its format, which
        // a damaged gzip stream has no chance of having.
        char reason[256];
        snprintf(reason, sizeof reason, "%s", safe_file_reason());
        long plain = safe_read_plain_file(path, file_bytes, max);
        if (plain >= 0 && has_exact_shape(file_bytes, size_t(plain), kind))
            size = plain;
        else
            safe_file_set_error(path, "%s", reason);
    }
    // A file too large for its format is refused; one that cannot be read is reported as unopenable.
    if (size == SAFE_READ_TOO_LARGE) return SNAPSHOT_REFUSED;
    if (size < 0) return SNAPSHOT_CANT_OPEN;
    int status = snapshot_parse(file_bytes, size_t(size), kind);
    if (status == SNAPSHOT_CANT_OPEN) safe_file_set_error(path, "empty or truncated header");
    if (status == SNAPSHOT_REFUSED) safe_file_set_error(path, "a Z80 snapshot of a kind this machine cannot load");
    return status;
}

void snapshot_apply() {
    SnapshotRecord& s = snapshot_record;
    if (s.is_128k) {
        machine.hardware = HW_128K;
        machine.keyboard_issue = 3;
        machine_reset();
        port_out(0x7FFD, s.port_7ffd);
        for (int bank = 0; bank < 8; bank++) memcpy(memory_ram_bank(bank), snapshot_ram[bank], SNAPSHOT_SLOT_SIZE);
        machine.ay_present = 0xFF;
        memcpy(machine.ay_registers, snapshot_ay.registers, 16);
        machine.ay_envelope_written = 1;  // the stored shape goes to the synthesiser as a written R13
        machine.ay_selected = snapshot_ay.selected & 0x0F;
    } else {
        machine.hardware = HW_48K;
        machine.keyboard_issue = s.issue;
        machine_reset();
        static const int banks_48k[3] = {5, 2, 3};
        for (int slot = 0; slot < 3; slot++)
            memcpy(memory_ram_bank(banks_48k[slot]), snapshot_ram[slot], SNAPSHOT_SLOT_SIZE);
        machine.ay_present = 0;
    }
    if (pop_pc_on_apply) {
        // The SNA return address, read as RETN would: ROM below 0x4000, wrapping from 0xFFFF to 0x0000.
        pop_pc_on_apply = false;
        s.pc = uint16_t(memory_read(s.sp) | memory_read(uint16_t(s.sp + 1)) << 8);
        s.sp = uint16_t(s.sp + 2);
    }

    cpu_set_reg(CPU_AF, unsigned(s.a << 8 | s.f));
    cpu_set_reg(CPU_BC, unsigned(s.b << 8 | s.c));
    cpu_set_reg(CPU_DE, unsigned(s.d << 8 | s.e));
    cpu_set_reg(CPU_HL, unsigned(s.h << 8 | s.l));
    cpu_set_reg(CPU_AF_ALT, unsigned(s.a_alt << 8 | s.f_alt));
    cpu_set_reg(CPU_BC_ALT, unsigned(s.b_alt << 8 | s.c_alt));
    cpu_set_reg(CPU_DE_ALT, unsigned(s.d_alt << 8 | s.e_alt));
    cpu_set_reg(CPU_HL_ALT, unsigned(s.h_alt << 8 | s.l_alt));
    cpu_set_reg(CPU_IX, s.ix);
    cpu_set_reg(CPU_IY, s.iy);
    cpu_set_reg(CPU_SP, s.sp);
    cpu_set_reg(CPU_PC, s.pc);
    cpu_set_reg(CPU_IR, unsigned(s.i << 8 | (s.r & 0x7F)));
    cpu_set_reg(CPU_IFF1, s.iff1);
    cpu_set_reg(CPU_IFF2, s.iff2);
    cpu_set_reg(CPU_IM, s.im);
    if (s.iff1) cpu_set_reg(CPU_IRQ_PENDING, 1);
    machine.border_index = uint8_t(s.border + 0x10);

    switch (machine.hardware) {
        case HW_48K: settings.model = machine.keyboard_issue > 2 ? MODEL_64K : MODEL_48K; break;
        case HW_128K: settings.model = MODEL_128K; break;
        case HW_PLUS2: settings.model = MODEL_PLUS2; break;
        default: settings.model = MODEL_PLUS3; break;
    }
    settings.ay_sound = machine.hardware != HW_48K;
}

int load_snapshot(const char* path) {
    int status = snapshot_read(path);
    if (status == SNAPSHOT_OK && read_szx) szx_apply();
    if (status == SNAPSHOT_OK && !read_szx) snapshot_apply();
    return status;
}

int snapshot_save_z80(const char* path) {
    if (!path || !path[0]) return SNAPSHOT_NO_PATH;
    // +2 and +3 machines are written as 128K ones: the format's +3 kind is one the reader refuses.
    bool is_128k = machine.hardware != HW_48K;
    unsigned pc = cpu_get_reg(CPU_PC);
    // A halted processor sits after its HALT; pointing back at it makes the loaded machine halt again.
    if (cpu_get_reg(CPU_HALTED) && memory_read(uint16_t(pc - 1)) == HALT_OPCODE) pc = uint16_t(pc - 1);
    unsigned af = cpu_get_reg(CPU_AF), bc = cpu_get_reg(CPU_BC), de = cpu_get_reg(CPU_DE);
    unsigned hl = cpu_get_reg(CPU_HL), ir = cpu_get_reg(CPU_IR);
    unsigned af_alt = cpu_get_reg(CPU_AF_ALT);

    uint8_t h[32 + Z80_EXTRA_V3] = {};
    h[0] = uint8_t(af >> 8);
    h[1] = uint8_t(af);
    put_word(h + 2, bc);
    put_word(h + 4, hl);
    put_word(h + 8, cpu_get_reg(CPU_SP));
    h[10] = uint8_t(ir >> 8);
    h[11] = ir & 0x7F;
    h[12] = uint8_t((ir >> 7 & 1) | (machine.border_index & 7) << 1);
    put_word(h + 13, de);
    put_word(h + 15, cpu_get_reg(CPU_BC_ALT));
    put_word(h + 17, cpu_get_reg(CPU_DE_ALT));
    put_word(h + 19, cpu_get_reg(CPU_HL_ALT));
    h[21] = uint8_t(af_alt >> 8);
    h[22] = uint8_t(af_alt);
    put_word(h + 23, cpu_get_reg(CPU_IY));
    put_word(h + 25, cpu_get_reg(CPU_IX));
    h[27] = uint8_t(cpu_get_reg(CPU_IFF1));
    h[28] = uint8_t(cpu_get_reg(CPU_IFF2));
    h[29] = uint8_t((cpu_get_reg(CPU_IM) & 3) | (!is_128k && machine.keyboard_issue == 2 ? 4 : 0));
    put_word(h + 30, Z80_EXTRA_V3);
    put_word(h + 32, pc);
    h[34] = is_128k ? Z80_HW_128K : Z80_HW_48K;
    h[35] = is_128k ? machine.port_7ffd : 0;
    h[38] = uint8_t(machine.ay_selected & 0x0F);
    memcpy(h + 39, machine.ay_registers, 16);
    h[61] = h[62] = 0xFF;  // 0x0000-0x3FFF is ROM

    // Written beside the target and renamed over it only when complete: a full disk keeps the old file.
    SafeOutput out;
    if (!safe_output_open(&out, path)) return SNAPSHOT_CANT_OPEN;
    size_t length = strlen(path);
    gzFile file = safe_output_gzip(&out, ends_with(path, length, ".gz", true) ? "wb9" : "wbT");
    if (!file) {
        safe_output_commit(&out, false);
        return SNAPSHOT_CANT_OPEN;
    }
    bool ok = gzwrite(file, h, sizeof h) == int(sizeof h);
    if (is_128k) {
        for (int bank = 0; bank < 8 && ok; bank++) ok = write_page(file, bank + 3, memory_ram_bank(bank));
    } else {
        ok = ok && write_page(file, 8, memory_ram_bank(5)) && write_page(file, 4, memory_ram_bank(2)) &&
             write_page(file, 5, memory_ram_bank(3));
    }
    if (gzclose(file) != Z_OK) ok = false;
    return safe_output_commit(&out, ok) ? SNAPSHOT_OK : SNAPSHOT_CANT_OPEN;
}
