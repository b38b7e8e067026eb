// The tape recorder's decoding: the firmware's standard blocks (with the few T-states of jitter its edges have and
// the stray edges around them) come back byte for byte; anything else is kept as a direct recording that the tape
// player plays back within one sample; images are named after the first header.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "tape/recorder.h"
#include "tape/tape.h"

namespace {

typedef std::vector<uint32_t> Pulses;
typedef std::vector<uint8_t> Bytes;

// A block as the firmware's SAVE times it, with a small jitter on every pulse.
void add_block(Pulses* p, const Bytes& bytes, int jitter) {
    int k = 0;
    auto put = [&](uint32_t len) { p->push_back(len + uint32_t((k++ % 3 - 1) * jitter)); };
    for (int i = 0; i < (bytes[0] < 0x80 ? 8063 : 3223); i++) put(2168);
    put(667);
    put(735);
    for (uint8_t b : bytes)
        for (int bit = 7; bit >= 0; bit--) {
            uint32_t len = (b >> bit) & 1 ? 1710 : 855;
            put(len);
            put(len);
        }
}

Bytes with_checksum(Bytes b) {
    uint8_t x = 0;
    for (uint8_t c : b) x ^= c;
    b.push_back(x);
    return b;
}

Bytes header(const char* name) {
    Bytes h = {0x00, 0x00};
    for (int i = 0; i < 10; i++) h.push_back(uint8_t(i < int(strlen(name)) ? name[i] : ' '));
    for (int i = 0; i < 6; i++) h.push_back(uint8_t(i));
    return with_checksum(h);
}

const Bytes DATA = with_checksum({0xFF, 1, 2, 3, 0xED, 0xED, 0, 0x80, 0x7F});

TEST(Recorder, StandardBlocksComeBackByteForByte) {
    for (int jitter : {0, 6}) {
        SCOPED_TRACE(jitter);
        Pulses p = {700000};                            // silence before the SAVE
        for (int i = 0; i < 10; i++) p.push_back(300);  // a key click: too short to be a recording
        p.push_back(900000);
        add_block(&p, header("prog"), jitter);
        p.push_back(3500000);  // the firmware's pause between the blocks
        add_block(&p, DATA, jitter);
        p.push_back(855);  // stray edges after the checksum, as the firmware leaves them
        p.push_back(12);
        std::vector<RecordedBlock> blocks = recorder_decode(p, 0);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_TRUE(blocks[0].standard && blocks[0].bytes == header("prog"));
        EXPECT_TRUE(blocks[1].standard && blocks[1].bytes == DATA);
        bool tzx = true;
        Bytes image = recorder_image(blocks, &tzx);
        EXPECT_FALSE(tzx);
        Bytes want = {19, 0};
        for (uint8_t b : header("prog")) want.push_back(b);
        want.push_back(uint8_t(DATA.size()));
        want.push_back(0);
        for (uint8_t b : DATA) want.push_back(b);
        EXPECT_TRUE(image == want);
    }
}

TEST(Recorder, AnythingElseIsADirectRecordingThePlayerPlaysBack) {
    Pulses p = {100000};
    add_block(&p, header("tone"), 0);
    p.push_back(1000000);
    Pulses tone;
    for (int i = 0; i < 300; i++) tone.push_back(i % 2 ? 1000 : 1500);  // no standard timing
    p.insert(p.end(), tone.begin(), tone.end());
    p.push_back(1000000);
    Bytes bad = DATA;
    bad.back() ^= 1;  // a wrong checksum: kept as it sounds, not as bytes
    add_block(&p, bad, 0);
    std::vector<RecordedBlock> blocks = recorder_decode(p, 0);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[0].standard);
    EXPECT_FALSE(blocks[1].standard);
    EXPECT_FALSE(blocks[2].standard);
    bool tzx = false;
    Bytes image = recorder_image(blocks, &tzx);
    ASSERT_TRUE(tzx);
    EXPECT_EQ(0, memcmp(image.data(), "ZXTape!\x1A\x01", 9));

    // Played by the tape player: the header's pulses, then the tone's half-pulses within one sample each.
    std::string path = testing::TempDir() + "recorder_test.tzx";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    tape_close();
    machine.hardware = HW_48K;
    ASSERT_EQ(tape_open(path.c_str()), 1);
    machine.tape_stopped = 0;
    std::vector<uint64_t> runs;
    int level = machine.tape_ear_level;
    uint64_t run = 0;
    for (uint64_t t = 0; t < 60000000 && !machine.tape_stopped; t++) {
        if (machine.tape_ear_level != level) {
            runs.push_back(run);
            level = machine.tape_ear_level;
            run = 0;
        }
        run++;
        tape_step(1);
    }
    tape_close();
    remove(path.c_str());
    // Find the tone: the first run of the tone's length after the header's data (a TZX header block plays
    // 3228 pilot pairs).
    size_t at = 0;
    for (size_t i = 2 * 3228 + 2 + 19 * 16; i < runs.size(); i++)
        if (runs[i] > 1400 && runs[i] < 1600) {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u);
    for (size_t i = 0; i + 1 < tone.size(); i++) {
        ASSERT_LT(at + i, runs.size());
        EXPECT_NEAR(double(runs[at + i]), double(tone[i]), RECORDER_DIRECT_TSTATES) << "half-pulse " << i;
    }
}

TEST(Recorder, ImagesAreNamedAfterTheFirstHeader) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] = {{"prog", "prog"}, {"a/b c", "a_b c"}, {"..", "recording"}, {"", "recording"}};
    for (const Case& c : cases) {
        RecordedBlock b{true, header(c.name)};
        char stem[32];
        recorder_name({RecordedBlock{true, DATA}, b}, stem, sizeof stem);
        EXPECT_STREQ(stem, c.stem) << c.name;
    }
    char stem[32];
    recorder_name({RecordedBlock{true, DATA}}, stem, sizeof stem);
    EXPECT_STREQ(stem, "recording");

    std::string dir = testing::TempDir() + "recorder_test_dir";
    mkdir(dir.c_str(), 0755);
    std::vector<RecordedBlock> blocks = {RecordedBlock{true, header("game")}, RecordedBlock{true, DATA}};
    char out[512];
    for (const char* want : {"/game.tap", "/game-2.tap"}) {
        ASSERT_TRUE(recorder_write(blocks, dir.c_str(), out, sizeof out));
        EXPECT_EQ(std::string(out), dir + want);
    }
    std::string file = dir + "/chosen.bin";
    ASSERT_TRUE(recorder_write(blocks, file.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), file);
    EXPECT_FALSE(recorder_write({}, file.c_str(), out, sizeof out));
    for (const char* name : {"/game.tap", "/game-2.tap", "/chosen.bin"}) remove((dir + name).c_str());
}

}  // namespace
