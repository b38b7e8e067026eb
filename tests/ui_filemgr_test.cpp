// The file manager on SDL's dummy driver: listing order and unlisted names, cut long names, keys, mouse and hover
// scrolling driven through pushed events, the two remembered browsers, the opening check and the failure rules.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "core/rom.h"
#include "front/quit.h"
#include "ui/filemgr.h"
#include "ui/gui.h"
#include "video/video.h"

namespace {

using Events = std::vector<SDL_Event>;

// Everything but the type, state and symbol stays zero, so the browser sees a press without
// modifiers. No release event is ever pushed to go with it.
SDL_Event key(SDLKey sym) {
    SDL_Event ev = {};
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = sym;
    return ev;
}

// First window coordinate that the display maps to picture coordinate v.
int window_coordinate(int v, int (*map)(int)) {
    // Scans upwards for the first coordinate whose mapped value reaches v, which works because a
    // larger window coordinate is expected to map to the same or a larger picture coordinate.
    for (int w = 0; w < 8192; w++)
        if (map(w) >= v) return w;
    // Reached when none of the 8192 candidates maps as far as v. The caller then gets window
    // coordinate 0, not an error.
    return 0;
}

// Takes picture coordinates, so the tests can name rows and columns of the drawn window whatever
// the scale. They are turned into window coordinates here because that is what SDL delivers in a
// real event.
SDL_Event motion(int x, int y) {
    SDL_Event ev = {};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = Uint16(window_coordinate(x, video_map_x));
    ev.motion.y = Uint16(window_coordinate(y, video_map_y));
    return ev;
}

// The button parameter also makes wheel steps: SDL 1.2 reports the wheel as presses of
// SDL_BUTTON_WHEELUP and SDL_BUTTON_WHEELDOWN, at a position like any click.
SDL_Event click(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event ev = {};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = button;
    ev.button.state = SDL_PRESSED;
    ev.button.x = Uint16(window_coordinate(x, video_map_x));
    ev.button.y = Uint16(window_coordinate(y, video_map_y));
    return ev;
}

SDL_Event quit_event() {
    SDL_Event ev = {};
    ev.type = SDL_QUIT;
    return ev;
}

// The text goes through a C string and ends at the first zero byte; content with zero bytes needs
// write_bytes. A failed ASSERT leaves only this helper, and the calling test goes on with the
// failure recorded.
void write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Writes by length, so zero bytes are kept. The snapshot images, which are mostly zeros, depend on
// this.
void write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// Returns at most the first 512 bytes, enough for files that hold their own name. A file that
// cannot be opened gives a marker with its path, so a comparison fails with a readable message.
std::string read_file(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return "<missing " + path + ">";
    char buf[512];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    return std::string(buf, n);
}

// The marker "<gone>" stands for a failed getcwd, as happens when the working directory has been
// removed.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "<gone>";
}

// A non-zero result from remove ends the nftw walk early, so one entry that cannot be removed
// leaves the rest of the tree in place.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
// FTW_DEPTH hands over a directory after its contents, when it is empty and can be removed.
// FTW_PHYS does not follow symbolic links, so a link in the tree is deleted and its target is left
// alone.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// These are the names as stored in the listing, cut to DIR_NAME_CHARS. The full name of a long one
// comes from entry_full_name.
std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (int i = 0; i < filemgr.listing->count; i++) names.push_back(filemgr.listing->entries[i].name);
    return names;
}

// Per-cycle observations of a browser run.
struct Observed {
    // Taken at the start of a cycle, before that cycle's scripted events are pushed: seen[0] is
    // the state on opening and seen[k] the result of the events of cycles 0 to k - 1.
    int cursor, top, bottom;
    unsigned hover_cycles;
    bool notice;
};

class FileManagerTest : public testing::Test {
protected:
    // Runs once for the whole suite: the display and the theme stay loaded, while SetUp renews the
    // file manager and the directory for each test. The working directory is the source tree
    // during gui_init; the tests then move away from it.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(video_set_mode(320, 240, 16, 0));
        ASSERT_EQ(chdir(QUORIL_SOURCE_DIR), 0);
        snprintf(base_directory, PATH_SIZE, "%s/", QUORIL_SOURCE_DIR);
        // The real theme; a key every 120 ms skips the splash (its event drain waits 50 ms per event).
        std::atomic<bool> done{false};
        // gui_init blocks this thread, so the key presses must come from another one. The flag is
        // atomic because both threads use it, and it is captured by reference, so the thread has
        // to be joined before the flag goes out of scope.
        std::thread skipper([&done] {
            while (!done) {
                SDL_Event ev = key(SDLK_SPACE);
                SDL_PushEvent(&ev);
                SDL_Delay(120);
            }
        });
        gui_init();
        done = true;
        // Joining here means that no key is pushed once the tests run. A press left over in the
        // queue is removed by the poll loop in SetUp.
        skipper.join();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}
        // The listings are heap blocks reached through the slots. They are freed before the
        // assignment below resets the pointers, or they would leak.
        for (BrowserSlot& s : filemgr.slots) free(s.listing);
        filemgr = FileManager();
        char dir[] = "/tmp/quoril-files.XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        // getcwd reports a path with symbolic links resolved. Where /tmp is itself a link,
        // comparing against the unresolved name would fail, so root holds the resolved one.
        char real[PATH_MAX];
        ASSERT_TRUE(realpath(dir, real));
        root = real;
        ASSERT_EQ(chdir(root.c_str()), 0);
        // Recognisable paths that no test creates. A test that cancels or is refused checks that
        // they are still there, which shows that the browser did not write its target.
        snprintf(snapshot_path, PATH_SIZE, "%s", "/old/game.sna");
        snprintf(tape_path, PATH_SIZE, "%s", "/old/tape.tzx");
    }
    void TearDown() override {
        filemgr.cycle_hook = nullptr;
        script.clear();
        on_cycle = nullptr;
        // Leaves the temporary directory before deleting it, so that the process does not stay in
        // a removed directory.
        if (chdir("/") != 0) ADD_FAILURE();
        remove_tree(root);
        // The current listing may be one of the two slots' listings or a block of its own. The
        // slots are freed first and the current one only when it differs from both, which avoids
        // freeing a block twice.
        for (BrowserSlot& s : filemgr.slots) free(s.listing);
        if (filemgr.listing != filemgr.slots[0].listing && filemgr.listing != filemgr.slots[1].listing)
            free(filemgr.listing);
        filemgr = FileManager();
    }

    // Files whose content is their own name.
    void make_files(const std::string& dir, const std::vector<std::string>& names) {
        for (const std::string& n : names) write_file(dir + "/" + n, n);
    }

    // Runs a browser with the events of script[c] pushed at cycle c; a quit event ends a script that ran out.
    int run(int (*browser)(), std::vector<Events> steps) {
        // The hook below captures nothing, so the script, the observations and on_cycle are static
        // members that it can reach without the test object. Each run replaces the script and
        // clears the observations, so a test must read seen before its next run.
        script = std::move(steps);
        seen.clear();
        filemgr.cycle_hook = [](int cycle) {
            const DirListing* l = filemgr.listing;
            // The order in the hook matters: first the state is recorded, then on_cycle acts, then
            // the events are pushed. A file removed by on_cycle at cycle 1 is therefore gone
            // before the browser handles the key of cycle 1, but seen[1] does not show any effect
            // of it yet.
            seen.push_back({l->cursor, l->top, l->bottom, filemgr.hover_cycles, filemgr.notice[0] != nullptr});
            if (on_cycle) on_cycle(cycle);
            // Beyond the script, a quit event is pushed in every further cycle.
            Events evs = size_t(cycle) < script.size() ? script[cycle] : Events{quit_event()};
            // With a script of 3 steps the quit events start at cycle 3, and from cycle 204 on
            // each cycle records a failure, so a browser that ignores the quit is reported.
            if (size_t(cycle) > script.size() + 200) ADD_FAILURE() << "the browser does not end";
            for (SDL_Event& ev : evs) SDL_PushEvent(&ev);
        };
        quit_clear();  // a quit event ended the last run
        return browser();
    }

    std::string root;
    static std::vector<Events> script;
    static std::vector<Observed> seen;
    // Stays set from one run to the next until a test replaces or clears it; TearDown clears it at
    // the end. The lambdas put here often capture a test's locals by reference, so they must not
    // be called after those locals are gone.
    static std::function<void(int)> on_cycle;
};

std::vector<Events> FileManagerTest::script;
std::vector<Observed> FileManagerTest::seen;
std::function<void(int)> FileManagerTest::on_cycle;

// The directories of dir in the order the file system delivers them.
std::vector<std::string> directories_in_read_order(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = readdir(d)) {
        struct stat st;
        // Skips "." but keeps "..", as the listing does. stat follows symbolic links, so a link to
        // a directory counts as a directory.
        if (strcmp(e->d_name, ".") != 0 && stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(d);
    return out;
}

}  // namespace

TEST_F(FileManagerTest, ListingOrderAndUnlistedNames) {
    struct Case {
        const char* name;
        std::vector<std::string> files, dirs;
        std::vector<std::string> expected_files;
    } cases[] = {
        {"the three boot file names are never listed, other spellings are",
         {"kick.rom", "ip.bin", "1st_read.bin", "KICK.ROM", "Ip.bin", "1st_read.bin.gz"},
         {},
         {"1st_read.bin.gz", "Ip.bin", "KICK.ROM"}},
        {"files in byte order: digits, upper case, underscore, lower case",
         {"a.sna", "B.SNA", "_x", "9.tap", "10.tap", "b.sna", "A.SNA"},
         {},
         {"10.tap", "9.tap", "A.SNA", "B.SNA", "_x", "a.sna", "b.sna"}},
        {"\"..\" first, the directories sorted as the files are, then the files",
         {"zz.tap", "Aa.tap", "m.z80"},
         {"zeta", "alpha", "Mid", "kick.rom"},
         {"Aa.tap", "m.z80", "zz.tap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array names its directory, so the files of one case do not show
        // up in the next. This needs c to be a reference into the array, not a copy.
        const std::string dir = root + "/" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        make_files(dir, c.files);
        for (const std::string& d : c.dirs) ASSERT_EQ(mkdir((dir + "/" + d).c_str(), 0755), 0);

        // Back to the root first, so that the check of the working directory shows a move made by
        // read_directory and not one left over from the case before.
        ASSERT_EQ(chdir(root.c_str()), 0);
        ASSERT_EQ(read_directory(dir.c_str()), 0);
        EXPECT_EQ(cwd(), dir) << "reading a directory enters it";

        // Expected: ".." first, every other directory but the reserved name (even as a directory) and "." in byte
        // order, then the sorted files.
        std::vector<std::string> expected;
        for (const std::string& d : directories_in_read_order(dir))
            if (d != "kick.rom") expected.push_back(d);
        // The ordering puts ".." before everything and never before itself, as std::sort requires.
        // The other names compare byte by byte, upper case before lower: the third case gives
        // "..", "Mid", "alpha", "zeta".
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return a == ".." ? b != ".." : b == ".." ? false : a < b;
        });
        // The boundary between the two groups: entries below this index must be directories and
        // the rest files, so a file sorted in among the directories fails on its kind as well as
        // on its name.
        const size_t dir_count = expected.size();
        expected.insert(expected.end(), c.expected_files.begin(), c.expected_files.end());
        EXPECT_EQ(listed_names(), expected);
        for (int i = 0; i < filemgr.listing->count; i++)
            EXPECT_EQ(filemgr.listing->entries[i].kind, size_t(i) < dir_count ? DIR_KIND_DIRECTORY : DIR_KIND_FILE)
                << filemgr.listing->entries[i].name;
        EXPECT_EQ(filemgr.listing->cursor, 0);
        // bottom is the end of the view, one past its last row, and is not clipped to the number
        // of entries: the first case lists only four.
        EXPECT_EQ(filemgr.listing->bottom, DIR_VIEW_ROWS);
    }
}

// The kind comes from what a link points to. A link whose target is missing is still listed, as a
// file, and does not disappear from the listing.
TEST_F(FileManagerTest, SymlinkToADirectoryIsListedAsADirectory) {
    ASSERT_EQ(mkdir((root + "/real").c_str(), 0755), 0);
    // The link text is relative and is resolved from the link's own directory, so it leads to
    // root/real.
    ASSERT_EQ(symlink("real", (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(read_directory("."), 0);
    for (int i = 0; i < filemgr.listing->count; i++) {
        const DirEntry& e = filemgr.listing->entries[i];
        EXPECT_EQ(e.kind, strcmp(e.name, "dangling") == 0 ? DIR_KIND_FILE : DIR_KIND_DIRECTORY) << e.name;
    }
}

TEST_F(FileManagerTest, CutLongNamesOpenTheirOwnFiles) {
    // A name exactly as long as the listing can store. It is not cut itself, but it looks the same
    // as the longer names that are cut to it, so it needs a duplicate index like theirs.
    const std::string prefix(DIR_NAME_CHARS, 'n');
    // Three names here and the 130 below share the full prefix, 133 in all. The name of 124
    // characters is one short of the limit and the one of 200 has a prefix to itself, so neither
    // may be mixed up with that group.
    std::vector<std::string> names = {prefix + "-one", prefix, prefix + "-two", std::string(124, 'n'),
                                      std::string(200, 'q')};
    for (int i = 0; i < 130; i++) names.push_back(prefix + "x" + std::to_string(i));  // past a signed byte's range
    make_files(root, names);

    ASSERT_EQ(read_directory("."), 0);
    std::set<std::string> opened;
    std::set<int> indexes;
    for (int i = 0; i < filemgr.listing->count; i++) {
        const DirEntry& e = filemgr.listing->entries[i];
        if (e.kind == DIR_KIND_DIRECTORY) continue;
        char full[NAME_MAX + 1];
        // Asks by entry index, since the stored name alone cannot tell the 133 alike entries
        // apart. As each file holds its own name, reading the file back proves that the name leads
        // to the right one and not just to some file with the same beginning.
        entry_full_name(full, sizeof full, i);
        EXPECT_LE(strlen(e.name), size_t(DIR_NAME_CHARS));
        EXPECT_EQ(std::string(full).compare(0, DIR_NAME_CHARS, e.name), 0) << "the stored name is the cut name";
        EXPECT_EQ(read_file(full), full) << "entry " << i << " opens its own file";
        opened.insert(full);
        // Only entries with the full shared prefix are collected. The set drops repeats, so a size
        // of 133 means that no two of them have the same index.
        if (strlen(e.name) == DIR_NAME_CHARS && e.name[0] == 'n') indexes.insert(e.duplicate_index);
        if (strlen(e.name) < DIR_NAME_CHARS) {
            EXPECT_EQ(e.duplicate_index, 0);
        }
    }
    EXPECT_EQ(opened, std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(indexes.size(), 133u) << "the 133 names sharing their first 125 characters each have their own index";

    // Chosen in the window, the last of them gives its own absolute path.
    int last = -1;
    for (int i = 0; i < filemgr.listing->count; i++)
        if (filemgr.listing->entries[i].duplicate_index == 132) last = i;
    // With 133 names numbered from 0, index 132 is the highest. It lies above 127, so it would not
    // survive storage in a signed byte.
    ASSERT_GE(last, 0);
    filemgr.listing->cursor = last;
    ASSERT_EQ(run(file_browser_run, {{key(SDLK_RETURN)}}), 1);
    // Removes root and the slash from the chosen path; what remains is the file name, which must
    // equal the file's content.
    EXPECT_EQ(read_file(filemgr.chosen_path), std::string(filemgr.chosen_path).substr(root.size() + 1));
}

// There are 30 entries, 0 to 29. A page moves by 12 and is held at the ends: 12, 24, then 36
// becomes 29, and back 17, 5, then -7 becomes 0.
TEST_F(FileManagerTest, KeysMoveTheCursorAndTheView) {
    std::vector<std::string> names;
    for (int i = 0; i < 29; i++) names.push_back("f" + std::to_string(100 + i));  // with ".." 30 entries
    make_files(root, names);
    struct Case {
        const char* name;
        std::vector<SDLKey> keys;
        std::vector<int> cursors;  // after each key
    } cases[] = {
        {"page down by 12, stopping on the last; page up from it",
         {SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_LEFT},
         {12, 24, 29, 17}},
        {"the letter keys do the same", {SDLK_d, SDLK_d, SDLK_d, SDLK_a, SDLK_a, SDLK_a}, {12, 24, 29, 17, 5, 0}},
        {"up on the first and down on the last do nothing",
         {SDLK_UP, SDLK_w, SDLK_TAB, SDLK_DOWN, SDLK_s, SDLK_UP},
         {0, 0, 29, 29, 29, 28}},
        {"jumps to the ends", {SDLK_1, SDLK_2, SDLK_TAB, SDLK_BACKSPACE, SDLK_s, SDLK_s}, {29, 0, 29, 0, 1, 2}},
        {"keys without a meaning do nothing", {SDLK_s, SDLK_k, SDLK_F1, SDLK_RSHIFT}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the directory again puts the cursor back on entry 0, from which the expected
        // positions of each case are counted.
        ASSERT_EQ(read_directory("."), 0);
        std::vector<Events> steps;
        for (SDLKey k : c.keys) steps.push_back({key(k)});
        steps.push_back({key(SDLK_ESCAPE)});
        EXPECT_EQ(run(file_browser_run, steps), -1);
        // One cycle for each key and one for Escape. A larger count would mean that the browser
        // went on after it was cancelled.
        ASSERT_EQ(seen.size(), c.keys.size() + 1);
        for (size_t i = 0; i < c.keys.size(); i++) {
            const Observed& o = seen[i + 1];
            EXPECT_EQ(o.cursor, c.cursors[i]) << "after key " << i;
            // After each key the cursor lies inside the view, and the view is never taller than 12
            // rows.
            EXPECT_TRUE(o.top <= o.cursor && o.cursor < o.bottom && o.bottom - o.top <= 12) << "after key " << i;
        }
    }
    // The view scrolls only as far as the cursor needs: 12 shows entries 1..12, 29 shows 18..29, 17 shows 17..28.
    ASSERT_EQ(read_directory("."), 0);
    run(file_browser_run, {{key(SDLK_RIGHT)}, {key(SDLK_TAB)}, {key(SDLK_LEFT)}, {key(SDLK_ESCAPE)}});
    EXPECT_EQ(seen[1].top, 1);
    EXPECT_EQ(seen[2].top, 18);
    EXPECT_EQ(seen[2].bottom, 30);
    EXPECT_EQ(seen[3].top, 17);
    EXPECT_EQ(seen[3].bottom, 29);
}

TEST_F(FileManagerTest, TheSelectionBarIsDrawnOnTheCursorsRow) {
    make_files(root, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"});
    ASSERT_EQ(read_directory("."), 0);
    std::vector<std::pair<uint16_t, uint16_t>> bar_pixels;  // (bar on the top row, bar on the last row) per cycle
    // The pixels are read while the browser runs, at the start of cycles 0 and 1, so they show the
    // picture drawn for cursor 0 and then for cursor 12.
    on_cycle = [&bar_pixels](int) {
        auto pixel = [](int x, int y) {
            // The pitch counts bytes, so the row is found on a byte pointer before the 16-bit
            // pixel is picked by x.
            return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(gui.canvas->pixels) + y * gui.canvas->pitch)[x];
        };
        bar_pixels.push_back({pixel(290, 8 * 3), pixel(290, 8 * 25)});
    };
    run(file_browser_run, {{key(SDLK_RIGHT)}, {key(SDLK_ESCAPE)}});
    ASSERT_EQ(bar_pixels.size(), 2u);
    EXPECT_EQ(bar_pixels[0].first, 0x3333) << "cursor 0 on the first row";
    EXPECT_NE(bar_pixels[0].second, 0x3333);
    EXPECT_NE(bar_pixels[1].first, 0x3333);
    // Moving to entry 12 scrolls the view by one, to entries 1 to 12, so the cursor is on the last
    // row and not below it.
    EXPECT_EQ(bar_pixels[1].second, 0x3333) << "cursor 12 on the twelfth row";
}

TEST_F(FileManagerTest, ChooseAndCancelKeys) {
    make_files(root, {"game.z80"});
    struct Case {
        SDL_Event ev;
        int result;
    } cases[] = {
        {key(SDLK_RETURN), 1},  {key(SDLK_z), 1},     {key(SDLK_e), 1},     {key(SDLK_LCTRL), 1},
        {key(SDLK_x), 1},       {key(SDLK_SPACE), 1}, {key(SDLK_c), 1},     {key(SDLK_LSHIFT), 1},
        {key(SDLK_ESCAPE), -1}, {key(SDLK_q), -1},    {key(SDLK_LALT), -1}, {quit_event(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.ev.key.keysym.sym << " event " << int(c.ev.type));
        // Cleared for each case, so a path left by an earlier choice cannot pass for the result of
        // this one.
        filemgr.chosen_path[0] = 0;
        ASSERT_EQ(read_directory("."), 0);
        // Tab goes to the last entry, the only file, because choosing ".." would enter the parent
        // directory and not end the browser.
        EXPECT_EQ(run(file_browser_run, {{key(SDLK_TAB)}, {c.ev}}), c.result);
        EXPECT_EQ(std::string(filemgr.chosen_path), c.result == 1 ? root + "/game.z80" : "");
    }
}

TEST_F(FileManagerTest, DisplayKeysAndResizeActAtOnce) {
    ASSERT_EQ(read_directory("."), 0);
    // A copy to compare with. SetUp does not reset the display settings, so the test checks that
    // each one changed and not that it has a given value.
    const DisplayState before = display;
    SDL_Event resize = {};
    resize.type = SDL_VIDEORESIZE;
    resize.resize.w = 700;
    resize.resize.h = 500;
    // The events are grouped so that several arrive in one cycle; each of them has to take effect,
    // not just the first or the last.
    EXPECT_EQ(
        run(file_browser_run, {{key(SDLK_F6), key(SDLK_F7)}, {key(SDLK_F8), key(SDLK_F9), resize}, {key(SDLK_ESCAPE)}}),
        -1);
    EXPECT_NE(display.linear_filter, before.linear_filter);
    EXPECT_NE(display.blur, before.blur);
    EXPECT_NE(display.scanlines, before.scanlines);
    EXPECT_NE(display.mask, before.mask);
    EXPECT_EQ(display.request_width, 700);
    EXPECT_EQ(display.request_height, 500);
}

TEST_F(FileManagerTest, MouseRowsSeparatorsAndClicks) {
    // Entry 0 is "..", so row k holds file f(99 + k): row 5 is f104 and row 2 is f101.
    std::vector<std::string> names;
    for (int i = 0; i < 29; i++) names.push_back("f" + std::to_string(100 + i));
    make_files(root, names);
    // Entry k of the view answers to Y 26+16k .. 33+16k; X from 25 to 299.
    struct Case {
        const char* name;
        Events events;
        // For row 3 the lines that answer are 74 to 81, and 82 to 89 are the separator. Cursor 0
        // is where each case starts, so 0 also means that the motion picked nothing.
        int cursor;          // after the events
        const char* chosen;  // file chosen by a click at the end, or none
    } cases[] = {
        {"row 3 from its first pixel line", {motion(100, 26 + 48)}, 3, nullptr},
        {"row 3 to its last pixel line", {motion(100, 33 + 48)}, 3, nullptr},
        {"the separator below row 3 answers to nothing", {motion(100, 34 + 48), motion(100, 41 + 48)}, 0, nullptr},
        {"left and right of the list answer to nothing", {motion(24, 26 + 48), motion(300, 26 + 48)}, 0, nullptr},
        {"the edges of the list still answer", {motion(25, 26 + 16), motion(299, 26 + 32)}, 2, nullptr},
        {"a click on row 5 chooses it", {click(100, 26 + 80)}, 5, "f104"},
        {"a click on a separator chooses the cursor's entry", {motion(100, 26 + 32), click(100, 34 + 80)}, 2, "f101"},
        {"a wheel step down moves the cursor one entry and chooses nothing",
         {motion(100, 26 + 64), click(100, 26 + 64, SDL_BUTTON_WHEELDOWN)},
         5,
         nullptr},
        {"two wheel steps up move it two",
         {motion(100, 26 + 64), click(100, 26 + 64, SDL_BUTTON_WHEELUP), click(100, 26 + 64, SDL_BUTTON_WHEELUP)},
         2,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read_directory("."), 0);
        filemgr.chosen_path[0] = 0;
        // Stays -1 when the click ends the browser in cycle 0, because cycle 1 never comes. The
        // cases that choose a file therefore read the cursor from the listing after the run.
        int cursor_seen = -1;
        on_cycle = [&cursor_seen](int cycle) {
            // Cycle 1 starts after the events of cycle 0 have been handled and before Escape is
            // pushed.
            if (cycle == 1) cursor_seen = filemgr.listing->cursor;
        };
        int r = run(file_browser_run, {c.events, {key(SDLK_ESCAPE)}});
        if (c.chosen) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(std::string(filemgr.chosen_path), root + "/" + c.chosen);
            EXPECT_EQ(filemgr.listing->cursor, c.cursor);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(cursor_seen, c.cursor);
        }
    }
}

TEST_F(FileManagerTest, HoverAtTheEdgesScrollsEveryFourthCycle) {
    std::vector<std::string> names;
    for (int i = 0; i < 29; i++) names.push_back("f" + std::to_string(100 + i));
    make_files(root, names);
    struct Case {
        const char* name;
        int start;
        SDL_Event pointer;
        int step;  // cursor change every fourth cycle
    } cases[] = {
        {"above the list", 20, motion(150, 25), -1},
        {"at the very top of the window", 20, motion(150, 0), -1},
        {"below the list", 5, motion(150, 219), +1},
        {"beside the list", 10, motion(10, 10), 0},
        {"above the list at the first entry", 0, motion(150, 10), 0},
        {"below the list at the last entry", 29, motion(150, 230), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read_directory("."), 0);
        filemgr.listing->cursor = c.start;
        // The pointer moves once, in cycle 0, and 19 cycles without events follow: the scrolling
        // must go on by itself while the pointer rests at the edge.
        std::vector<Events> steps(20);
        steps[0] = {c.pointer};
        steps.push_back({key(SDLK_ESCAPE)});
        run(file_browser_run, steps);
        // seen[k] is the state before cycle k's events; hover acted at the end of cycle k - 1 when the counter
        // (taken after cycle k - 1) is a multiple of four.
        for (size_t k = 2; k < 21; k++) {
            // The comparison holds for every cycle, so it also fails when the cursor moves in
            // between. The starting points 20 and 5 leave room for all the steps without reaching
            // an end of the list.
            const bool moved_here = seen[k].hover_cycles % 4 == 0;
            EXPECT_EQ(seen[k].cursor - seen[k - 1].cursor, moved_here ? c.step : 0) << "cycle " << k;
        }
    }
    // Moving the pointer back over the list stops the scrolling; reopening clears it too.
    ASSERT_EQ(read_directory("."), 0);
    filemgr.listing->cursor = 20;
    std::vector<Events> steps(12);
    steps[0] = {motion(150, 5)};
    // X 10 is left of the list, so this motion ends the hovering without picking a row, which
    // would move the cursor as well.
    steps[5] = {motion(10, 120)};
    steps.push_back({key(SDLK_ESCAPE)});
    run(file_browser_run, steps);
    // Cycle 6 starts after the motion of cycle 5 has been handled. By then at least one hover step
    // has been made, hence less than 20.
    const int stopped_at = seen[6].cursor;
    EXPECT_LT(stopped_at, 20);
    EXPECT_EQ(seen.back().cursor, stopped_at);
    // Sets the flag by hand, as if the browser had been closed while scrolling. Six idle cycles
    // are more than the four a hover step needs, so a flag that survived the opening would show as
    // a moved cursor.
    filemgr.listing->auto_scroll_up = true;
    run(file_browser_run, {{}, {}, {}, {}, {}, {}, {key(SDLK_ESCAPE)}});
    EXPECT_EQ(seen.back().cursor, stopped_at) << "the hover state is cleared when the browser opens";
}

TEST_F(FileManagerTest, BothBrowsersReopenWhereTheyWereLeft) {
    for (const char* d : {"snaps", "tapes", "snaps/sub"}) ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0755), 0);
    make_files(root + "/snaps", {"game.sna", "other.z80"});
    make_files(root + "/tapes", {"a.tap", "b.tap", "c.tzx"});

    // The entry of a named directory in the current listing, as Down presses from the first entry.
    auto downs_to = [](const char* name) {
        // Counts the presses on the current listing, so the directory in question must be listed
        // when this is called. In the start directory snaps takes one press and tapes two.
        std::vector<Events> steps;
        int i = 0;
        while (i < filemgr.listing->count && strcmp(filemgr.listing->entries[i].name, name) != 0) i++;
        for (int k = 0; k < i; k++) steps.push_back({key(SDLK_DOWN)});
        return steps;
    };
    auto then = [](std::vector<Events> a, std::vector<Events> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // Snapshot browser: from the start directory into snaps, choosing other.z80.
    ASSERT_EQ(read_directory("."), 0);  // to learn the order of the start directory's entries
    // Worked out before the browser opens, from the listing just read; Return then enters the
    // directory.
    std::vector<Events> into_snaps = then(downs_to("snaps"), {{key(SDLK_RETURN)}});
    on_cycle = [](int cycle) {
        if (cycle == 0) {
            EXPECT_EQ(filemgr.listing->count, 3) << ".., snaps, tapes";
        }
    };
    std::vector<Events> steps = into_snaps;
    // Inside snaps the order is "..", sub, game.sna, other.z80, so one Tab is enough.
    steps.push_back({key(SDLK_TAB)});  // other.z80, the last entry
    steps.push_back({key(SDLK_RETURN)});
    EXPECT_EQ(run(select_snapshot_file, steps), 1);
    on_cycle = nullptr;
    EXPECT_EQ(std::string(snapshot_path), root + "/snaps/other.z80");
    EXPECT_EQ(cwd(), root + "/snaps");

    // Tape browser: opens in the start directory, goes into tapes, moves to b.tap and is cancelled.
    EXPECT_EQ(run(select_tape_file, {{}}), -1);  // a first look, to learn the order
    // The snapshot browser left the process in snaps, yet the tape browser starts in the start
    // directory: the two do not share a directory.
    EXPECT_EQ(cwd(), root);
    // In tapes the entries are "..", a.tap, b.tap, c.tzx, so two steps down from the top stop on
    // b.tap.
    steps = then(downs_to("tapes"), {{key(SDLK_RETURN)}, {key(SDLK_s)}, {key(SDLK_s)}});
    EXPECT_EQ(run(select_tape_file, then(steps, {{key(SDLK_ESCAPE)}})), -1);
    EXPECT_EQ(std::string(tape_path), "/old/tape.tzx") << "a cancelled browser keeps the tape chosen before";
    EXPECT_EQ(cwd(), root + "/tapes");

    // Each reopens in its own directory with its own cursor, the other having been used in between.
    const int tape_cursor = filemgr.listing->cursor;
    EXPECT_EQ(run(select_snapshot_file, {{key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(cwd(), root + "/snaps");
    EXPECT_STREQ(filemgr.listing->entries[filemgr.listing->cursor].name, "other.z80");
    EXPECT_EQ(std::string(snapshot_path), root + "/snaps/other.z80");
    // Return is the very first event, so b.tap can only be chosen if the directory and the cursor
    // both came back.
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_RETURN)}}), 1);
    EXPECT_EQ(filemgr.listing->cursor, tape_cursor);
    EXPECT_EQ(std::string(tape_path), root + "/tapes/b.tap");

    // The machine's data files are still found in the start-up directory's data/.
    char rom[PATH_SIZE];
    // The working directory is now root/tapes, so a name relative to it would not find the file.
    data_file_path(rom, sizeof rom, "/spectrum.rom.gz");
    gzFile f = gzopen(rom, "rb");
    EXPECT_TRUE(f) << rom << " from " << cwd();
    if (f) gzclose(f);
}

TEST_F(FileManagerTest, ReopeningChecksTheFirstSixteenEntries) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; i++) names.push_back("f" + std::to_string(10 + i));
    make_files(root, names);
    auto name_at_cursor = [] { return std::string(filemgr.listing->entries[filemgr.listing->cursor].name); };

    // Entry 0 is ".." and f10 to f29 are entries 1 to 20; a page down from 0 stops on entry 12,
    // which is f21.
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_RIGHT)}, {key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(name_at_cursor(), "f21");
    // Entry 20 is past the check: the saved listing comes back as it was.
    ASSERT_EQ(unlink((root + "/f29").c_str()), 0);
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(name_at_cursor(), "f21");
    // Still 21, with the deleted f29 among them, which shows that the directory was not read
    // again.
    EXPECT_EQ(filemgr.listing->count, 21);
    // Entry 5 is checked: the directory is read again and the view starts over.
    ASSERT_EQ(unlink((root + "/f14").c_str()), 0);
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(filemgr.listing->cursor, 0);
    // The new reading misses both deleted files: "..", and 18 of the 20.
    EXPECT_EQ(filemgr.listing->count, 19);
}

// A FIFO among the checked entries is looked at, not opened (an open would wait for a writer for ever): the
// browser reopens at once with its saved listing. Should the check open it, a writer comes after 3 s to end the wait.
TEST_F(FileManagerTest, ReopeningDoesNotOpenAFifo) {
    make_files(root, {"a.tap", "c.tap", "d.tap"});
    const std::string fifo = root + "/b.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The order is "..", a.tap, b.fifo, c.tap, d.tap, so the FIFO is entry 2 and two presses leave
    // the cursor on it.
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_DOWN)}, {key(SDLK_DOWN)}, {key(SDLK_ESCAPE)}}), -1);
    ASSERT_EQ(filemgr.listing->count, 5);
    EXPECT_EQ(std::string(filemgr.listing->entries[2].name), "b.fifo");

    std::atomic<bool> reopened{false}, rescued{false};
    std::thread rescuer([&] {
        for (int i = 0; i < 300 && !reopened; i++) SDL_Delay(10);
        if (reopened) return;
        // With O_NONBLOCK, opening a FIFO for writing succeeds only when a reader has it open or
        // is waiting in open. Success here thus proves that the check opened it, and it also
        // releases that open, so the test fails where it would otherwise hang.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        rescued = fd >= 0;
        if (fd >= 0) close(fd);
    });
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_ESCAPE)}}), -1);
    // Set before the join, so that the rescuer stops at its next 10 ms check and does not wait out
    // its 3 s.
    reopened = true;
    rescuer.join();
    EXPECT_FALSE(rescued) << "the check opened the FIFO";
    // A directory that had been read again would have the cursor on 0.
    EXPECT_EQ(filemgr.listing->cursor, 2) << "the saved listing was not kept";
}

TEST_F(FileManagerTest, DirectoriesThatCannotBeRead) {
    make_files(root, {"plain.txt"});
    ASSERT_EQ(mkdir((root + "/gone").c_str(), 0755), 0);

    // A path that is not a directory: -1, an empty listing, the working directory unchanged.
    ASSERT_EQ(read_directory("."), 0);
    // A failed reading empties the listing but does not move: the directory is entered only when
    // it can be read.
    EXPECT_EQ(read_directory("plain.txt"), -1);
    EXPECT_EQ(filemgr.listing->count, 0);
    EXPECT_EQ(cwd(), root);
    // The next opening reads the current directory again.
    EXPECT_EQ(run(file_browser_run, {{key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(filemgr.listing->count, 3);

    // A listed directory removed after the opening check, before it is entered, closes the browser as a cancel and
    // empties the listing.
    int gone = -1;
    for (int i = 0; i < filemgr.listing->count; i++)
        if (strcmp(filemgr.listing->entries[i].name, "gone") == 0) gone = i;
    ASSERT_GE(gone, 0);
    filemgr.listing->cursor = gone;
    on_cycle = [this](int cycle) {
        // Cycle 0 comes after the browser has opened with its listing and before Return is pushed,
        // so the directory disappears exactly between being listed and being entered.
        if (cycle == 0) {
            ASSERT_EQ(rmdir((root + "/gone").c_str()), 0);
        }
    };
    EXPECT_EQ(run(file_browser_run, {{key(SDLK_RETURN)}}), -1);
    EXPECT_EQ(filemgr.listing->count, 0);
    on_cycle = nullptr;
    EXPECT_EQ(run(file_browser_run, {{key(SDLK_ESCAPE)}}), -1);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"..", "plain.txt"}));

    // The current directory cannot be opened at all (here: no file descriptor left): the window slides in and
    // out again without a cycle, and the target path stays.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number. With the limit set to that number only lower
    // ones are allowed, and those are all in use: if dup gives 7, descriptors 0 to 6 remain and
    // the next open fails.
    const int lowest_free = dup(0);
    close(lowest_free);
    struct rlimit tight = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    tight.rlim_cur = rlim_t(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int r = run(select_snapshot_file, {{key(SDLK_RETURN)}});
    // Restored before the first check, so that a failing check and the rest of the suite can open
    // files again.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(seen.empty()) << "no browser cycle";
    EXPECT_EQ(std::string(snapshot_path), "/old/game.sna");
}

TEST_F(FileManagerTest, ADirectoryRemovedWhileListed) {
    const std::string deep = root + "/a/b/c";
    ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    make_files(deep, {"one.tap", "two.tap"});
    make_files(root + "/a", {"kept.tap"});

    // Removed between two visits: the browser reopens in the nearest directory left.
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_TAB)}, {key(SDLK_ESCAPE)}}), -1);
    // Takes away c and its parent b, so the browser has to climb two levels to find a directory
    // that still exists.
    remove_tree(root + "/a/b");
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_TAB)}, {key(SDLK_RETURN)}}), 1);
    EXPECT_EQ(std::string(tape_path), root + "/a/kept.tap");

    // Removed during a visit: choosing a file in it says so and shows the nearest directory left.
    ASSERT_EQ(mkdir((root + "/a/b").c_str(), 0755), 0);
    make_files(root + "/a/b", {"late.tap"});
    ASSERT_EQ(chdir((root + "/a/b").c_str()), 0);
    ASSERT_EQ(read_directory("."), 0);
    on_cycle = [this](int cycle) {
        // At cycle 1 the Tab has already moved to late.tap and the Return is not pushed yet, so
        // the choice is made in a directory that has just gone.
        if (cycle == 1) remove_tree(root + "/a/b");
    };
    // The choice above changed the path, so the known value is put back to show that the refused
    // choice leaves it alone.
    snprintf(tape_path, PATH_SIZE, "%s", "/old/tape.tzx");
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_TAB)}, {key(SDLK_RETURN)}, {}, {key(SDLK_DOWN)}, {key(SDLK_ESCAPE)}}),
              -1);
    // Return is handled in cycle 1, so the notice is up at the start of cycle 2. Cycle 2 has no
    // events and it stays; Down in cycle 3 removes it.
    EXPECT_TRUE(seen[2].notice);
    EXPECT_TRUE(seen[3].notice);
    EXPECT_FALSE(seen[4].notice) << "a key press takes the notice away";
    EXPECT_EQ(cwd(), root + "/a");
    EXPECT_EQ(std::string(tape_path), "/old/tape.tzx");
}

TEST_F(FileManagerTest, AVanishedLongNameIsNotTaken) {
    // Four characters over the limit, so the listing holds only a cut name and the real one must
    // be found in the directory when the entry is chosen. By then the file is gone.
    const std::string name = std::string(DIR_NAME_CHARS, 'L') + ".tap";
    make_files(root, {name});
    ASSERT_EQ(read_directory("."), 0);
    on_cycle = [this, name](int cycle) {
        if (cycle == 1) unlink((root + "/" + name).c_str());
    };
    EXPECT_EQ(run(select_tape_file, {{key(SDLK_TAB)}, {key(SDLK_RETURN)}, {}, {key(SDLK_ESCAPE)}}), -1);
    EXPECT_TRUE(seen[3].notice);
    EXPECT_EQ(std::string(tape_path), "/old/tape.tzx");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".."})) << "the directory was read again";
}

TEST_F(FileManagerTest, APathLongerThanTheTargetIsNotTaken) {
    // Nested directories bring the working directory to a chosen length; the file name fills the rest.
    std::string dir = root;
    while (dir.size() + 1 < 900) {
        // Each part is at most 200 characters, as a single name cannot exceed NAME_MAX. The last
        // part is sized to land on 900: from 828, a slash and 71 characters.
        dir += "/" + std::string(std::min<size_t>(200, 900 - dir.size() - 1), 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    }
    ASSERT_EQ(dir.size(), 900u);
    struct Case {
        size_t path_length;
        // 1 means that the path is taken and 0 that it is refused with a notice; the browser
        // itself then returns -1, after Escape.
        int result;
    } cases[] = {{1023, 1}, {1024, 0}, {1100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path_length);
        // The name fills what is left after the directory and the slash: 122, 123 and 199
        // characters. The longest is also cut in the listing, so its length only counts in full
        // once the whole name has been looked up.
        const std::string name(c.path_length - dir.size() - 1, 'f');
        make_files(dir, {name});
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(read_directory("."), 0);
        snprintf(snapshot_path, PATH_SIZE, "%s", "/old/game.sna");
        const int r = run(select_snapshot_file, {{key(SDLK_TAB)}, {key(SDLK_RETURN)}, {key(SDLK_ESCAPE)}});
        if (c.result == 1) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(std::string(snapshot_path), dir + "/" + name);
        } else {
            EXPECT_EQ(r, -1) << "the browser stays open after the notice";
            EXPECT_TRUE(seen[2].notice);
            EXPECT_EQ(std::string(snapshot_path), "/old/game.sna");
        }
        // Removed so that the next case again has a single file, on which Tab lands.
        unlink((dir + "/" + name).c_str());
    }
}

// A snapshot that cannot be loaded is refused where it is chosen: a notice names the file and the reason, the
// browser stays open and the chosen snapshot stays as it was; a good one is taken.
TEST_F(FileManagerTest, ASnapshotThatCannotLoadIsRefusedWithANotice) {
    write_file(root + "/empty.z80", "");
    write_file(root + "/huge.sna", std::string(200000, 'x'));
    std::string refused = std::string(30, 0) + std::string(1, 23) + std::string(1, 0);  // version 2, hardware 0...
    refused += std::string(2, 0) + std::string(1, 2) + std::string(20, 0);              // ...but hardware byte 2
    write_bytes(root + "/kind.z80", refused);
    ASSERT_EQ(mkfifo((root + "/pipe.z80").c_str(), 0600), 0);
    // 49179 bytes is the size of a 48K SNA image: a 27-byte header and 48 KiB of memory.
    write_bytes(root + "/good.sna", std::string(49179, 0));
    struct Case {
        const char* name;
        const char* reason;  // first words of the reason, empty when taken
    } cases[] = {{"empty.z80", "empty or truncated header"},
                 {"huge.sna", "larger than"},
                 {"kind.z80", "a Z80 snapshot of a kind"},
                 {"pipe.z80", "not a regular file"},
                 {"good.sna", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snprintf(snapshot_path, PATH_SIZE, "%s", "/old/game.sna");
        ASSERT_EQ(read_directory("."), 0);
        std::vector<Events> steps;
        for (int i = 0; i < filemgr.listing->count && strcmp(filemgr.listing->entries[i].name, c.name) != 0; i++)
            steps.push_back({key(SDLK_DOWN)});
        steps.push_back({key(SDLK_RETURN)});
        // The number of the cycle after Return, when the notice is up. For the first file in the
        // list the script is Down and Return, so the notice is read at cycle 2, before the Escape
        // of that cycle is pushed.
        const size_t shown = steps.size();
        std::string lines;
        on_cycle = [&lines, shown](int cycle) {
            if (size_t(cycle) == shown && filemgr.notice[0])
                for (const char* line : filemgr.notice)
                    if (line) lines += std::string(line) + "|";
        };
        steps.push_back({key(SDLK_ESCAPE)});
        const int r = run(select_snapshot_file, steps);
        on_cycle = nullptr;
        if (!c.reason[0]) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(std::string(snapshot_path), root + "/good.sna");
            continue;
        }
        EXPECT_EQ(r, -1) << "the browser stays open after the notice";
        EXPECT_EQ(std::string(snapshot_path), "/old/game.sna");
        // The first line of the notice must be exactly the file name, starting at position 0.
        EXPECT_EQ(lines.find(std::string(c.name) + "|"), 0u) << lines;
        std::string reason = lines.substr(lines.find('|') + 1);
        // The reason may be broken over several lines of the notice. Joining them with spaces lets
        // its first words be compared wherever the break falls.
        std::replace(reason.begin(), reason.end(), '|', ' ');
        EXPECT_EQ(reason.find(c.reason), 0u) << lines;
    }
}

TEST_F(FileManagerTest, FiveThousandFilesListTheFirst4096) {
    for (int i = 0; i < 5000; i++) {
        char name[32];
        snprintf(name, sizeof name, "file%05d.tap", i);
        // Opened by bare name: SetUp has made the test's temporary directory the working
        // directory.
        FILE* f = fopen(name, "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    ASSERT_EQ(run(select_snapshot_file, {{key(SDLK_TAB)}, {key(SDLK_ESCAPE)}}), -1);
    const DirListing* l = filemgr.listing;
    ASSERT_EQ(l->count, DIR_MAX_ENTRIES);
    EXPECT_EQ(seen[1].cursor, DIR_MAX_ENTRIES - 1);
    // Tab goes to the last entry kept, with the 12 rows of the view ending on it.
    EXPECT_EQ(seen[1].top, DIR_MAX_ENTRIES - 12);
    std::set<std::string> distinct;
    for (int i = 0; i < l->count; i++) distinct.insert(l->entries[i].name);
    EXPECT_EQ(distinct.size(), size_t(DIR_MAX_ENTRIES));
    int first_file = 0;
    while (l->entries[first_file].kind == DIR_KIND_DIRECTORY) first_file++;
    // first_file is 1 when ".." is listed and 0 when it is not; the checks below allow for both.
    EXPECT_LE(first_file, 1) << "at most the parent directory";
    for (int i = first_file + 1; i < l->count; i++)
        EXPECT_LT(strcmp(l->entries[i - 1].name, l->entries[i].name), 0) << i;
    // Sorted before the cut: the first names of all, whatever order the file system read them in.
    EXPECT_STREQ(l->entries[first_file].name, "file00000.tap");
    // ".." uses one of the 4096 places, so the files then end at number 4094, and at 4095 without
    // it.
    EXPECT_STREQ(l->entries[l->count - 1].name, first_file ? "file04094.tap" : "file04095.tap");
    // total counts what the directory holds, including the entries that did not fit, unlike count.
    EXPECT_EQ(l->total, 5000 + first_file);
}

// A directory with more entries than the listing holds says so in a notice, which the next key clears.
TEST_F(FileManagerTest, ACutListingSaysSo) {
    for (int i = 0; i < DIR_MAX_ENTRIES + 10; i++) {
        char name[32];
        snprintf(name, sizeof name, "f%05d", i);
        FILE* f = fopen(name, "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    std::string lines;
    on_cycle = [&lines](int cycle) {
        // The notice is already there at cycle 0, before any key.
        if (cycle == 0 && filemgr.notice[0])
            lines = std::string(filemgr.notice_title) + "|" + filemgr.notice[0] + "|" + filemgr.notice[1];
    };
    ASSERT_EQ(run(select_tape_file, {{}, {key(SDLK_ESCAPE)}}), -1);
    // The 10 extra files and ".." make 11 more than the limit: 4107 entries in all.
    EXPECT_EQ(lines, "Listing cut|Only the first 4096 of " + std::to_string(DIR_MAX_ENTRIES + 11) +
                         "|entries are listed, by name.");
}

// A file of the wrong kind is refused in the browser's notice, naming it: a snapshot or a text file as a tape, a
// tape as a snapshot.
TEST_F(FileManagerTest, AFileOfTheWrongKindIsRefusedWithANotice) {
    make_files(root, {"game.sna", "notes.txt", "song.tzx"});
    const struct {
        int (*browser)();
        const char* file;
        const char* reason;
    } cases[] = {
        {select_tape_file, "game.sna", "is a snapshot: choose it with Load Snapshot"},
        {select_tape_file, "notes.txt", "is not a tape (.tap, .tzx, .csw, .pzx; also gzip or ZIP)"},
        {select_snapshot_file, "song.tzx", "is a tape: choose it with Select Tape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(chdir(root.c_str()), 0);
        ASSERT_EQ(read_directory("."), 0);
        int index = -1;
        for (int i = 0; i < filemgr.listing->count; i++)
            if (strcmp(filemgr.listing->entries[i].name, c.file) == 0) index = i;
        ASSERT_GE(index, 0);
        std::string lines;
        on_cycle = [&lines, index](int cycle) {
            // The cursor is set inside the run, on the listing that the browser is showing at that
            // moment. Return follows in cycle 1, the notice is read at cycle 2 and Escape ends the
            // run in cycle 3.
            if (cycle == 0) filemgr.listing->cursor = index;
            if (cycle == 2 && filemgr.notice[0])
                lines = std::string(filemgr.notice_title) + "|" + filemgr.notice[0] + "|" + filemgr.notice[1] +
                        (filemgr.notice[2] ? std::string(" ") + filemgr.notice[2] : "");
        };
        // Both paths are emptied, because a wrong file must not end up in the other browser's
        // target either.
        tape_path[0] = snapshot_path[0] = 0;
        ASSERT_EQ(run(c.browser, {{}, {key(SDLK_RETURN)}, {}, {key(SDLK_ESCAPE)}}), -1);
        EXPECT_EQ(lines, std::string("Not loaded|") + c.file + "|" + c.reason);
        EXPECT_EQ(tape_path[0], 0);
        EXPECT_EQ(snapshot_path[0], 0);
    }
}
