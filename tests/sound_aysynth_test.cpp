// Tests of the AY-3-8912 synthesiser: register decoding, envelopes, stereo, output format, errors and pitch.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "sound/aysynth.h"

namespace {

// A fresh synthesiser with the given output format and the emulator's chip clock.
AyState make_ay(int rate, int channels, int bits) {
    // The fill with zeros and aysynth_init come first because the setters refuse a state that has
    // not been initialised. No stereo preset is chosen here, so a test that sets none gets the
    // default one at its first generation.
    AyState ay;
    std::memset(&ay, 0, sizeof ay);
    aysynth_init(&ay);
    aysynth_set_chip_type(&ay, 0, nullptr);
    aysynth_set_chip_freq(&ay, 1750000);
    aysynth_set_sound_format(&ay, rate, channels, bits);
    return ay;
}

// Generates n mono 16-bit samples.
std::vector<int> gen_mono(AyState& ay, int n) {
    // Two bytes per sample, so the synthesiser must be set to mono and 16 bits. Its counters carry
    // on from call to call: two calls in a row give one continuous signal.
    std::vector<uint8_t> raw(2 * n);
    aysynth_gen_sound(&ay, raw.data(), raw.size());
    std::vector<int> out(n);
    // The low byte comes first; the cast to int16_t restores the sign that the OR of two unsigned
    // bytes loses.
    for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return out;
}

// Rising crossings of half the loudest level, per second of output.
double measure_frequency(const std::vector<int>& s, int rate) {
    // Starting at 0 makes a silent signal harmless: nothing lies below half of 0, so no edge is
    // counted and the result is 0.
    int hi = 0;
    for (int v : s) hi = v > hi ? v : hi;
    int edges = 0, first = -1, last = -1;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < hi / 2 && s[i] >= hi / 2) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++edges;
        }
    }
    // Whole periods lie between the first and the last edge, one fewer than the edges, so the
    // cut-off periods at both ends do not count. Edges at 10, 110 and 210 at 44304 Hz give 2 *
    // 44304 / 200 = 443.04 Hz.
    return edges > 1 ? (edges - 1) * double(rate) / (last - first) : 0.0;
}

}  // namespace

// The enable bits in R7 are active low: bits 0 to 2 switch off tones A to C, bits 3 to 5 switch
// off noise on A to C. In R8 the low four bits are the amplitude and bit 4 selects the envelope,
// kept as 0x10 and not reduced to 1. R6 keeps five bits, so 0xFF reads as 0x1F.
TEST(AySynth, RegisterLayout) {
    AyState ay = make_ay(44100, 1, 16);
    struct Case {
        uint8_t regs[14];
        int tone_a, noise, tone_en[3], noise_en[3], amp_a, env_a, env_period;
    } cases[] = {
        // Tone period 0x0FFF: R1's high nibble is ignored; R7 = 0x38 enables tones, disables noise.
        {{0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0x38, 0x1F, 0, 0, 0x34, 0x12, 255},
         0x0FFF,
         0x1F,
         {1, 1, 1},
         {0, 0, 0},
         15,
         0x10,
         0x1234},
        // R7 = 0x3F disables every tone and noise.
        {{0x34, 0x02, 0, 0, 0, 0, 0x05, 0x3F, 0x0A, 0, 0, 0, 0, 255}, 0x0234, 5, {0, 0, 0}, {0, 0, 0}, 10, 0, 0},
        // R7 = 0x05 leaves tone B and noise everywhere enabled.
        {{0, 0, 0, 0, 0, 0, 0, 0x05, 0x00, 0, 0, 0, 0, 255}, 0, 0, {0, 1, 0}, {1, 1, 1}, 0, 0, 0},
    };
    // One state takes all the rows in turn, so the later rows also show that old values are
    // replaced: the envelope mode goes from 0x10 back to 0.
    for (const Case& c : cases) {
        aysynth_set_regs(&ay, c.regs);
        EXPECT_EQ(ay.tone_period[0], c.tone_a);
        EXPECT_EQ(ay.noise_period, c.noise);
        EXPECT_EQ(ay.amplitude[0], c.amp_a);
        EXPECT_EQ(ay.envelope_mode[0], c.env_a);
        EXPECT_EQ(ay.envelope_period, c.env_period);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(ay.tone_enable[ch], c.tone_en[ch]) << ch;
            EXPECT_EQ(ay.noise_enable[ch], c.noise_en[ch]) << ch;
        }
    }
}

// With tone and noise both off in R7 the channel is open all the time, so the amplitude alone sets
// the output, although the tone counters still run.
TEST(AySynth, MixerOffGivesConstantLevelFromAmplitude) {
    AyState ay = make_ay(44304, 1, 16);
    aysynth_set_stereo(&ay, 0, nullptr);
    uint8_t regs[14] = {1, 0, 1, 0, 1, 0, 0, 0x3F, 15, 0, 0, 0, 0, 255};
    aysynth_set_regs(&ay, regs);
    std::vector<int> loud = gen_mono(ay, 200);
    regs[8] = 7;
    aysynth_set_regs(&ay, regs);
    std::vector<int> quiet = gen_mono(ay, 200);
    for (int v : loud) EXPECT_EQ(v, loud[0]);
    for (int v : quiet) EXPECT_EQ(v, quiet[0]);
    // One channel of three at full level in mono: a third of the full 24575.
    EXPECT_NEAR(loud[0], 24575 / 3, 10);
    // The volume steps are not linear: level 7 of 15 gives less than a quarter of full level, yet
    // not silence.
    EXPECT_LT(quiet[0], loud[0] / 4);
    EXPECT_GT(quiet[0], 0);
    // All three at full level reach the full output and no more.
    regs[8] = regs[9] = regs[10] = 15;
    aysynth_set_regs(&ay, regs);
    std::vector<int> full = gen_mono(ay, 10);
    // The upper bound is strict, as it leaves the headroom; the lower one allows for what integer
    // division drops.
    EXPECT_LE(full[5], 24575);
    EXPECT_GE(full[5], 24500);
}

// Shape 13 climbs once through 32 levels and stays at the top. The top must equal a fixed
// amplitude of 15, since both read the last entry of the volume table.
TEST(AySynth, EnvelopeShape13RisesAndHoldsAtFixedAmplitude15) {
    AyState ay = make_ay(44304, 1, 16);
    // Channel A on the envelope, channel B silent; then compare with a fixed amplitude of 15 and of 0.
    uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0x10, 0, 0, 10, 0, 13};
    aysynth_set_regs(&ay, regs);
    // 32 envelope steps of 10 ticks, about 4.94 ticks per sample: 65 samples to the top.
    std::vector<int> env = gen_mono(ay, 200);
    for (size_t i = 1; i < env.size(); ++i) EXPECT_GE(env[i], env[i - 1]) << i;
    // The first sample spans at most 5 ticks, fewer than the 10 of one envelope step, so it still
    // holds level 0 alone.
    EXPECT_EQ(env[0], 0);
    EXPECT_LT(env[30], env[70]);
    regs[8] = 15;
    // 255 in R13 means "not written", so this hand-over changes the amplitude source without
    // restarting the envelope.
    regs[13] = 255;
    aysynth_set_regs(&ay, regs);
    const int fixed15 = gen_mono(ay, 1)[0];
    EXPECT_EQ(env[70], fixed15);
    EXPECT_EQ(env[199], fixed15);
    regs[8] = 0;
    aysynth_set_regs(&ay, regs);
    EXPECT_EQ(gen_mono(ay, 1)[0], 0);  // index 1 is 0 in the built-in table
}

TEST(AySynth, RewritingR13RestartsTheEnvelope) {
    AyState ay = make_ay(44304, 1, 16);
    uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0x10, 0, 0, 10, 0, 13};
    aysynth_set_regs(&ay, regs);
    // 100 samples are more than the 65 that the rise takes, so the next sample is taken at the
    // top.
    gen_mono(ay, 100);
    const int top = gen_mono(ay, 1)[0];
    regs[13] = 255;  // not written: the envelope holds at the top
    aysynth_set_regs(&ay, regs);
    EXPECT_EQ(gen_mono(ay, 1)[0], top);
    regs[13] = 13;  // the same shape written again: back to the bottom
    aysynth_set_regs(&ay, regs);
    // The first sample after the restart again falls within the first envelope step, far below a
    // tenth of the top.
    EXPECT_LT(gen_mono(ay, 1)[0], top / 10);
}

// The weights are pairs, first and second output channel, for A, B and C. Preset 1 puts A on the
// first side, B in the middle and C on the second; the weight of the far side is 33 for chip type
// 0 and 5 for type 1.
TEST(AySynth, StereoPresetsFollowTheChipType) {
    struct Case {
        int type, preset;
        int32_t weights[6];
    } cases[] = {
        {0, 1, {100, 33, 70, 70, 33, 100}}, {1, 1, {100, 5, 70, 70, 5, 100}},       {0, 4, {33, 100, 100, 33, 70, 70}},
        {1, 6, {5, 100, 70, 70, 100, 5}},   {5, 0, {100, 100, 100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        AyState ay = make_ay(44100, 2, 16);
        // The chip type has to be set before the preset, because it decides which row of weights
        // the preset number selects.
        ASSERT_EQ(aysynth_set_chip_type(&ay, c.type, nullptr), 1);
        ASSERT_EQ(aysynth_set_stereo(&ay, c.preset, nullptr), 1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ay.channel_weights[i], c.weights[i]) << c.type << "/" << c.preset;
    }
    AyState ay = make_ay(44100, 2, 16);
    const int32_t custom[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(aysynth_set_stereo(&ay, AY_STEREO_CUSTOM, custom), 1);
    EXPECT_EQ(0, std::memcmp(ay.channel_weights, custom, sizeof custom));
}

// The table has 32 entries whatever the chip. A 16-level source fills them in pairs: level 1 of
// custom16, 1000, is at entry 2, and level 15 at entry 31. A 32-level source fills them one to
// one, so entry 1 of custom32 is 7.
TEST(AySynth, ChipTypesFillTheVolumeTable) {
    int32_t custom16[16], custom32[32];
    for (int i = 0; i < 16; ++i) custom16[i] = 1000 * i;
    for (int i = 0; i < 32; ++i) custom32[i] = 7 * i;
    struct Case {
        int type;
        const int32_t* table;
        int is_32, entry[4];  // entries 0, 1, 2, 31
    } cases[] = {
        {0, nullptr, 0, {0, 0, 513, 65535}}, {2, nullptr, 0, {0, 0, 513, 65535}}, {1, nullptr, 1, {0, 0, 190, 65535}},
        {4, nullptr, 0, {0, 0, 836, 65535}}, {5, nullptr, 1, {0, 0, 248, 65535}}, {8, custom16, 0, {0, 0, 1000, 15000}},
        {9, custom32, 1, {0, 7, 14, 217}},
    };
    for (const Case& c : cases) {
        AyState ay = make_ay(44100, 1, 16);
        ASSERT_EQ(aysynth_set_chip_type(&ay, c.type, c.table), 1) << c.type;
        EXPECT_EQ(ay.table_is_32_level, c.is_32) << c.type;
        const int at[4] = {0, 1, 2, 31};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ay.volume_table[at[i]], c.entry[i]) << c.type << "@" << at[i];
    }
}

// Only the chip type is chosen here; the first generation has to supply the output format and the
// stereo weights.
TEST(AySynth, DefaultsApplyAtFirstGeneration) {
    AyState ay;
    std::memset(&ay, 0, sizeof ay);
    aysynth_init(&ay);
    EXPECT_EQ(ay.chip_clock, 1773400);
    aysynth_set_chip_type(&ay, 1, nullptr);
    uint8_t out[4];
    aysynth_gen_sound(&ay, out, sizeof out);
    EXPECT_EQ(ay.output_rate, 44100);
    EXPECT_EQ(ay.output_channels, 2);
    EXPECT_EQ(ay.output_bits, 16);
    // Weights taken at aysynth_init, before the chip type was known, would give 33 here.
    EXPECT_EQ(ay.channel_weights[1], 5);  // default stereo row taken after the 32-level chip
}

// The size is rounded down to whole frames, and the returned pointer is the end of what was
// written. A stereo 16-bit frame takes 4 bytes, so a size of 2 writes nothing; 7 bytes in mono
// hold 3 samples, or 6 bytes. The 0xAA fill shows which bytes stayed untouched.
TEST(AySynth, ByteCountsWriteWholeSamplesOnly) {
    AyState stereo = make_ay(44100, 2, 16);
    uint8_t buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(aysynth_gen_sound(&stereo, buf, 2), buf);
    EXPECT_EQ(buf[0], 0xAA);
    AyState mono = make_ay(44100, 1, 16);
    EXPECT_EQ(aysynth_gen_sound(&mono, buf, 7), buf + 6);
    EXPECT_EQ(buf[6], 0xAA);
    AyState bytes = make_ay(44100, 1, 8);
    EXPECT_EQ(aysynth_gen_sound(&bytes, buf, 7), buf + 7);
    EXPECT_EQ(buf[0], 0x80);  // 8-bit silence
}

TEST(AySynth, ErrorsKeepTheStateAndSayWhy) {
    // Static, so that the lambdas can use it without a capture; with one they would not convert to
    // the plain function pointer in Case.
    static const int32_t table[32] = {0};
    struct Case {
        int (*call)(AyState*);
        const char* text;
    } cases[] = {
        {[](AyState* a) { return aysynth_set_chip_type(a, 0, table); },
         "For non-custom chip type 'custom_table' param must be NULL"},
        {[](AyState* a) { return aysynth_set_chip_type(a, 6, nullptr); }, "Incorrect chip type"},
        {[](AyState* a) { return aysynth_set_chip_type(a, 10, nullptr); }, "Incorrect chip type"},
        {[](AyState* a) { return aysynth_set_chip_type(a, 9, nullptr); },
         "For custom chip type 'custom_table' param must not be NULL"},
        {[](AyState* a) { return aysynth_set_sound_format(a, 44100, 3, 16); }, "Incorrect number of channels"},
        {[](AyState* a) { return aysynth_set_sound_format(a, 44100, 1, 24); }, "Incorrect bits value"},
        {[](AyState* a) { return aysynth_set_sound_format(a, 44100, 3, 24); }, "Incorrect bits value"},
        {[](AyState* a) { return aysynth_set_sound_format(a, 49, 1, 16); }, "Incorrect output sound freq"},
        {[](AyState* a) { return aysynth_set_stereo(a, 7, nullptr); }, "Incorrect stereo type"},
        {[](AyState* a) { return aysynth_set_stereo(a, 1, reinterpret_cast<const int32_t*>(table)); },
         "Stereo type not custom, 'custom_eq' parametr must be NULL"},
        {[](AyState* a) { return aysynth_set_stereo(a, AY_STEREO_CUSTOM, nullptr); },
         "Stereo type custom, 'custom_eq' param must not be NULL"},
    };
    for (const Case& c : cases) {
        AyState ay = make_ay(44100, 1, 16);
        AyState before = ay;
        // Cleared for each row, so that a message left by an earlier row cannot pass for this
        // one's. The row with 3 channels and 24 bits fixes the order of the checks: bits before
        // channels.
        ay_last_error = nullptr;
        EXPECT_EQ(c.call(&ay), 0) << c.text;
        ASSERT_NE(ay_last_error, nullptr) << c.text;
        EXPECT_STREQ(ay_last_error, c.text);
        EXPECT_EQ(0, std::memcmp(&ay, &before, sizeof ay)) << c.text;
    }
}

// A state of zeros that never went through aysynth_init is recognised by every call here: the
// generator returns null, the setters with a result return 0 and the others change nothing.
TEST(AySynth, UninitialisedStateIsIgnored) {
    AyState ay;
    std::memset(&ay, 0, sizeof ay);
    uint8_t regs[14] = {5};
    uint8_t buf[8];
    EXPECT_EQ(aysynth_gen_sound(&ay, buf, sizeof buf), nullptr);
    EXPECT_EQ(aysynth_set_chip_type(&ay, 0, nullptr), 0);
    EXPECT_EQ(aysynth_set_stereo(&ay, 0, nullptr), 0);
    EXPECT_EQ(aysynth_set_sound_format(&ay, 44100, 1, 16), 0);
    aysynth_set_regs(&ay, regs);
    aysynth_set_chip_freq(&ay, 1000);
    aysynth_reset(&ay);
    AyState zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&ay, &zero, sizeof ay));
}

// The generator's tick is 8 chip clocks and the tone flips once per period, so a full wave takes
// 16 P clocks: P = 100 gives 1093.75 Hz. At 1,000,000 Hz a sample is about 0.22 ticks, at 8000 Hz
// about 27.
TEST(AySynth, ToneFrequencyFollowsThePeriod) {
    // 1,750,000 / (16 P) Hz, also at rates that are not a whole number of ticks per sample or below one tick.
    struct Case {
        int rate, period;
    } cases[] = {{44304, 100}, {44304, 1000}, {44304, 20}, {1000000, 10}, {8000, 200}};
    for (const Case& c : cases) {
        AyState ay = make_ay(c.rate, 1, 16);
        uint8_t regs[14] = {static_cast<uint8_t>(c.period & 0xFF),
                            static_cast<uint8_t>(c.period >> 8),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0x3E,
                            15,
                            0,
                            0,
                            0,
                            0,
                            255};
        aysynth_set_regs(&ay, regs);
        const double expect = 1750000.0 / (16 * c.period);
        // Over two seconds an edge that is off by one sample hardly moves the average, which is
        // why 0.2 percent is enough.
        std::vector<int> s = gen_mono(ay, c.rate * 2);
        EXPECT_NEAR(measure_frequency(s, c.rate), expect, expect * 0.002) << c.rate << "/" << c.period;
    }
}

// A ramp is 32 steps of E ticks of 8 clocks each, hence 256 E; with E = 40 that is about 171 ramps
// a second.
TEST(AySynth, EnvelopeRepeatsEvery256PeriodTicks) {
    // Shape 12 (rising sawtooth) with period E repeats every 256 E / 1,750,000 s.
    AyState ay = make_ay(44304, 1, 16);
    // A constant expression, so that it may stand in the uint8_t initialiser below without a
    // narrowing error.
    const int e = 40;
    uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0x10, 0, 0, e, 0, 12};
    aysynth_set_regs(&ay, regs);
    std::vector<int> s = gen_mono(ay, 44304 * 2);
    int drops = 0, first = -1, last = -1;
    // The wrap from the top to the bottom may straddle two samples: count it once.
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] < s[i - 1] - 2000 && (last < 0 || i - last > 4)) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++drops;
        }
    // Also guards the division below: with fewer than two drops, last - first would be 0.
    ASSERT_GT(drops, 10);
    const double freq = (drops - 1) * 44304.0 / (last - first);
    EXPECT_NEAR(freq, 1750000.0 / (256 * e), 1750000.0 / (256 * e) * 0.002);
}

// With all weights 0 the divisor is 0 as well; the generator must still fill the whole buffer,
// with silence.
TEST(AySynth, ZeroWeightsAreNeverDividedBy) {
    AyState ay = make_ay(44100, 2, 16);
    const int32_t zero[6] = {0, 0, 0, 0, 0, 0};
    aysynth_set_stereo(&ay, AY_STEREO_CUSTOM, zero);
    uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 15, 15, 15, 0, 0, 255};
    aysynth_set_regs(&ay, regs);
    uint8_t buf[64];
    EXPECT_EQ(aysynth_gen_sound(&ay, buf, sizeof buf), buf + 64);
    EXPECT_EQ(ay.amplitude_divisor, 0);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
    // Tiny weights stay below full level too.
    const int32_t tiny[6] = {0, 1, 0, 1, 0, 1};
    aysynth_set_stereo(&ay, AY_STEREO_CUSTOM, tiny);
    aysynth_gen_sound(&ay, buf, 4);
    // The weights at even places are 0, so the first channel is silent and the second carries all
    // three voices. Its range is wide because small weights lose more to rounding.
    EXPECT_EQ(buf[0] | buf[1] << 8, 0);
    EXPECT_LE(buf[2] | buf[3] << 8, 24575);
    EXPECT_GT(buf[2] | buf[3] << 8, 20000);
}

// A negative clock is taken as 0, and no tick ever passes. INT32_MIN is among the values because
// it has no positive counterpart in 32 bits.
TEST(AySynth, NegativeClockStandsTheChipStill) {
    AyState ay = make_ay(44100, 1, 16);
    uint8_t regs[14] = {10, 0, 0, 0, 0, 0, 0, 0x3E, 15, 0, 0, 0, 0, 255};  // a fast tone on A
    aysynth_set_regs(&ay, regs);
    for (int clock : {-1, -1750000, INT32_MIN}) {
        aysynth_set_chip_freq(&ay, clock);
        const std::vector<int> s = gen_mono(ay, 200);
        EXPECT_EQ(ay.chip_clock, 0) << clock;
        EXPECT_EQ(ay.ticks_per_sample, 0) << clock;
        // The level need not be 0: it is whatever the tone had reached when the clock stopped.
        for (int v : s) ASSERT_EQ(v, s[0]) << clock;  // held, not ticking
    }
}

namespace {

// The chip stepped one tick at a time, as the hardware runs: the model the generator's event stepping must match.
struct TickModel {
    // These start values must equal those of a freshly initialised AyState, or the two outputs
    // differ from the first samples on.
    int tone_counter[3] = {0, 0, 0}, tone_bit[3] = {0, 0, 0};
    int noise_counter = 0, noise_bit = 0, envelope_counter = 0, envelope_position = 0;
    uint32_t noise_seed = 0xFFFF;
    int fraction = 0;
    uint8_t curves[16][128];

    // Builds the level, 0 to 31, of each envelope shape at 128 positions. Bit 2 makes the first
    // ramp rise, bit 3 lets the shape go on after it, bit 1 reverses the direction and bit 0
    // holds.
    TickModel() {
        for (int s = 0; s < 16; ++s) {
            // Starts one step outside the range, so that the first step lands on 0 or 31.
            int v = s & 4 ? -1 : 32, d = s & 4 ? 1 : -1;
            bool hold = false;
            for (int p = 0; p < 128; ++p) {
                // Once hold is set the short circuit also skips the step, and v keeps its level.
                if (!hold && ((v += d) < 0 || v > 31)) {
                    if (!(s & 8)) {
                        v = 0;
                        hold = true;
                    } else {
                        // The direction turns first, since the restart and hold levels both depend
                        // on the new one. Shape 10 falls to 0, turns and rises again from 0; shape
                        // 11 falls and then holds at 31; shape 13 does not turn and holds at 31.
                        if (s & 2) d = -d;
                        v = d > 0 ? 0 : 31;
                        if (s & 1) {
                            v = d > 0 ? 31 : 0;
                            hold = true;
                        }
                    }
                }
                curves[s][p] = static_cast<uint8_t>(v);
            }
        }
    }

    // One sample of mono output from the synthesiser's registers and derived tables.
    int sample(const AyState& ay) {
        // Ticks per sample are in 16.16 fixed point, and the remainder is carried over: at 4.94
        // ticks most samples get 5 ticks and a few get 4, with no drift.
        fraction += ay.ticks_per_sample;
        const int ticks = fraction >> 16;
        fraction &= 0xFFFF;
        int64_t sum = 0;
        // With no tick due the body still runs once, without stepping the counters, so that the
        // sample takes the level being held.
        for (int t = 0; t < (ticks > 0 ? ticks : 1); ++t) {
            if (ticks > 0) {
                // The test is >= and not ==, so a period lowered below the running count takes
                // effect at the next tick, and period 0 acts like 1.
                for (int c = 0; c < 3; ++c)
                    if (++tone_counter[c] >= ay.tone_period[c]) tone_counter[c] = 0, tone_bit[c] ^= 1;
                // Noise runs at half the pace of a tone with the same period, hence the factor 2.
                if (++noise_counter >= 2 * ay.noise_period) {
                    noise_counter = 0;
                    // A 17-bit shift register: the new low bit is the inverse of bit 16 XOR bit
                    // 13. From 0xFFFF, where these are 0 and 1, the next value is 0x1FFFE and the
                    // noise bit becomes 1.
                    noise_seed = ((noise_seed * 2 + 1) ^ (((noise_seed >> 16) ^ (noise_seed >> 13)) & 1)) & 0x1FFFF;
                    noise_bit = (noise_seed >> 16) & 1;
                }
                // Positions 0 to 63 play once, then 64 to 127 repeat. The loop is two ramps long,
                // so a triangle wraps without a jump.
                if (++envelope_counter >= ay.envelope_period)
                    envelope_counter = 0, envelope_position = envelope_position == 127 ? 64 : envelope_position + 1;
            }
            for (int c = 0; c < 3; ++c) {
                // A source that is enabled silences the channel while its bit is 0; one that is
                // disabled never does.
                if ((ay.tone_enable[c] && !tone_bit[c]) || (ay.noise_enable[c] && !noise_bit)) continue;
                // Envelope levels index the table directly. A fixed amplitude a uses entry 2a + 1,
                // the upper of its pair, so 15 reaches entry 31.
                sum += ay.mix_table[2 * c][ay.envelope_mode[c] ? curves[ay.envelope_shape][envelope_position]
                                                               : 2 * ay.amplitude[c] + 1];
            }
        }
        // The mean over the ticks of the sample, scaled by the divisor. It is multiplied before it
        // is divided to keep precision, in 64 bits, and the divisor must not be 0.
        return static_cast<int>(sum * 256 / (int64_t(ticks > 0 ? ticks : 1) * ay.amplitude_divisor));
    }
};

}  // namespace

// Random registers, rewritten between runs of random length (periods 0 and 1, lowered periods, envelope
// restarts and silent stretches among them): the output is the chip's, tick for tick, at the emulator's rate and at a
// low one.
TEST(AySynth, EventSteppingMatchesTheTickByTickChip) {
    // About 3.6, 5 and 27 ticks per sample, so events fall both between samples and many to one
    // sample.
    for (int rate : {60100, 44100, 8000}) {
        AyState ay = make_ay(rate, 1, 16);
        TickModel model;
        // A fixed seed for each rate makes a failure repeatable: the rate and round in the message
        // lead back to the same registers.
        uint32_t seed = 2024u + rate;
        auto rnd = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short cycles, so they are dropped.
            return (seed >> 8) % n;
        };
        for (int round = 0; round < 400; ++round) {
            uint8_t regs[14];
            for (uint8_t& r : regs) r = static_cast<uint8_t>(rnd(256));
            for (int c = 0; c < 3; ++c)
                if (rnd(3) == 0) regs[2 * c] = static_cast<uint8_t>(rnd(4)), regs[2 * c + 1] = 0;  // tiny periods
            if (rnd(2)) regs[6] = static_cast<uint8_t>(rnd(3));
            if (rnd(2)) regs[11] = static_cast<uint8_t>(rnd(4)), regs[12] = 0;
            if (rnd(3)) regs[13] = 255;                         // most hand-overs leave the envelope running
            if (rnd(4) == 0) regs[8] = regs[9] = regs[10] = 0;  // a silent chip, its generators running on
            aysynth_set_regs(&ay, regs);
            // Mirrors what aysynth_set_regs does when R13 is written; tone and noise counters run
            // on over a hand-over.
            if (regs[13] != 255) model.envelope_counter = model.envelope_position = 0;
            const std::vector<int> got = gen_mono(ay, 1 + static_cast<int>(rnd(40)));
            // The model reads the tick rate, mix table and divisor from ay, so it runs after
            // gen_mono, which completes the set-up on its first call. The first mismatch ends the
            // test, as both states carry over and later samples would differ too.
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], model.sample(ay)) << rate << " " << round;
        }
    }
}
