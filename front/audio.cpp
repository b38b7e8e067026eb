// The host audio device: the buffer hand-over to SDL's audio thread, menu music and key click.
#include "front/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "sound/sound.h"

namespace {

// The device half of the sound state: the hand-over's semaphores and the mixer's sounds.
struct AudioDevice {
    SDL_sem* sem_ready;     // posted when a buffer is handed over, or to stop the hook waiting
    SDL_sem* sem_consumed;  // posted by the hook after it took a buffer
    Mix_Chunk* click_chunk;
    Mix_Music* menu_music;
    bool open;
    bool hooked;  // the emulation hook is the mixer's music
};
AudioDevice audio_device = {nullptr, nullptr, nullptr, nullptr, false, false};

const int MENU_MUSIC_VOLUME = 96;
// Both sides of the hand-over wait at most this long for the other. The hook holds SDL's audio lock while it
// waits, and the emulation must keep taking host events (quit) when the device stalls or is paused.
const Uint32 WAIT_LIMIT_MS = 500;
// The hook re-checks for a new buffer at this interval while it waits: the emulation posts the ready signal
// just before it moves to the other buffer, so a wake-up can come a moment early.
const Uint32 HOOK_WAIT_SLICE_MS = 2;

// Buffers the hook has taken; a change shows that a stalled device plays again.
std::atomic<unsigned> hook_takes{0};
// Emulation side: set when a hand-over timed out; until the hook takes a buffer again nothing waits for it.
struct StallState {
    bool stalled;
    unsigned takes_then;  // hook_takes when the stall was noticed
};
StallState stall = {false, 0};

// Takes posts of sem that no wait consumed, so that the next wait really waits.
void drain(SDL_sem* sem) {
    while (SDL_SemTryWait(sem) == 0) {}
}

// Silence in the device format (unsigned formats rest at half range).
void audio_fill_silence(Uint8* stream, int len) {
    if (sound.sample_bias == 0) {
        std::memset(stream, 0, len);
    } else if (sound.sample_class == 0) {
        std::memset(stream, 0x80, len);
    } else {
        const int high = sound.sample_class == 2 ? 0 : 1;
        for (int i = 0; i < len; ++i) stream[i] = (i & 1) == high ? 0x80 : 0x00;
    }
}

// Emulation side: hands the completed buffer to the hook and waits while the hook has not yet taken the previous
// one. A device that takes nothing for WAIT_LIMIT_MS is stalled: the buffer is dropped (counted), and later
// hand-overs drop theirs at once until the device plays again, so that the emulation runs on and can quit.
bool audio_hand_over(const uint8_t*, int) {
    audio_silent = AUDIO_PLAYING;
    audio_wait_count = 0;
    if (stall.stalled && hook_takes.load() == stall.takes_then) {
        audio_stalled_handovers += 1;
        return false;
    }
    stall.stalled = false;
    SDL_SemPost(audio_device.sem_ready);
    drain(audio_device.sem_consumed);
    while (audio_silent == AUDIO_PLAYING && sound.play_buffer.load() != sound.fill_buffer.load()) {
        if (SDL_SemWaitTimeout(audio_device.sem_consumed, WAIT_LIMIT_MS) != 0 &&
            sound.play_buffer.load() != sound.fill_buffer.load()) {
            // The hook still owns its buffer: this one is refilled instead of handed over.
            stall = {true, hook_takes.load()};
            audio_stalled_handovers += 1;
            return false;
        }
        audio_wait_count += 1;
    }
    return true;
}

// The emulation's silence switch: the turbo loop and sound off play silence.
int audio_set_silence(int state) { return audio_silent.exchange(state); }

}  // namespace

std::atomic<int> audio_silent{AUDIO_SILENT};
int audio_wait_count = 0;
std::atomic<int> audio_stalled_handovers{0};

// Audio thread: plays the buffer the emulation completed, waiting for it when the emulation is behind.
void audio_mix_hook(void*, Uint8* stream, int len) {
    if (audio_silent != AUDIO_PLAYING) {
        audio_fill_silence(stream, len);
        return;
    }
    drain(audio_device.sem_ready);
    Uint32 waited = 0;
    while (sound.play_buffer.load() == sound.fill_buffer.load()) {
        if (audio_silent != AUDIO_PLAYING || waited >= WAIT_LIMIT_MS) {
            audio_fill_silence(stream, len);
            return;
        }
        SDL_SemWaitTimeout(audio_device.sem_ready, HOOK_WAIT_SLICE_MS);
        waited += HOOK_WAIT_SLICE_MS;
    }
    const int buffer_bytes = sound.buffer_frames * sound_frame_bytes();
    const int copy = len < buffer_bytes ? len : buffer_bytes;
    std::memcpy(stream, sound.play_buffer.load(), copy);
    if (copy < len) audio_fill_silence(stream + copy, len - copy);
    sound.samples_per_buffer.store(len / sound_frame_bytes());
    sound.play_buffer.store(sound.fill_buffer.load());
    hook_takes += 1;
    SDL_SemPost(audio_device.sem_consumed);
}

int audio_ready_backlog() { return audio_device.sem_ready ? int(SDL_SemValue(audio_device.sem_ready)) : 0; }

// The click and the music are read as regular files only (a FIFO or a device would hold start-up), whole, and
// decoded from memory; a file that cannot be read leaves the program without that sound, as a missing one does.
namespace {

const size_t SOUND_FILE_MAX = 64u << 20;

Mix_Chunk* load_click(const char* path) {
    size_t size = 0;
    uint8_t* data = safe_load_file(path, SOUND_FILE_MAX, &size);
    if (!data) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1);  // the samples are copied
    free(data);
    return chunk;
}

// The music module's file, which the module may read while it plays: kept until the music is freed.
uint8_t* music_bytes;
SDL_RWops* music_rw;

void free_music_file() {
    if (music_rw) SDL_FreeRW(music_rw);
    free(music_bytes);
    music_rw = nullptr;
    music_bytes = nullptr;
}

Mix_Music* load_music(const char* path) {
    size_t size = 0;
    music_bytes = safe_load_file(path, SOUND_FILE_MAX, &size);
    if (!music_bytes) return nullptr;
    music_rw = SDL_RWFromConstMem(music_bytes, int(size));
    Mix_Music* music = music_rw ? Mix_LoadMUS_RW(music_rw) : nullptr;
    if (!music) free_music_file();
    return music;
}

}  // namespace

int audio_open(int rate, int chunk) {
    // Stereo, for the AY's channels placed left, middle and right (or all in the middle, as the setting says).
    if (Mix_OpenAudio(rate, AUDIO_S16LSB, 2, chunk) < 0) return -1;
    int frequency = rate, channels = 2;
    Uint16 format = AUDIO_S16LSB;
    Mix_QuerySpec(&frequency, &format, &channels);
    sound.samples_per_buffer.store(chunk);
    // The AY set-up follows the format really obtained; the buffers are allocated for it at once, so the
    // device can be fed even before start-up's own allocation call.
    sound_set_format(frequency, channels, format);
    if (sound_init(frequency, chunk, channels) != 0) {
        Mix_CloseAudio();
        return -1;
    }
    if (!audio_device.sem_ready) audio_device.sem_ready = SDL_CreateSemaphore(0);
    if (!audio_device.sem_consumed) audio_device.sem_consumed = SDL_CreateSemaphore(0);
    audio_silent = AUDIO_SILENT;
    stall = {false, 0};
    char path[PATH_SIZE];
    data_file_path(path, sizeof path, "/click.wav");
    if (!audio_device.click_chunk) audio_device.click_chunk = load_click(path);
    data_file_path(path, sizeof path, "/music.mod");
    if (!audio_device.menu_music) audio_device.menu_music = load_music(path);
    if (audio_device.menu_music) Mix_PlayMusic(audio_device.menu_music, -1);
    Mix_VolumeMusic(MENU_MUSIC_VOLUME);
    sound_buffer_full = audio_hand_over;
    sound_output_silence = audio_set_silence;
    audio_device.open = true;
    return 0;
}

void audio_to_emulation() {
    if (!audio_device.open) return;
    SDL_PauseAudio(1);
    if (!audio_device.hooked) Mix_HookMusic(audio_mix_hook, nullptr);
    audio_device.hooked = true;
    SDL_PauseAudio(0);
}

namespace {

// Stops the emulation's hook: silence is set and the hook, if it waits for a buffer, is woken to see it; taking
// the audio lock then waits until a hook call in progress has returned.
void audio_release_hook() {
    audio_silent = AUDIO_SILENT;
    SDL_SemPost(audio_device.sem_ready);
    SDL_LockAudio();
    SDL_UnlockAudio();
}

}  // namespace

void audio_to_menu_music() {
    if (!audio_device.open) return;
    audio_release_hook();
    SDL_PauseAudio(1);
    Mix_HookMusic(nullptr, nullptr);
    audio_device.hooked = false;
    Mix_VolumeMusic(MENU_MUSIC_VOLUME);
    SDL_PauseAudio(0);
}

void audio_pause() {
    if (audio_device.open) SDL_PauseAudio(1);
}

void audio_play_click() {
    if (audio_device.open && audio_device.click_chunk) Mix_PlayChannelTimed(-1, audio_device.click_chunk, 0, -1);
}

void audio_close() {
    if (!audio_device.open) return;
    audio_release_hook();
    sound_buffer_full = nullptr;
    sound_output_silence = nullptr;
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltMusic();
    Mix_FreeMusic(audio_device.menu_music);
    free_music_file();
    Mix_FreeChunk(audio_device.click_chunk);
    // The mixer's own close also closes the device, and lets a later audio_open start afresh.
    Mix_CloseAudio();
    SDL_DestroySemaphore(audio_device.sem_ready);
    SDL_DestroySemaphore(audio_device.sem_consumed);
    audio_device = {nullptr, nullptr, nullptr, nullptr, false, false};
}
