// TZX images: one table maps each block ID to its parser and the kind of block (and so the player) it becomes.
#include <cstring>

#include "core/safe_file.h"
#include "tape/tape_player.h"

namespace {

enum { TZX_HEADER_SIZE = 10, CSW_RLE = 1, CSW_ZRLE = 2 };

// What a parser sees: the block's body (the bytes after its ID, avail of them present) and where it sits.
struct TzxBody {
    const uint8_t* p;
    size_t avail;
    uint32_t at;  // image offset of the body
    ImageBytes* unpack;
    size_t room;  // bytes the unpacked data may still take
};

// A parser fills the block and returns the body's length by its own fields, or -1 when the fields it needs to
// know that length are cut short. Data blocks may have less data than the length says: the player stops there.
using TzxParse = int64_t (*)(const TzxBody& in, TapeBlock* b);

struct TzxBlockType {
    uint8_t id;
    const char* what;
    TzxParse parse;
    uint8_t kind;   // the player
    bool has_data;  // a body cut short still plays what it holds
};

// Fields of the body; need() says whether n bytes are there.
bool need(const TzxBody& in, size_t n) { return in.avail >= n; }
uint32_t w(const TzxBody& in, size_t at) { return tape_u16(in.p + at); }
uint32_t b3(const TzxBody& in, size_t at) { return tape_u24(in.p + at); }
uint32_t dw(const TzxBody& in, size_t at) { return tape_u32(in.p + at); }

// Data from offset `from` of the body, len bytes declared.
void set_data(const TzxBody& in, TapeBlock* b, size_t from, uint32_t len) {
    b->data = in.at + uint32_t(from);
    size_t there = in.avail > from ? in.avail - from : 0;
    b->size = there < len ? uint32_t(there) : len;
    if (b->size < len) b->flags |= BLOCK_CUT;
}

// A data block without data plays only its pause, if it has one.
void pause_only(TapeBlock* b) {
    b->kind = b->pause ? KIND_PAUSE : KIND_INFO;
    b->flags &= uint8_t(~BLOCK_CUT);
}

int64_t parse_standard(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 4)) return -1;
    b->pause = w(in, 0) * TAPE_MS;
    uint32_t len = w(in, 2);
    set_data(in, b, 4, len);
    tape_standard_timing(b, b->size > 0 ? in.p[4] : 0xFF);
    if (len == 0) pause_only(b);
    return 4 + int64_t(len);
}

int64_t parse_turbo(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 0x12)) return -1;
    b->pilot = uint16_t(w(in, 0));
    b->sync1 = uint16_t(w(in, 2));
    b->sync2 = uint16_t(w(in, 4));
    b->zero = uint16_t(w(in, 6));
    b->one = uint16_t(w(in, 8));
    b->count = w(in, 0x0A);
    b->used_bits = in.p[0x0C];
    b->pause = w(in, 0x0D) * TAPE_MS;
    uint32_t len = b3(in, 0x0F);
    set_data(in, b, 0x12, len);
    return 0x12 + int64_t(len);
}

int64_t parse_tone(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 4)) return -1;
    b->pilot = uint16_t(w(in, 0));
    b->count = w(in, 2);
    return 4;
}

int64_t parse_pulses(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 1)) return -1;
    b->count = in.p[0];
    b->data = in.at + 1;
    b->size = 2 * b->count;
    return need(in, 1 + 2 * size_t(b->count)) ? 1 + 2 * int64_t(b->count) : -1;
}

int64_t parse_pure_data(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 0x0A)) return -1;
    b->zero = uint16_t(w(in, 0));
    b->one = uint16_t(w(in, 2));
    b->used_bits = in.p[4];
    b->pause = w(in, 5) * TAPE_MS;
    b->flags |= BLOCK_NO_SYNC;
    uint32_t len = b3(in, 7);
    set_data(in, b, 0x0A, len);
    if (len == 0) pause_only(b);
    return 0x0A + int64_t(len);
}

int64_t parse_direct(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 8)) return -1;
    b->one = uint16_t(w(in, 0));  // T-states a sample
    b->pause = w(in, 2) * TAPE_MS;
    b->used_bits = in.p[4];
    uint32_t len = b3(in, 5);
    set_data(in, b, 8, len);
    if (len == 0) pause_only(b);
    return 8 + int64_t(len);
}

// CSW recording: Z-RLE data is inflated now, so that playing it is reading bytes.
int64_t parse_csw(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 4)) return -1;
    uint32_t len = dw(in, 0);
    if (len < 10 || !need(in, 4 + size_t(len))) return -1;
    b->pause = w(in, 4) * TAPE_MS;
    b->count = b3(in, 6);
    uint32_t comp = in.p[9];
    if (b->count == 0 || (comp != CSW_RLE && comp != CSW_ZRLE)) return -1;
    b->data = in.at + 14;
    b->size = len - 10;
    if (comp == CSW_ZRLE) {
        size_t before = in.unpack->size;
        if (!csw_inflate(in.p + 14, len - 10, in.unpack, in.room)) return -1;
        b->data = uint32_t(before);
        b->size = uint32_t(in.unpack->size - before);
        b->flags |= BLOCK_UNPACKED;
    }
    return 4 + int64_t(len);
}

// Generalized data: the tables and streams its header declares must fit in the block.
int64_t parse_generalized(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 4)) return -1;
    uint32_t len = dw(in, 0);
    if (len < 14 || !need(in, 4 + size_t(len))) return -1;
    const uint8_t* g = in.p + 4;
    uint64_t totp = tape_u32(g + 2), npp = g[6], asp = g[7] ? g[7] : 256;
    uint64_t totd = tape_u32(g + 8), npd = g[12], asd = g[13] ? g[13] : 256;
    uint64_t nb = 0;
    while ((1u << nb) < asd) nb++;
    uint64_t size = 14;
    if (totp > 0) size += asp * (1 + 2 * npp) + 3 * totp;
    if (totd > 0) size += asd * (1 + 2 * npd) + (nb * totd + 7) / 8;
    if (size > len) return -1;
    b->pause = tape_u16(g) * TAPE_MS;
    b->data = in.at + 4;
    b->size = len;
    return 4 + int64_t(len);
}

int64_t parse_pause(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 2)) return -1;
    b->pause = w(in, 0) * TAPE_MS;
    if (b->pause == 0) {
        b->kind = KIND_STOP;  // a pause of 0 stops the tape
        b->what = "stop the tape";
    }
    return 2;
}

// Blocks whose length is a count field times a size, after the field; the data is their text.
template <int field_at, int field_size, int unit, int extra>
int64_t parse_counted(const TzxBody& in, TapeBlock* b) {
    if (!need(in, field_at + field_size)) return -1;
    uint32_t n = field_size == 1 ? in.p[field_at] : field_size == 2 ? w(in, field_at) : dw(in, field_at);
    int64_t len = field_at + field_size + extra + int64_t(n) * unit;
    b->data = in.at + field_at + field_size + extra;
    b->size = uint32_t(int64_t(n) * unit);
    return len;
}

int64_t parse_fixed_2(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 2)) return -1;
    b->jump = int16_t(w(in, 0));
    b->count = w(in, 0);
    return 2;
}

int64_t parse_empty(const TzxBody&, TapeBlock*) { return 0; }

int64_t parse_call(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 2)) return -1;
    b->count = w(in, 0);
    b->data = in.at + 2;
    return need(in, 2 + 2 * size_t(b->count)) ? 2 + 2 * int64_t(b->count) : -1;
}

int64_t parse_select(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 2)) return -1;
    uint32_t len = w(in, 0);
    if (!need(in, 2 + size_t(len))) return -1;
    b->count = len >= 1 ? in.p[2] : 0;
    if (b->count > 0) {
        if (len < 3) return -1;
        b->jump = int16_t(w(in, 3));
    }
    return 2 + int64_t(len);
}

int64_t parse_stop_48k(const TzxBody& in, TapeBlock*) {
    if (!need(in, 4)) return -1;
    return 4 + int64_t(dw(in, 0));
}

int64_t parse_set_level(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 4)) return -1;
    uint32_t len = dw(in, 0);
    if (len == 0) {
        b->kind = KIND_INFO;
        return 4;
    }
    if (!need(in, 5)) return -1;
    b->level = in.p[4] ? 1 : 0;
    return 4 + int64_t(len);
}

int64_t parse_custom(const TzxBody& in, TapeBlock* b) {
    if (!need(in, 14)) return -1;
    b->data = in.at;
    b->size = 10;  // its ID text
    return 14 + int64_t(dw(in, 10));
}

int64_t parse_glue(const TzxBody&, TapeBlock*) { return 9; }

const TzxBlockType tzx_blocks[] = {
    {0x10, "standard data", parse_standard, KIND_DATA, true},
    {0x11, "turbo data", parse_turbo, KIND_DATA, true},
    {0x12, "pure tone", parse_tone, KIND_TONE, false},
    {0x13, "pulse sequence", parse_pulses, KIND_PULSES, false},
    {0x14, "pure data", parse_pure_data, KIND_DATA, true},
    {0x15, "direct recording", parse_direct, KIND_DIRECT, true},
    {0x18, "CSW recording", parse_csw, KIND_CSW, false},
    {0x19, "generalized data", parse_generalized, KIND_GENERALIZED, false},
    {0x20, "pause", parse_pause, KIND_PAUSE, false},
    {0x21, "group start", parse_counted<0, 1, 1, 0>, KIND_INFO, false},
    {0x22, "group end", parse_empty, KIND_INFO, false},
    {0x23, "jump", parse_fixed_2, KIND_JUMP, false},
    {0x24, "loop start", parse_fixed_2, KIND_LOOP_START, false},
    {0x25, "loop end", parse_empty, KIND_LOOP_END, false},
    {0x26, "call sequence", parse_call, KIND_CALL, false},
    {0x27, "return", parse_empty, KIND_RETURN, false},
    {0x28, "select", parse_select, KIND_SELECT, false},
    {0x2A, "stop on 48K", parse_stop_48k, KIND_STOP_48K, false},
    {0x2B, "set level", parse_set_level, KIND_SET_LEVEL, false},
    {0x30, "text", parse_counted<0, 1, 1, 0>, KIND_INFO, false},
    {0x31, "message", parse_counted<1, 1, 1, 0>, KIND_INFO, false},
    {0x32, "archive info", parse_counted<0, 2, 1, 0>, KIND_INFO, false},
    {0x33, "hardware type", parse_counted<0, 1, 3, 0>, KIND_INFO, false},
    {0x34, "emulation info", [](const TzxBody&, TapeBlock*) -> int64_t { return 8; }, KIND_INFO, false},
    {0x35, "custom info", parse_custom, KIND_INFO, false},
    {0x5A, "glue", parse_glue, KIND_INFO, false},
};

const TzxBlockType* block_type(uint8_t id) {
    for (const TzxBlockType& t : tzx_blocks)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace

bool tzx_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, ImageBytes* unpack, const char* name) {
    for (size_t at = TZX_HEADER_SIZE; at < size;) {
        TapeBlock b;
        b.offset = uint32_t(at);
        b.id = data[at];
        const TzxBlockType* type = block_type(b.id);
        TzxBody in = {data + at + 1, size - at - 1, uint32_t(at + 1), unpack,
                      TAPE_MAX_BYTES - size > unpack->size ? TAPE_MAX_BYTES - size - unpack->size : 0};
        int64_t len = -1;
        if (type) {
            b.kind = type->kind;
            b.what = type->what;
            len = type->parse(in, &b);
        }
        bool cut = len >= 0 && uint64_t(len) > in.avail;
        if (!type || len < 0 || (cut && !type->has_data)) {
            // An unsupported block, or a header cut short: the tape stops there.
            b.kind = KIND_BROKEN;
            b.flags = 0;
            b.what = type ? "damaged block" : "unsupported block";
            return tape_add_block(out, b, name);
        }
        if (!tape_add_block(out, b, name)) return false;
        if (cut) return true;
        at += 1 + size_t(len);
    }
    return true;
}
