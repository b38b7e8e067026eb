// TZX player: block set-up, phase steps, loops, jumps and calls, direct and CSW recordings, generalized data.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/machine.h"
#include "core/safe_file.h"
#include "tape/tape.h"

namespace {

enum {
    MS = 3500,                    // T-states per millisecond
    MAX_BLOCKS_PER_SETUP = 8192,  // blocks read without signal before the image counts as broken (jump cycles)
    MAX_PILOT_ENTRIES = 1 << 20,  // generalized data: pilot stream entries kept in memory
    MAX_SYMBOL_STEPS = 256,       // generalized data: empty data symbols skipped in one call
    CSW_RLE = 1,
    CSW_ZRLE = 2,
};

// Offsets of the image's blocks (position of each ID byte), built when a jump first needs them.
std::vector<long> block_index;
long block_index_end;  // position just after the last block, -1 when the scan met a block it cannot read
bool block_index_built;

// Call sequence in progress: block number of the call block, its offsets, the next call to make.
struct CallState {
    bool active;
    int base;
    std::vector<int16_t> offsets;
    size_t next;
};
CallState calls;

// A block producing signal (or stopping the tape) was set up since the loop started or last went round.
bool loop_played;

// Direct recording: T-states per sample.
uint32_t direct_tstates;

// CSW recording: pulses left, sample rate, samples played so far and the T-states they have been given,
// end of the block, the byte source (raw or inflated), and whether the first pulse has started.
struct CswState {
    uint32_t pulses_left;
    uint32_t rate;
    uint64_t samples;
    uint64_t tstates;
    long block_end;
    uint32_t raw_left;  // compressed or raw bytes of the block not yet read from the file
    bool zrle;
    z_stream z;
    bool z_open;
    uint8_t in[512];
    uint8_t out[4096];
    uint32_t out_pos, out_len;
    bool z_done;
    bool started;
};
CswState csw;

// Generalized data: symbol tables (flags, then up to max_pulses lengths each), pilot stream, data stream reader.
struct GeneralizedState {
    int pilot_pulses, data_pulses;                  // NPP, NPD
    int pilot_symbols, data_symbols;                // ASP, ASD (1..256)
    std::vector<uint16_t> pilot_table, data_table;  // (1 + pulses) words per symbol, first word the flags
    std::vector<uint8_t> pilot_stream;              // 3 bytes per entry: symbol, repetitions (2)
    uint32_t pilot_entries, pilot_entry, reps_left;
    uint32_t data_left;   // data symbols still to play
    int bits_per_symbol;  // NB
    uint8_t cur_byte;
    int cur_bits;            // bits of cur_byte not yet used
    const uint16_t* symbol;  // current symbol (flags word first), null between symbols
    int symbol_pulses, pulse_index;
    int stage;  // 0 pilot stream, 1 data stream, 2 finished
    int current_pilot_symbol;
    long block_end;
};
GeneralizedState gen;

uint32_t pause_of(uint32_t ms) { return ms * MS; }

bool skip_bytes(gzFile f, uint32_t n) {
    uint8_t buf[1024];
    while (n > 0) {
        unsigned chunk = n < sizeof buf ? n : sizeof buf;
        int got = gzread(f, buf, chunk);
        if (got != int(chunk)) return false;
        n -= chunk;
    }
    return true;
}

bool read_field_from(gzFile f, int n, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int b = gzgetc(f);
        if (b < 0) return false;
        v |= uint32_t(b) << (8 * i);
    }
    *out = v;
    return true;
}

// Skips the body of a block after its ID; false for an unknown ID or a body cut short.
bool skip_block_body(gzFile f, int id) {
    uint32_t a = 0, b = 0;
    switch (id) {
        case 0x10: return skip_bytes(f, 2) && read_field_from(f, 2, &a) && skip_bytes(f, a);
        case 0x11: return skip_bytes(f, 15) && read_field_from(f, 3, &a) && skip_bytes(f, a);
        case 0x12: return skip_bytes(f, 4);
        case 0x13: return read_field_from(f, 1, &a) && skip_bytes(f, 2 * a);
        case 0x14: return skip_bytes(f, 7) && read_field_from(f, 3, &a) && skip_bytes(f, a);
        case 0x15: return skip_bytes(f, 5) && read_field_from(f, 3, &a) && skip_bytes(f, a);
        case 0x18:
        case 0x19:
        case 0x2A:
        case 0x2B: return read_field_from(f, 4, &a) && skip_bytes(f, a);
        case 0x20:
        case 0x23:
        case 0x24: return skip_bytes(f, 2);
        case 0x21:
        case 0x30: return read_field_from(f, 1, &a) && skip_bytes(f, a);
        case 0x22:
        case 0x25:
        case 0x27: return true;
        case 0x26: return read_field_from(f, 2, &a) && skip_bytes(f, 2 * a);
        case 0x28:
        case 0x32: return read_field_from(f, 2, &a) && skip_bytes(f, a);
        case 0x31: return skip_bytes(f, 1) && read_field_from(f, 1, &a) && skip_bytes(f, a);
        case 0x33: return read_field_from(f, 1, &a) && skip_bytes(f, 3 * a);
        case 0x34: return skip_bytes(f, 8);
        case 0x35: return skip_bytes(f, 10) && read_field_from(f, 4, &b) && skip_bytes(f, b);
        case 0x5A: return skip_bytes(f, 9);
        default: return false;
    }
}

// Scans the image through a second handle and records where every block starts.
void build_block_index() {
    block_index_built = true;
    block_index.clear();
    block_index_end = -1;
    gzFile f = safe_gzopen_read(tape.name);
    if (!f) return;
    if (skip_bytes(f, 10)) {
        for (;;) {
            long at = gztell(f);
            int id = gzgetc(f);
            if (id < 0) {
                block_index_end = at;
                break;
            }
            block_index.push_back(at);
            if (!skip_block_body(f, id)) break;
        }
    }
    gzclose(f);
}

// Block number of the block starting at a file position, -1 when none does.
int block_number(long at) {
    if (!block_index_built) build_block_index();
    for (size_t i = 0; i < block_index.size(); i++)
        if (block_index[i] == at) return int(i);
    return -1;
}

// Moves to a block by number (one past the last reaches the end of the image); false when there is none.
bool seek_block(long target) {
    if (!block_index_built) build_block_index();
    if (target < 0 || target > long(block_index.size())) return false;
    long at = target == long(block_index.size()) ? block_index_end : block_index[size_t(target)];
    return at >= 0 && gzseek(tape.file, at, SEEK_SET) == at;
}

// Relative jump from the block at `from`; a jump to itself is refused (it would never produce signal).
bool jump_from(long from, int offset) {
    int here = block_number(from);
    if (here < 0 || offset == 0) return false;
    return seek_block(long(here) + offset);
}

// A broken image: back to the first block, stopped.
bool fail() {
    tape_restart_file();
    machine.tape_stopped = 1;
    return false;
}

// Last-byte rule: only the top used_bits bits of a block's last byte are played.
void last_byte_rule() {
    if (tape.used_bits < 8) {
        int shift = 8 - tape.used_bits;
        tape.data_byte = uint8_t(tape.data_byte >> shift);
        tape.bit_mask = uint8_t(tape.bit_mask >> shift);
    }
}

// Reads the first data byte of a block; false when the block is cut short.
bool first_data_byte() {
    int b = tape_read_byte();
    if (b < 0) return false;
    tape.data_byte = uint8_t(b);
    tape.bit_mask = 0x80;
    return true;
}

// Silence after a recording block, or straight on to the next block.
void end_with_pause() {
    tape.pulse_first = tape.pulse_second = 0;
    if (tape.pause_tstates > 0) {
        tape.counter = tape.pause_tstates;
        tape_phase = TAPE_PAUSE;
    } else {
        tape_phase = TAPE_BETWEEN_BLOCKS;
    }
}

// --- CSW recording ---

void csw_close() {
    if (csw.z_open) inflateEnd(&csw.z);
    csw.z_open = false;
}

// Next byte of the run-length stream; -1 at its end.
int csw_byte() {
    if (!csw.zrle) {
        if (csw.raw_left == 0) return -1;
        csw.raw_left--;
        return tape_read_byte();
    }
    while (csw.out_pos >= csw.out_len) {
        if (csw.z_done) return -1;
        if (csw.z.avail_in == 0 && csw.raw_left > 0) {
            uint32_t n = csw.raw_left < sizeof csw.in ? csw.raw_left : uint32_t(sizeof csw.in);
            int got = gzread(tape.file, csw.in, n);
            if (got <= 0) {
                csw.z_done = true;
                return -1;
            }
            csw.raw_left -= uint32_t(got);
            csw.z.next_in = csw.in;
            csw.z.avail_in = uInt(got);
        }
        csw.z.next_out = csw.out;
        csw.z.avail_out = sizeof csw.out;
        int r = inflate(&csw.z, Z_NO_FLUSH);
        csw.out_pos = 0;
        csw.out_len = uint32_t(sizeof csw.out - csw.z.avail_out);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR) ||
            (csw.out_len == 0 && csw.z.avail_in == 0 && csw.raw_left == 0))
            csw.z_done = true;
    }
    return csw.out[csw.out_pos++];
}

// Length of the next CSW pulse in T-states; false when the recording is over.
bool csw_next_pulse(uint32_t* len) {
    if (csw.pulses_left == 0) return false;
    int b = csw_byte();
    if (b < 0) return false;
    uint32_t samples = uint32_t(b);
    if (samples == 0) {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) {
            int c = csw_byte();
            if (c < 0) return false;
            v |= uint32_t(c) << (8 * i);
        }
        samples = v;
    }
    csw.pulses_left--;
    csw.samples += samples;
    uint64_t total = csw.samples * 3500000u / csw.rate;  // whole-tape rounding, so no drift builds up
    uint64_t n = total - csw.tstates;
    csw.tstates = total;
    *len = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    return true;
}

void csw_finish() {
    csw_close();
    end_with_pause();
    if (gzseek(tape.file, csw.block_end, SEEK_SET) != csw.block_end) tape_phase = TAPE_END;
}

bool setup_csw() {
    uint32_t block_len, pause, rate, comp, pulses;
    if (!tape_read_field(4, &block_len) || block_len < 10) return fail();
    long data_start = gztell(tape.file);
    if (!tape_read_field(2, &pause) || !tape_read_field(3, &rate) || !tape_read_field(1, &comp) ||
        !tape_read_field(4, &pulses))
        return fail();
    if (rate == 0 || (comp != CSW_RLE && comp != CSW_ZRLE)) return fail();
    csw_close();
    csw.block_end = data_start + long(block_len);
    csw.raw_left = block_len - 10;
    csw.pulses_left = pulses;
    csw.rate = rate;
    csw.samples = csw.tstates = 0;
    csw.zrle = comp == CSW_ZRLE;
    csw.z_done = false;
    csw.out_pos = csw.out_len = 0;
    csw.started = false;
    if (csw.zrle) {
        memset(&csw.z, 0, sizeof csw.z);
        if (inflateInit(&csw.z) != Z_OK) return fail();
        csw.z_open = true;
    }
    tape.pause_tstates = pause_of(pause);
    tape.pulse_first = tape.pulse_second = 0;
    tape_phase = TAPE_CSW;
    return true;
}

// --- Generalized data ---

// Reads a symbol table of count symbols with max_pulses lengths each.
bool read_symbols(std::vector<uint16_t>* table, int count, int max_pulses) {
    table->assign(size_t(count) * size_t(1 + max_pulses), 0);
    for (size_t i = 0; i < table->size(); i++) {
        uint32_t v;
        bool flags = i % size_t(1 + max_pulses) == 0;
        if (!tape_read_field(flags ? 1 : 2, &v)) return false;
        (*table)[i] = uint16_t(v);
    }
    return true;
}

bool setup_generalized() {
    uint32_t block_len, pause, totp, npp, asp, totd, npd, asd;
    if (!tape_read_field(4, &block_len)) return fail();
    long body = gztell(tape.file);
    if (!tape_read_field(2, &pause) || !tape_read_field(4, &totp) || !tape_read_field(1, &npp) ||
        !tape_read_field(1, &asp) || !tape_read_field(4, &totd) || !tape_read_field(1, &npd) ||
        !tape_read_field(1, &asd))
        return fail();
    gen.block_end = body + long(block_len);
    gen.pilot_pulses = int(npp);
    gen.data_pulses = int(npd);
    gen.pilot_symbols = asp ? int(asp) : 256;
    gen.data_symbols = asd ? int(asd) : 256;
    gen.bits_per_symbol = 0;
    while ((1 << gen.bits_per_symbol) < gen.data_symbols) gen.bits_per_symbol++;
    // The tables and streams must fit in the block as declared.
    uint64_t need = 14;
    if (totp > 0) need += uint64_t(gen.pilot_symbols) * (1 + 2 * npp) + uint64_t(totp) * 3;
    if (totd > 0) need += uint64_t(gen.data_symbols) * (1 + 2 * npd) + (uint64_t(totd) * gen.bits_per_symbol + 7) / 8;
    if (need > block_len || totp > MAX_PILOT_ENTRIES) return fail();
    gen.pilot_entries = totp;
    if (totp > 0) {
        if (!read_symbols(&gen.pilot_table, gen.pilot_symbols, gen.pilot_pulses)) return fail();
        gen.pilot_stream.resize(size_t(totp) * 3);
        if (gzread(tape.file, gen.pilot_stream.data(), unsigned(totp * 3)) != int(totp * 3)) return fail();
    }
    if (totd > 0 && !read_symbols(&gen.data_table, gen.data_symbols, gen.data_pulses)) return fail();
    gen.data_left = totd;
    gen.pilot_entry = 0;
    gen.reps_left = 0;
    gen.cur_bits = 0;
    gen.symbol = nullptr;
    gen.stage = 0;
    tape.pause_tstates = pause_of(pause);
    tape.pulse_first = tape.pulse_second = 0;
    tape_phase = TAPE_GENERALIZED;
    return true;
}

void start_symbol(const uint16_t* symbol, int pulses) {
    gen.symbol = symbol;
    gen.symbol_pulses = pulses;
    gen.pulse_index = 0;
}

// Next data symbol number from the data stream; -1 when the stream is cut short.
int read_data_symbol() {
    int v = 0;
    for (int i = 0; i < gen.bits_per_symbol; i++) {
        if (gen.cur_bits == 0) {
            int b = tape_read_byte();
            if (b < 0) return -1;
            gen.cur_byte = uint8_t(b);
            gen.cur_bits = 8;
        }
        v = v << 1 | (gen.cur_byte >> 7);
        gen.cur_byte = uint8_t(gen.cur_byte << 1);
        gen.cur_bits--;
    }
    return v;
}

// Next pulse of the block: 1 with its length and level set, 0 at the end, -1 when the search must go on later.
int generalized_next_pulse(uint32_t* len) {
    for (int steps = 0; steps < MAX_SYMBOL_STEPS; steps++) {
        if (gen.symbol && gen.pulse_index < gen.symbol_pulses && gen.symbol[1 + gen.pulse_index] != 0) {
            if (gen.pulse_index == 0) {
                switch (gen.symbol[0] & 3) {
                    case 0: tape.level = uint8_t(1 - tape.level); break;
                    case 1: break;
                    case 2: tape.level = 0; break;
                    default: tape.level = 1; break;
                }
            } else {
                tape.level = uint8_t(1 - tape.level);
            }
            *len = gen.symbol[1 + gen.pulse_index++];
            return 1;
        }
        gen.symbol = nullptr;
        if (gen.stage == 0) {
            if (gen.reps_left > 0) {
                const uint16_t* sym = &gen.pilot_table[size_t(gen.current_pilot_symbol) * (1 + gen.pilot_pulses)];
                // A symbol without pulses plays nothing however often it is repeated.
                gen.reps_left = gen.pilot_pulses > 0 && sym[1] != 0 ? gen.reps_left - 1 : 0;
                start_symbol(sym, gen.pilot_pulses);
            } else if (gen.pilot_entry < gen.pilot_entries) {
                const uint8_t* e = &gen.pilot_stream[size_t(gen.pilot_entry++) * 3];
                if (e[0] >= gen.pilot_symbols) return 0;
                gen.current_pilot_symbol = e[0];
                gen.reps_left = uint32_t(e[1] | e[2] << 8);
            } else {
                gen.stage = 1;
            }
        } else if (gen.stage == 1 && gen.data_left > 0) {
            gen.data_left--;
            int s = read_data_symbol();
            if (s < 0 || s >= gen.data_symbols) return 0;
            start_symbol(&gen.data_table[size_t(s) * (1 + gen.data_pulses)], gen.data_pulses);
        } else {
            gen.stage = 2;
            return 0;
        }
    }
    return -1;
}

void generalized_finish() {
    end_with_pause();
    if (gzseek(tape.file, gen.block_end, SEEK_SET) != gen.block_end) tape_phase = TAPE_END;
}

}  // namespace

void tzx_forget() {
    block_index.clear();
    block_index_built = false;
    calls.active = false;
    calls.offsets.clear();
    csw_close();
}

// Reads blocks until one that produces signal (or stops the tape) is set up.
static bool read_blocks();

bool tzx_next_block() {
    bool played = read_blocks();
    if (played || machine.tape_stopped) loop_played = true;
    return played;
}

static bool read_blocks() {
    for (int n = 0; n < MAX_BLOCKS_PER_SETUP; n++) {
        long start = gztell(tape.file);
        int id = tape_read_byte();
        if (id < 0) {
            tape_phase = TAPE_END;
            return false;
        }
        uint32_t a, b, c, d, e;
        switch (id) {
            case 0x10:
                if (!tape_read_field(2, &a) || !tape_read_field(2, &b)) return fail();
                if (b == 0) continue;  // no data: nothing to play
                tape.level = 0;
                tape.pilot_len = 2168;
                tape.sync1_len = 667;
                tape.sync2_len = 735;
                tape.zero_len = 852;
                tape.one_len = 1710;
                tape.used_bits = 8;
                tape.pause_tstates = pause_of(a ? a : 10);
                tape.bytes_left = b;
                if (!first_data_byte()) return fail();
                tape_phase = TAPE_PILOT;
                tape.pulse_first = tape.pulse_second = 2168;
                tape.counter = tape.data_byte < 0x80 ? 3228 : 1614;
                return true;
            case 0x11:
                if (!tape_read_field(2, &tape.pilot_len) || !tape_read_field(2, &tape.sync1_len) ||
                    !tape_read_field(2, &tape.sync2_len) || !tape_read_field(2, &tape.zero_len) ||
                    !tape_read_field(2, &tape.one_len) || !tape_read_field(2, &a) || !tape_read_field(1, &b) ||
                    !tape_read_field(2, &c) || !tape_read_field(3, &d))
                    return fail();
                if (d == 0) continue;
                tape.counter = a / 2;
                tape.used_bits = uint8_t(b);
                tape.pause_tstates = pause_of(c ? c : 10);
                tape.bytes_left = d;
                if (!first_data_byte()) return fail();
                tape_phase = TAPE_PILOT;
                tape.level = 0;
                tape.pulse_first = tape.pulse_second = tape.pilot_len;
                return true;
            case 0x12:
                if (!tape_read_field(2, &a) || !tape_read_field(2, &b)) return fail();
                tape.pilot_len = tape.pulse_first = a;
                tape.pulse_second = 0;
                tape.counter = b;
                tape_phase = TAPE_PURE_TONE;
                if (b == 0) {
                    tape_phase = TAPE_BETWEEN_BLOCKS;
                    continue;
                }
                return true;
            case 0x13:
                if (!tape_read_field(1, &a)) return fail();
                tape.counter = a;
                if (a == 0) continue;
                if (!tape_read_field(2, &b)) return fail();
                tape.pulse_first = b;
                tape.pulse_second = 0;
                tape_phase = TAPE_PULSES;
                return true;
            case 0x14:
                if (!tape_read_field(2, &tape.zero_len) || !tape_read_field(2, &tape.one_len) ||
                    !tape_read_field(1, &a) || !tape_read_field(2, &b) || !tape_read_field(3, &c))
                    return fail();
                if (c == 0) continue;
                tape.level = 0;
                tape.used_bits = uint8_t(a);
                tape.pause_tstates = pause_of(b);
                tape.bytes_left = c;
                if (!first_data_byte()) return fail();
                if (tape.bytes_left == 1) last_byte_rule();
                tape.pulse_first = tape.pulse_second = 0;
                tape_phase = TAPE_DATA;
                tape.counter = 0;
                return true;
            case 0x15:
                if (!tape_read_field(2, &a) || !tape_read_field(2, &b) || !tape_read_field(1, &c) ||
                    !tape_read_field(3, &d))
                    return fail();
                if (d == 0) continue;
                direct_tstates = a;
                tape.pause_tstates = pause_of(b);
                tape.used_bits = uint8_t(c);
                tape.bytes_left = d;
                if (!first_data_byte()) return fail();
                if (tape.bytes_left == 1) last_byte_rule();
                tape.pulse_first = tape.pulse_second = 0;
                tape_phase = TAPE_DIRECT;
                return true;
            case 0x18:
                if (!setup_csw()) return false;
                return true;
            case 0x19:
                if (!setup_generalized()) return false;
                return true;
            case 0x20:
                if (!tape_read_field(2, &a)) return fail();
                tape_output(0);
                tape.pulse_first = tape.pulse_second = 0;
                tape.counter = pause_of(a);
                tape_phase = a ? TAPE_PAUSE : TAPE_PAUSE_STOP;
                return true;
            case 0x21:
            case 0x30:
                if (!tape_read_field(1, &a) || !skip_bytes(tape.file, a)) return fail();
                continue;
            case 0x22: continue;
            case 0x23: {
                if (!tape_read_field(2, &a) || !jump_from(start, int16_t(a))) return fail();
                continue;
            }
            case 0x24:
                if (!tape_read_field(2, &a)) return fail();
                tape.loop_count = a;
                tape.loop_start = gztell(tape.file);
                loop_played = false;
                continue;
            case 0x25:
                // A pass that played nothing would play nothing again: no need to read it more times.
                if (tape.loop_count > 1 && loop_played) {
                    loop_played = false;
                    tape.loop_count--;
                    if (gzseek(tape.file, tape.loop_start, SEEK_SET) != tape.loop_start) return fail();
                } else {
                    tape.loop_count = 0;
                }
                continue;
            case 0x26: {
                if (!tape_read_field(2, &a)) return fail();
                std::vector<int16_t> offsets(a);
                for (uint32_t i = 0; i < a; i++) {
                    if (!tape_read_field(2, &b)) return fail();
                    offsets[i] = int16_t(b);
                }
                if (a == 0) continue;
                int here = block_number(start);
                if (here < 0) return fail();
                calls.active = true;
                calls.base = here;
                calls.offsets.swap(offsets);
                calls.next = 1;
                if (calls.offsets[0] == 0 || !seek_block(long(here) + calls.offsets[0])) return fail();
                continue;
            }
            case 0x27:
                if (!calls.active) continue;
                if (calls.next < calls.offsets.size()) {
                    int16_t off = calls.offsets[calls.next++];
                    if (off == 0 || !seek_block(long(calls.base) + off)) return fail();
                } else {
                    calls.active = false;
                    if (!seek_block(long(calls.base) + 1)) return fail();
                }
                continue;
            case 0x28: {
                if (!tape_read_field(2, &a) || !tape_read_field(1, &b)) return fail();
                if (b == 0) {
                    if (a < 1 || !skip_bytes(tape.file, a - 1)) return fail();
                    continue;
                }
                if (!tape_read_field(2, &c) || !jump_from(start, int16_t(c))) return fail();
                continue;
            }
            case 0x2A:
                if (!tape_read_field(4, &a) || !skip_bytes(tape.file, a)) return fail();
                if (machine.hardware == HW_48K) {
                    machine.tape_stopped = 1;
                    return false;
                }
                continue;
            case 0x2B:
                if (!tape_read_field(4, &a)) return fail();
                if (a > 0) {
                    if (!tape_read_field(1, &b) || !skip_bytes(tape.file, a - 1)) return fail();
                    tape.level = b ? 1 : 0;
                    tape_output(tape.level);
                }
                continue;
            case 0x31:
                if (!tape_read_field(1, &a) || !tape_read_field(1, &b) || !skip_bytes(tape.file, b)) return fail();
                continue;
            case 0x32:
                if (!tape_read_field(2, &a) || !skip_bytes(tape.file, a)) return fail();
                continue;
            case 0x33:
                if (!tape_read_field(1, &a) || !skip_bytes(tape.file, 3 * a)) return fail();
                continue;
            case 0x34:
                if (!skip_bytes(tape.file, 8)) return fail();
                continue;
            case 0x35:
                if (!skip_bytes(tape.file, 10) || !tape_read_field(4, &e) || !skip_bytes(tape.file, e)) return fail();
                continue;
            case 0x5A:
                if (!skip_bytes(tape.file, 9)) return fail();
                continue;
            default: return fail();
        }
    }
    return fail();
}

void tzx_step(uint32_t t, int edge) {
    switch (tape_phase) {
        case TAPE_PILOT:
            tape_output(edge);
            if (tape.counter > 0) {
                tape.counter--;
                tape.pulse_first = tape_first_after(tape.pilot_len, t);
                tape.pulse_second = tape.pilot_len;
            } else {
                tape.bit_mask = 0x80;
                tape.pulse_first = tape_first_after(tape.sync1_len, t);
                tape.pulse_second = tape.sync2_len;
                tape_phase = TAPE_DATA;
                if (tape.bytes_left == 1) last_byte_rule();
            }
            break;
        case TAPE_DATA: {
            tape_output(edge);
            uint32_t len = (tape.data_byte & tape.bit_mask) ? tape.one_len : tape.zero_len;
            tape.pulse_first = tape_first_after(len, t);
            tape.pulse_second = len;
            tape.bit_mask >>= 1;
            if (tape.bit_mask) break;
            tape.bytes_left--;
            if (tape.bytes_left > 0) {
                tape.bit_mask = 0x80;
                int b = tape_read_byte();
                if (b < 0) {
                    tape_restart_file();
                    machine.tape_stopped = 0;
                    tape.level = 0;
                    tape_phase = TAPE_END;
                    break;
                }
                tape.data_byte = uint8_t(b);
                if (tape.bytes_left == 1) last_byte_rule();
            } else {
                tape.bit_mask = 0;
                if (tape.pause_tstates > 0) {
                    tape.counter = tape.pause_tstates;
                    tape_phase = TAPE_CLOSING_EDGE;
                } else {
                    tape_phase = TAPE_END_NO_PAUSE;
                }
            }
            break;
        }
        case TAPE_PAUSE:
        case TAPE_PAUSE_STOP:
            tape_output(0);
            tape.level = 0;
            if (tape.counter > t) {
                tape.counter -= t;
            } else {
                tape.counter = 0;
                if (tape_phase == TAPE_PAUSE_STOP) machine.tape_stopped = 1;
                tape_phase = TAPE_BETWEEN_BLOCKS;
            }
            break;
        case TAPE_END:
            tape_output(edge);
            tape.level = 0;
            tape_phase = TAPE_BETWEEN_BLOCKS;
            machine.tape_stopped = 1;
            break;
        case TAPE_PURE_TONE:
            tape_output(edge);
            tape.level = uint8_t(1 - tape.level);
            if (--tape.counter == 0) {
                tape_phase = TAPE_BETWEEN_BLOCKS;
                tape.owed += t;  // the next block's first pulse starts that much earlier
            } else {
                tape.pulse_first = tape_first_after(tape.pilot_len, t);
                tape.pulse_second = 0;
            }
            break;
        case TAPE_PULSES: {
            tape_output(edge);
            tape.level = uint8_t(1 - tape.level);
            if (--tape.counter == 0) {
                tape_phase = TAPE_BETWEEN_BLOCKS;
                tape.owed += t;
                break;
            }
            uint32_t len;
            if (!tape_read_field(2, &len)) {
                tape_restart_file();
                machine.tape_stopped = 1;
                tape.level = 0;
                break;
            }
            tape.pulse_first = tape_first_after(len, t);
            tape.pulse_second = 0;
            break;
        }
        case TAPE_END_NO_PAUSE:
            tape_output(edge);
            tape_phase = TAPE_BETWEEN_BLOCKS;
            tape.owed += t;
            break;
        case TAPE_CLOSING_EDGE:
            tape_output(edge);
            tape.pulse_first = tape_first_after(3500, t);
            tape.pulse_second = 0;
            tape_phase = TAPE_PAUSE;
            break;
        case TAPE_DIRECT:
            if (tape.bytes_left == 0 || tape.bit_mask == 0) {
                end_with_pause();
                break;
            }
            tape.level = (tape.data_byte & tape.bit_mask) ? 1 : 0;
            tape_output(tape.level);
            tape.pulse_first = tape_first_after(direct_tstates, t);
            tape.pulse_second = 0;
            tape.bit_mask >>= 1;
            if (tape.bit_mask == 0 && --tape.bytes_left > 0) {
                int b = tape_read_byte();
                if (b < 0) {
                    tape_restart_file();
                    tape.level = 0;
                    tape_phase = TAPE_END;
                    break;
                }
                tape.data_byte = uint8_t(b);
                tape.bit_mask = 0x80;
                if (tape.bytes_left == 1) last_byte_rule();
            }
            break;
        case TAPE_CSW: {
            uint32_t len;
            if (!csw_next_pulse(&len)) {
                csw_finish();
                break;
            }
            if (csw.started) tape.level = uint8_t(1 - tape.level);
            csw.started = true;
            tape_output(tape.level);
            tape.pulse_first = tape_first_after(len, t);
            tape.pulse_second = 0;
            break;
        }
        case TAPE_GENERALIZED: {
            uint32_t len = 0;
            int r = generalized_next_pulse(&len);
            if (r == 0) {
                generalized_finish();
            } else if (r < 0) {
                tape.owed += t;  // many empty symbols: go on searching in the next call
            } else {
                tape_output(tape.level);
                tape.pulse_first = tape_first_after(len, t);
                tape.pulse_second = 0;
            }
            break;
        }
        default: tape_output(edge); break;
    }
}
