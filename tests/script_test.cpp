// Input scripts: the parser's good and bad lines, SDL's key names, the events handed over frame by frame, and the
// program refusing a bad script before its window opens.
#include "front/script.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/run_command.h"
#include "video/video.h"

namespace {

// An event written compactly for the tables: frame, action, key or x, y.
struct Expected {
    int64_t frame;
    ScriptAction action;
    int key, x, y;
};

std::vector<Expected> expected_of(const std::vector<ScriptEvent>& events) {
    std::vector<Expected> out;
    for (const ScriptEvent& e : events) out.push_back({e.frame, e.action, e.key, e.x, e.y});
    return out;
}

bool operator==(const Expected& a, const Expected& b) {
    return a.frame == b.frame && a.action == b.action && a.key == b.key && a.x == b.x && a.y == b.y;
}

void PrintTo(const Expected& e, std::ostream* os) {
    *os << "{" << e.frame << ", " << e.action << ", " << e.key << ", " << e.x << ", " << e.y << "}";
}

TEST(Script, GoodScriptsGiveTheirEvents) {
    const struct {
        const char* text;
        std::vector<Expected> events;
    } cases[] = {
        {"", {}},
        {"\n  \n# only a comment\n\t\n", {}},
        {"0 key a", {{0, SCRIPT_KEYDOWN, 'a', 0, 0}, {1, SCRIPT_KEYUP, 'a', 0, 0}}},
        {"12 keydown return\n40 keyup return\n",
         {{12, SCRIPT_KEYDOWN, SDLK_RETURN, 0, 0}, {40, SCRIPT_KEYUP, SDLK_RETURN, 0, 0}}},
        // Names with spaces, underscores for them, upper case, extra blanks, a trailing comment.
        {"3 keydown left ctrl\n3 keydown Left_Shift  # both\n4 keyup   page   down",
         {{3, SCRIPT_KEYDOWN, SDLK_LCTRL, 0, 0},
          {3, SCRIPT_KEYDOWN, SDLK_LSHIFT, 0, 0},
          {4, SCRIPT_KEYUP, SDLK_PAGEDOWN, 0, 0}}},
        {"7 key f12\n8 key hash\n9 key [5]",
         {{7, SCRIPT_KEYDOWN, SDLK_F12, 0, 0},
          {8, SCRIPT_KEYUP, SDLK_F12, 0, 0},
          {8, SCRIPT_KEYDOWN, '#', 0, 0},
          {9, SCRIPT_KEYUP, '#', 0, 0},
          {9, SCRIPT_KEYDOWN, SDLK_KP5, 0, 0},
          {10, SCRIPT_KEYUP, SDLK_KP5, 0, 0}}},
        // The picture's corners; a release lies one frame on, before the events of the lines of that frame (so that
        // "0 key a" and "1 key a" press a twice).
        {"0 click 0 0\n1 click 319 239\n1 quit",
         {{0, SCRIPT_BUTTON_DOWN, 0, 0, 0},
          {1, SCRIPT_BUTTON_UP, 0, 0, 0},
          {1, SCRIPT_BUTTON_DOWN, 0, 319, 239},
          {1, SCRIPT_QUIT, 0, 0, 0},
          {2, SCRIPT_BUTTON_UP, 0, 319, 239}}},
        {"999999999 quit\r\n", {{999999999, SCRIPT_QUIT, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        ASSERT_TRUE(script_parse(c.text, &events, &error)) << c.text << ": " << error;
        EXPECT_EQ(expected_of(events), c.events) << c.text;
    }
}

// The character a key press types: its own for a key named by one, C for NAME=C, none for other keys and for
// releases (SDL gives none there either).
TEST(Script, KeyPressesTypeTheirCharacters) {
    const struct {
        const char* text;
        int key, unicode;
    } cases[] = {
        {"0 keydown a", 'a', 'a'},
        {"0 keydown \"", '"', '"'},
        {"0 keydown 8=*", '8', '*'},
        {"0 keydown '=\"", '\'', '"'},
        {"0 keydown ==+", '=', '+'},
        {"0 keydown =", '=', '='},
        {"0 keydown return", SDLK_RETURN, 0},
        {"0 keydown left shift", SDLK_LSHIFT, 0},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        ASSERT_TRUE(script_parse(c.text, &events, &error)) << c.text << ": " << error;
        ASSERT_EQ(events.size(), 1u) << c.text;
        EXPECT_EQ(events[0].key, c.key) << c.text;
        EXPECT_EQ(events[0].unicode, c.unicode) << c.text;
    }
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(script_parse("0 key nothing=*", &events, &error));
}

TEST(Script, BadLinesAreRefusedByNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"key a", "line 1: 'key' is not a frame number"},
        {"-1 key a", "line 1: '-1' is not a frame number"},
        {"1000000000 quit", "line 1: '1000000000' is not a frame number"},
        {"\n\n5", "line 3: a command"},
        {"5 press a", "line 1: unknown command 'press'"},
        {"5 key", "line 1: key needs a key name"},
        {"5 keydown # the hash key is written hash", "line 1: keydown needs a key name"},
        {"5 keydown aa", "line 1: no key is named 'aa'"},
        {"5 keyup A", "line 1: no key is named 'A'"},
        {"5 key left  control", "line 1: no key is named 'left control'"},
        {"5 click 10", "line 1: click needs"},
        {"5 click 320 0", "line 1: click needs"},
        {"5 click 0 240", "line 1: click needs"},
        {"5 click 1 2 3", "line 1: click needs"},
        {"5 click -1 2", "line 1: click needs"},
        {"5 quit now", "line 1: quit takes nothing"},
        {"# start\n10 key a\n9 key b", "line 3: frame 9 comes before frame 10"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(script_parse(c.text, &events, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        EXPECT_TRUE(events.empty()) << c.text;
    }
}

// The names are SDL's own: every key SDL names parses back to its symbol, and no other symbol has a name.
TEST(Script, KeyNamesAreSdlsNames) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    int named = 0;
    for (int k = 1; k < SDLK_LAST; k++) {
        std::string sdl = SDL_GetKeyName(static_cast<SDLKey>(k));
        if (sdl == "unknown key") {
            EXPECT_EQ(script_key_name(k), "") << k;
            continue;
        }
        named++;
        EXPECT_EQ(script_key_name(k), sdl) << k;
        EXPECT_EQ(script_key_code(sdl), k) << sdl;
    }
    EXPECT_GT(named, 200);
    SDL_Quit();
}

// Each cycle hands over the events of its frame: a key's release and a click's release come one cycle later, and
// a click lands at the window position that the video module maps back to its picture position.
TEST(Script, CyclesHandOverTheirFramesEvents) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(video_set_mode(320, 240, 16, SDL_SWSURFACE), nullptr);
    FILE* f = fopen("/tmp/quoril-script-test.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("# a demo\n0 key escape\n2 click 100 86\n2 keydown left ctrl\n5 quit\n", f);
    fclose(f);
    std::string error;
    ASSERT_TRUE(script_load("/tmp/quoril-script-test.txt", &error)) << error;
    remove("/tmp/quoril-script-test.txt");

    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {}           // what the mode set queued
    std::vector<std::pair<int, int>> seen;  // cycle, event type
    for (int cycle = 0; cycle < 8; cycle++) {
        script_cycle();
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_ACTIVEEVENT || ev.type == SDL_VIDEOEXPOSE) continue;
            seen.push_back({cycle, ev.type});
            if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) {
                EXPECT_EQ(ev.key.keysym.sym, cycle == 2 ? SDLK_LCTRL : SDLK_ESCAPE);
            } else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
                EXPECT_EQ(ev.button.button, SDL_BUTTON_LEFT);
                EXPECT_EQ(video_map_x(ev.button.x), 100);
                EXPECT_EQ(video_map_y(ev.button.y), 86);
            }
        }
    }
    const std::vector<std::pair<int, int>> want = {{0, SDL_KEYDOWN}, {1, SDL_KEYUP},         {2, SDL_MOUSEBUTTONDOWN},
                                                   {2, SDL_KEYDOWN}, {3, SDL_MOUSEBUTTONUP}, {5, SDL_QUIT}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(script.frame, 8);
    script = ScriptState();
    video_shutdown();
    SDL_Quit();
}

// A malformed script ends the program with status 2 and the line's number, before any window or display is needed.
TEST(Script, ProgramRefusesABadScriptBeforeItsWindow) {
    FILE* f = fopen("/tmp/quoril-bad-script.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("0 key a\n\n30 click 400 10\n", f);
    fclose(f);
    std::string out;
    int status = run_command("env -u DISPLAY SDL_VIDEODRIVER=x11 timeout 20 " QUORIL_BUILD_DIR
                             "/quoril --script /tmp/quoril-bad-script.txt",
                             &out, true);
    remove("/tmp/quoril-bad-script.txt");
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("/tmp/quoril-bad-script.txt, line 3: click needs"), std::string::npos) << out;
    status = run_command("env -u DISPLAY timeout 20 " QUORIL_BUILD_DIR "/quoril --script /tmp/quoril-no-script.txt",
                         &out, true);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("quoril-no-script.txt"), std::string::npos) << out;
}

}  // namespace
