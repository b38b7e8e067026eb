// Main and options menus: key and mouse tables driving selection, actions and settings, and the menu loops' flow
// (SDL dummy driver; no theme is loaded, so nothing is drawn).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/machine.h"
#include "front/quit.h"
#include "ui/menu.h"
#include "ui/options.h"
#include "video/video.h"

namespace {

// Only the type, pressed state and symbol are filled in; scancode, modifiers and unicode stay zero
// from the initializer. Letters and digits can be passed as character literals because SDL 1.2 key
// symbols for them equal their ASCII codes.
SDL_Event key_event(int sym) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLKey(sym);
    return e;
}

// SDL_Event is a union, so the position must go into the member that matches the type. Anything
// other than motion is built as a left button event, so pass only button types besides
// SDL_MOUSEMOTION. Coordinates are cast to Uint16, so a negative one would wrap to a large value.
SDL_Event mouse_event(int type, int x, int y) {
    SDL_Event e = {};
    e.type = Uint8(type);
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = Uint16(x);
        e.motion.y = Uint16(y);
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = Uint16(x);
        e.button.y = Uint16(y);
    }
    return e;
}

// One main menu cycle over the given events.
void main_cycle(std::vector<SDL_Event> events) {
    // The flags start empty for each cycle and collect all of its events before anything is acted
    // on. That is why two presses of s in one cycle move the highlight by one row, not two.
    MainMenuFlags f = {};
    for (const SDL_Event& e : events) main_menu_take_event(e, &f);
    // Applying once, after the last event, lets fixed priorities decide instead of arrival order:
    // Tab followed by q gives MENU_BACK.
    main_menu_apply(f);
}

// The options menu's five settings.
struct Options {
    int model, joystick, ay_sound, interface1, fast_load;
};

// Writes just these five settings; stereo and arrows keep whatever they held before.
void set_options(const Options& o) {
    settings.model = o.model;
    settings.joystick = o.joystick;
    settings.ay_sound = o.ay_sound;
    settings.interface1 = o.interface1;
    settings.fast_load = o.fast_load;
}

// Uses EXPECT rather than ASSERT so that one run reports every differing setting. A failure is
// reported at a line in this helper, so callers need their SCOPED_TRACE to tell which table row it
// came from.
void expect_options(const Options& o) {
    EXPECT_EQ(settings.model, o.model);
    EXPECT_EQ(settings.joystick, o.joystick);
    EXPECT_EQ(settings.ay_sound, o.ay_sound);
    EXPECT_EQ(settings.interface1, o.interface1);
    EXPECT_EQ(settings.fast_load, o.fast_load);
}

// Same pattern as main_cycle: gather all events into fresh flags, then apply them in a single
// step, so conflicting keys are settled by priority and not by order.
void options_cycle(std::vector<SDL_Event> events) {
    OptionsFlags f = {};
    for (const SDL_Event& e : events) options_menu_take_event(e, &f);
    options_menu_apply(f);
}

// The menus keep their state in globals (settings, main_menu, options_menu, machine_started), so
// SetUp has to restore them before each test. SDL and the video mode are set up once for the whole
// suite.
class Menus : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // A 320 x 240 window: pointer positions are picture positions.
        ASSERT_NE(video_set_mode(320, 240, 16, 0), nullptr);
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        settings_defaults();
        // The first member is the highlighted row and the second the pending action. The tests
        // assign the whole struct so that nothing is left from an earlier case.
        main_menu = {0, MENU_NONE, 0, 0};
        options_menu = {0, 0, 0, false};
        machine_started = 0;
        SDL_Event e;
        // Empties the SDL queue, which outlives a test. A leftover key or SDL_QUIT would otherwise
        // be taken by the next menu loop and change its result.
        while (SDL_PollEvent(&e)) {}
    }
};

}  // namespace

// Rows are numbered from 0: Load Snapshot, Save Snapshot, Select Tape, More Options, Frameskip,
// Sound, Reset, Run, Exit. Movement wraps between 0 and 8. Movement is applied before Accept, so
// Down and Return together on row 6 move to 7 and give MENU_RUN.
TEST_F(Menus, MainMenuKeys) {
    struct Case {
        const char* what;
        int selection;
        std::vector<int> keys;
        int want_selection, want_pending;
    } cases[] = {
        {"Escape goes back as q does, on any item", 2, {SDLK_ESCAPE}, 2, MENU_BACK},
        {"Escape on Exit goes back too", 8, {SDLK_ESCAPE}, 8, MENU_BACK},
        {"l runs, as Run (L) says", 3, {'l'}, 3, MENU_RUN},
        {"r resets, as Reset (R) says", 0, {'r'}, 0, MENU_RESET},
        {"Accept on Exit exits", 8, {SDLK_RETURN}, 8, MENU_EXIT},
        {"Up on Load Snapshot selects Exit", 0, {SDLK_UP}, 8, MENU_NONE},
        {"w is Up", 4, {'w'}, 3, MENU_NONE},
        {"Down on Exit selects Load Snapshot", 8, {SDLK_DOWN}, 0, MENU_NONE},
        {"s is Down; two presses count once", 0, {'s', 's'}, 1, MENU_NONE},
        {"Down then Accept in one cycle accepts the new item", 6, {SDLK_DOWN, SDLK_RETURN}, 7, MENU_RUN},
        {"Tab resumes without moving the highlight", 4, {SDLK_TAB}, 4, MENU_RUN},
        {"1 resumes", 0, {'1'}, 0, MENU_RUN},
        {"Space resets", 2, {SDLK_SPACE}, 2, MENU_RESET},
        {"x resets", 8, {'x'}, 8, MENU_RESET},
        {"Left Shift loads a snapshot", 3, {SDLK_LSHIFT}, 3, MENU_LOAD_SNAPSHOT},
        {"c loads a snapshot", 5, {'c'}, 5, MENU_LOAD_SNAPSHOT},
        {"v saves a snapshot without moving the highlight", 5, {'v'}, 5, MENU_SAVE_SNAPSHOT},
        {"3 saves a snapshot", 0, {'3'}, 0, MENU_SAVE_SNAPSHOT},
        {"Backspace exits", 5, {SDLK_BACKSPACE}, 5, MENU_EXIT},
        {"2 exits", 0, {'2'}, 0, MENU_EXIT},
        {"q goes back", 6, {'q'}, 6, MENU_BACK},
        {"Left Alt goes back", 6, {SDLK_LALT}, 6, MENU_BACK},
        {"Back outranks the run key", 6, {SDLK_TAB, 'q'}, 6, MENU_BACK},
        {"Accept on Load Snapshot", 0, {SDLK_RETURN}, 0, MENU_LOAD_SNAPSHOT},
        {"Accept on Save Snapshot", 1, {SDLK_RETURN}, 1, MENU_SAVE_SNAPSHOT},
        {"z on Select Tape", 2, {'z'}, 2, MENU_SELECT_TAPE},
        {"e on More Options", 3, {'e'}, 3, MENU_OPTIONS},
        {"Left Ctrl on Reset", 6, {SDLK_LCTRL}, 6, MENU_RESET},
        {"Accept on Run", 7, {SDLK_RETURN}, 7, MENU_RUN},
        {"Accept on Frameskip does nothing", 4, {SDLK_RETURN}, 4, MENU_NONE},
        {"Accept on Sound does nothing", 5, {SDLK_RETURN}, 5, MENU_NONE},
        {"another key only clicks", 0, {'k', SDLK_F3}, 0, MENU_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the cycle: the checks below compare frameskip and sound with their
        // default of -1 to show that none of these keys alters a value.
        settings_defaults();
        main_menu = {c.selection, MENU_NONE, 0, 0};
        std::vector<SDL_Event> events;
        for (int k : c.keys) events.push_back(key_event(k));
        main_cycle(events);
        EXPECT_EQ(main_menu.selection, c.want_selection);
        EXPECT_EQ(main_menu.pending, c.want_pending);
        EXPECT_EQ(settings.frameskip, -1);
        EXPECT_EQ(settings.sound, -1);
    }
}

// Frameskip runs from -1 to 5 and wraps at both ends, so Right at 5 gives -1. Sound has two
// values, -1 for on and 0 for off, and either direction flips it; Left and Right in the same cycle
// still flip it once.
TEST_F(Menus, MainMenuFrameskipAndSoundValues) {
    struct Case {
        int item, before;
        std::vector<int> keys;
        int after;
    } cases[] = {
        {4, 5, {SDLK_RIGHT}, -1}, {4, -1, {SDLK_LEFT}, 5},  {4, -1, {'d'}, 0},
        {4, 0, {'a'}, -1},        {4, 2, {SDLK_RIGHT}, 3},  {4, 2, {SDLK_RIGHT, SDLK_LEFT}, 1},   // Left wins
        {5, -1, {SDLK_LEFT}, 0},  {5, 0, {SDLK_RIGHT}, -1}, {5, 0, {SDLK_LEFT, SDLK_RIGHT}, -1},  // one toggle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " from " << c.before);
        settings_defaults();
        // Binding a reference to the setting under test lets one loop serve both items. The
        // starting value is written through it after settings_defaults, which would otherwise
        // overwrite it.
        int& value = c.item == 4 ? settings.frameskip : settings.sound;
        value = c.before;
        main_menu = {c.item, MENU_NONE, 0, 0};
        std::vector<SDL_Event> events;
        for (int k : c.keys) events.push_back(key_event(k));
        main_cycle(events);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(main_menu.pending, MENU_NONE);
    }
}

// The edge cases pin the hit areas: y 41 is inside the first row and 53 already below it; x 299 is
// inside and 300 outside. Clicking a value's label stores that value, while clicking the gap
// between two labels only moves the highlight: between 2 and 3, frameskip stays 4 and row 4 is
// selected.
TEST_F(Menus, MainMenuMouse) {
    struct Case {
        const char* what;
        int type, x, y;
        int frameskip, sound;  // before
        int want_selection, want_pending, want_frameskip, want_sound;
    } cases[] = {
        {"motion onto Sound selects it", SDL_MOUSEMOTION, 100, 125, -1, -1, 5, MENU_NONE, -1, -1},
        {"motion between rows changes nothing", SDL_MOUSEMOTION, 100, 54, -1, -1, 2, MENU_NONE, -1, -1},
        {"click on Load Snapshot", SDL_MOUSEBUTTONDOWN, 60, 41, -1, -1, 0, MENU_LOAD_SNAPSHOT, -1, -1},
        {"click on Save Snapshot", SDL_MOUSEBUTTONDOWN, 60, 57, -1, -1, 1, MENU_SAVE_SNAPSHOT, -1, -1},
        {"click on More Options, first row pixel", SDL_MOUSEBUTTONDOWN, 60, 89, -1, -1, 3, MENU_OPTIONS, -1, -1},
        {"click on Exit, last row pixel", SDL_MOUSEBUTTONDOWN, 299, 204, -1, -1, 8, MENU_EXIT, -1, -1},
        {"click between two rows", SDL_MOUSEBUTTONDOWN, 100, 53, -1, -1, 2, MENU_NONE, -1, -1},
        {"click left of the rows", SDL_MOUSEBUTTONDOWN, 48, 45, -1, -1, 2, MENU_NONE, -1, -1},
        {"click right of the rows", SDL_MOUSEBUTTONDOWN, 300, 45, -1, -1, 2, MENU_NONE, -1, -1},
        {"click on the auto label", SDL_MOUSEBUTTONDOWN, 283, 110, 2, -1, 4, MENU_NONE, -1, -1},
        {"click on 0", SDL_MOUSEBUTTONDOWN, 153, 110, -1, -1, 4, MENU_NONE, 0, -1},
        {"click on 5", SDL_MOUSEBUTTONDOWN, 243, 116, -1, -1, 4, MENU_NONE, 5, -1},
        {"click between 2 and 3", SDL_MOUSEBUTTONDOWN, 196, 110, 4, -1, 4, MENU_NONE, 4, -1},
        {"click on off", SDL_MOUSEBUTTONDOWN, 179, 121, -1, -1, 5, MENU_NONE, -1, 0},
        {"click on on", SDL_MOUSEBUTTONDOWN, 193, 132, -1, 0, 5, MENU_NONE, -1, -1},
        {"click on Sound's label", SDL_MOUSEBUTTONDOWN, 80, 125, -1, 0, 5, MENU_NONE, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_defaults();
        settings.frameskip = c.frameskip;
        settings.sound = c.sound;
        // Starts on row 2, which no case aims at, so a wanted selection of 2 always means that the
        // event hit no row.
        main_menu = {2, MENU_NONE, 0, 0};
        main_cycle({mouse_event(c.type, c.x, c.y)});
        EXPECT_EQ(main_menu.selection, c.want_selection);
        EXPECT_EQ(main_menu.pending, c.want_pending);
        EXPECT_EQ(settings.frameskip, c.want_frameskip);
        EXPECT_EQ(settings.sound, c.want_sound);
    }
}

namespace {

// Runs the main menu while another thread pushes key presses, one per delay; true in *early when the menu
// returned before the last key was pushed.
int run_main_menu_with(std::vector<int> keys, int delay_ms, bool* early) {
    // Written by the pusher thread and read by this one, hence atomic.
    std::atomic<bool> all_pushed(false);
    // The lambda captures by reference, so keys, delay_ms and all_pushed must outlive the thread;
    // the join before returning ensures it.
    std::thread pusher([&]() {
        for (int k : keys) {
            // The pause before each press gives it a menu cycle of its own. Presses that fell into
            // one cycle would be merged, and two Downs would move the highlight only one row.
            SDL_Delay(delay_ms);
            SDL_Event e = key_event(k);
            SDL_PushEvent(&e);
        }
        all_pushed = true;
    });
    // The menu loop runs on the thread that set the video mode, where SDL 1.2 expects events to be
    // pumped; the helper thread only pushes.
    int r = main_menu_run();
    *early = !all_pushed;
    // Joins on every path, because destroying a joinable std::thread terminates the program. After
    // an early return this still waits until the remaining keys have been pushed.
    pusher.join();
    return r;
}

}  // namespace

// A result of 1 means run or resume and 2 means reset. Before the machine has started there is
// nothing to reset, save or go back to, so Reset gives 1, while Back and Save Snapshot keep the
// menu open until a later key ends it.
TEST_F(Menus, MainMenuFlow) {
    struct Case {
        const char* what;
        int started;
        std::vector<int> keys;
        int want;
    } cases[] = {
        {"Run at start-up", 0, {SDLK_TAB}, 1},
        {"Reset at start-up acts as Run", 0, {'x'}, 1},
        {"Reset during emulation", 1, {'x'}, 2},
        {"Back during emulation resumes", 1, {'q'}, 1},
        {"Back at start-up replays the menu", 0, {'q', '1'}, 1},
        {"the snapshot browser, cancelled, returns to the menu", 1, {'c', SDLK_ESCAPE, SDLK_TAB}, 1},
        {"the tape browser, cancelled, returns to the menu",
         1,
         {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE, SDLK_TAB},
         1},
        {"Save Snapshot at start-up replays the menu", 0, {'v', SDLK_TAB}, 1},
        {"Save Snapshot during emulation", 1, {'v'}, MENU_RESULT_SAVE},
        {"the options return to the menu", 1, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, 'q', SDLK_TAB}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_started = c.started;
        // main_menu_run keeps the selection from the previous visit, so each case sets it to the
        // top row; the Down presses in the table are counted from there. Two Downs reach Select
        // Tape and three reach More Options.
        main_menu.selection = 0;
        bool early = false;
        // The table holds 23 presses, so at 400 ms each this test takes at least 9.2 seconds.
        EXPECT_EQ(run_main_menu_with(c.keys, 400, &early), c.want);
        // The result alone is not enough. For q then 1 at start-up, a menu that wrongly resumed on
        // q would also return 1; only the unpushed second key reveals it.
        EXPECT_FALSE(early) << "the menu returned before its last key";
    }
    // The selection is kept from visit to visit: the last case left it on More Options.
    EXPECT_EQ(main_menu.selection, 3);
}

// Covers the two ways to ask for the end, the Backspace key and closing the window; both must give
// the same result.
TEST_F(Menus, MainMenuExitAndWindowCloseAskToExit) {
    // The program ends with status 0 when the menu says so; the menu itself returns.
    for (int type : {SDL_KEYDOWN, SDL_QUIT}) {
        SDL_Event e = type == SDL_KEYDOWN ? key_event(SDLK_BACKSPACE) : SDL_Event{};
        if (type == SDL_QUIT) e.type = SDL_QUIT;
        // The event is queued before the menu starts, so no helper thread is needed. This relies
        // on main_menu_run reading events that are already waiting.
        SDL_PushEvent(&e);
        EXPECT_EQ(main_menu_run(), MENU_RESULT_EXIT) << type;
    }
}

TEST_F(Menus, OptionsKeys) {
    struct Case {
        const char* what;
        int selection;
        std::vector<int> keys;
        int want_selection;
        bool leave;
        Options before, after;
    } cases[] = {
        {"Right on Mode at plus3 changes nothing", 0, {SDLK_RIGHT}, 0, false, {4, 1, 1, 1, 1}, {4, 1, 1, 1, 1}},
        {"Left on Mode at 48k changes nothing", 0, {'a'}, 0, false, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
        {"Right on Mode", 0, {'d'}, 0, false, {2, 1, 1, 1, 1}, {3, 1, 1, 1, 1}},
        {"Right wins over Left on Mode", 0, {SDLK_LEFT, SDLK_RIGHT}, 0, false, {2, 1, 1, 1, 1}, {3, 1, 1, 1, 1}},
        {"Right on Joy at Sinc2 changes nothing", 1, {SDLK_RIGHT}, 1, false, {2, 3, 1, 1, 1}, {2, 3, 1, 1, 1}},
        {"Left on Joy at Cursr changes nothing", 1, {SDLK_LEFT}, 1, false, {2, 0, 1, 1, 1}, {2, 0, 1, 1, 1}},
        {"Left on Joy", 1, {SDLK_LEFT}, 1, false, {2, 2, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"a key switches the AY from On (-1) off", 2, {SDLK_LEFT}, 2, false, {2, 1, -1, 1, 1}, {2, 1, 0, 1, 1}},
        {"and on again as 1", 2, {SDLK_RIGHT}, 2, false, {2, 1, 0, 1, 1}, {2, 1, 1, 1, 1}},
        {"Interface I switch", 4, {'d'}, 4, false, {2, 1, 1, 1, 1}, {2, 1, 1, 0, 1}},
        {"Fast Load switch", 5, {'a'}, 5, false, {2, 1, 1, 1, 0}, {2, 1, 1, 1, 1}},
        {"Accept on Mode does nothing", 0, {SDLK_RETURN}, 0, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Accept on a switch does nothing", 4, {'z'}, 4, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Accept on Main Menu leaves", 7, {'e'}, 7, true, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"q leaves from any row", 1, {'q'}, 1, true, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Left Alt leaves", 3, {SDLK_LALT}, 3, true, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Escape only clicks", 0, {SDLK_ESCAPE}, 0, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Up on Mode selects Main Menu", 0, {SDLK_UP}, 7, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Down on Main Menu selects Mode", 7, {'s'}, 0, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"Up does not change the new row's value", 1, {'w', SDLK_RIGHT}, 0, false, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"b leaves, as Main Menu (B) says", 2, {'b'}, 2, true, {2, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},
        {"48k shows the AY it comes with: none", 0, {SDLK_LEFT}, 0, false, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 1}},
        {"64k has no AY either", 0, {SDLK_RIGHT}, 0, false, {0, 1, 1, 1, 1}, {1, 1, 0, 1, 1}},
        {"128k comes with its AY", 0, {SDLK_RIGHT}, 0, false, {1, 1, 0, 1, 1}, {2, 1, 1, 1, 1}},
        {"plus3 comes without Interface I", 0, {SDLK_RIGHT}, 0, false, {3, 1, 1, 1, 1}, {4, 1, 1, 0, 1}},
        {"no model change keeps the AY as it is", 0, {SDLK_LEFT}, 0, false, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_options(c.before);
        options_menu = {c.selection, 0, 0, false};
        std::vector<SDL_Event> events;
        // All keys of a case share one cycle. With w and Right on Joy, the highlight moves to Mode
        // but the model stays 2, so a move and a value change are not combined.
        for (int k : c.keys) events.push_back(key_event(k));
        options_cycle(events);
        EXPECT_EQ(options_menu.selection, c.want_selection);
        EXPECT_EQ(options_menu.leave, c.leave);
        // Compares all five settings, so a side effect on a row other than the highlighted one
        // also fails the case.
        expect_options(c.after);
    }
}

// The wanted settings are measured against the defaults {2, 1, 1, 1, 1}. A click on On stores -1,
// whereas switching on by key stores 1. Motion onto Main Menu only highlights it; leaving takes a
// click.
TEST_F(Menus, OptionsMouse) {
    struct Case {
        const char* what;
        int type, x, y;
        int want_selection;
        Options after;
    } cases[] = {
        {"click on plus2 selects it and highlights Mode", SDL_MOUSEBUTTONDOWN, 201, 45, 0, {3, 1, 1, 1, 1}},
        {"click on 48k, which has no AY", SDL_MOUSEBUTTONDOWN, 99, 52, 0, {0, 1, 0, 1, 1}},
        {"click between 48k and 64k", SDL_MOUSEBUTTONDOWN, 105, 45, 0, {2, 1, 1, 1, 1}},
        {"click on Sinc2", SDL_MOUSEBUTTONDOWN, 299, 68, 1, {2, 3, 1, 1, 1}},
        {"click on Cursr", SDL_MOUSEBUTTONDOWN, 73, 57, 1, {2, 0, 1, 1, 1}},
        {"click on AY Off", SDL_MOUSEBUTTONDOWN, 160, 85, 2, {2, 1, 0, 1, 1}},
        {"click on Interface I On stores -1", SDL_MOUSEBUTTONDOWN, 230, 125, 4, {2, 1, 1, -1, 1}},
        {"click on Fast Load Off", SDL_MOUSEBUTTONDOWN, 179, 148, 5, {2, 1, 1, 1, 0}},
        {"click outside the rows", SDL_MOUSEBUTTONDOWN, 16, 45, 2, {2, 1, 1, 1, 1}},
        {"click between rows", SDL_MOUSEBUTTONDOWN, 100, 73, 2, {2, 1, 1, 1, 1}},
        {"motion onto Main Menu", SDL_MOUSEMOTION, 40, 190, 7, {2, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_defaults();
        // Starts on the AY row. For the click on AY Off the selection therefore stays 2, and it is
        // the AY value falling to 0 that proves the hit.
        options_menu = {2, 0, 0, false};
        options_cycle({mouse_event(c.type, c.x, c.y)});
        EXPECT_EQ(options_menu.selection, c.want_selection);
        EXPECT_FALSE(options_menu.leave);
        expect_options(c.after);
    }
    // A click on Main Menu (B) leaves.
    options_menu = {0, 0, 0, false};
    options_cycle({mouse_event(SDL_MOUSEBUTTONDOWN, 40, 190)});
    EXPECT_TRUE(options_menu.leave);
}

// The stereo row's three placements and the arrow keys' two uses, by keys (no wrap-around) and by clicks.
TEST_F(Menus, OptionsStereoAndArrows) {
    // Each case carries ready-made events instead of key codes, so keys and clicks share one
    // table. Stereo steps through mono, ABC, ACB and stops at both ends. In the arrows columns 0
    // is the joystick and 1 the cursor keys.
    struct Case {
        const char* what;
        int selection;
        std::vector<SDL_Event> events;
        int stereo_before, arrows_before, want_stereo, want_arrows;
    } cases[] = {
        {"ABC is the default; Right gives ACB", 3, {key_event(SDLK_RIGHT)}, STEREO_ABC, 0, STEREO_ACB, 0},
        {"Right at ACB stays", 3, {key_event('d')}, STEREO_ACB, 0, STEREO_ACB, 0},
        {"Left from ABC gives mono", 3, {key_event(SDLK_LEFT)}, STEREO_ABC, 0, STEREO_MONO, 0},
        {"Left at mono stays", 3, {key_event('a')}, STEREO_MONO, 0, STEREO_MONO, 0},
        {"click on mono", 0, {mouse_event(SDL_MOUSEBUTTONDOWN, 160, 100)}, STEREO_ACB, 0, STEREO_MONO, 0},
        {"click on ACB", 0, {mouse_event(SDL_MOUSEBUTTONDOWN, 286, 105)}, STEREO_MONO, 0, STEREO_ACB, 0},
        {"click between ABC and ACB", 0, {mouse_event(SDL_MOUSEBUTTONDOWN, 247, 100)}, STEREO_MONO, 0, STEREO_MONO, 0},
        {"Right on Arrows gives the cursor keys", 6, {key_event(SDLK_RIGHT)}, STEREO_ABC, 0, STEREO_ABC, 1},
        {"Left gives the joystick again", 6, {key_event(SDLK_LEFT)}, STEREO_ABC, 1, STEREO_ABC, 0},
        {"click on cursor keys", 0, {mouse_event(SDL_MOUSEBUTTONDOWN, 200, 165)}, STEREO_ABC, 0, STEREO_ABC, 1},
        {"click on joystick", 0, {mouse_event(SDL_MOUSEBUTTONDOWN, 113, 172)}, STEREO_ABC, 1, STEREO_ABC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_defaults();
        // The defaults are checked here, before the next lines replace them with the case's
        // starting values.
        EXPECT_EQ(settings.stereo, STEREO_ABC);
        EXPECT_EQ(settings.arrows, ARROWS_JOYSTICK);
        settings.stereo = c.stereo_before;
        settings.arrows = c.arrows_before;
        options_menu = {c.selection, 0, 0, false};
        options_cycle(c.events);
        EXPECT_EQ(settings.stereo, c.want_stereo);
        EXPECT_EQ(settings.arrows, c.want_arrows);
        EXPECT_FALSE(options_menu.leave);
    }
}

TEST_F(Menus, OptionsMenuOpensOnMode) {
    // Any row other than 0 would do. The q that ends the menu does not move the highlight, so
    // finding 0 afterwards shows that opening the menu reset it, unlike the main menu, which keeps
    // its row.
    options_menu.selection = 4;
    SDL_Event back = key_event('q');
    // Queued in advance, because options_menu_run returns only once something makes it leave.
    SDL_PushEvent(&back);
    options_menu_run();
    EXPECT_EQ(options_menu.selection, 0);
}

// Closing the window is never lost: in the main menu, in the options menu it opens and with a key in the same cycle,
// the program ends with status 0 (and not with the key's action, which here would return to the caller).
TEST_F(Menus, WindowCloseEndsTheProgramFromEveryMenu) {
    struct Case {
        const char* what;
        std::vector<int> before;  // keys of earlier cycles
        std::vector<int> with;    // keys pushed with the close
    } cases[] = {
        {"main menu", {}, {}},
        {"main menu, Tab in the same cycle", {}, {SDLK_TAB}},
        {"main menu, Return on More Options in the same cycle", {SDLK_DOWN, SDLK_DOWN}, {SDLK_RETURN}},
        {"options menu", {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, {}},
        {"options menu, Main Menu chosen in the same cycle", {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, {'q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The menu runs in a child process, so the alarm, the detached thread and the changed
        // globals do not reach the other tests. If the alarm fires, the child dies by signal,
        // which ExitedWithCode(0) does not match, so a hang becomes a failure. Any menu result
        // other than Exit ends the child with status 3.
        EXPECT_EXIT(
            {
                machine_started = 1;  // Run would return to the caller
                alarm(10);            // a lost request would leave the menu waiting for ever
                std::thread pusher([&c] {
                    for (int k : c.before) {
                        // Spaces out the earlier keys so that each gets its own cycle. The longest
                        // case waits 3 x 150 + 400 = 850 ms in all, well inside the 10 second
                        // alarm.
                        SDL_Delay(150);
                        SDL_Event e = key_event(k);
                        SDL_PushEvent(&e);
                    }
                    // Gives the menu time to act on the earlier keys, such as opening the options,
                    // before the close arrives.
                    SDL_Delay(400);
                    // Pushed with no delay before the close request, so that the menu can find
                    // both in the same cycle. The key goes first, which puts its action ahead of
                    // the close in the queue.
                    for (int k : c.with) {
                        SDL_Event e = key_event(k);
                        SDL_PushEvent(&e);
                    }
                    SDL_Event quit = {};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                });
                pusher.detach();
                // The program ends with status 0 when the menu answers Exit.
                exit(main_menu_run() == MENU_RESULT_EXIT ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}
