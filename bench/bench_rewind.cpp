// bench-rewind: what the rewind ring costs the emulation: the busy BASIC program on a 128K, frames run with and
// without a copy of the machine taken every emulated second, and the copy's own time and the ring's memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/machine.h"
#include "core/rewind.h"
#include "tools/headless_machine.h"

namespace {

const char* const PROGRAM = "10 BORDER RND*7: PRINT AT RND*21,RND*31; PAPER RND*7;CHR$ (48+RND*40);: GOTO 10\n";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Seconds for n frames, with the ring's frame-end step or without it; the step's own share in *in_ring.
double run(int n, bool ring, double* in_ring) {
    *in_ring = 0;
    double start = now();
    for (int i = 0; i < n; i++) {
        headless_run_frame();
        if (ring) {
            double t = now();
            rewind_frame_end();
            *in_ring += now() - t;
        }
    }
    return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 20000;
    if (n < 100) n = 20000;
    snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
    settings_defaults();
    headless_machine_build(MODEL_128K);
    headless_run_until(100);
    headless_run_until(headless_type(PROGRAM) + 50);
    headless_run_until(headless_type("RUN\n") + 50);

    // The ring is set up (and its memory touched) once, before the measured frames.
    double t0 = now();
    rewind_frame_end();
    double setup = now() - t0;

    // Alternate rounds, so that a slower moment of the host falls on both sides alike.
    double plain = 0, with = 0, copying = 0;
    for (int round = 0; round < 4; round++) {
        double in_ring = 0;
        plain += run(n / 4, false, &in_ring);
        with += run(n / 4, true, &in_ring);
        copying += in_ring;
    }
    const RewindRing& r = rewind_ring;
    printf("copy of the machine: %zu bytes; ring: %d copies (%d s), %.1f MiB, set up once in %.1f ms\n", r.state_size,
           r.capacity, r.capacity * REWIND_INTERVAL_FRAMES / 50, double(r.state_size) * r.capacity / (1024.0 * 1024.0),
           1000 * setup);
    printf(
        "%d frames without the ring %.3f s, with it %.3f s (%+.2f %%); the copies alone %.4f s = %.3f %% of "
        "emulation time\n",
        n, plain, with, 100.0 * (with - plain) / plain, copying, 100.0 * copying / (with - copying));
    return 0;
}
