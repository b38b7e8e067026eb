// PZX images: tagged blocks of pulses (each held at a level, then the level flips), data bits of given pulse
// sequences, pauses, stops and browse points; unknown tags are skipped by their length.
#include <cstring>

#include "core/safe_file.h"
#include "tape/tape.h"
#include "tape/tape_player.h"

namespace {

enum { TAG_SIZE = 8, MAX_PULSE = 0x7FFFFFFF };

// A pulse of the current PZX level, after which the level flips; a zero length only flips it.
TapeStep pzx_pulse(TapePosition& p, TapePulse* out, uint32_t len, int phase) {
    uint8_t level = p.next_level;
    p.next_level ^= 1;
    if (len == 0) return STEP_QUIET;
    p.level = level;
    out->len = len;
    out->phase = phase;
    return STEP_PULSE;
}

// The fields of a DATA block's header.
struct PzxData {
    uint32_t bits, tail, p0, p1;
    const uint8_t *s0, *s1, *bytes;
    uint32_t have_bits;  // bits actually there
};

bool pzx_data_layout(const TapeBlock& b, PzxData* d) {
    const uint8_t* body = tape_block_bytes(b);
    if (b.size < 8) return false;
    d->bits = tape_u32(body) & 0x7FFFFFFF;
    d->tail = tape_u16(body + 4);
    d->p0 = body[6];
    d->p1 = body[7];
    size_t head = 8 + 2 * size_t(d->p0 + d->p1);
    if (head > b.size) return false;
    d->s0 = body + 8;
    d->s1 = d->s0 + 2 * d->p0;
    d->bytes = body + head;
    uint64_t there = uint64_t(b.size - head) * 8;
    d->have_bits = there < d->bits ? uint32_t(there) : d->bits;
    return true;
}

}  // namespace

// PULS: starts low; entries of a count and a duration (a 15-bit or a 31-bit form).
TapeStep pzx_pulses_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    const uint8_t* d = tape_block_bytes(b);
    if (p.stage == 0) {
        p.stage = 1;
        p.pos = p.sub = 0;
        p.next_level = 0;
    }
    if (p.sub == 0) {
        if (p.pos > b.size || b.size - p.pos < 2) return STEP_DONE;
        uint32_t w = tape_u16(d + p.pos), count = 1;
        p.pos += 2;
        if (w > 0x8000) {
            count = w & 0x7FFF;
            if (b.size - p.pos < 2) return STEP_DONE;
            w = tape_u16(d + p.pos);
            p.pos += 2;
        }
        uint32_t len = w;
        if (w >= 0x8000) {
            if (b.size - p.pos < 2) return STEP_DONE;
            len = (w & 0x7FFF) << 16 | tape_u16(d + p.pos);
            p.pos += 2;
        }
        if (len == 0) {
            p.next_level ^= count & 1;  // zero-length pulses only flip the level
            return STEP_QUIET;
        }
        p.sub = count;
        p.value = len;
    }
    p.sub--;
    return pzx_pulse(p, out, p.value, TAPE_PULSES);
}

// DATA: the initial level from the count's top bit; each bit plays the pulses of its value; then the tail pulse.
TapeStep pzx_data_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    PzxData d;
    if (!pzx_data_layout(b, &d)) return STEP_DONE;
    if (p.stage == 0) {
        p.stage = 1;
        p.pos = p.sub = 0;
        p.next_level = tape_block_bytes(b)[3] >> 7;
    }
    if (p.stage == 1) {
        if (p.pos >= d.have_bits) {
            if (d.have_bits < d.bits) return STEP_CUT;  // the data ends before its bits: the tape stops here
            p.stage = 2;
            return STEP_QUIET;
        }
        bool one = (d.bytes[p.pos >> 3] >> (7 - (p.pos & 7))) & 1;
        uint32_t pulses = one ? d.p1 : d.p0;
        const uint8_t* seq = one ? d.s1 : d.s0;
        if (p.sub >= pulses) {
            p.sub = 0;
            p.pos++;
            return STEP_QUIET;
        }
        uint32_t len = tape_u16(seq + 2 * p.sub++);
        if (p.sub >= pulses) {
            p.sub = 0;
            p.pos++;
        }
        return pzx_pulse(p, out, len, TAPE_DATA);
    }
    if (p.stage == 2) {
        p.stage = 3;
        if (d.tail) return pzx_pulse(p, out, d.tail, TAPE_DATA);
    }
    return STEP_DONE;
}

// PAUS: one level held; the next block sets its own.
TapeStep pzx_pause_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage != 0 || b.pause == 0) return STEP_DONE;
    p.stage = 1;
    p.level = b.level;
    p.next_level = b.level ^ 1;
    out->len = b.pause;
    out->phase = TAPE_PAUSE;
    return STEP_PULSE;
}

bool pzx_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, const char* name) {
    for (size_t at = 0; at < size;) {
        TapeBlock b;
        b.offset = uint32_t(at);
        if (size - at < TAG_SIZE) {
            b.kind = KIND_BROKEN;
            b.what = "damaged block";
            return tape_add_block(out, b, name);
        }
        const uint8_t* tag = data + at;
        uint32_t len = tape_u32(data + at + 4);
        b.data = uint32_t(at + TAG_SIZE);
        size_t there = size - at - TAG_SIZE;
        b.size = there < len ? uint32_t(there) : len;
        bool cut = b.size < len;
        const uint8_t* body = data + b.data;
        b.what = "unknown block";
        if (!memcmp(tag, "PZXT", 4)) {
            if (b.size < 2) {
                safe_file_set_error(name, "PZX header cut short");
                return false;
            }
            if (body[0] > 1) {
                safe_file_set_error(name, "PZX version %u is not supported", body[0]);
                return false;
            }
            b.what = "PZX header";
            b.data += 2;  // the title, then pairs of texts
            b.size -= 2;
        } else if (!memcmp(tag, "PULS", 4)) {
            b.kind = KIND_PZX_PULSES;
            b.what = "pulses";
        } else if (!memcmp(tag, "DATA", 4)) {
            b.kind = KIND_PZX_DATA;
            b.what = "data";  // its fields are checked against its size as it plays
        } else if (!memcmp(tag, "PAUS", 4)) {
            b.what = "pause";
            if (b.size >= 4) {
                uint32_t v = tape_u32(body);
                b.kind = KIND_PZX_PAUSE;
                b.pause = v & 0x7FFFFFFF;
                b.level = uint8_t(v >> 31);
            }
        } else if (!memcmp(tag, "STOP", 4)) {
            b.what = "stop the tape";
            b.kind = b.size >= 2 && tape_u16(body) == 1 ? KIND_STOP_48K : KIND_STOP;
        } else if (!memcmp(tag, "BRWS", 4)) {
            b.what = "browse point";
        }
        if (cut) {
            if (b.kind == KIND_INFO || b.kind == KIND_STOP || b.kind == KIND_STOP_48K) b.kind = KIND_BROKEN;
            b.flags |= BLOCK_CUT;
            return tape_add_block(out, b, name);
        }
        if (!tape_add_block(out, b, name)) return false;
        at += TAG_SIZE + size_t(len);
    }
    return true;
}
