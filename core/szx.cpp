// SZX (zx-state) snapshots: reader, writer and the step that rebuilds the machine from a file's blocks.
#include "core/szx.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/ula.h"
#include "cpu/cpu.h"

namespace {

enum {
    HEADER_SIZE = 8,
    BLOCK_HEADER_SIZE = 8,
    Z80R_SIZE = 37,
    Z80R_MIN_SIZE = 29,  // registers, IFFs and IM: a block shorter than this holds no usable processor
    SPCR_SIZE = 8,
    AY_SIZE = 18,
    KEYB_SIZE = 5,
    JOY_SIZE = 6,
    CRTR_SIZE = 36,
    RAMP_HEADER = 3,
    PAGE_SIZE = 0x4000,
    RAMP_COMPRESSED = 1,
    Z80R_EILAST = 1,
    Z80R_HALTED = 2,
    KEYB_ISSUE2 = 1,
    AY_MELODIK = 2,
    INT_HOLD_TSTATES = 32,  // how long the ULA holds the interrupt line
    HALT_OPCODE = 0x76,
};

// Machine ids of the file header this machine can run, and the hardware each runs on (the 16K on a 48K, the
// +2A on the +3's hardware).
int hardware_of_machine_id(int id) {
    switch (id) {
        case 0:
        case 1: return HW_48K;
        case 2: return HW_128K;
        case 3: return HW_PLUS2;
        case 4:
        case 5: return HW_PLUS3;
        default: return -1;
    }
}

const uint8_t MACHINE_IDS[4] = {1, 2, 3, 5};  // by HardwareType

// The keyboard joystick codes of KEYB and JOY, by JoystickType.
const uint8_t JOYSTICK_CODES[4] = {2, 0, 3, 4};

// What a file holds, gathered before anything of the machine changes (all zero when empty, so that the two
// images below cost no start-up time).
struct SzxImage {
    int hardware = HW_48K;
    uint8_t z80r[Z80R_SIZE] = {};
    bool have_spcr = false;
    uint8_t spcr[SPCR_SIZE] = {};
    bool have_ay = false;
    uint8_t ay[AY_SIZE] = {};
    bool have_keyb = false;
    uint32_t keyb_flags = 0;
    bool have_joystick = false;  // the file names a keyboard joystick this machine has
    int joystick = 0;            // its JoystickType
    uint8_t pages[8][PAGE_SIZE] = {};
    bool page_present[8] = {};
};
SzxImage parsed;
SzxImage staging;

// The file as read, one byte over the bound so that an oversized file is told.
uint8_t file_bytes[SZX_MAX_SIZE + 1];

uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool block_is(const uint8_t* id, const char* name) { return memcmp(id, name, 4) == 0; }

// The JoystickType of a KEYB/JOY code; -1 for the kinds this machine does not emulate.
int joystick_of_code(int code) {
    for (int j = 0; j < 4; j++)
        if (JOYSTICK_CODES[j] == code) return j;
    return -1;
}

// Host addresses of the RAM pages a file numbers: the 48K keeps pages 5, 2 and 0 in its three RAM slots.
uint8_t* ram_page(int hardware, int page) {
    if (hardware != HW_48K) return memory_ram_bank(page);
    switch (page) {
        case 5: return memory.slot_pages[1];
        case 2: return memory.slot_pages[2];
        case 0: return memory.slot_pages[3];
        default: return nullptr;
    }
}

// One RAMP block into the image; false (reason set) when it is damaged.
bool read_ramp(const uint8_t* p, uint32_t size, const char** why) {
    if (size < RAMP_HEADER) {
        *why = "a RAM page block too short";
        return false;
    }
    int page = p[2];
    if (page > 7) {
        *why = "a RAM page this machine does not have";
        return false;
    }
    const uint8_t* data = p + RAMP_HEADER;
    uLong length = size - RAMP_HEADER;
    if (get16(p) & RAMP_COMPRESSED) {
        uLongf out = PAGE_SIZE;
        if (uncompress(staging.pages[page], &out, data, length) != Z_OK || out != PAGE_SIZE) {
            *why = "a RAM page whose compressed data is damaged";
            return false;
        }
    } else {
        if (length != PAGE_SIZE) {
            *why = "a RAM page of the wrong length";
            return false;
        }
        memcpy(staging.pages[page], data, PAGE_SIZE);
    }
    staging.page_present[page] = true;
    return true;
}

// Copies the fields of a block that fit in its payload (shorter, older blocks leave the rest at 0).
void take(uint8_t* field, size_t field_size, const uint8_t* p, uint32_t size) {
    memset(field, 0, field_size);
    memcpy(field, p, size < field_size ? size : field_size);
}

// Appends a block header and payload to the output; false when it does not fit.
struct Writer {
    uint8_t* out;
    size_t capacity;
    size_t size;
};
bool put_block(Writer& w, const char* id, const uint8_t* payload, uint32_t size) {
    if (w.size + BLOCK_HEADER_SIZE + size > w.capacity) return false;
    memcpy(w.out + w.size, id, 4);
    put32(w.out + w.size + 4, size);
    memcpy(w.out + w.size + BLOCK_HEADER_SIZE, payload, size);
    w.size += BLOCK_HEADER_SIZE + size;
    return true;
}

// One RAM page, deflated (stored raw in the unlikely case deflate does not shrink it).
bool put_page(Writer& w, int page, const uint8_t* data) {
    static uint8_t block[RAMP_HEADER + PAGE_SIZE + PAGE_SIZE / 64 + 64];
    uLongf packed = sizeof block - RAMP_HEADER;
    bool deflated =
        compress2(block + RAMP_HEADER, &packed, data, PAGE_SIZE, Z_BEST_COMPRESSION) == Z_OK && packed < PAGE_SIZE;
    if (!deflated) {
        memcpy(block + RAMP_HEADER, data, PAGE_SIZE);
        packed = PAGE_SIZE;
    }
    put16(block, deflated ? RAMP_COMPRESSED : 0);
    block[2] = static_cast<uint8_t>(page);
    return put_block(w, "RAMP", block, static_cast<uint32_t>(RAMP_HEADER + packed));
}

}  // namespace

int szx_parse(const uint8_t* data, size_t size, const char** why) {
    static const char* reason;
    if (!why) why = &reason;
    if (size < HEADER_SIZE || memcmp(data, "ZXST", 4) != 0) {
        *why = "not an SZX snapshot";
        return SNAPSHOT_REFUSED;
    }
    if (data[4] != 1) {
        *why = "an SZX major version this machine does not read";
        return SNAPSHOT_REFUSED;
    }
    int hardware = hardware_of_machine_id(data[6]);
    if (hardware < 0) {
        *why = "an SZX snapshot of a model this machine does not emulate";
        return SNAPSHOT_REFUSED;
    }
    staging = SzxImage();
    staging.hardware = hardware;
    bool have_z80r = false;
    size_t pos = HEADER_SIZE;
    while (pos < size) {
        if (size - pos < BLOCK_HEADER_SIZE) {
            *why = "a block header cut short";
            return SNAPSHOT_REFUSED;
        }
        const uint8_t* id = data + pos;
        uint32_t length = get32(data + pos + 4);
        pos += BLOCK_HEADER_SIZE;
        if (length > size - pos) {
            *why = "a block longer than the file";
            return SNAPSHOT_REFUSED;
        }
        const uint8_t* p = data + pos;
        pos += length;
        if (block_is(id, "Z80R")) {
            if (length < Z80R_MIN_SIZE) {
                *why = "a processor block too short";
                return SNAPSHOT_REFUSED;
            }
            take(staging.z80r, sizeof staging.z80r, p, length);
            have_z80r = true;
        } else if (block_is(id, "SPCR")) {
            take(staging.spcr, sizeof staging.spcr, p, length);
            staging.have_spcr = true;
        } else if (block_is(id, "RAMP")) {
            if (!read_ramp(p, length, why)) return SNAPSHOT_REFUSED;
        } else if (block_is(id, "AY\0\0")) {
            take(staging.ay, sizeof staging.ay, p, length);
            staging.have_ay = true;
        } else if (block_is(id, "KEYB")) {
            uint8_t k[KEYB_SIZE] = {};
            take(k, sizeof k, p, length);
            staging.have_keyb = true;
            staging.keyb_flags = get32(k);
            int joystick = length >= KEYB_SIZE ? joystick_of_code(k[4]) : -1;
            staging.have_joystick = joystick >= 0;
            staging.joystick = joystick >= 0 ? joystick : 0;
        }
        // Any other block (the creator, joysticks, disks, ROMs, tapes, ...) is skipped by its length.
    }
    if (!have_z80r) {
        *why = "no processor block";
        return SNAPSHOT_REFUSED;
    }
    parsed = staging;
    return SNAPSHOT_OK;
}

void szx_apply() {
    const SzxImage& s = parsed;
    const uint8_t* r = s.z80r;
    machine.hardware = static_cast<uint8_t>(s.hardware);
    machine.keyboard_issue = s.hardware == HW_48K && (s.keyb_flags & KEYB_ISSUE2) ? 2 : 3;
    machine_reset();
    if (s.hardware != HW_48K) {
        machine.port_7ffd = s.spcr[1];
        machine.port_1ffd = s.hardware == HW_PLUS3 ? s.spcr[2] : 0;
        update_paging();
    }
    for (int page = 0; page < 8; page++) {
        uint8_t* host = ram_page(s.hardware, page);
        // A page the file leaves out is zero-filled.
        if (host) memcpy(host, s.pages[page], PAGE_SIZE);
    }

    cpu_set_reg(CPU_AF, get16(r + 0));
    cpu_set_reg(CPU_BC, get16(r + 2));
    cpu_set_reg(CPU_DE, get16(r + 4));
    cpu_set_reg(CPU_HL, get16(r + 6));
    cpu_set_reg(CPU_AF_ALT, get16(r + 8));
    cpu_set_reg(CPU_BC_ALT, get16(r + 10));
    cpu_set_reg(CPU_DE_ALT, get16(r + 12));
    cpu_set_reg(CPU_HL_ALT, get16(r + 14));
    cpu_set_reg(CPU_IX, get16(r + 16));
    cpu_set_reg(CPU_IY, get16(r + 18));
    cpu_set_reg(CPU_SP, get16(r + 20));
    uint16_t pc = get16(r + 22);
    // A halted processor here sits after its HALT; a writer that left PC on the HALT itself would otherwise have
    // the machine return to it after every interrupt and halt for good.
    if ((r[34] & Z80R_HALTED) && memory_read(pc) == HALT_OPCODE &&
        memory_read(static_cast<uint16_t>(pc - 1)) != HALT_OPCODE)
        pc = static_cast<uint16_t>(pc + 1);
    cpu_set_reg(CPU_PC, pc);
    cpu_set_reg(CPU_IR, unsigned(r[24] << 8 | r[25]));
    cpu_set_reg(CPU_IFF1, r[26] != 0);
    cpu_set_reg(CPU_IFF2, r[27] != 0);
    cpu_set_reg(CPU_IM, r[28] <= 2 ? r[28] : 1);
    cpu_set_reg(CPU_HALTED, (r[34] & Z80R_HALTED) != 0);

    // The beam where the processor left it in its frame.
    int frame = memory.tstates_per_line * memory.lines_per_frame;
    ula_set_frame_tstate(static_cast<int>(get32(r + 29) % static_cast<uint32_t>(frame)));
    ula_redraw();  // every line anew: the memory changed under the renderer's notes of what it drew

    uint8_t border = s.have_spcr ? s.spcr[0] & 7 : 7;
    machine.border_index = static_cast<uint8_t>(0x10 + border);
    machine.last_fe_out = static_cast<uint8_t>((s.spcr[3] & 0x18) | border);
    machine.speaker_level = (machine.last_fe_out >> 4) & 1;

    // A built-in AY on the 128K family; on the 48K only an add-on on the 128K ports.
    bool ay = s.hardware != HW_48K || (s.have_ay && (s.ay[0] & AY_MELODIK));
    if (s.have_ay) {
        machine.ay_selected = s.ay[1] & 0x0F;
        memcpy(machine.ay_registers, s.ay + 2, 16);
        machine.ay_envelope_written = 1;  // the stored shape goes to the synthesiser as a written R13
    }
    machine.ay_present = ay ? 0xFF : 0;
    settings.ay_sound = ay;

    // An interrupt request the ULA still holds is taken as soon as the processor allows, within the hold.
    if (r[33] > 0) {
        cpu_set_reg(CPU_IRQ_DATA, interrupt_bus_byte());
        cpu_set_reg(CPU_IRQ_PENDING, 1);
        machine.irq_held = 1;
    } else {
        cpu_set_reg(CPU_IRQ_PENDING, 0);
        machine.irq_held = 0;
    }

    switch (s.hardware) {
        case HW_48K: settings.model = machine.keyboard_issue > 2 ? MODEL_64K : MODEL_48K; break;
        case HW_128K: settings.model = MODEL_128K; break;
        case HW_PLUS2: settings.model = MODEL_PLUS2; break;
        default: settings.model = MODEL_PLUS3; break;
    }
    if (s.have_joystick) {
        settings.joystick = s.joystick;
        machine.joystick_type = static_cast<uint8_t>(s.joystick);
    }
}

int szx_read(const char* path) {
    if (!path || !path[0]) return SNAPSHOT_NO_PATH;
    long size = safe_read_file(path, file_bytes, SZX_MAX_SIZE);
    if (size == SAFE_READ_TOO_LARGE) {
        safe_file_set_error(path, "larger than an SZX snapshot this machine reads");
        return SNAPSHOT_REFUSED;
    }
    if (size < 0) return SNAPSHOT_CANT_OPEN;
    const char* why = "";
    if (szx_parse(file_bytes, static_cast<size_t>(size), &why) != SNAPSHOT_OK) {
        safe_file_set_error(path, "%s", why);
        return SNAPSHOT_REFUSED;
    }
    return SNAPSHOT_OK;
}

int szx_load(const char* path) {
    int status = szx_read(path);
    if (status == SNAPSHOT_OK) szx_apply();
    return status;
}

size_t szx_encode(uint8_t* out, size_t capacity) {
    Writer w = {out, capacity, 0};
    if (capacity < HEADER_SIZE) return 0;
    const int hw = machine.hardware & 3;
    memcpy(out, "ZXST", 4);
    out[4] = 1;
    out[5] = 4;
    out[6] = MACHINE_IDS[hw];
    out[7] = 0;
    w.size = HEADER_SIZE;

    uint8_t crtr[CRTR_SIZE] = {};
    memcpy(crtr, "QUORIL", 6);
    put16(crtr + 32, 1);
    bool ok = put_block(w, "CRTR", crtr, sizeof crtr);

    uint8_t r[Z80R_SIZE] = {};
    static const CpuReg pairs[12] = {CPU_AF,     CPU_BC,     CPU_DE, CPU_HL, CPU_AF_ALT, CPU_BC_ALT,
                                     CPU_DE_ALT, CPU_HL_ALT, CPU_IX, CPU_IY, CPU_SP,     CPU_PC};
    for (int i = 0; i < 12; i++) put16(r + 2 * i, cpu_get_reg(pairs[i]));
    unsigned ir = cpu_get_reg(CPU_IR);
    r[24] = static_cast<uint8_t>(ir >> 8);
    r[25] = static_cast<uint8_t>(ir);
    r[26] = cpu_get_reg(CPU_IFF1) != 0;
    r[27] = cpu_get_reg(CPU_IFF2) != 0;
    r[28] = static_cast<uint8_t>(cpu_get_reg(CPU_IM));
    put32(r + 29, static_cast<uint32_t>(ula_frame_tstate()));
    r[33] = cpu_get_reg(CPU_IRQ_PENDING) ? INT_HOLD_TSTATES : 0;
    r[34] = cpu_get_reg(CPU_HALTED) ? Z80R_HALTED : 0;
    ok = ok && put_block(w, "Z80R", r, sizeof r);

    uint8_t spcr[SPCR_SIZE] = {};
    spcr[0] = machine.border_index & 7;
    spcr[1] = hw == HW_48K ? 0 : machine.port_7ffd;
    spcr[2] = hw == HW_PLUS3 ? machine.port_1ffd : 0;
    spcr[3] = machine.last_fe_out;
    ok = ok && put_block(w, "SPCR", spcr, sizeof spcr);

    if (hw == HW_48K) {
        static const int pages_48k[3] = {5, 2, 0};
        for (int page : pages_48k) ok = ok && put_page(w, page, ram_page(hw, page));
    } else {
        for (int page = 0; page < 8; page++) ok = ok && put_page(w, page, ram_page(hw, page));
    }

    // Written for the 48K too: its ports read the register file back, so a program may hold values there.
    {
        uint8_t ay[AY_SIZE] = {};
        ay[0] = hw == HW_48K && machine.ay_present ? AY_MELODIK : 0;
        ay[1] = static_cast<uint8_t>(machine.ay_selected & 0x0F);
        memcpy(ay + 2, machine.ay_registers, 16);
        ok = ok && put_block(w, "AY\0\0", ay, sizeof ay);
    }

    uint8_t keyb[KEYB_SIZE] = {};
    put32(keyb, hw == HW_48K && machine.keyboard_issue == 2 ? KEYB_ISSUE2 : 0);
    keyb[4] = JOYSTICK_CODES[machine.joystick_type & 3];
    ok = ok && put_block(w, "KEYB", keyb, sizeof keyb);

    uint8_t joy[JOY_SIZE] = {};
    joy[4] = JOYSTICK_CODES[machine.joystick_type & 3];
    joy[5] = 8;  // no second player
    ok = ok && put_block(w, "JOY\0", joy, sizeof joy);
    return ok ? w.size : 0;
}

int szx_save(const char* path) {
    if (!path || !path[0]) return SNAPSHOT_NO_PATH;
    static uint8_t image[HEADER_SIZE + 16 * BLOCK_HEADER_SIZE + 512 + 8 * (RAMP_HEADER + PAGE_SIZE)];
    size_t size = szx_encode(image, sizeof image);
    if (size == 0) {
        safe_file_set_error(path, "the machine does not fit the snapshot buffer");
        return SNAPSHOT_CANT_OPEN;
    }
    return safe_write_file(path, image, size) ? SNAPSHOT_OK : SNAPSHOT_CANT_OPEN;
}

void szx_program_name(const char* path, char* out, size_t size) {
    const char* base = path ? strrchr(path, '/') : nullptr;
    base = base ? base + 1 : (path ? path : "");
    size_t n = strlen(base);
    const char* dot = strchr(base, '.');
    if (dot == base) dot = strchr(base + 1, '.');  // a leading dot names a hidden file, not an extension
    if (dot) n = static_cast<size_t>(dot - base);
    if (n == 0) {
        base = "quoril";
        n = 6;
    }
    snprintf(out, size, "%.*s", static_cast<int>(n), base);
}

bool szx_free_path(const char* directory, const char* program, char* out, size_t size) {
    const char* sep = directory[0] && directory[strlen(directory) - 1] == '/' ? "" : "/";
    for (int n = 1; n <= 9999; n++) {
        int length = snprintf(out, size, "%s%s%s-%d.szx", directory, sep, program, n);
        if (length < 0 || static_cast<size_t>(length) >= size) return false;
        struct stat st;
        if (lstat(out, &st) != 0) return true;
    }
    return false;
}
