// The tape player on its own: TAP and TZX pulse trains recorded T-state by T-state, blocks, loops, failures.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tape/tape.h"
#include "tests/tape_images.h"

namespace {

// One stretch of constant EAR level.
struct Stretch {
    int level;
    uint64_t len;
    bool operator==(const Stretch& o) const { return level == o.level && len == o.len; }
};

std::ostream& operator<<(std::ostream& os, const Stretch& r) { return os << "(" << r.level << "," << r.len << ")"; }

// Plays the open tape in steps of `step` T-states until it stops (or max_tstates passed), sampling the level
// before each step; returns the stretches of constant level.
std::vector<Stretch> record(uint64_t max_tstates = 200000000, int step = 1) {
    std::vector<Stretch> runs;
    uint64_t total = 0;
    while (total < max_tstates && !machine.tape_stopped) {
        int level = machine.tape_ear_level;
        if (!runs.empty() && runs.back().level == level)
            runs.back().len += uint64_t(step);
        else
            runs.push_back({level, uint64_t(step)});
        tape_step(step);
        total += uint64_t(step);
    }
    return runs;
}

// Half-pulse lengths of a recording, levels dropped.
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
    // Writes an image under a name of the test's own and opens it, playing.
    std::string open(const Bytes& image, const char* suffix = ".tzx", bool gzip = false) {
        std::string path =
            std::string("tape_test_") + testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
        EXPECT_TRUE(write_tape_file(path, image, gzip));
        written.push_back(path);
        tape_close();
        EXPECT_EQ(tape_open(path.c_str()), 1);
        machine.tape_stopped = 0;
        machine.tape_ear_level = 0;
        return path;
    }
};

// Expected half-pulses of a byte at the given bit lengths (two equal halves per bit unless zero2 differs).
void add_byte(std::vector<uint64_t>* out, uint8_t byte, uint64_t zero1, uint64_t zero2, uint64_t one, int bits = 8) {
    for (int i = 0; i < bits; i++) {
        bool set = byte & (0x80 >> i);
        out->push_back(set ? one : zero1);
        out->push_back(set ? one : zero2);
    }
}

TEST_F(Tape, TapHeaderAndDataBlocksPilotSyncAndBits) {
    // Flag below 0x80: 3229 pilot pairs; 0x80 and above: 1615. Then sync, the flag's bits first, a second's silence.
    for (uint8_t flag : {uint8_t(0x00), uint8_t(0xFF)}) {
        open(tap_image({{flag, 0xA5}}), ".tap");
        EXPECT_EQ(tape.is_tzx, 0);
        std::vector<Stretch> runs = record();
        size_t pilot = flag < 0x80 ? 6458 : 3230;
        std::vector<uint64_t> want(pilot, 2168);
        want.push_back(667);
        want.push_back(735);
        add_byte(&want, flag, 851, 852, 1710);
        add_byte(&want, 0xA5, 851, 852, 1710);
        want.push_back(3500000 + 1);  // and the step that finds the end of the image
        ASSERT_EQ(runs.size(), want.size()) << int(flag);
        EXPECT_EQ(lengths(runs), want) << int(flag);
        for (size_t i = 0; i + 1 < runs.size(); i++) ASSERT_EQ(runs[i].level, int(i & 1)) << i;
        EXPECT_EQ(runs.back().level, 0);
        // The end of the image rewinds and stops: playing again starts at the first block.
        EXPECT_TRUE(machine.tape_stopped);
        EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);
        machine.tape_stopped = 0;
        tape_step(100);
        EXPECT_EQ(tape_phase, TAPE_PILOT);
    }
}

TEST_F(Tape, GzipImagePlaysLikeThePlainOne) {
    Bytes image = tap_image({{0xFF, 1, 2, 3}});
    open(image, ".tap");
    std::vector<Stretch> plain = record();
    open(image, ".tap.gz", true);
    EXPECT_EQ(record(), plain);
}

TEST_F(Tape, TzxHeaderRules) {
    struct Case {
        int major;
        bool marker;
        int is_tzx;
    } cases[] = {{1, true, 1}, {2, true, 0}, {1, false, 0}};
    for (const Case& c : cases) {
        open(TzxWriter(c.major, c.marker).tone(1000, 2).b);
        EXPECT_EQ(tape.is_tzx, c.is_tzx) << c.major << c.marker;
    }
    open(Bytes{'Z', 'X'});  // shorter than a header: TAP
    EXPECT_EQ(tape.is_tzx, 0);
}

TEST_F(Tape, TzxStandardBlockEndsWithClosingEdgeAndPause) {
    // Pause 0 in a standard block means 10 ms; the last bit is followed by 1 ms low and the pause.
    open(TzxWriter().standard({0xFF}, 0).tone(1000, 1).b);
    std::vector<Stretch> runs = record(40000000);
    std::vector<uint64_t> want(3230, 2168);
    want.push_back(667);
    want.push_back(735);
    add_byte(&want, 0xFF, 852, 852, 1710);
    want.push_back(3500 + 35000 + 1000);  // closing edge, pause, and the low pulse of the tone that follows
    want.push_back(2);                    // the tone's edge, then the end of the image stops the tape
    ASSERT_EQ(lengths(runs).size(), want.size());
    EXPECT_EQ(lengths(runs), want);
}

TEST_F(Tape, TzxPureDataPauseZeroHasNoSilenceAndLastByteRule) {
    // Two bytes, 3 bits used in the last: 8 + 3 bits, then straight on to the tone after. The block starts
    // with its edge level for the rest of the first step, which the first half-pulse then makes up for.
    open(TzxWriter().pure_data({0x80, 0xA0}, 3, 0, 800, 1600).tone(5000, 1).b);
    std::vector<uint64_t> want = {1, 1, 1598, 1600};
    add_byte(&want, 0x00, 800, 800, 1600, 7);
    add_byte(&want, 0xA0, 800, 800, 1600, 3);
    want.push_back(5000);
    want.push_back(2);
    EXPECT_EQ(lengths(record(4000000)), want);
    // Used bits 0 plays a single 0 bit.
    open(TzxWriter().pure_data({0xFF}, 0, 0, 800, 1600).tone(5000, 1).b);
    EXPECT_EQ(lengths(record(4000000)), (std::vector<uint64_t>{1, 1, 798, 800, 5000, 2}));
}

TEST_F(Tape, TzxTurboPureTonePulsesAndLevels) {
    // Turbo: pilot pulses / 2 + 1 pairs of its own length. Tone and pulse sequences alternate from the level left.
    open(TzxWriter().turbo({0x00}, 4, 1, 1, 1000, 500, 900).tone(300, 3).pulses({700, 800}).b);
    std::vector<Stretch> runs = record(4000000);
    std::vector<Stretch> want = {{0, 1000},
                                 {1, 1000},
                                 {0, 1000},
                                 {1, 1000},
                                 {0, 1000},
                                 {1, 1000},
                                 {0, 667},
                                 {1, 735},
                                 {0, 500},
                                 {1, 500},
                                 {0, 3500 + 3500 + 300},
                                 {1, 300},
                                 {0, 300},
                                 {1, 700},
                                 {0, 800},
                                 {1, 2}};
    EXPECT_EQ(runs, want);
}

TEST_F(Tape, TzxLoopPlaysItsBlocksTheStatedNumberOfTimes) {
    for (unsigned reps : {0u, 1u, 3u}) {
        TzxWriter w;
        w.u8(0x24).u16(reps);
        w.tone(1000, 1).u8(0x25);
        w.tone(3000, 1);
        open(w.b);
        std::vector<uint64_t> want(reps > 1 ? reps : 1, 1000);
        want.push_back(3000);
        want.push_back(2);
        EXPECT_EQ(lengths(record(4000000)), want) << reps;
    }
}

TEST_F(Tape, TzxStopBlocks) {
    // Pause 0 stops the tape at once; playing again goes on with the next block.
    open(TzxWriter().tone(1000, 1).pause(0).tone(2000, 1).b);
    EXPECT_EQ(lengths(record()), (std::vector<uint64_t>{1000, 1}));
    machine.tape_stopped = 0;
    EXPECT_EQ(lengths(record()).front(), 2000u);
    // 0x2A stops a 48K machine's tape; other hardware plays on.
    for (int hw : {HW_48K, HW_128K, HW_PLUS2, HW_PLUS3}) {
        machine.hardware = uint8_t(hw);
        TzxWriter w;
        w.tone(1000, 1).u8(0x2A).u32(0);
        w.tone(2000, 1);
        open(w.b);
        std::vector<uint64_t> got = lengths(record());
        EXPECT_EQ(got.size(), hw == HW_48K ? 2u : 3u) << hw;  // the second tone only without the stop
    }
}

TEST_F(Tape, InformationAndGroupBlocksAreSkipped) {
    TzxWriter w;
    w.u8(0x21).u8(3).text("grp").u8(0x30).u8(2).text("hi").u8(0x31).u8(5).u8(1).text("m").u8(0x32).u16(3).u8(1).u16(0);
    w.u8(0x33).u8(1).u8(0).u8(0).u8(0).u8(0x34).u32(0).u32(0).u8(0x35).text("0123456789").u32(2).u16(0);
    w.tone(1000, 1).u8(0x22);
    open(w.b);
    EXPECT_EQ(lengths(record()), (std::vector<uint64_t>{1000, 2}));
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);  // the end of the image stopped it without rewinding
}

TEST_F(Tape, BrokenImagesRewindAndStop) {
    // Unsupported IDs and headers cut short: back to the first block, stopped.
    // A jump beyond the image is as broken.
    std::vector<Bytes> broken = {TzxWriter().tone(1000, 1).u8(0x16).b, TzxWriter().tone(1000, 1).u8(0x12).u8(1).b,
                                 TzxWriter().tone(1000, 1).u8(0x13).u8(3).u16(100).b,
                                 TzxWriter().tone(1000, 1).u8(0x23).u16(50).b};
    for (const Bytes& image : broken) {
        open(image);
        std::vector<uint64_t> got = lengths(record());
        EXPECT_EQ(got.front(), 1000u);
        EXPECT_TRUE(machine.tape_stopped);
        machine.tape_stopped = 0;
        tape_step(10);
        EXPECT_EQ(tape_phase, TAPE_PURE_TONE);  // the first block again
    }
    // A data byte missing in the middle of a block: the tape stops at the next call.
    Bytes cut = tap_image({{0xFF, 1, 2, 3}});
    cut.resize(cut.size() - 2);
    open(cut, ".tap");
    record();
    EXPECT_TRUE(machine.tape_stopped);
    machine.tape_stopped = 0;
    tape_step(10);
    EXPECT_EQ(tape_phase, TAPE_PILOT);
}

TEST_F(Tape, EmptyDataBlocksAreSkipped) {
    // A length of 0 holds no flag or data: the block is passed over instead of the next block's bytes being
    // played as its flag and the count wrapping around.
    Bytes tap = ByteWriter().u16(0).b;
    Bytes block = tap_image({{0xFF, 0x12}});
    tap.insert(tap.end(), block.begin(), block.end());
    TzxWriter tzx;
    tzx.u8(0x10).u16(0).u16(0);
    tzx.u8(0x11).u16(2168).u16(667).u16(735).u16(855).u16(1710).u16(100).u8(8).u16(0).u24(0);
    tzx.u8(0x14).u16(855).u16(1710).u8(8).u16(0).u24(0);
    tzx.tone(1000, 1);
    for (const char* suffix : {".tap", ".tzx"}) {
        open(suffix[2] == 'a' ? tap : tzx.b, suffix);
        std::vector<uint64_t> got = lengths(record());
        ASSERT_GE(got.size(), 2u) << suffix;
        EXPECT_EQ(got[0], suffix[2] == 'a' ? 2168u : 1000u) << suffix;  // the next block's first pulse
    }
}

TEST_F(Tape, ShortPulsesCarryTheExcessAndKeepTheWaveLength) {
    // 200 pulses of 100 T-states stepped in 224 T-state slices: no half-pulse wraps around (which would stall
    // the tape), and what each slice had left over is taken from the following pulses, so the long tone after
    // them ends 20,000 + 60,000 T-states from the start.
    open(TzxWriter().pulses(std::vector<unsigned>(200, 100)).tone(60000, 1).pause(0).b);
    uint64_t t = 0;
    while (!machine.tape_stopped && t < 1000000) {
        tape_step(224);
        t += 224;
        ASSERT_LT(tape.pulse_first, 60001u);
        if (tape_phase == TAPE_BETWEEN_BLOCKS && tape.counter == 0 && tape.pilot_len == 60000) break;
    }
    EXPECT_GE(t, 80000u);
    EXPECT_LT(t, 80000u + 224u);
}

TEST_F(Tape, RewindInTheMiddleOfABlockStartsWithTheFirstPilot) {
    open(tap_image({{0xFF, 1}, {0xFF, 2}}), ".tap");
    record(3000000);
    tape_rewind(false);
    EXPECT_FALSE(machine.tape_stopped);
    machine.tape_ear_level = 0;
    std::vector<Stretch> runs = record(10000);
    EXPECT_EQ(runs.at(0), (Stretch{0, 2168}));
    EXPECT_EQ(tape.counter, 1614u - 2);
}

TEST_F(Tape, OpeningTheOpenFileNeitherRewindsNorTouchesFastLoad) {
    std::string path = open(tap_image({{0xFF, 1}}), ".tap");
    tape_step(5000);
    uint32_t counter = tape.counter;
    machine.fast_load_active = 1;
    EXPECT_EQ(tape_open(path.c_str()), 1);
    EXPECT_EQ(machine.fast_load_active, 1);
    EXPECT_EQ(tape.counter, counter);
    EXPECT_EQ(tape_phase, TAPE_PILOT);
    // A file that cannot be opened leaves no tape, and its name is not kept.
    EXPECT_EQ(tape_open("tape_test_missing.tap"), 0);
    EXPECT_FALSE(tape_is_open());
    EXPECT_STREQ(tape_name(), "");
    EXPECT_EQ(tape_open(path.c_str()), 1);
    EXPECT_EQ(machine.fast_load_active, 0);  // a new open clears it; insert_tape restores it
}

TEST_F(Tape, TzxDirectRecording) {
    // 100 T-states a sample, 4 bits used in the last byte: 1111 0000 1010, then the tone after at the level left.
    TzxWriter w;
    w.u8(0x15).u16(100).u16(0).u8(4).u24(2).u8(0xF0).u8(0xA0);
    w.tone(5000, 1);
    open(w.b);
    std::vector<Stretch> want = {{0, 1}, {1, 399}, {0, 400}, {1, 100}, {0, 100}, {1, 100}, {0, 100 + 5000}, {1, 2}};
    EXPECT_EQ(record(), want);
}

TEST_F(Tape, TzxCswRecordingRleAndZrle) {
    // Pulses of 3, 5, 7 (long form) and 2 samples at 35,000 Hz: 100 T-states a sample, levels alternating.
    Bytes rle = ByteWriter().u8(3).u8(5).u8(0).u32(7).u8(2).b;
    Bytes z(256);
    uLongf zlen = z.size();
    ASSERT_EQ(compress(z.data(), &zlen, rle.data(), rle.size()), Z_OK);
    z.resize(zlen);
    for (int kind : {1, 2}) {
        const Bytes& data = kind == 1 ? rle : z;
        TzxWriter w;
        w.u8(0x18).u32(10 + unsigned(data.size())).u16(0).u24(35000).u8(kind).u32(4).add(data);
        w.tone(5000, 1);
        open(w.b);
        std::vector<Stretch> want = {{0, 300}, {1, 500}, {0, 700}, {1, 200 + 5000}, {0, 2}};
        EXPECT_EQ(record(), want) << kind;
    }
}

TEST_F(Tape, TzxGeneralizedData) {
    // Pilot: symbol 0 (two 1000 pulses) three times, symbol 1 (one 500 pulse); data 0xA5 with one bit a symbol:
    // 0 = two 300 pulses, 1 = two 600 pulses. Every symbol starts with an edge (flags 0).
    ByteWriter body;
    body.u16(0).u32(2).u8(2).u8(2).u32(8).u8(2).u8(2);
    body.u8(0).u16(1000).u16(1000).u8(0).u16(500).u16(0);
    body.u8(0).u16(3).u8(1).u16(1);
    body.u8(0).u16(300).u16(300).u8(0).u16(600).u16(600);
    body.u8(0xA5);
    TzxWriter w;
    w.u8(0x19).u32(unsigned(body.b.size())).add(body.b);
    w.tone(5000, 1);
    open(w.b);
    std::vector<uint64_t> want = {1, 999, 1000, 1000, 1000, 1000, 1000, 500};
    for (int bit = 7; bit >= 0; bit--) {
        uint64_t len = (0xA5 >> bit) & 1 ? 600 : 300;
        want.push_back(len);
        want.push_back(len);
    }
    want.back() += 5000;
    want.push_back(2);
    EXPECT_EQ(lengths(record()), want);
}

TEST_F(Tape, TzxJumpCallSelectAndGlueBlocks) {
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
        std::vector<uint64_t> got = lengths(record());
        ASSERT_FALSE(got.empty()) << c.what;
        got.pop_back();  // the last edge and the end of the image
        EXPECT_EQ(got, c.played) << c.what;
    }
}

TEST_F(Tape, TzxSetSignalLevel) {
    // The level block makes the tone that follows start high.
    TzxWriter w;
    w.u8(0x2B).u32(1).u8(1);
    w.tone(1000, 1);
    open(w.b);
    std::vector<Stretch> runs = record();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[1].level, 1);
    EXPECT_EQ(runs[0].len + runs[1].len, 1000u);  // the first step's T-state is the block's first
}

}  // namespace
