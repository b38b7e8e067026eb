// CSW recordings (files of version 1 and 2, and TZX block 0x18): run lengths of alternating pulses, counted in
// samples of any rate, RLE or Z-RLE packed.
#include <zlib.h>

#include <cstring>

#include "core/safe_file.h"
#include "tape/tape.h"
#include "tape/tape_player.h"

namespace {

enum {
    CSW_V1_DATA = 0x20,
    CSW_V2_DATA = 0x34,
    CSW_RLE = 1,
    CSW_ZRLE = 2,
    CLOCK = 3500000,
    INFLATE_CHUNK = 1 << 16,
    MAX_PULSE = 0x7FFFFFFF,
};

}  // namespace

bool csw_inflate(const uint8_t* data, size_t size, ImageBytes* unpack, size_t room) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    size_t start = unpack->size;
    int r = Z_OK;
    while (r == Z_OK) {
        if (unpack->size - start >= room || !unpack->reserve(unpack->size + INFLATE_CHUNK)) break;
        size_t chunk = INFLATE_CHUNK;
        if (chunk > room - (unpack->size - start)) chunk = room - (unpack->size - start);
        z.next_out = unpack->data + unpack->size;
        z.avail_out = uInt(chunk);
        r = inflate(&z, Z_NO_FLUSH);
        unpack->size += chunk - z.avail_out;
        if (r == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ends without its end marker
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END) {
        unpack->size = start;
        return false;
    }
    return true;
}

// Each pulse toggles the level; its length comes from the running sample count, so that rounding never builds up.
// A pulse shorter than a T-state is played as one, and only that one T-state is carried into the next.
TapeStep csw_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage == 0) {
        p.pos = 0;
        p.samples = p.tstates = 0;
        p.stage = 1;
        if (b.flags & BLOCK_LEVEL_SET) p.level = (b.flags & BLOCK_LEVEL_HIGH) ? 0 : 1;  // the first toggle gives it
    }
    if (p.stage == 1) {
        const uint8_t* d = tape_block_bytes(b);
        if (p.pos < b.size) {
            uint32_t n = d[p.pos++];
            if (n == 0) {
                if (b.size - p.pos < 4) {
                    p.pos = b.size;  // a long form cut short ends the recording
                    return STEP_QUIET;
                }
                n = tape_u32(d + p.pos);
                p.pos += 4;
            }
            p.samples += n;
            uint64_t edge = p.samples * CLOCK / b.count;
            uint64_t len = 1;
            if (edge > p.tstates) {
                len = edge - p.tstates;
                p.tstates = edge;
            } else {
                p.tstates = edge + 1;
            }
            p.level ^= 1;
            out->len = len > MAX_PULSE ? uint32_t(MAX_PULSE) : uint32_t(len);
            out->phase = TAPE_CSW;
            return STEP_PULSE;
        }
        p.stage = 2;
        return STEP_QUIET;
    }
    return tape_pause_step(b.pause, p, out, 2);  // the pause after a TZX block
}

bool csw_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, ImageBytes* unpack, const char* name) {
    if (size < CSW_V1_DATA) {
        safe_file_set_error(name, "CSW header cut short");
        return false;
    }
    TapeBlock b;
    b.kind = KIND_CSW;
    b.what = "CSW recording";
    uint32_t major = data[0x17], comp, flags, start;
    if (major == 1) {
        b.count = tape_u16(data + 0x19);
        comp = data[0x1B];
        flags = data[0x1C];
        start = CSW_V1_DATA;
    } else if (major == 2) {
        if (size < CSW_V2_DATA || size < size_t(CSW_V2_DATA) + data[0x23]) {
            safe_file_set_error(name, "CSW header cut short");
            return false;
        }
        b.count = tape_u32(data + 0x19);
        comp = data[0x21];
        flags = data[0x22];
        start = CSW_V2_DATA + data[0x23];
    } else {
        safe_file_set_error(name, "CSW version %u is not supported", major);
        return false;
    }
    if (b.count == 0) {
        safe_file_set_error(name, "CSW sample rate 0");
        return false;
    }
    if (comp != CSW_RLE && (comp != CSW_ZRLE || major == 1)) {
        safe_file_set_error(name, "unknown CSW compression %u", comp);
        return false;
    }
    b.flags = BLOCK_LEVEL_SET | ((flags & 1) ? BLOCK_LEVEL_HIGH : 0);
    b.data = start;
    b.size = uint32_t(size - start);
    if (comp == CSW_ZRLE) {
        if (!csw_inflate(data + start, size - start, unpack, TAPE_MAX_BYTES - size)) {
            safe_file_set_error(name, "damaged Z-RLE data, or more than %d MiB of it", int(TAPE_MAX_BYTES >> 20));
            return false;
        }
        b.data = 0;
        b.size = uint32_t(unpack->size);
        b.flags |= BLOCK_UNPACKED;
    }
    return tape_add_block(out, b, name);
}
