// Frame pacing: real-time sleeps, the automatic frameskip's lateness rule and the fixed frameskip's countdown.
#include "core/pacing.h"

#include <chrono>
#include <thread>

#include "core/clock.h"
#include "core/machine.h"
#include "core/ula.h"
#include "sound/sound.h"

PacingState pacing;

namespace {

// Milliseconds since the first call, from the steady clock.
uint32_t steady_ms() {
    static const auto epoch = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch).count());
}

void thread_sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t (*pacing_now)() = steady_ms;
void (*pacing_sleep)(uint32_t) = thread_sleep_ms;

// The automatic frameskip's bound on frames in a row without a picture (as many as its accumulator may owe).
const int MAX_UNSHOWN_FRAMES = 5;

// Fixed frameskip without sound: nothing else holds the emulation back, so every frame waits for its 20 ms slot.
// A machine far behind (a stall, a menu) starts afresh from now instead of racing to catch up.
void pace_real_time() {
    uint32_t now = pacing_now_ms();
    int32_t ahead = static_cast<int32_t>(pacing.deadline - now);
    if (ahead > 0)
        pacing_sleep(static_cast<uint32_t>(ahead));
    else if (ahead < -100)
        pacing.deadline = now;
    pacing.deadline += FRAME_MS;
}

// Fixed frameskip N: one frame in N is drawn and presented (0 and 1 present every frame).
bool pace_fixed(int n) {
    // The fast-forward's frameskip (above 5) runs flat out on purpose.
    if (pacing.real_time && sound_off && n <= 5) pace_real_time();
    if (pacing.frameskip_countdown > 0) {
        pacing.frameskip_countdown--;
        return false;
    }
    pacing.frameskip_countdown = n - 1;
    return true;
}

// Automatic frameskip: frames owed by lateness are not drawn; on time, sleeps to 5 ms before the deadline.
bool pace_automatic(bool audio_waited) {
    bool drawn = pacing.frameskip_countdown <= 0;  // the cells of the frame now ending were drawn
    uint32_t now = pacing_now_ms();
    int skip = 0;
    if (audio_waited) {
        skip = 0;
    } else if (static_cast<int32_t>(now - pacing.deadline) > 0) {
        uint32_t late = now - pacing.deadline;
        skip = late < FRAME_MS ? 1 : late < 2 * FRAME_MS ? 2 : late < 3 * FRAME_MS ? 3 : 4;
        if (pacing.skip_accumulator + skip <= 5) {
            pacing.skip_accumulator += skip;
        } else {
            pacing.deadline = now;
            skip = 2;
            pacing.skip_accumulator = 2;
        }
    } else {
        if (pacing.skip_accumulator != 0) {
            pacing.skip_accumulator = 0;
        } else if (static_cast<int32_t>(pacing.deadline - now) > 5) {
            pacing_sleep(pacing.deadline - now - 5);
        }
        skip = 0;
    }
    // A machine slower than real time (a loaded host, a sanitizer build) is late at every frame end, and the
    // lateness rule alone would then never draw nor show a frame again: a frozen picture and overlays that do not
    // act. After MAX_UNSHOWN_FRAMES frames in a row without a picture the next frame is drawn and shown.
    bool present = skip == 0;
    if (!present && ++pacing.unshown_frames >= MAX_UNSHOWN_FRAMES) {
        if (drawn)
            present = true;
        else
            skip = 0;  // draw the next frame; it is shown at its end
    }
    if (present) pacing.unshown_frames = 0;
    pacing.frameskip_countdown = skip;
    pacing.deadline += FRAME_MS;
    return present;
}

}  // namespace

uint32_t pacing_now_ms() { return pacing_now(); }

void pacing_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms)) {
    pacing_now = now_ms ? now_ms : steady_ms;
    pacing_sleep = sleep_ms ? sleep_ms : thread_sleep_ms;
}

void pacing_rearm() {
    pacing.deadline = pacing_now_ms() + FRAME_MS;
    pacing.frameskip_countdown = 0;
    pacing.unshown_frames = 0;
    ula_set_drawing(true);
}

bool pacing_end_frame(bool audio_waited) {
    int n = settings.frameskip;
    bool present = n >= 0 ? pace_fixed(n) : pace_automatic(audio_waited);
    // While the countdown is above 0 the renderer advances the beam without writing pixels.
    ula_set_drawing(pacing.frameskip_countdown <= 0);
    return present;
}
