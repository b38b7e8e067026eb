// Tests of the sample generator: beeper ramp, slots per slice, AY timing, formats, saturation and hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/machine.h"
#include "sound/sound.h"
#include "sound/wav.h"

namespace {

// Buffers handed over, as raw bytes.
std::vector<std::vector<uint8_t>> handed;
bool record_buffer(const uint8_t* buffer, int bytes) {
    handed.emplace_back(buffer, buffer + bytes);
    return true;
}

// The generator set up as start-up does, for a device format, with the beeper at full level.
void setup(int format, int channels = 1, int chunk = 1024) {
    sound_set_format(44100, channels, format);
    ASSERT_EQ(sound_init(44100, chunk, channels), 0);
    beeper_set_volume(70);
    sound_reset_buffers();
    sound.beeper_amp = 0;
    sound.tstate_acc = 0;
    sound_off = 0;
    machine.ay_present = 0;
    machine.speaker_level = 0;
    std::memset(machine.ay_registers, 0, sizeof machine.ay_registers);
    machine.ay_envelope_written = 0;
    handed.clear();
    sound_buffer_full = record_buffer;
}

// Steps the generator by the fewest whole T-states that complete n more samples at 44100 Hz; a sample is
// 3,500,000 / 44,100 T-states, and the accumulator counts T-states times the rate.
void step_samples(int n) {
    const uint64_t need = static_cast<uint64_t>(n) * 3500000 - sound.tstate_acc;
    sound_step(static_cast<int>((need + 44099) / 44100));
}

// The signed 16-bit little-endian sample in slot i of the fill buffer.
int slot16(int i) {
    const uint8_t* p = sound.fill_buffer.load() + 2 * i;
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// Every 16-bit sample handed over so far followed by the fill buffer's completed ones.
std::vector<int> all_samples16() {
    std::vector<int> out;
    for (const auto& b : handed)
        for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    for (int i = 0; i < sound.sample_count; ++i) out.push_back(slot16(i));
    return out;
}

// Sets AY tone A to a period at full amplitude, tone only.
void ay_tone_a(int period) {
    machine.ay_present = 0xFF;
    machine.ay_registers[0] = period & 0xFF;
    machine.ay_registers[1] = period >> 8;
    machine.ay_registers[7] = 0x3E;
    machine.ay_registers[8] = 15;
}

}  // namespace

TEST(Sound, BeeperRampsByOneEighthOfASample) {
    setup(SOUND_S16LSB);
    EXPECT_EQ(sound.tstates_per_sample, 79);
    EXPECT_EQ(sound.beeper_max, 40);
    machine.speaker_level = 1;
    for (int i = 0; i < 6; ++i) step_samples(1);
    machine.speaker_level = 0;
    for (int i = 0; i < 6; ++i) step_samples(1);
    const int expect[] = {9, 18, 27, 36, 40, 40, 31, 22, 13, 4, 0, 0};
    ASSERT_EQ(sound.sample_count, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(slot16(i), expect[i] * 256) << i;
    beeper_set_volume(0x11E);  // only the low byte counts
    EXPECT_EQ(sound.beeper_max, 30);
}

TEST(Sound, SlicesOf224GiveTwoOrThreeSamplesAndTheAyKeepsTime) {
    setup(SOUND_S16LSB);
    const int period = 50;  // one AY half-wave every 800 T-states
    ay_tone_a(period);
    ay_update_registers();
    int total = 0, slices = 0;
    for (; slices < 20000; ++slices) {
        const int before = sound.sample_count + 1024 * static_cast<int>(handed.size());
        sound_step(224);
        const int made = sound.sample_count + 1024 * static_cast<int>(handed.size()) - before;
        ASSERT_TRUE(made == 2 || made == 3) << made;
        total += made;
    }
    EXPECT_NEAR(total / double(slices), 224.0 * 44100 / 3500000, 0.0001);
    // The AY's half-waves in the samples match the emulated time of the samples kept.
    std::vector<int> s = all_samples16();
    ASSERT_EQ(static_cast<int>(s.size()), total);
    int half_waves = 0;
    bool high = s[0] > 4000;
    for (int v : s)
        if ((v > 4000) != high) {
            high = !high;
            ++half_waves;
        }
    const double expect = total * (3500000.0 / 44100) / (16 * period);
    EXPECT_NEAR(half_waves, expect, 2) << "a fast AY shows about " << expect * 1.23;
}

TEST(Sound, SlotsAndBeeperByFormat) {
    // With the AY off the slots take the bias byte and the beeper is added minus the bias.
    struct Case {
        int format;
        int bytes;         // per sample
        int silent, loud;  // the first sample with speaker low, and after five high samples
    } cases[] = {
        {SOUND_S16LSB, 2, 0x0000, 0x2800}, {SOUND_S16MSB, 2, 0x0000, 0x0028}, {SOUND_U16LSB, 2, 0x0080, 0x2880},
        {SOUND_S8, 1, 0x00, 0x28},         {SOUND_U8, 1, 0x00, 0x28},
    };
    for (const Case& c : cases) {
        setup(c.format);
        step_samples(1);
        machine.speaker_level = 1;
        step_samples(5);
        const uint8_t* p = sound.fill_buffer.load();
        auto read = [&](int i) { return c.bytes == 2 ? p[2 * i] | p[2 * i + 1] << 8 : p[i]; };
        EXPECT_EQ(sound_frame_bytes(), c.bytes) << c.format;
        EXPECT_EQ(read(0), c.silent) << std::hex << c.format;
        EXPECT_EQ(read(5), c.loud) << std::hex << c.format;
    }
}

TEST(Sound, AyPlusBeeperSaturatesInsteadOfWrapping) {
    // All three AY channels at full constant level (about 24575) plus the full beeper (10240).
    struct Case {
        int format;
        int bytes;
        int expect;  // the loudest sample as the device reads it
    } cases[] = {
        {SOUND_S16LSB, 2, 32767}, {SOUND_U16LSB, 2, 65535}, {SOUND_S16MSB, 2, 0xFF7F},
        {SOUND_U8, 1, 255},       {SOUND_S8, 1, 127},
    };
    for (const Case& c : cases) {
        setup(c.format);
        machine.ay_present = 0xFF;
        machine.ay_registers[7] = 0x3F;
        machine.ay_registers[8] = machine.ay_registers[9] = machine.ay_registers[10] = 15;
        ay_update_registers();
        machine.speaker_level = 1;
        step_samples(10);
        const uint8_t* p = sound.fill_buffer.load();
        const int v = c.bytes == 2 ? p[18] | p[19] << 8 : p[9];
        EXPECT_EQ(v, c.expect) << std::hex << c.format;
    }
}

TEST(Sound, StereoAddsTheBeeperToBothChannels) {
    setup(SOUND_S16LSB, 2);
    machine.speaker_level = 1;
    step_samples(1);
    const uint8_t* p = sound.fill_buffer.load();
    EXPECT_EQ(sound_frame_bytes(), 4);
    EXPECT_EQ(p[1], 9);
    EXPECT_EQ(p[3], 9);
}

TEST(Sound, FullBuffersAlternateAndSoundOffDiscards) {
    setup(SOUND_S16LSB);
    uint8_t* first = sound.fill_buffer.load();
    step_samples(1024);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 2048u);
    EXPECT_NE(sound.fill_buffer.load(), first);
    step_samples(1024);
    EXPECT_EQ(sound.fill_buffer.load(), first);
    ASSERT_EQ(handed.size(), 2u);

    sound_off = 1;
    uint8_t* fill = sound.fill_buffer.load();
    for (int i = 0; i < 10000; ++i) sound_step(224);
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_EQ(sound.fill_buffer.load(), fill);
    EXPECT_LT(sound.sample_count, 1024);
    sound_off = 0;
}

TEST(Sound, ShrinkingBufferSizeNeverPassesTheNewSize) {
    setup(SOUND_S16LSB);
    machine.speaker_level = 1;
    step_samples(700);
    // The audio hook reports a smaller buffer while 700 samples are already in the fill buffer.
    sound.samples_per_buffer.store(512);
    std::vector<int> before = all_samples16();
    step_samples(1);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 1024u);
    EXPECT_LE(sound.sample_count, 512);
    // No sample was lost in the move: the 188 past the new size open the next buffer.
    EXPECT_EQ(sound.sample_count, 189);
    for (int i = 0; i < 5000; ++i) {
        sound_step(224);
        ASSERT_LE(sound.sample_count, 512);
    }
    for (size_t i = 1; i < handed.size(); ++i) EXPECT_EQ(handed[i].size(), 1024u);
    EXPECT_EQ(static_cast<int>(all_samples16().size()), 701 + 14112);  // 1,120,000 T-states: exactly 14,112
    // Growing is taken at the next pass too.
    sound.samples_per_buffer.store(2000);
    handed.clear();
    step_samples(4000);
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().size(), 4000u);
}

TEST(Sound, R13IsPassedOnlyWhenWritten) {
    setup(SOUND_S16LSB);
    machine.ay_present = 0xFF;
    machine.ay_registers[13] = 8;
    machine.ay_envelope_written = 1;
    ay_update_registers();
    EXPECT_EQ(ay.envelope_shape, 8);
    EXPECT_EQ(machine.ay_envelope_written, 0);
    ay.envelope_position = 40;
    machine.ay_registers[13] = 12;
    ay_update_registers();  // not written again: no restart, no new shape
    EXPECT_EQ(ay.envelope_shape, 8);
    EXPECT_EQ(ay.envelope_position, 40);
    machine.ay_envelope_written = 1;
    ay_update_registers();
    EXPECT_EQ(ay.envelope_shape, 12);
    EXPECT_EQ(ay.envelope_position, 0);
    // Without the AY nothing is handed over.
    machine.ay_present = 0;
    machine.ay_registers[13] = 4;
    machine.ay_envelope_written = 1;
    ay_update_registers();
    EXPECT_EQ(ay.envelope_shape, 12);
}

TEST(Sound, WavRecordingHasAHeaderAndEverySample) {
    const char* path = "sound_test_record.wav";
    ASSERT_EQ(wav_record_start(path), 0);
    machine.ay_present = 0;
    machine.speaker_level = 1;
    step_samples(3000);
    ASSERT_EQ(wav_record_stop(), 0);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data(100000);
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    std::remove(path);
    ASSERT_EQ(data.size(), 44u + 6000u);
    EXPECT_EQ(0, std::memcmp(data.data(), "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(data.data() + 8, "WAVEfmt ", 8));
    auto u32 = [&](int at) { return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24; };
    EXPECT_EQ(u32(4), 36 + 6000);
    EXPECT_EQ(u32(24), 44100);
    EXPECT_EQ(data[22], 1);   // mono
    EXPECT_EQ(data[34], 16);  // bits
    EXPECT_EQ(u32(40), 6000);
    EXPECT_EQ(data[44 + 2 * 4 + 1], 40);  // fifth sample at full beeper level
    EXPECT_EQ(wav_open("/nonexistent-dir/x.wav", 44100), -1);
}

// A recording stops at the format's limit with whole samples and a header that tells the truth; the caller learns
// that it was cut. The limit is lowered here: the real one is the largest even count the 32-bit sizes allow.
TEST(Sound, WavRecordingStopsAtTheFormatsLimit) {
    EXPECT_EQ(WAV_DATA_MAX, 4294967258u);
    const char* path = "sound_test_limit.wav";
    struct Case {
        uint32_t limit;
        size_t data;
        bool cut;
    } cases[] = {{1001, 1000, true}, {6000, 6000, false}, {5999, 5998, true}, {WAV_DATA_MAX, 6000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        wav_set_limit(c.limit);
        ASSERT_EQ(wav_record_start(path), 0);
        machine.ay_present = 0;
        machine.speaker_level = 1;
        step_samples(3000);
        ASSERT_EQ(wav_record_stop(), 0);
        EXPECT_EQ(wav_was_cut(), c.cut);
        FILE* f = std::fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> data(100000);
        data.resize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
        std::remove(path);
        ASSERT_EQ(data.size(), 44u + c.data);
        auto u32 = [&](int at) {
            return uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
        };
        EXPECT_EQ(u32(4), 36 + c.data);
        EXPECT_EQ(u32(40), c.data);
    }
    wav_set_limit(WAV_DATA_MAX);
}
