// Tape player: an image read once into a list of blocks, the pulse engine that plays every edge at its own T-state
// (also in the middle of a slice, when the processor reads the EAR port), the TAP parser, the players of the
// kinds of block the formats share, navigation, the listing and the position record.
#include "tape/tape.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/machine.h"
#include "core/safe_file.h"
#include "tape/tape_player.h"

int tape_phase = TAPE_BETWEEN_BLOCKS;
int tape_edge_at = 0;
TapePlayer tape_player;

static_assert(std::has_unique_object_representations_v<TapePosition>, "the position record has no padding");

namespace {

// The firmware's own signal: pilot, syncs and bit halves in T-states, pilot pulses of headers and of data.
enum {
    ROM_PILOT = 2168,
    ROM_SYNC1 = 667,
    ROM_SYNC2 = 735,
    ROM_ZERO = 855,
    ROM_ONE = 1710,
    ROM_HEADER_PULSES = 8063,
    ROM_DATA_PULSES = 3223,
    TAP_PAUSE_MS = 1000,
    NO_SYMBOL = 0xFFFFFFFF,
    MAX_RUN = 1 << 16,       // samples of one level played as one pulse (direct recordings)
    MAX_PULSE = 0x7FFFFFFF,  // longest pulse, T-states
};

// Stages of the players; every player starts at 0.
enum { STAGE_START = 0, STAGE_PLAY = 1 };
enum { DATA_PILOT = 1, DATA_SYNC1, DATA_SYNC2, DATA_BITS, DATA_PAUSE };

// --- Pulses shared by the players ---

// A pulse that begins with an edge from the level the previous one left.
TapeStep edge(TapePosition& p, TapePulse* out, uint32_t len, int phase) {
    p.level ^= 1;
    out->len = len;
    out->phase = phase;
    return STEP_PULSE;
}

// A pulse at a given level.
TapeStep hold(TapePosition& p, TapePulse* out, uint8_t level, uint32_t len, int phase) {
    p.level = level;
    out->len = len;
    out->phase = phase;
    return STEP_PULSE;
}

}  // namespace

TapeStep tape_pause_step(uint32_t pause, TapePosition& p, TapePulse* out, uint32_t first) {
    if (pause == 0) return STEP_DONE;
    if (p.stage == first) {
        p.stage = first + 1;
        if (!p.quiet && p.level == 0)
            return hold(p, out, 1, pause < TAPE_MS ? pause : uint32_t(TAPE_MS), TAPE_CLOSING_EDGE);
        p.stage = first + 2;
        return hold(p, out, 0, pause, TAPE_PAUSE);
    }
    if (p.stage == first + 1 && pause > TAPE_MS) {
        p.stage = first + 2;
        return hold(p, out, 0, pause - TAPE_MS, TAPE_PAUSE);
    }
    return STEP_DONE;
}

namespace {

// Bits a data block plays: all of its bytes but the last, and the used bits of the last (used bits 0 plays one 0
// bit, as the mask shifted to nothing does).
uint32_t data_bits(const TapeBlock& b) {
    if (b.size == 0) return 0;
    uint32_t last = b.used_bits == 0 ? 1 : b.used_bits > 8 ? 8 : b.used_bits;
    return (b.size - 1) * 8 + last;
}

bool data_bit(const TapeBlock& b, uint32_t n) {
    if (b.used_bits == 0 && n >= (b.size - 1) * 8) return false;
    return (tape_block_bytes(b)[n >> 3] >> (7 - (n & 7))) & 1;
}

// --- Block players ---

TapeStep info_step(const TapeBlock&, TapePosition&, TapePulse*) { return STEP_DONE; }

// Pilot, two syncs, two pulses a bit, the pause (TAP blocks, standard, turbo and pure data).
TapeStep data_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    switch (p.stage) {
        case STAGE_START:
            p.count = b.count;
            p.pos = p.sub = 0;
            p.stage = (b.flags & BLOCK_NO_SYNC) ? DATA_BITS : DATA_PILOT;
            return STEP_QUIET;
        case DATA_PILOT:
            if (p.count > 0) {
                p.count--;
                return edge(p, out, b.pilot, TAPE_PILOT);
            }
            p.stage = DATA_SYNC1;
            return edge(p, out, b.sync1, TAPE_PILOT);
        case DATA_SYNC1: p.stage = DATA_SYNC2; return edge(p, out, b.sync2, TAPE_PILOT);
        case DATA_SYNC2:
        case DATA_BITS:
            if (p.pos < data_bits(b)) {
                p.stage = DATA_BITS;
                uint32_t len = data_bit(b, p.pos) ? b.one : b.zero;
                if (p.sub) p.pos++;
                p.sub ^= 1;
                return edge(p, out, len, TAPE_DATA);
            }
            if (b.flags & BLOCK_CUT) return STEP_CUT;
            p.stage = DATA_PAUSE;
            return STEP_QUIET;
        default: return tape_pause_step(b.pause, p, out, DATA_PAUSE);
    }
}

// Pulses of one length.
TapeStep tone_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage == STAGE_START) {
        p.count = b.count;
        p.stage = STAGE_PLAY;
    }
    if (p.count == 0) return STEP_DONE;
    p.count--;
    return edge(p, out, b.pilot, TAPE_PURE_TONE);
}

// Pulses of their own lengths, 16 bits each.
TapeStep pulses_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage == STAGE_START) {
        p.pos = 0;
        p.stage = STAGE_PLAY;
    }
    if (p.pos >= b.count) return STEP_DONE;
    uint32_t len = tape_u16(tape_block_bytes(b) + 2 * p.pos++);
    return edge(p, out, len, TAPE_PULSES);
}

// One level a sample; a run of equal samples is one pulse. Then the pause.
TapeStep direct_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage == STAGE_START) {
        p.pos = 0;
        p.stage = STAGE_PLAY;
    }
    if (p.stage == STAGE_PLAY) {
        uint32_t bits = b.size == 0 ? 0 : (b.size - 1) * 8 + (b.used_bits >= 1 && b.used_bits <= 8 ? b.used_bits : 8);
        if (p.pos < bits) {
            const uint8_t* d = tape_block_bytes(b);
            auto sample = [d](uint32_t n) { return uint8_t((d[n >> 3] >> (7 - (n & 7))) & 1); };
            uint32_t per = b.one ? b.one : 1;
            uint32_t most = MAX_PULSE / per < MAX_RUN ? MAX_PULSE / per : MAX_RUN;
            uint8_t level = sample(p.pos);
            uint32_t run = 1;
            while (run < most && p.pos + run < bits && sample(p.pos + run) == level) run++;
            p.pos += run;
            return hold(p, out, level, run * per, TAPE_DIRECT);
        }
        if (b.flags & BLOCK_CUT) return STEP_CUT;
        p.stage = STAGE_PLAY + 1;
    }
    return tape_pause_step(b.pause, p, out, STAGE_PLAY + 1);
}

// A pause block: silence (a zero-length data block with a pause is one too).
TapeStep pause_block_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    if (p.stage == STAGE_START) p.stage = STAGE_PLAY;
    return tape_pause_step(b.pause, p, out, STAGE_PLAY);
}

// The tape stops here; playing goes on with the next block.
TapeStep stop_step(const TapeBlock&, TapePosition& p, TapePulse*) {
    p.block++;
    p.level = 0;
    return STEP_STOP;
}

TapeStep stop_48k_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    return machine.hardware == HW_48K ? stop_step(b, p, out) : STEP_DONE;
}

// Moves to a block relative to one; one past the last reaches the end of the tape. Offset 0 would never end.
TapeStep move_from(TapePosition& p, uint32_t from, int offset) {
    int64_t target = int64_t(from) + offset;
    if (offset == 0 || target < 0 || target > int64_t(tape_player.blocks.size())) return STEP_CUT;
    p.block = uint32_t(target);
    return STEP_MOVED;
}

TapeStep jump_step(const TapeBlock& b, TapePosition& p, TapePulse*) { return move_from(p, p.block, b.jump); }

// The first choice of a select block (there is no one to ask).
TapeStep select_step(const TapeBlock& b, TapePosition& p, TapePulse*) {
    return b.count == 0 ? STEP_DONE : move_from(p, p.block, b.jump);
}

TapeStep loop_start_step(const TapeBlock& b, TapePosition& p, TapePulse*) {
    p.loop_start = p.block + 1;
    p.loop_left = b.count;
    p.loop_played = 0;
    return STEP_DONE;
}

// A pass that played nothing would play nothing again: the loop ends then.
TapeStep loop_end_step(const TapeBlock&, TapePosition& p, TapePulse*) {
    if (p.loop_left > 1 && p.loop_played) {
        p.loop_left--;
        p.loop_played = 0;
        p.block = p.loop_start;
        return STEP_MOVED;
    }
    p.loop_left = 0;
    return STEP_DONE;
}

int call_offset(const TapeBlock& call, uint32_t n) { return int16_t(tape_u16(tape_block_bytes(call) + 2 * n)); }

TapeStep call_step(const TapeBlock& b, TapePosition& p, TapePulse*) {
    if (b.count == 0) return STEP_DONE;
    p.call_active = 1;
    p.call_block = p.block;
    p.call_next = 1;
    return move_from(p, p.block, call_offset(b, 0));
}

TapeStep return_step(const TapeBlock&, TapePosition& p, TapePulse*) {
    if (!p.call_active || p.call_block >= tape_player.blocks.size()) return STEP_DONE;
    const TapeBlock& call = tape_player.blocks[p.call_block];
    if (p.call_next < call.count) return move_from(p, p.call_block, call_offset(call, p.call_next++));
    p.call_active = 0;
    return move_from(p, p.call_block, 1);
}

TapeStep set_level_step(const TapeBlock& b, TapePosition& p, TapePulse*) {
    p.level = b.level;
    return STEP_DONE;
}

TapeStep broken_step(const TapeBlock&, TapePosition&, TapePulse*) { return STEP_CUT; }

// Generalized data: the layout of the block's tables, worked out from its header (checked when it was parsed).
struct Generalized {
    const uint8_t* body;
    uint32_t totp, npp, asp, totd, npd, asd, nb;
    const uint8_t *pilot_table, *prle, *data_table, *stream;
};

Generalized generalized_layout(const TapeBlock& b) {
    Generalized g;
    g.body = tape_block_bytes(b);
    g.totp = tape_u32(g.body + 2);
    g.npp = g.body[6];
    g.asp = g.body[7] ? g.body[7] : 256;
    g.totd = tape_u32(g.body + 8);
    g.npd = g.body[12];
    g.asd = g.body[13] ? g.body[13] : 256;
    g.nb = 0;
    while ((1u << g.nb) < g.asd) g.nb++;
    g.pilot_table = g.body + 14;
    g.prle = g.pilot_table + (g.totp ? g.asp * (1 + 2 * g.npp) : 0);
    g.data_table = g.prle + 3 * g.totp;
    g.stream = g.data_table + (g.totd ? g.asd * (1 + 2 * g.npd) : 0);
    return g;
}

// Stages: pilot and sync symbols, data symbols, the pause. count is the pulse of the current symbol (NO_SYMBOL
// between symbols), value the symbol, pos the stream entry or data symbol, sub the repetitions left.
TapeStep generalized_step(const TapeBlock& b, TapePosition& p, TapePulse* out) {
    enum { PILOT = 1, DATA, PAUSE };
    if (p.stage == STAGE_START) {
        p.stage = PILOT;
        p.pos = p.sub = 0;
        p.count = NO_SYMBOL;
    }
    if (p.stage == PAUSE || p.stage == PAUSE + 1 || p.stage == PAUSE + 2)
        return tape_pause_step(b.pause, p, out, PAUSE);
    Generalized g = generalized_layout(b);
    uint32_t pulses = p.stage == PILOT ? g.npp : g.npd;
    const uint8_t* table = p.stage == PILOT ? g.pilot_table : g.data_table;
    if (p.count != NO_SYMBOL) {
        // A position of another image: its symbol is not in this block's tables.
        if (p.stage == PILOT ? (g.totp == 0 || p.value >= g.asp) : (g.totd == 0 || p.value >= g.asd)) return STEP_CUT;
        const uint8_t* sym = table + p.value * (1 + 2 * pulses);
        uint32_t len = p.count < pulses ? tape_u16(sym + 1 + 2 * p.count) : 0;
        if (len != 0) {
            if (p.count++ > 0) return edge(p, out, len, TAPE_GENERALIZED);
            switch (sym[0] & 3) {
                case 0: return edge(p, out, len, TAPE_GENERALIZED);
                case 1: return hold(p, out, p.level, len, TAPE_GENERALIZED);
                case 2: return hold(p, out, 0, len, TAPE_GENERALIZED);
                default: return hold(p, out, 1, len, TAPE_GENERALIZED);
            }
        }
        p.count = NO_SYMBOL;  // a 0 ends the symbol early
    }
    if (p.stage == PILOT) {
        if (p.sub == 0) {
            if (p.pos >= g.totp) {
                p.stage = DATA;
                p.pos = 0;
                return STEP_QUIET;
            }
            const uint8_t* e = g.prle + 3 * p.pos++;
            if (e[0] >= g.asp) return STEP_CUT;
            p.value = e[0];
            p.sub = tape_u16(e + 1);
            // A symbol without pulses plays nothing however often it is repeated.
            if (g.npp == 0 || tape_u16(g.pilot_table + p.value * (1 + 2 * g.npp) + 1) == 0) p.sub = 0;
            return STEP_QUIET;
        }
        p.sub--;
        p.count = 0;
        return STEP_QUIET;
    }
    if (p.pos >= g.totd) {
        p.stage = PAUSE;
        return STEP_QUIET;
    }
    uint32_t sym = 0;
    for (uint32_t i = 0; i < g.nb; i++) {
        uint64_t bit = uint64_t(p.pos) * g.nb + i;
        sym = sym << 1 | ((g.stream[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    p.pos++;
    if (sym >= g.asd) return STEP_CUT;
    p.value = sym;
    p.count = 0;
    return STEP_QUIET;
}

// --- The engine ---

void stop_tape() {
    machine.tape_stopped = 1;
    tape_phase = TAPE_BETWEEN_BLOCKS;
}

// A broken image, or one cut short: back to the first block, stopped.
void cut_tape() {
    tape_restart_file();
    machine.tape_stopped = 1;
}

// The end of the image: a TAP image is rewound, the others stay at their end.
void end_of_tape() {
    if (tape_player.format == TAPE_FORMAT_TAP)
        cut_tape();
    else
        stop_tape();
}

// Starts the next pulse; false when the tape stopped instead.
bool next_pulse() {
    TapePosition& p = tape_player.at;
    const std::vector<TapeBlock>& blocks = tape_player.blocks;
    for (uint32_t quiet = 0; quiet < TAPE_MAX_QUIET_STEPS; quiet++) {
        if (p.block >= blocks.size()) {
            end_of_tape();
            return false;
        }
        const TapeBlock& b = blocks[p.block];
        TapePulse pulse;
        TapeStep step = tape_block_steps[b.kind](b, p, &pulse);
        if (step == STEP_DONE && (b.flags & BLOCK_CUT)) step = STEP_CUT;
        machine.tape_ear_level = p.level;
        switch (step) {
            case STEP_PULSE:
                p.left = pulse.len ? pulse.len : 1;  // shorter than a T-state: played as one
                p.quiet = pulse.phase == TAPE_PAUSE;
                p.loop_played = 1;
                tape_phase = pulse.phase;
                return true;
            case STEP_QUIET: break;
            case STEP_DONE:
                p.block++;
                p.stage = STAGE_START;
                break;
            case STEP_MOVED: p.stage = STAGE_START; break;
            case STEP_STOP:
                p.stage = STAGE_START;
                stop_tape();
                return false;
            case STEP_CUT: cut_tape(); return false;
        }
    }
    cut_tape();  // a cycle of blocks that never plays anything
    return false;
}

// Plays t T-states: every pulse that ends within them, and the next one starts at its own T-state.
void advance(uint32_t t) {
    TapePosition& p = tape_player.at;
    while (t >= p.left) {
        t -= p.left;
        p.left = 0;
        if (!next_pulse()) return;
    }
    p.left -= t;
}

// Notes where in the slice the next edge falls, so that port reads before it need not call in.
void note_edge() {
    const TapePosition& p = tape_player.at;
    uint64_t at = uint64_t(p.slice_done) + p.left;
    tape_edge_at = at < uint64_t(INT32_MAX) ? int(at) : INT32_MAX;
}

// Kinds whose blocks carry data (the places Up and Down move to), and the pulses that lead into them.
bool carries_data(const TapeBlock& b) {
    return b.kind == KIND_DATA || b.kind == KIND_PZX_DATA || b.kind == KIND_DIRECT || b.kind == KIND_CSW ||
           b.kind == KIND_GENERALIZED;
}

bool leads_in(const TapeBlock& b) { return b.kind == KIND_TONE || b.kind == KIND_PULSES || b.kind == KIND_PZX_PULSES; }

// T-states a block plays, the pause after it included (0 for blocks without signal), spending at most *budget
// steps of its player; false when they ran out first.
bool block_tstates(size_t i, uint64_t* total, uint64_t* budget) {
    TapePosition s;
    s.block = uint32_t(i);
    const TapeBlock& b = tape_player.blocks[i];
    *total = 0;
    uint32_t quiet = 0;
    for (; *budget > 0 && quiet < TAPE_MAX_QUIET_STEPS; --*budget) {
        TapePulse pulse;
        TapeStep step = tape_block_steps[b.kind](b, s, &pulse);
        if (step == STEP_PULSE) {
            *total += pulse.len ? pulse.len : 1;
            quiet = 0;
        } else if (step == STEP_QUIET) {
            quiet++;
        } else {
            return true;
        }
    }
    return false;
}

// The name of a standard header ("Bytes: SCREEN$"), empty for any other block.
std::string header_label(const TapeBlock& b) {
    if (b.kind != KIND_DATA || b.size != 19) return "";
    const uint8_t* d = tape_block_bytes(b);
    static const char* const types[4] = {"Program", "Number array", "Character array", "Bytes"};
    if (d[0] != 0x00 || d[1] > 3) return "";
    std::string name;
    for (int i = 2; i < 12; i++) name += d[i] >= 32 && d[i] < 127 ? char(d[i]) : '?';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return std::string(types[d[1]]) + ": " + name;
}

// A text block's text (groups, descriptions, messages, PZX headers and browse points), up to its first NUL.
std::string block_text(const TapeBlock& b) {
    std::string text;
    const uint8_t* d = tape_block_bytes(b);
    for (uint32_t i = 0; i < b.size && i < 64 && d[i]; i++) text += d[i] >= 32 && d[i] < 127 ? char(d[i]) : ' ';
    return text;
}

}  // namespace

const TapeBlockStep tape_block_steps[KIND_COUNT] = {
    info_step,        data_step,   tone_step,      pulses_step,     direct_step,     csw_step,       generalized_step,
    pause_block_step, stop_step,   stop_48k_step,  jump_step,       loop_start_step, loop_end_step,  call_step,
    return_step,      select_step, set_level_step, pzx_pulses_step, pzx_data_step,   pzx_pause_step, broken_step,
};

const uint8_t* tape_block_bytes(const TapeBlock& b) {
    return ((b.flags & BLOCK_UNPACKED) ? tape_player.unpack.data : tape_player.image.data) + b.data;
}

bool tape_add_block(std::vector<TapeBlock>* out, const TapeBlock& b, const char* name) {
    if (out->size() >= TAPE_MAX_BLOCKS) {
        safe_file_set_error(name, "more than %d blocks", int(TAPE_MAX_BLOCKS));
        return false;
    }
    out->push_back(b);
    return true;
}

// TAP: blocks of a 16-bit length and the bytes the firmware saved, played with its own timing.
bool tap_parse(const uint8_t* data, size_t size, std::vector<TapeBlock>* out, const char* name) {
    for (size_t at = 0; at + 2 <= size;) {
        uint32_t len = tape_u16(data + at);
        TapeBlock b;
        b.offset = uint32_t(at);
        b.data = uint32_t(at + 2);
        b.what = "standard data";
        b.id = 0x10;
        if (len == 0) {
            b.what = "empty block";  // holds nothing to play, not even a flag
        } else {
            b.kind = KIND_DATA;
            b.size = uint32_t(size - at - 2 < len ? size - at - 2 : len);
            if (b.size < len) b.flags = BLOCK_CUT;
            tape_standard_timing(&b, b.size > 0 ? data[at + 2] : 0xFF);
            b.pause = TAP_PAUSE_MS * TAPE_MS;
        }
        if (!tape_add_block(out, b, name)) return false;
        at += 2 + size_t(len);
    }
    return true;
}

void tape_standard_timing(TapeBlock* b, uint8_t flag) {
    b->pilot = ROM_PILOT;
    b->sync1 = ROM_SYNC1;
    b->sync2 = ROM_SYNC2;
    b->zero = ROM_ZERO;
    b->one = ROM_ONE;
    b->used_bits = 8;
    b->count = flag < 0x80 ? ROM_HEADER_PULSES : ROM_DATA_PULSES;
}

int tape_open(const char* path) {
    if (!path || !path[0]) {
        safe_file_set_error("", "no file name");
        return 0;
    }
    if (tape_player.open && tape_player.name == path) return 1;
    tape_close();
    tape_phase = TAPE_BETWEEN_BLOCKS;
    machine.tape_stopped = 1;
    TapePlayer& t = tape_player;
    if (!image_read_file(path, TAPE_MAX_BYTES, &t.image)) return 0;
    std::string inner = path;
    if (image_is_zip(t.image.data, t.image.size)) {
        ImageBytes entry;
        if (!image_unzip(t.image.data, t.image.size, MEDIA_TAPE, TAPE_MAX_BYTES, path, &entry, &inner)) {
            tape_close();
            return 0;
        }
        t.image.swap(entry);
    }
    int format = image_tape_signature(t.image.data, t.image.size);
    if (format < 0) {
        // Without a signature: TAP, unless the name promises a format that has one.
        std::string lower = inner;
        for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
        if (lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".gz") == 0) lower.resize(lower.size() - 3);
        std::string ext = lower.size() >= 4 ? lower.substr(lower.size() - 4) : "";
        if (ext == ".csw" || ext == ".pzx") {
            safe_file_set_error(path, "not a %s file", ext == ".csw" ? "CSW" : "PZX");
            tape_close();
            return 0;
        }
        format = TAPE_FORMAT_TAP;
    }
    bool ok = false;
    switch (format) {
        case TAPE_FORMAT_TAP: ok = tap_parse(t.image.data, t.image.size, &t.blocks, path); break;
        case TAPE_FORMAT_TZX: ok = tzx_parse(t.image.data, t.image.size, &t.blocks, &t.unpack, path); break;
        case TAPE_FORMAT_CSW: ok = csw_parse(t.image.data, t.image.size, &t.blocks, &t.unpack, path); break;
        default: ok = pzx_parse(t.image.data, t.image.size, &t.blocks, path); break;
    }
    if (!ok) {
        tape_close();
        return 0;
    }
    t.open = true;
    t.name = path;
    t.format = format;
    tape_restart_file();
    machine.tape_stopped = 1;
    machine.fast_load_active = 0;
    return 1;
}

void tape_restart_file() {
    TapePosition& p = tape_player.at;
    uint8_t level = p.level;
    p = TapePosition();
    p.level = level;  // the EAR line stays where it is until the first pulse
    tape_phase = TAPE_BETWEEN_BLOCKS;
    note_edge();
}

void tape_rewind(bool stop) {
    tape_restart_file();
    machine.tape_stopped = stop || !tape_player.open;
}

void tape_close() {
    TapePlayer& t = tape_player;
    t.open = false;
    t.name.clear();
    t.image.clear();
    t.unpack.clear();
    t.blocks.clear();
    t.blocks.shrink_to_fit();
    t.at = TapePosition();
    tape_phase = TAPE_END;
    note_edge();
}

void tape_step(int tstates) {
    if (!tape_player.open) {
        machine.tape_stopped = 1;  // nothing to play: the speaker and EAR stay with the machine
        return;
    }
    TapePosition& p = tape_player.at;
    uint32_t t = tstates > 0 ? uint32_t(tstates) : 0;
    uint32_t done = p.slice_done;
    p.slice_done = 0;
    if (!machine.tape_stopped && t >= done) {
        uint32_t rest = t - done;
        if (rest < p.left) {  // most slices: the pulse goes on (no pulse is longer than an int holds)
            p.left -= rest;
            tape_edge_at = int(p.left);
            return;
        }
        advance(rest);
    }
    note_edge();
}

void tape_catch_up(int elapsed) {
    TapePosition& p = tape_player.at;
    if (!tape_player.open || machine.tape_stopped || elapsed < tape_edge_at || elapsed < int(p.slice_done)) return;
    advance(uint32_t(elapsed) - p.slice_done);
    p.slice_done = uint32_t(elapsed);
    note_edge();
}

const char* tape_name() { return tape_player.name.c_str(); }

bool tape_is_open() { return tape_player.open; }

int tape_format() { return tape_player.format; }

bool tape_phase_plays(int phase) {
    switch (phase) {
        case TAPE_PILOT:
        case TAPE_DATA:
        case TAPE_PAUSE:
        case TAPE_PAUSE_STOP:
        case TAPE_PURE_TONE:
        case TAPE_PULSES:
        case TAPE_CLOSING_EDGE:
        case TAPE_DIRECT:
        case TAPE_CSW:
        case TAPE_GENERALIZED: return true;
        default: return false;
    }
}

size_t tape_block_count() { return tape_player.blocks.size(); }

size_t tape_current_block() {
    size_t n = tape_player.blocks.size();
    return tape_player.at.block < n ? tape_player.at.block : n;
}

void tape_block_label(size_t block, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (block >= tape_player.blocks.size()) return;
    const TapeBlock& b = tape_player.blocks[block];
    std::string label = header_label(b);
    if (label.empty() && b.kind == KIND_INFO && b.size > 0) label = block_text(b);
    if (label.empty()) {
        label = b.what ? b.what : "block";
        if (carries_data(b)) label += " " + std::to_string(b.size) + " bytes";
    }
    snprintf(out, size, "%s", label.c_str());
}

bool tape_seek_data_block(int direction) {
    const std::vector<TapeBlock>& blocks = tape_player.blocks;
    if (!tape_player.open || !machine.tape_stopped || direction == 0) return false;
    TapePosition& p = tape_player.at;
    size_t here = tape_current_block();
    bool started = p.stage != STAGE_START || p.left != 0;
    size_t target = SIZE_MAX;
    for (size_t i = 0; i < blocks.size(); i++) {
        if (!carries_data(blocks[i])) continue;
        size_t start = i;
        while (start > 0 && leads_in(blocks[start - 1])) start--;
        if (direction > 0 && start > here) {
            target = start;
            break;
        }
        // Back: to the start of the block being played when it has begun, else to the one before.
        if (direction < 0 && (start < here || (start == here && started))) target = start;
    }
    if (target == SIZE_MAX) return false;
    uint8_t level = p.level;
    p = TapePosition();
    p.block = uint32_t(target);
    p.level = level;
    tape_phase = TAPE_BETWEEN_BLOCKS;
    note_edge();
    return true;
}

void tape_list(FILE* out, uint64_t steps) {
    const std::vector<TapeBlock>& blocks = tape_player.blocks;
    for (size_t i = 0; i < blocks.size(); i++) {
        const TapeBlock& b = blocks[i];
        size_t end = i + 1 < blocks.size() && !(blocks[i + 1].flags & BLOCK_UNPACKED) ? blocks[i + 1].offset
                                                                                      : tape_player.image.size;
        if (end < b.offset) end = b.offset;
        std::string label = header_label(b);
        if (label.empty() && b.kind == KIND_INFO) label = block_text(b);
        uint64_t tstates = 0;
        bool whole = block_tstates(i, &tstates, &steps);
        fprintf(out, "%5zu  %-20s %-28s %9zu bytes %13llu T%s\n", i + 1, b.what ? b.what : "block", label.c_str(),
                end - b.offset, static_cast<unsigned long long>(tstates), whole ? "" : " or more");
    }
}

size_t tape_state_size() { return sizeof(TapePosition); }

void tape_state_save(uint8_t* out) {
    TapePosition p = tape_player.at;
    p.phase = tape_phase;
    memcpy(out, &p, sizeof p);
}

void tape_state_restore(const uint8_t* in) {
    TapePosition p;
    memcpy(&p, in, sizeof p);
    if (p.block > tape_player.blocks.size()) p = TapePosition();  // not a position on this image
    tape_player.at = p;
    tape_phase = p.phase;
    machine.tape_ear_level = p.level;
    note_edge();
}
