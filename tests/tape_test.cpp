// The tape player on its own: pulse trains recorded T-state by T-state while the tape is played in slices of
// several sizes (EAR read at every T-state of a slice, as a loader reads it), every format and kind of block,
// loops and jumps, damaged and hostile images, navigation, the listing and the position record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/safe_file.h"
#include "tape/tape.h"
#include "tape/tape_player.h"
#include "tests/tape_images.h"

namespace {

// One stretch of constant EAR level.
struct Stretch {
    int level;
    uint64_t len;
    bool operator==(const Stretch& o) const { return level == o.level && len == o.len; }
};

std::ostream& operator<<(std::ostream& os, const Stretch& r) { return os << "(" << r.level << "," << r.len << ")"; }

// An expected signal, built from a low line: stretches of a level, merged when the level does not change.
struct Signal {
    std::vector<Stretch> runs;
    int level = 0;
    Signal& at(int l, uint64_t len) {
        if (len == 0) return *this;
        if (!runs.empty() && runs.back().level == l)
            runs.back().len += len;
        else
            runs.push_back({l, len});
        level = l;
        return *this;
    }
    // Pulses that each begin with an edge; a length of 0 plays as 1 T-state.
    Signal& edge(uint64_t len, size_t n = 1) {
        for (size_t i = 0; i < n; i++) at(1 - level, len ? len : 1);
        return *this;
    }
    Signal& edges(const std::vector<uint32_t>& lens) {
        for (uint32_t len : lens) edge(len);
        return *this;
    }
    // The pause after a block: a last pulse that was low ends with an edge and 1 ms high.
    Signal& pause(uint64_t tstates) {
        if (level == 0) {
            at(1, tstates < 3500 ? tstates : 3500);
            return tstates > 3500 ? at(0, tstates - 3500) : *this;
        }
        return at(0, tstates);
    }
    // Data bits as two pulses each.
    Signal& bits(const Bytes& bytes, uint32_t zero, uint32_t one, int last_bits = 8) {
        for (size_t i = 0; i < bytes.size(); i++)
            for (int bit = 0; bit < (i + 1 == bytes.size() ? last_bits : 8); bit++)
                edge((bytes[i] << bit) & 0x80 ? one : zero, 2);
        return *this;
    }
};

// The slice sizes a tape is played in: one T-state, an audio sample, the machine's step, a 128K line.
const int SLICES[] = {1, 79, 224, 228};

// Plays the open tape in slices, reading EAR at every T-state of each slice (tape_catch_up) before the slice's own
// tape_step, until the tape stops or max_tstates passed; the stretches of constant level.
std::vector<Stretch> record(int slice = 1, uint64_t max_tstates = 100000000) {
    Signal s;
    for (uint64_t t = 0; t < max_tstates && !machine.tape_stopped; t += uint64_t(slice)) {
        for (int k = 0; k < slice; k++) {
            tape_catch_up(k);
            if (machine.tape_stopped) break;
            s.at(machine.tape_ear_level, 1);
        }
        tape_step(slice);
    }
    return s.runs;
}

// Level at T-state t of a recording; -1 past its end.
int level_at(const std::vector<Stretch>& runs, uint64_t t) {
    for (const Stretch& r : runs) {
        if (t < r.len) return r.level;
        t -= r.len;
    }
    return -1;
}

std::vector<uint64_t> lengths(const std::vector<Stretch>& runs) {
    std::vector<uint64_t> out;
    for (const Stretch& r : runs) out.push_back(r.len);
    return out;
}

class Tape : public testing::Test {
protected:
    void SetUp() override {
        tape_close();
        machine.tape_stopped = 1;
        machine.tape_ear_level = 0;
        machine.hardware = HW_128K;
        machine.fast_load_active = 1;
    }
    void TearDown() override {
        tape_close();
        for (const std::string& p : written) std::remove(p.c_str());
    }
    std::vector<std::string> written;
    // A file name of the test's own.
    std::string path_for(const char* suffix) {
        std::string path =
            std::string("tape_test_") + testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
        written.push_back(path);
        return path;
    }
    // Opens a file already written, playing, from a low line.
    void play(const std::string& path) {
        tape_close();
        machine.tape_ear_level = 0;
        ASSERT_EQ(tape_open(path.c_str()), 1) << safe_file_error();
        machine.tape_stopped = 0;
    }
    // Writes an image under a name of the test's own and opens it, playing.
    std::string open(const Bytes& image, const char* suffix = ".tzx", bool gzip = false) {
        std::string path = path_for(suffix);
        EXPECT_TRUE(write_tape_file(path, image, gzip));
        play(path);
        return path;
    }
    // Opening fails with a message naming the file and containing the reason.
    void refused(const std::string& path, const char* reason) {
        tape_close();
        EXPECT_EQ(tape_open(path.c_str()), 0) << path;
        EXPECT_FALSE(tape_is_open());
        std::string message = safe_file_error();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
};

struct PulseCase {
    const char* what;
    Bytes image;
    const char* suffix;
    Signal want;
};

// Images and the exact signal each must give.
std::vector<PulseCase> pulse_cases() {
    std::vector<PulseCase> cases;
    Bytes header = saved_block(0x00, file_header(3, "tone", 2, 32768, 32768));
    Bytes data = saved_block(0xFF, {0xA5, 0x0F});
    // The firmware's signal: 8063 pilot pulses for a header, 3223 for data, a second of silence after each.
    cases.push_back({"TAP", tap_image({header, data}), ".tap", Signal().edges(rom_signal({header, data}))});
    // Pause 0 is no pause: the next block follows at once, from the level the last pulse left.
    Signal chained;
    chained.edge(2168, 3223).edge(667).edge(735).bits({0xFF, 0x12}, 855, 1710);
    chained.edge(2168, 3223).edge(667).edge(735).bits({0xFF, 0x34}, 855, 1710).pause(3500);
    cases.push_back(
        {"0x10 pause 0", TzxWriter().standard({0xFF, 0x12}, 0).standard({0xFF, 0x34}, 1).b, ".tzx", chained});
    // Exactly the pilot count, odd counts included, chained with no pause (a turbo loader's blocks).
    Signal turbo;
    turbo.edge(500, 2).edge(667).edge(735).bits({0x81}, 200, 450);
    turbo.edge(600, 3).edge(667).edge(735).bits({0x42}, 200, 450, 5).pause(7000);
    cases.push_back({"0x11 exact pilots",
                     TzxWriter().turbo({0x81}, 2, 8, 0, 500, 200, 450).turbo({0x42}, 3, 5, 2, 600, 200, 450).b, ".tzx",
                     turbo});
    // The firmware's signal as a tone of 8063 pulses, a sync pulse sequence and pure data: no level is forced.
    Signal pure;
    pure.edge(2168, 8063).edge(667).edge(735).bits(header, 855, 1710).pause(3500000);
    TzxWriter pure_tzx;
    pure_tzx.tone(2168, 8063).pulses({667, 735}).pure_data(header, 8, 1000, 855, 1710);
    cases.push_back({"0x12 0x13 0x14", pure_tzx.b, ".tzx", pure});
    // Short pulses: several edges in one slice; a pulse of 0 plays as 1 T-state.
    cases.push_back({"0x13 short", TzxWriter().pulses({30, 50, 1, 0, 79, 3, 200}).b, ".tzx",
                     Signal().edges({30, 50, 1, 0, 79, 3, 200})});
    // Direct recording at 79 T-states a sample: each sample its own level.
    cases.push_back({"0x15 at 79 T", tzx_direct_of({790, 158, 79, 2370, 79}, 79), ".tzx",
                     Signal().at(1, 790).at(0, 158).at(1, 79).at(0, 2370).at(1, 79)});
    // A zero-length standard block keeps its pause; a pause after a low pulse starts with 1 ms high.
    TzxWriter pauses;
    pauses.tone(1000, 1).u8(0x10).u16(100).u16(0);
    pauses.tone(1000, 2).u8(0x10).u16(100).u16(0);
    pauses.tone(1000, 1);
    cases.push_back({"0x10 without data", pauses.b, ".tzx",
                     Signal().edge(1000).pause(350000).edge(1000, 2).pause(350000).edge(1000)});
    // CSW files: 100 T-states a sample at 35 kHz, the first pulse's level from the header.
    std::vector<uint32_t> samples = {3, 5, 300, 2, 1};
    Signal csw = Signal().at(1, 300).at(0, 500).at(1, 30000).at(0, 200).at(1, 100);
    cases.push_back({"CSW 1", csw_file(1, samples, 35000, true), ".csw", csw});
    cases.push_back({"CSW 2", csw_file(2, samples, 35000, true), ".csw", csw});
    cases.push_back({"CSW 2 Z-RLE", csw_file(2, samples, 35000, true, true), ".csw", csw});
    cases.push_back({"CSW low first", csw_file(2, {4, 6}, 35000, false), ".csw", Signal().at(0, 400).at(1, 600)});
    // PZX: pulses start low and flip after each (a zero-length one only flips); data bits from their own pulse
    // sequences with a tail; pauses at their own level.
    PzxWriter pzx;
    pzx.pulses({{1, 0}, {3, 1000}, {1, 70000}}).data({0xB0}, 4, false, {300, 300}, {600, 600}, 945);
    pzx.pause(5000, true).pulses({{2, 100}});
    Signal pzx_want;
    pzx_want.at(1, 1000).at(0, 1000).at(1, 1000).at(0, 70000);
    pzx_want.at(0, 600).at(1, 600).at(0, 300).at(1, 300).at(0, 600).at(1, 600).at(0, 600).at(1, 600).at(0, 945);
    pzx_want.at(1, 5000).at(0, 100).at(1, 100);
    cases.push_back({"PZX", pzx.b, ".pzx", pzx_want});
    // TZX CSW block: pulses toggle from the level before; then its pause.
    Bytes rle = ByteWriter().u8(3).u8(5).u8(0).u32(7).u8(2).b;
    TzxWriter csw_block;
    csw_block.u8(0x18).u32(10 + unsigned(rle.size())).u16(1).u24(35000).u8(1).u32(4).add(rle);
    cases.push_back({"0x18", csw_block.b, ".tzx", Signal().edges({300, 500, 700, 200}).pause(3500)});
    // Generalized data: pilot symbol 0 (two 1000 pulses) three times, symbol 1 (one 500 pulse, forced low);
    // data 0xA5 one bit a symbol: 0 = two 300 pulses, 1 = two 600 pulses.
    ByteWriter body;
    body.u16(0).u32(2).u8(2).u8(2).u32(8).u8(2).u8(2);
    body.u8(0).u16(1000).u16(1000).u8(2).u16(500).u16(0);
    body.u8(0).u16(3).u8(1).u16(1);
    body.u8(0).u16(300).u16(300).u8(0).u16(600).u16(600);
    body.u8(0xA5);
    TzxWriter gen;
    gen.u8(0x19).u32(unsigned(body.b.size())).add(body.b);
    Signal gen_want;
    gen_want.edge(1000, 6).at(0, 500).bits({0xA5}, 300, 600);
    cases.push_back({"0x19", gen.b, ".tzx", gen_want});
    // The level block sets the line: the tone after it starts with an edge from high.
    TzxWriter level;
    level.u8(0x2B).u32(1).u8(1);
    level.tone(1000, 2);
    cases.push_back({"0x2B", level.b, ".tzx", Signal().at(0, 1000).at(1, 1000)});
    return cases;
}

TEST_F(Tape, EveryEdgeAtItsOwnTStateInSlicesOfAnySize) {
    // The same signal whatever the slice: each pulse whole, several in one slice, an edge seen by a read in the
    // middle of a slice at its own T-state, and the slice's end playing only what the reads left.
    for (const PulseCase& c : pulse_cases()) {
        std::string path = path_for(c.suffix);
        ASSERT_TRUE(write_tape_file(path, c.image));
        for (int slice : SLICES) {
            play(path);
            EXPECT_EQ(record(slice), c.want.runs) << c.what << ", slices of " << slice;
        }
        // Without reads: the level at every slice's end is the one of that T-state.
        for (int slice : {79, 224}) {
            play(path);
            uint64_t t = 0;
            int wrong = 0;
            while (!machine.tape_stopped && t < 100000000) {
                tape_step(slice);
                t += uint64_t(slice);
                int want = level_at(c.want.runs, t);
                if (!machine.tape_stopped && want >= 0 && machine.tape_ear_level != want) wrong++;
            }
            EXPECT_EQ(wrong, 0) << c.what << ", slices of " << slice;
        }
    }
}

TEST_F(Tape, EndOfTheImage) {
    // TAP: rewound and stopped at once, ready to play again; TZX: stopped at its end, and stopping again there.
    open(tap_image({{0xFF, 1}}), ".tap");
    record();
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_EQ(tape_current_block(), 0u);
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);
    machine.tape_stopped = 0;
    tape_step(100);
    EXPECT_EQ(tape_phase, TAPE_PILOT);
    open(TzxWriter().tone(1000, 1).b);
    record();
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_EQ(tape_current_block(), 1u);
    machine.tape_stopped = 0;
    tape_step(100);
    EXPECT_TRUE(machine.tape_stopped);
}

TEST_F(Tape, DataCutShortStopsAfterTheBitsThatAreThere) {
    // A data byte missing in the middle of a block: the bits before it play, then the tape stops, rewound.
    Bytes saved = {0xFF, 0x81, 0x42, 0x24};
    Bytes cut = tap_image({saved});
    cut.resize(cut.size() - 2);
    for (const char* suffix : {".tap", ".tzx"}) {
        Bytes image = cut;
        if (suffix[2] == 'z') image = TzxWriter().standard(saved).b, image.resize(image.size() - 2);
        open(image, suffix);
        Signal want;
        want.edge(2168, 3223).edge(667).edge(735).bits({0xFF, 0x81}, 855, 1710);
        EXPECT_EQ(record(224), want.runs) << suffix;
        EXPECT_TRUE(machine.tape_stopped);
        EXPECT_EQ(tape_current_block(), 0u);
    }
}

TEST_F(Tape, FormatsBySignatureThenName) {
    struct Case {
        Bytes image;
        const char* suffix;
        int format;
    } cases[] = {
        {TzxWriter().tone(1000, 2).b, ".tzx", TAPE_FORMAT_TZX},
        {TzxWriter().tone(1000, 2).b, ".tap", TAPE_FORMAT_TZX},   // the signature wins over the name
        {TzxWriter(2).tone(1000, 2).b, ".tzx", TAPE_FORMAT_TAP},  // a major version other than 1: TAP
        {TzxWriter(1, false).tone(1000, 2).b, ".tzx", TAPE_FORMAT_TAP},
        {Bytes{'Z', 'X'}, ".tzx", TAPE_FORMAT_TAP},
        {csw_file(2, {5}, 44100, false), ".bin", TAPE_FORMAT_CSW},
        {PzxWriter().b, ".tap", TAPE_FORMAT_PZX},
    };
    for (const Case& c : cases) {
        open(c.image, c.suffix);
        EXPECT_EQ(tape_format(), c.format) << c.suffix;
    }
    // Gzip and ZIP hold the same tape.
    Bytes image = tap_image({{0xFF, 1, 2, 3}});
    open(image, ".tap");
    std::vector<Stretch> plain = record(224);
    open(image, ".tap.gz", true);
    EXPECT_EQ(record(224), plain);
    std::string zip = path_for(".zip");
    ASSERT_TRUE(write_zip_file(zip, {{"readme.txt", {'h', 'i'}}, {"GAME.TAP", image}, {"other.tzx", {}}}));
    play(zip);
    EXPECT_EQ(record(224), plain);
}

TEST_F(Tape, DamagedFilesAreRefusedWithAMessage) {
    auto write = [&](const char* suffix, const Bytes& b, bool gzip = false) {
        std::string path = path_for(suffix);
        EXPECT_TRUE(write_tape_file(path, b, gzip));
        return path;
    };
    Bytes csw = csw_file(2, {5, 6}, 44100, false);
    Bytes csw_v3 = csw;
    csw_v3[0x17] = 3;
    Bytes csw_rate0 = csw;
    csw_rate0[0x19] = csw_rate0[0x1A] = csw_rate0[0x1B] = csw_rate0[0x1C] = 0;
    Bytes zrle = csw_file(2, {5, 6, 7}, 44100, false, true);
    zrle.resize(zrle.size() - 3);
    Bytes gz;
    {
        std::string p = write(".gz", tap_image({Bytes(5000, 0x33)}), true);
        FILE* f = fopen(p.c_str(), "rb");
        gz.resize(100000);
        gz.resize(fread(gz.data(), 1, gz.size(), f));
        fclose(f);
        gz.resize(gz.size() / 2);
    }
    refused(write("1.csw", Bytes(10, 0)), "not a CSW file");
    refused(write("2.csw", csw_v3), "CSW version 3");
    refused(write("3.csw", csw_rate0), "sample rate 0");
    refused(write("4.csw", zrle), "damaged Z-RLE");
    refused(write("5.pzx", Bytes{'P', 'Z', 'X', 'T', 2, 0, 0, 0, 2, 0}), "PZX version 2");
    refused(write("6.pzx", {1, 2, 3}), "not a PZX file");
    refused(write("7.tap.gz", gz), "damaged gzip");
    refused(write("8.zip", Bytes{'P', 'K', 3, 4, 0, 0, 0}), "damaged ZIP");
    std::string zip = path_for("9.zip");
    ASSERT_TRUE(write_zip_file(zip, {{"readme.txt", {'h', 'i'}}}));
    refused(zip, "holds no tape");
    refused("tape_test_missing.tap", "No such file");
}

TEST_F(Tape, LoopsRepeatTheirBlocks) {
    for (unsigned reps : {0u, 1u, 3u}) {
        TzxWriter w;
        w.u8(0x24).u16(reps);
        w.tone(1000, 1).u8(0x25);
        w.tone(3000, 1);
        open(w.b);
        std::vector<uint64_t> want(reps > 1 ? reps : 1, 1000);
        want.push_back(3000);
        EXPECT_EQ(lengths(record(224)), want) << reps;
    }
    // A loop around nothing that plays is passed at once, whatever its count.
    TzxWriter empty;
    empty.u8(0x24).u16(65535);
    empty.u8(0x30).u8(1).text("x").u8(0x25);
    empty.tone(1000, 1);
    open(empty.b);
    EXPECT_EQ(lengths(record(224)), (std::vector<uint64_t>{1000}));
}

TEST_F(Tape, JumpCallSelectAndGlue) {
    // Tones of 1000 (A), 2000 (B), 3000 (C) and 4000 (D) T-states show which blocks played, in order.
    auto A = [](TzxWriter& w) { w.tone(1000, 1); };
    auto B = [](TzxWriter& w) { w.tone(2000, 1); };
    auto C = [](TzxWriter& w) { w.tone(3000, 1); };
    auto D = [](TzxWriter& w) { w.tone(4000, 1); };
    struct Case {
        const char* what;
        Bytes image;
        std::vector<uint64_t> played;
    };
    std::vector<Case> cases;
    {
        TzxWriter w;  // 0 A, 1 jump +2, 2 B, 3 C
        A(w);
        w.u8(0x23).u16(2);
        B(w);
        C(w);
        cases.push_back({"jump", w.b, {1000, 3000}});
    }
    {
        TzxWriter w;  // 0 A, 1 jump to 3, 2 C, 3 B, 4 jump back to 2: then C, B, C, B... as long as it plays
        A(w);
        w.u8(0x23).u16(2);
        C(w);
        B(w);
        w.u8(0x23).u16(0xFFFE);
        cases.push_back({"jump back", w.b, {1000, 2000, 3000, 2000, 3000}});
    }
    {
        TzxWriter w;  // 0 A, 1 call +2 +4, 2 D, 3 B, 4 return, 5 C, 6 return
        A(w);
        w.u8(0x26).u16(2).u16(2).u16(4);
        D(w);
        B(w);
        w.u8(0x27);
        C(w);
        w.u8(0x27);
        cases.push_back({"call", w.b, {1000, 2000, 3000, 4000, 2000, 3000}});
    }
    {
        TzxWriter w;  // 0 A, 1 select (+2, +3): the first choice, 2 B, 3 C, 4 D
        A(w);
        w.u8(0x28).u16(1 + 2 * 4).u8(2).u16(2).u8(1).text("x").u16(3).u8(1).text("y");
        B(w);
        C(w);
        D(w);
        cases.push_back({"select", w.b, {1000, 3000, 4000}});
    }
    {
        TzxWriter w;  // the glue block of two images joined into one
        A(w);
        w.u8(0x5A).text("XTape!").u8(0x1A).u8(1).u8(20);
        B(w);
        cases.push_back({"glue", w.b, {1000, 2000}});
    }
    for (const Case& c : cases) {
        open(c.image);
        std::vector<uint64_t> got = lengths(record(224, 20000));
        got.resize(std::min(got.size(), c.played.size()));
        EXPECT_EQ(got, c.played) << c.what;
    }
}

TEST_F(Tape, StopBlocks) {
    // Pause 0 stops the tape; playing again goes on with the next block, its edge from the level left.
    open(TzxWriter().tone(1000, 1).pause(0).tone(2000, 1).b);
    EXPECT_EQ(record(224), (std::vector<Stretch>{{1, 1000}}));
    EXPECT_TRUE(machine.tape_stopped);
    machine.tape_stopped = 0;
    EXPECT_EQ(record(224), (std::vector<Stretch>{{1, 2000}}));
    // 0x2A and a PZX STOP with flag 1 stop a 48K machine's tape; other hardware plays on.
    for (int hw : {HW_48K, HW_128K, HW_PLUS2, HW_PLUS3}) {
        machine.hardware = uint8_t(hw);
        TzxWriter w;
        w.tone(1000, 1).u8(0x2A).u32(0);
        w.tone(2000, 1);
        open(w.b);
        EXPECT_EQ(lengths(record(224)).size(), hw == HW_48K ? 1u : 2u) << hw;
        open(PzxWriter().pulses({{1, 1000}}).block("STOP", {1, 0}).pulses({{1, 0}, {1, 2000}}).b, ".pzx");
        EXPECT_EQ(lengths(record(224)).size(), hw == HW_48K ? 1u : 2u) << hw;
    }
}

TEST_F(Tape, BrokenImagesPlayUpToTheDamageThenRewindAndStop) {
    // Unsupported IDs, headers cut short and jumps out of the image: what comes before plays, then back to the
    // first block, stopped.
    std::vector<Bytes> broken = {
        TzxWriter().tone(1000, 1).u8(0x16).u32(0).b,         TzxWriter().tone(1000, 1).u8(0x12).u8(1).b,
        TzxWriter().tone(1000, 1).u8(0x13).u8(3).u16(100).b, TzxWriter().tone(1000, 1).u8(0x23).u16(50).b,
        TzxWriter().tone(1000, 1).u8(0x23).u16(0).b,         TzxWriter().tone(1000, 1).u8(0x30).u8(20).text("cut").b};
    for (const Bytes& image : broken) {
        open(image);
        EXPECT_EQ(lengths(record(224)), (std::vector<uint64_t>{1000}));
        EXPECT_TRUE(machine.tape_stopped);
        EXPECT_EQ(tape_current_block(), 0u);
    }
}

TEST_F(Tape, EmptyTapBlocksAreSkipped) {
    Bytes tap = ByteWriter().u16(0).b;
    Bytes block = tap_image({{0xFF, 0x12}});
    tap.insert(tap.end(), block.begin(), block.end());
    open(tap, ".tap");
    EXPECT_EQ(record(224).at(0), (Stretch{1, 2168}));
}

TEST_F(Tape, HostileImagesEndAtOnce) {
    // More than 64 MiB unpacked, and more blocks than a tape has, are refused; a cycle of blocks that never plays
    // stops the tape within one step.
    std::string big = path_for(".tzx.gz");
    {
        gzFile f = gzopen(big.c_str(), "wb9");
        Bytes chunk(1 << 20, 0x22);  // group end blocks
        memcpy(chunk.data(), "ZXTape!\x1A\x01\x14", 10);
        for (int i = 0; i < 65; i++) gzwrite(f, chunk.data(), unsigned(chunk.size())), chunk[0] = 0x22;
        gzclose(f);
    }
    refused(big, "larger than 64 MiB");
    std::string many = path_for("many.tzx");
    TzxWriter w;
    w.b.resize(w.b.size() + TAPE_MAX_BLOCKS + 1, 0x22);
    ASSERT_TRUE(write_tape_file(many, w.b));
    refused(many, "more than 262144 blocks");
    TzxWriter cycle;
    cycle.tone(1000, 1).u8(0x30).u8(1).text("x").u8(0x23).u16(0xFFFF);
    open(cycle.b);
    EXPECT_EQ(lengths(record(224)), (std::vector<uint64_t>{1000}));
    EXPECT_TRUE(machine.tape_stopped);
}

TEST_F(Tape, TheTwoReproFilesEndHarmlessly) {
    // A 64 KB gzip TZX of a jump over a huge run of one-byte blocks (refused: too large or too many blocks), and
    // a 16 KB one of a 16 MB information block and a jump back to it (no signal: stopped at once).
    std::string bomb = path_for("bomb.tzx.gz");
    {
        gzFile f = gzopen(bomb.c_str(), "wb9");
        Bytes head = TzxWriter().u8(0x23).u16(2).tone(1000, 1).b;
        gzwrite(f, head.data(), unsigned(head.size()));
        Bytes run(1 << 20, 0x25);  // loop ends
        for (int i = 0; i < 64; i++) gzwrite(f, run.data(), unsigned(run.size()));
        gzclose(f);
        struct stat st;
        ASSERT_EQ(stat(bomb.c_str(), &st), 0);
        EXPECT_LT(st.st_size, 80000);
    }
    refused(bomb, "larger than 64 MiB");
    std::string info = path_for("info.tzx.gz");
    {
        gzFile f = gzopen(info.c_str(), "wb9");
        TzxWriter w;
        w.u8(0x35).text("0123456789").u32(16 << 20);
        gzwrite(f, w.b.data(), unsigned(w.b.size()));
        Bytes zeros(1 << 20, 0);
        for (int i = 0; i < 16; i++) gzwrite(f, zeros.data(), unsigned(zeros.size()));
        Bytes back = ByteWriter().u8(0x23).u16(0xFFFF).b;
        gzwrite(f, back.data(), unsigned(back.size()));
        gzclose(f);
        struct stat st;
        ASSERT_EQ(stat(info.c_str(), &st), 0);
        EXPECT_LT(st.st_size, 20000);
    }
    play(info);
    tape_step(224);
    EXPECT_TRUE(machine.tape_stopped);
    EXPECT_EQ(tape_block_count(), 2u);
}

TEST_F(Tape, ManyTinyPulsesDoNotDelayWhatFollows) {
    // 65,535 pulses of 0 and of 1 T-state take one T-state each; the standard block after them is exact.
    for (unsigned len : {0u, 1u}) {
        open(TzxWriter().tone(len, 65535).standard({0xFF, 0x5A}, 0).b);
        Signal want;
        want.edge(1, 65535).edge(2168, 3223).edge(667).edge(735).bits({0xFF, 0x5A}, 855, 1710);
        EXPECT_EQ(record(224), want.runs) << len;
    }
    // A CSW recording at a rate above the clock: pulses shorter than a T-state play as one, and only that one
    // T-state is carried, so the long pulse after them ends where the samples say.
    open(csw_file(2, std::vector<uint32_t>(1000, 1), 7000000, true), ".csw");
    std::vector<Stretch> runs = record(224);
    ASSERT_EQ(runs.size(), 1000u);
    for (size_t i = 0; i < runs.size(); i++) ASSERT_EQ(runs[i].len, 1u) << i;
    // Four such pulses end at T-state 4 where the samples say 2: one T-state of that is carried, so the long pulse
    // after them ends at 3503, not at 3502 + 2.
    Bytes csw = csw_file(2, {1, 1, 1, 1, 7000}, 7000000, true);
    open(csw, ".csw");
    EXPECT_EQ(lengths(record(224)), (std::vector<uint64_t>{1, 1, 1, 1, 3502 - 3}));
}

TEST_F(Tape, ALongPathPlaysJumpsAndLoops) {
    // A path longer than 2,047 bytes: the image is in memory, so jumps never reopen it by name.
    std::string dir = ".";
    std::vector<std::string> dirs;
    while (dir.size() < 2100) {
        dir += "/" + std::string(200, 'd');
        mkdir(dir.c_str(), 0755);
        dirs.push_back(dir);
    }
    std::string path = dir + "/tape.tzx";
    TzxWriter w;
    w.u8(0x23).u16(2);
    w.tone(5000, 1).tone(1000, 1);
    ASSERT_TRUE(write_tape_file(path, w.b));
    play(path);
    EXPECT_STREQ(tape_name(), path.c_str());
    EXPECT_EQ(lengths(record(224)), (std::vector<uint64_t>{1000}));
    std::remove(path.c_str());
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) rmdir(it->c_str());
}

TEST_F(Tape, RewindAndReopen) {
    std::string path = open(tap_image({{0xFF, 1}, {0xFF, 2}}), ".tap");
    record(224, 3000000);
    tape_rewind(false);
    EXPECT_FALSE(machine.tape_stopped);
    EXPECT_EQ(record(224, 10000).at(0).len, 2168u);
    // Opening the open file neither rewinds it nor changes Fast Load.
    size_t at = tape_player.at.count;
    machine.fast_load_active = 1;
    EXPECT_EQ(tape_open(path.c_str()), 1);
    EXPECT_EQ(machine.fast_load_active, 1);
    EXPECT_EQ(tape_player.at.count, at);
    EXPECT_EQ(tape_phase, TAPE_PILOT);
    // A file that cannot be opened leaves no tape, and its name is not kept.
    EXPECT_EQ(tape_open("tape_test_missing.tap"), 0);
    EXPECT_FALSE(tape_is_open());
    EXPECT_STREQ(tape_name(), "");
    EXPECT_EQ(tape_open(path.c_str()), 1);
    EXPECT_EQ(machine.fast_load_active, 0);  // a new open clears it; insert_tape restores it
}

TEST_F(Tape, PositionRecordSavedAndRestored) {
    // Part way into a tape with loops, calls and recordings: save, play on recording the levels, restore, play
    // again: the same levels; a restore on a fresh open of the same image too.
    TzxWriter w;
    w.u8(0x24).u16(3);
    w.turbo({0xFF, 0x13, 0x37}, 101, 8, 1, 700, 300, 600).u8(0x25);
    w.u8(0x26).u16(1).u16(2).u8(0x23).u16(3).pulses({50, 60, 70}).u8(0x27);
    w.add(tzx_direct_of({790, 158, 79}, 79));
    std::string path = open(w.b);
    for (int i = 0; i < 700; i++) tape_step(224);
    std::vector<uint8_t> saved(tape_state_size());
    tape_state_save(saved.data());
    auto levels = [] {
        std::vector<int> out;
        for (int i = 0; i < 3000 && !machine.tape_stopped; i++) {
            tape_catch_up(100);
            out.push_back(machine.tape_ear_level);
            tape_step(224);
            out.push_back(machine.tape_ear_level | tape_phase << 1);
        }
        return out;
    };
    std::vector<int> first = levels();
    machine.tape_stopped = 0;
    tape_state_restore(saved.data());
    EXPECT_EQ(levels(), first);
    play(path);
    tape_state_restore(saved.data());
    EXPECT_EQ(levels(), first);
    std::vector<uint8_t> again(tape_state_size());
    tape_state_restore(saved.data());
    tape_state_save(again.data());
    EXPECT_EQ(again, saved);
    // A position put back on another image reads nothing outside it (the sanitizer build would tell).
    for (const PulseCase& c : pulse_cases()) {
        open(c.image, c.suffix);
        tape_state_restore(saved.data());
        for (int i = 0; i < 2000 && !machine.tape_stopped; i++) tape_step(224);
    }
}

TEST_F(Tape, LabelsNavigationAndListing) {
    std::vector<Bytes> blocks = loader_blocks(test_code(100), 30000, true);
    TzxWriter w;
    w.u8(0x30).u8(6).text("Side A");
    for (const Bytes& b : blocks) w.standard(b);
    w.tone(2168, 100).pulses({667, 735}).pure_data({0xFF, 1, 2}, 8, 1);
    open(w.b);
    machine.tape_stopped = 1;
    ASSERT_EQ(tape_block_count(), 8u);
    char label[64];
    const std::string program = "standard data " + std::to_string(blocks[1].size()) + " bytes";
    const std::string want[8] = {"Side A",         "Program: loader",         program,
                                 "Bytes: code",    "standard data 102 bytes", "pure tone",
                                 "pulse sequence", "pure data 3 bytes"};
    for (size_t i = 0; i < 8; i++) {
        tape_block_label(i, label, sizeof label);
        EXPECT_EQ(label, want[i]) << i;
    }
    // Down and Up move a stopped tape between data blocks (a pure data block with the tones that lead into it).
    std::vector<size_t> down;
    while (tape_seek_data_block(1)) down.push_back(tape_current_block());
    EXPECT_EQ(down, (std::vector<size_t>{1, 2, 3, 4, 5}));
    std::vector<size_t> up;
    while (tape_seek_data_block(-1)) up.push_back(tape_current_block());
    EXPECT_EQ(up, (std::vector<size_t>{4, 3, 2, 1}));
    // A block begun: Up goes back to its start first. A playing tape is not moved.
    tape_seek_data_block(1);
    machine.tape_stopped = 0;
    tape_step(100000);
    EXPECT_FALSE(tape_seek_data_block(1));
    machine.tape_stopped = 1;
    ASSERT_TRUE(tape_seek_data_block(-1));
    EXPECT_EQ(tape_current_block(), 2u);
    ASSERT_TRUE(tape_seek_data_block(-1));
    EXPECT_EQ(tape_current_block(), 1u);
    machine.tape_stopped = 0;
    EXPECT_EQ(record(224, 10000).at(0).len, 2168u);  // from its pilot
    // The listing: a line per block with its number, kind, label, bytes and T-states.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    tape_list(out);
    fclose(out);
    std::string listing(text, size);
    free(text);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 8);
    EXPECT_NE(listing.find("    2  standard data        Program: loader"), std::string::npos) << listing;
    uint64_t header_t = 8063 * 2168ull + 667 + 735 + 1000 * 3500ull;
    for (uint8_t byte : blocks[0])
        for (int bit = 0; bit < 8; bit++) header_t += (byte << bit) & 0x80 ? 3420 : 1710;
    EXPECT_NE(listing.find(" 24 bytes      " + std::to_string(header_t) + " T\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("pure tone"), std::string::npos);
}

}  // namespace
