// Tests of the audio device half on SDL's dummy audio driver: buffer hand-over, pacing, menu music and sound off.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "front/audio.h"
#include "sound/sound.h"

namespace {

using Chunk = std::vector<uint8_t>;

// What the device was given (after the mixer), recorded on the audio thread.
std::mutex played_lock;
std::vector<Chunk> played;
void record_played(void*, Uint8* stream, int len) {
    std::lock_guard<std::mutex> g(played_lock);
    played.emplace_back(stream, stream + len);
}
size_t played_count() {
    std::lock_guard<std::mutex> g(played_lock);
    return played.size();
}

// What the emulation handed over, recorded before the real hand-over runs.
std::vector<Chunk> handed;
bool (*device_hand_over)(const uint8_t*, int) = nullptr;
bool record_handed(const uint8_t* buffer, int bytes) {
    handed.emplace_back(buffer, buffer + bytes);
    return device_hand_over(buffer, bytes);
}

// Ends the process when a step takes far longer than it may (a deadlock).
class Watchdog {
public:
    explicit Watchdog(int seconds, const char* what)
        : thread_([this, seconds, what] {
              for (int i = 0; i < seconds * 100 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!done_) {
                  std::fprintf(stderr, "deadlock: %s did not finish in %d s\n", what, seconds);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Emulates n buffers' worth of slices with a speaker pattern that differs from buffer to buffer.
uint32_t pattern_seed = 1;
void emulate_buffers(int n) {
    const int slices = static_cast<int>((n * 1024 * 3500000LL / 44100 + 223) / 224);
    for (int i = 0; i < slices; ++i) {
        pattern_seed = pattern_seed * 1103515245u + 12345u;
        machine.speaker_level = (pattern_seed >> 28) & 1;
        sound_step(224);
    }
}

// The index in played of the first chunk equal to handed[0], or -1.
int first_handed_in_played() {
    std::lock_guard<std::mutex> g(played_lock);
    for (size_t i = 0; i < played.size(); ++i)
        if (!handed.empty() && played[i] == handed[0]) return static_cast<int>(i);
    return -1;
}

class AudioDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(audio_open(44100, 1024), 0) << Mix_GetError();
        ASSERT_EQ(sound_init(sound.audio_rate, 1024, sound.audio_channels), 0);
        beeper_set_volume(70);
        sound_reset_buffers();
        machine.ay_present = 0;
        device_hand_over = sound_buffer_full;
        sound_buffer_full = record_handed;
        Mix_SetPostMix(record_played, nullptr);
    }
    static void TearDownTestSuite() {
        Mix_SetPostMix(nullptr, nullptr);
        {
            Watchdog w(5, "audio_close");
            audio_close();
        }
        SDL_Quit();
    }
    void SetUp() override {
        std::lock_guard<std::mutex> g(played_lock);
        played.clear();
        handed.clear();
        sound_off = 0;
    }
};

}  // namespace

TEST_F(AudioDevice, OpensSigned16StereoWithTheRequestedChunk) {
    EXPECT_EQ(sound.audio_rate, 44100);
    EXPECT_EQ(sound.audio_channels, 2);
    EXPECT_EQ(sound.sample_class, 1);
    EXPECT_EQ(sound.sample_bias, 0);
    EXPECT_EQ(sound.samples_per_buffer.load(), 1024);
    EXPECT_EQ(sound.tstates_per_sample, 79);
}

TEST_F(AudioDevice, MenuMusicAndClickLoadAndPlay) {
    Mix_Music* music = Mix_LoadMUS("./data/music.mod");
    ASSERT_NE(music, nullptr) << "data/music.mod: " << Mix_GetError();
    Mix_FreeMusic(music);
    Mix_Chunk* click = Mix_LoadWAV("./data/click.wav");
    ASSERT_NE(click, nullptr) << "data/click.wav: " << Mix_GetError();
    Mix_FreeChunk(click);
    // The looping music opened with the device is heard while no emulation hook is installed.
    EXPECT_TRUE(Mix_PlayingMusic());
    SDL_Delay(400);
    audio_play_click();
    SDL_Delay(100);
    std::lock_guard<std::mutex> g(played_lock);
    bool sound_heard = false;
    for (const Chunk& c : played)
        for (uint8_t b : c) sound_heard |= b != 0;
    EXPECT_TRUE(sound_heard);
}

TEST_F(AudioDevice, HandOverPacesAndLosesNoBuffer) {
    audio_pause();
    audio_to_emulation();
    int waited = 0;
    auto start = std::chrono::steady_clock::now();
    {
        Watchdog w(20, "emulating 40 buffers");
        for (int b = 0; b < 40; ++b) {
            emulate_buffers(1);
            waited += audio_wait_count;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 40 buffers of 1024 samples at 44100 Hz: the device, not the processor, sets the pace.
    EXPECT_GT(seconds, 0.7);
    EXPECT_GT(waited, 0);
    SDL_Delay(150);
    ASSERT_GE(handed.size(), 40u);
    const int first = first_handed_in_played();
    ASSERT_GE(first, 0) << "the first handed buffer was never played";
    std::lock_guard<std::mutex> g(played_lock);
    size_t matched = 0;
    for (size_t i = first; i < played.size() && matched < handed.size(); ++i, ++matched)
        ASSERT_EQ(played[i], handed[matched]) << "played chunk " << i << " is not handed buffer " << matched;
    // Every buffer but the one the hook still waits for behind was played, in order.
    EXPECT_GE(matched, handed.size() - 1);
    // Signed 16-bit stereo: the hook is asked for 4096 bytes, so a buffer stays 1024 samples.
    EXPECT_EQ(played[first].size(), 4096u);
    EXPECT_EQ(sound.samples_per_buffer.load(), 1024);
}

TEST_F(AudioDevice, MenuMusicReleasesAWaitingHookAndEmulationResumes) {
    audio_pause();
    audio_to_emulation();
    emulate_buffers(8);
    // The emulation stops: the hook takes the last buffer and then waits for the next.
    SDL_Delay(200);
    const size_t stalled = played_count();
    SDL_Delay(150);
    ASSERT_EQ(played_count(), stalled) << "the hook should be waiting for a buffer";
    {
        Watchdog w(3, "audio_to_menu_music with a waiting hook");
        audio_to_menu_music();
    }
    SDL_Delay(150);
    EXPECT_GT(played_count(), stalled) << "the mixer plays the menu music again";
    EXPECT_EQ(audio_silent.load(), AUDIO_SILENT);
    // Back to emulated sound: buffers are played again.
    handed.clear();
    {
        Watchdog w(10, "emulation after the menu");
        audio_to_emulation();
        emulate_buffers(10);
    }
    SDL_Delay(100);
    EXPECT_GE(first_handed_in_played(), 0);
}

TEST_F(AudioDevice, SoundOffNeverWaitsForThePausedDevice) {
    audio_pause();
    audio_to_emulation();
    audio_pause();  // nothing consumes buffers now
    sound_off = 1;
    audio_wait_count = 0;
    {
        Watchdog w(10, "emulation with sound off");
        for (int b = 0; b < 100; ++b) {
            emulate_buffers(1);
            ASSERT_EQ(audio_wait_count, 0);
        }
    }
    EXPECT_TRUE(handed.empty());
    sound_off = 0;
    SDL_PauseAudio(0);
}

// Each AY channel alone, at a constant full level, as the device hears it on the left and the right, for the three
// placements: all in the middle; A left, B middle, C right; A left, C middle, B right. A channel at the side leaks
// a third of its level to the other side, as the synthesiser's presets give it; each side's full mix stays
// about 24575, shared by the channels' weights (100, 70 and 33 of 203 in stereo).
TEST_F(AudioDevice, StereoPlacesTheThreeAyChannels) {
    audio_pause();
    audio_to_emulation();
    machine.ay_present = 0xFF;
    machine.speaker_level = 0;
    const int full = 24575 / 3, near = 24575 * 100 / 203, middle = 24575 * 70 / 203, side = 24575 * 33 / 203;
    const struct {
        int placement;
        int left[3], right[3];
    } cases[] = {
        {STEREO_MONO, {full, full, full}, {full, full, full}},
        {STEREO_ABC, {near, middle, side}, {side, middle, near}},
        {STEREO_ACB, {near, side, middle}, {side, near, middle}},
    };
    for (const auto& k : cases) {
        sound_set_stereo(k.placement);
        for (int c = 0; c < 3; ++c) {
            // One channel at full fixed amplitude with tone and noise off: a constant level.
            std::memset(machine.ay_registers, 0, sizeof machine.ay_registers);
            machine.ay_registers[7] = 0x3F;
            machine.ay_registers[8 + c] = 15;
            ay_update_registers();
            handed.clear();
            {
                Watchdog w(10, "emulating AY buffers");
                for (int i = 0; i < 3 * 1024 * 80 / 224; ++i) sound_step(224);
            }
            SDL_Delay(150);
            ASSERT_GE(handed.size(), 2u);
            const Chunk* heard = nullptr;
            {
                std::lock_guard<std::mutex> g(played_lock);
                for (const Chunk& p : played)
                    if (p == handed[1]) heard = &p;
            }
            ASSERT_NE(heard, nullptr) << "channel " << c << ": the buffer was not played";
            const int left = static_cast<int16_t>((*heard)[2048] | (*heard)[2049] << 8);
            const int right = static_cast<int16_t>((*heard)[2050] | (*heard)[2051] << 8);
            EXPECT_NEAR(left, k.left[c], 40) << "placement " << k.placement << " channel " << char('A' + c);
            EXPECT_NEAR(right, k.right[c], 40) << "placement " << k.placement << " channel " << char('A' + c);
        }
    }
    machine.ay_present = 0;
    sound_set_stereo(STEREO_ABC);
}

TEST_F(AudioDevice, StalledDeviceNeverHoldsTheEmulation) {
    audio_pause();
    audio_to_emulation();
    emulate_buffers(4);
    // Holding SDL's audio lock freezes the audio thread before it reaches the hook.
    const int stalled_before = audio_stalled_handovers.load();
    SDL_LockAudio();
    {
        Watchdog w(10, "emulating 200 buffers with the audio thread frozen");
        emulate_buffers(200);
    }
    SDL_UnlockAudio();
    EXPECT_GT(audio_stalled_handovers.load(), stalled_before);
    // Once the device plays again the hand-over paces the emulation and the buffers are heard.
    SDL_Delay(100);
    handed.clear();
    int waited = 0;
    {
        Watchdog w(10, "emulation after the stall");
        for (int b = 0; b < 20; ++b) {
            emulate_buffers(1);
            waited += audio_wait_count;
        }
    }
    EXPECT_GT(waited, 0);
    SDL_Delay(150);
    EXPECT_GE(first_handed_in_played(), 0);
}

TEST_F(AudioDevice, ReadySignalsDoNotPileUp) {
    audio_pause();
    audio_to_emulation();
    // The emulation keeps ahead of the device: every hand-over posts, and the hook rarely has to wait.
    emulate_buffers(60);
    SDL_Delay(100);
    EXPECT_LE(audio_ready_backlog(), 1);
}
