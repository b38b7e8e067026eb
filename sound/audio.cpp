// The host audio device: the buffer hand-over to SDL's audio thread, menu music and key click.
#include "sound/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>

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
// The hook holds SDL's audio lock while it waits; a bound keeps a stalled emulation from
// blocking every other user of that lock (the mixer's channel calls) for good.
const Uint32 HOOK_WAIT_LIMIT_MS = 1000;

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

// Emulation side: hands the completed buffer to the hook and waits while the hook has not yet taken the previous one.
void audio_hand_over(const uint8_t*, int) {
    audio_silent = 0;
    SDL_SemPost(audio_device.sem_ready);
    audio_wait_count = 0;
    while (audio_silent == 0 && sound.play_buffer.load() != sound.fill_buffer.load()) {
        SDL_SemWait(audio_device.sem_consumed);
        audio_wait_count += 1;
    }
}

}  // namespace

int audio_dropouts = 0;

// Audio thread: plays the buffer the emulation completed, waiting for it when the emulation is behind.
void audio_mix_hook(void*, Uint8* stream, int len) {
    if (audio_silent) {
        audio_fill_silence(stream, len);
        return;
    }
    while (sound.play_buffer.load() == sound.fill_buffer.load()) {
        const bool timed_out = SDL_SemWaitTimeout(audio_device.sem_ready, HOOK_WAIT_LIMIT_MS) != 0;
        if (audio_silent || timed_out) {
            if (!audio_silent) audio_dropouts += 1;
            audio_fill_silence(stream, len);
            return;
        }
    }
    const int buffer_bytes = sound.buffer_frames * sound_frame_bytes();
    const int copy = len < buffer_bytes ? len : buffer_bytes;
    std::memcpy(stream, sound.play_buffer.load(), copy);
    if (copy < len) audio_fill_silence(stream + copy, len - copy);
    sound.samples_per_buffer.store(len / sound_frame_bytes());
    sound.play_buffer.store(sound.fill_buffer.load());
    SDL_SemPost(audio_device.sem_consumed);
}

int audio_open(int rate, int chunk) {
    if (Mix_OpenAudio(rate, AUDIO_S16LSB, 1, chunk) < 0) return -1;
    int frequency = rate, channels = 1;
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
    audio_silent = 1;
    if (!audio_device.click_chunk) audio_device.click_chunk = Mix_LoadWAV("./data/click.wav");
    if (!audio_device.menu_music) audio_device.menu_music = Mix_LoadMUS("./data/music.mod");
    if (audio_device.menu_music) Mix_PlayMusic(audio_device.menu_music, -1);
    Mix_VolumeMusic(MENU_MUSIC_VOLUME);
    sound_buffer_full = audio_hand_over;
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

void audio_to_menu_music() {
    if (!audio_device.open) return;
    audio_silent = -1;
    SDL_SemPost(audio_device.sem_ready);
    SDL_Delay(333);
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
    for (int i = 0; i < 33; ++i) {
        audio_silent = 1;
        SDL_SemPost(audio_device.sem_ready);
        SDL_Delay(10);
    }
    sound_buffer_full = nullptr;
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltMusic();
    Mix_FreeMusic(audio_device.menu_music);
    Mix_FreeChunk(audio_device.click_chunk);
    // The mixer's own close also closes the device, and lets a later audio_open start afresh.
    Mix_CloseAudio();
    SDL_Delay(100);
    SDL_DestroySemaphore(audio_device.sem_ready);
    SDL_DestroySemaphore(audio_device.sem_consumed);
    audio_device = {nullptr, nullptr, nullptr, nullptr, false, false};
}
