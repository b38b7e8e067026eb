// bench-filemgr: how long the file manager takes to read and to open on a directory of 5,000 files.
#include <SDL.h>
#include <ftw.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "ui/filemgr.h"
#include "ui/gui.h"
#include "video/video.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set by the hook during select_snapshot_file() and read by main after that call returns, so each
// opening overwrites the last time.
Clock::time_point first_cycle;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Notes when the first browser cycle is on screen and leaves.
void leave_at_once(int cycle) {
    // Later cycles leave the time alone but still push Escape.
    if (cycle == 0) first_cycle = Clock::now();
    SDL_Event ev = {};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&ev);
}

// A nonzero result from remove() ends the nftw walk early.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

int main() {
    // SDL picks its video driver during SDL_Init, so this must come first.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !video_set_mode(320, 240, 16, 0)) {
        printf("bench-filemgr: no video: %s\n", SDL_GetError());
        return 1;
    }
    // The real theme, so every frame is drawn; a key every 120 ms skips the splash.
    if (chdir(QUORIL_SOURCE_DIR) != 0) return 1;
    // Atomic because main sets it while the skipper thread polls it.
    std::atomic<bool> done{false};
    std::thread skipper([&done] {
        while (!done) {
            SDL_Event ev = {};
            ev.type = SDL_KEYDOWN;
            ev.key.keysym.sym = SDLK_SPACE;
            SDL_PushEvent(&ev);
            SDL_Delay(120);
        }
    });
    gui_init();
    done = true;
    // Join before draining the queue: the thread could otherwise push another space that the
    // browser would receive.
    skipper.join();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {}

    char dir[] = "/tmp/quoril-bench-files.XXXXXX";
    // mkdtemp fills in the X's in place, so dir holds the absolute path that the cleanup needs.
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    const int files = 5000;
    for (int i = 0; i < files; i++) {
        char name[32];
        // 7919 and 5000 share no factor, so every name is distinct but out of order: i = 1 gives
        // 2919, i = 2 gives 838.
        snprintf(name, sizeof name, "game%05d.tzx", (i * 7919) % files);
        if (FILE* f = fopen(name, "w")) fclose(f);
    }

    filemgr.cycle_hook = leave_at_once;
    Clock::time_point t = Clock::now();
    select_snapshot_file();
    const double first_open = std::chrono::duration<double, std::milli>(first_cycle - t).count();
    t = Clock::now();
    select_snapshot_file();
    const double reopen = std::chrono::duration<double, std::milli>(first_cycle - t).count();
    filemgr.cycle_hook = nullptr;

    std::vector<double> reads;
    for (int i = 0; i < 5; i++) {
        t = Clock::now();
        read_directory(".");
        reads.push_back(ms_since(t));
    }
    // Once sorted, index 2 of the five times is the median.
    std::sort(reads.begin(), reads.end());

    printf("directory of %d files: %d listed\n", files, filemgr.listing->count);
    printf("read_directory: %.1f ms (median of 5; includes the 10 ms present of \"Please wait\")\n", reads[2]);
    printf("first opening to the first frame of the list: %.1f ms (read, check, 11 slide-in frames of 10 ms+)\n",
           first_open);
    printf("reopening to the first frame of the list: %.1f ms (check of 16 entries, slide-in)\n", reopen);

    // Step out of the directory before deleting it.
    if (chdir("/") != 0) return 1;
    // FTW_DEPTH visits the files before their directory, which remove() can delete only when
    // empty; FTW_PHYS does not follow symbolic links.
    nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    SDL_Quit();
    return 0;
}
