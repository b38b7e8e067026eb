// Main menu: snapshot and tape choice, options, frame skip, sound, reset, run and exit, by keys or the mouse.
#include "ui/menu.h"

#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "front/audio.h"
#include "front/gamepad.h"
#include "front/quit.h"
#include "front/script.h"
#include "ui/filemgr.h"
#include "ui/gui.h"
#include "ui/options.h"
#include "video/video.h"

// While this is 0, Save Snapshot and Back only bring the menu round again, and Reset returns the
// same result as Run.
int machine_started;
// Starts on the first item. The selection is not reset between visits, but main_menu_run clears
// pending at the start of each one.
MainMenuState main_menu = {0, MENU_NONE, 0, 0};

namespace {

const int ITEMS = MAIN_MENU_ITEMS;
// Text row of each item and its text; all at column 6.
const int ITEM_ROWS[ITEMS] = {5, 7, 9, 11, 13, 15, 19, 21, 24};
// Indexed by MainMenuItem, like ITEM_ROWS, so a new or moved item must change the enum and both
// tables together.
const char* const ITEM_TEXTS[ITEMS] = {"Load Snapshot", "Save Snapshot", "Select Tape", "More Options", "Frameskip",
                                       "Sound",         "Reset (R)",     "Run (L)",     "Exit"};
const int SEPARATOR_ROWS[] = {4, 6, 8, 10, 12, 16, 18, 20, 22, 23, 25};
const char* const SEPARATOR = "~~~~~~~~~~~~~~~~~~~~~~";  // 22

// A run of n vertical bars: the marker drawn behind a current value.
const char* bars(int n) {
    // Returns a pointer into the tail of one static string, so nothing is allocated. sizeof also
    // counts the terminator, hence the - 1. n must lie between 0 and the length of run; the
    // largest used here is 14.
    static const char run[] = "||||||||||||||||||||||||||||||||";
    return run + (sizeof run - 1) - n;
}

// The item whose row holds picture position (x, y), or -1.
int item_at(int x, int y) {
    // Column 6 starts at pixel 48 and the window's inner box ends at 299, so the hit area is
    // nearly the full width of the selection bar.
    if (x < 49 || x > 299) return -1;
    for (int i = 0; i < ITEMS; i++) {
        int top = 8 * ITEM_ROWS[i];
        // Row 5 has its top at 40 and takes y 41 to 52. The next item, row 7, starts at 57, so two
        // items can't both match and the gap between them gives -1.
        if (y >= top + 1 && y <= top + 12) return i;
    }
    return -1;
}

// The two functions step round one ring in opposite directions: -1 (auto), 0, 1, 2, 3, 4, 5 and
// back to -1.
int next_frameskip(int v) { return v < 0 ? 0 : v >= 5 ? -1 : v + 1; }
int previous_frameskip(int v) { return v < 0 ? 5 : v == 0 ? -1 : v - 1; }

// Does what item i gives for Accept, Left and Right.
void activate(int item, bool accept, bool left, bool right) {
    // Action items only record a pending action, which main_menu_run carries out after the window
    // has slid away. Frameskip and sound change at once on Left or Right and ignore Accept.
    switch (item) {
        case ITEM_LOAD_SNAPSHOT:
            if (accept) main_menu.pending = MENU_LOAD_SNAPSHOT;
            break;
        case ITEM_SAVE_SNAPSHOT:
            if (accept) main_menu.pending = MENU_SAVE_SNAPSHOT;
            break;
        case ITEM_SELECT_TAPE:
            if (accept) main_menu.pending = MENU_SELECT_TAPE;
            break;
        case ITEM_OPTIONS:
            if (accept) main_menu.pending = MENU_OPTIONS;
            break;
        case ITEM_FRAMESKIP:
            // Left wins when both directions arrived in one cycle.
            if (left)
                settings.frameskip = previous_frameskip(settings.frameskip);
            else if (right)
                settings.frameskip = next_frameskip(settings.frameskip);
            break;
        case ITEM_SOUND:
            // The complement swaps 0 and -1, so sound must hold one of these two: 1 would become
            // -2, which still counts as on.
            if (left || right) settings.sound = ~settings.sound;
            break;
        case ITEM_RESET:
            if (accept) main_menu.pending = MENU_RESET;
            break;
        case ITEM_RUN:
            if (accept) main_menu.pending = MENU_RUN;
            break;
        case ITEM_EXIT:
            if (accept) main_menu.pending = MENU_EXIT;
            break;
        default: break;
    }
}

// The marker goes first so that the labels are printed over it. The row alone decides which labels
// appear: the frameskip row gets 0 to 5 and auto, any other row gets off and on.
void draw_values(int row, bool selected, const char* marker, int marker_column) {
    void (*print)(int, int, const char*) = selected ? gui_print_cell_hilite : gui_print_cell;
    print(marker_column, row, marker);
    if (row == ITEM_ROWS[ITEM_FRAMESKIP]) {
        static const char* const LABELS[6] = {"0", "1", "2", "3", "4", "5"};
        for (int v = 0; v < 6; v++) print(19 + 2 * v, row, LABELS[v]);
        print(31, row, "auto");
    } else {
        print(19, row, "off");
        print(24, row, "on");
    }
}

// Slide of the empty window from top y0 to y1 in steps of 24, background only before or after.
void slide(int y0, int y1) {
    // The distance must be a multiple of 24, because the loop ends only when y equals y1 exactly.
    // From 240 to 24 is 216, or 9 steps, which draws 10 frames.
    const int step = y1 > y0 ? 24 : -24;
    for (int y = y0;; y += step) {
        gui_draw_background();
        gui_draw_window(40, y, 260, 200, "QUORIL beta1");
        gui_present();
        if (y == y1) break;
    }
}

}  // namespace

// Flags are only ever set here, never cleared, so the caller must start from a zeroed set. A false
// result lets the caller try its own keys.
bool menu_common_key(int sym, MenuKeys* k) {
    switch (sym) {
        case SDLK_UP:
        case 'w': k->up = true; return true;
        case SDLK_DOWN:
        case 's': k->down = true; return true;
        case SDLK_LEFT:
        case 'a': k->left = true; return true;
        case SDLK_RIGHT:
        case 'd': k->right = true; return true;
        case SDLK_RETURN:
        case 'z':
        case 'e':
        case SDLK_LCTRL: k->accept = true; return true;
        case 'q':
        case SDLK_LALT: k->back = true; return true;
        default: return false;
    }
}

void main_menu_draw(int y) {
    gui_draw_background();
    gui_draw_window(40, y, 260, 200, "QUORIL beta1");
    // Rows are fixed canvas cells that don't follow y. They fit a window top of 24, the value
    // main_menu_run passes.
    for (int row : SEPARATOR_ROWS) gui_print_cell(6, row, SEPARATOR);
    for (int i = 0; i < ITEMS; i++) {
        if (i == main_menu.selection)
            gui_print_selected(6, ITEM_ROWS[i], 252, ITEM_TEXTS[i]);
        else
            gui_print_cell(6, ITEM_ROWS[i], ITEM_TEXTS[i]);
    }
    const int fs = settings.frameskip;
    const int frameskip_row = ITEM_ROWS[ITEM_FRAMESKIP], sound_row = ITEM_ROWS[ITEM_SOUND];
    // The values come after the item loop because the selection bar, 252 pixels wide, would
    // otherwise cover them. A frameskip of 3 puts its marker at column 25, under the label 3;
    // anything outside 0 to 5 is shown as auto.
    if (fs >= 0 && fs <= 5)
        draw_values(frameskip_row, main_menu.selection == ITEM_FRAMESKIP, bars(4), 19 + 2 * fs);
    else
        draw_values(frameskip_row, main_menu.selection == ITEM_FRAMESKIP, bars(14), 31);
    if (settings.sound)
        draw_values(sound_row, main_menu.selection == ITEM_SOUND, bars(7), 24);
    else
        draw_values(sound_row, main_menu.selection == ITEM_SOUND, bars(9), 19);
    gui_present();
}

void main_menu_take_event(const SDL_Event& ev, MainMenuFlags* f) {
    switch (ev.type) {
        case SDL_KEYDOWN: {
            audio_play_click();
            int k = ev.key.keysym.sym;
            // The display keys come first: one that video_display_key takes sets no menu flag.
            if (video_display_key(k) || menu_common_key(k, f)) break;
            switch (k) {
                // One Escape too many (the one that opened the menu was held) must not end the program.
                case SDLK_ESCAPE: f->back = true; break;
                case '1':
                case 'l':
                case SDLK_TAB: f->run_key = true; break;
                case 'x':
                case 'r':
                case SDLK_SPACE: f->reset_key = true; break;
                case 'c':
                case SDLK_LSHIFT: f->load_key = true; break;
                case 'v':
                case '3': f->save_key = true; break;
                case '2':
                case SDLK_BACKSPACE: f->exit_key = true; break;
                default: break;
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            main_menu.pointer_x = ev.motion.x;
            main_menu.pointer_y = ev.motion.y;
            // The stored pointer stays in window coordinates; only the hit test uses picture
            // coordinates. Moving off the items leaves the selection as it was.
            int item = item_at(video_map_x(ev.motion.x), video_map_y(ev.motion.y));
            if (item >= 0) main_menu.selection = item;
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            audio_play_click();
            // The press's own position: a click needs no motion event before it.
            main_menu.pointer_x = ev.button.x;
            main_menu.pointer_y = ev.button.y;
            const int X = video_map_x(main_menu.pointer_x), Y = video_map_y(main_menu.pointer_y);
            int item = item_at(X, Y);
            if (item < 0) break;
            main_menu.selection = item;
            // For an action item this makes main_menu_apply start it in the same cycle. On the
            // frameskip and sound rows Accept does nothing, so the value is picked by position
            // below.
            f->accept = true;
            if (item == ITEM_FRAMESKIP) {
                // Each digit has a zone 11 pixels wide, 16 apart: 2 covers x 185 to 195. A click
                // between zones selects the row but keeps the value.
                for (int v = 0; v < 6; v++)
                    if (X >= 153 + 16 * v && X <= 163 + 16 * v) settings.frameskip = v;
                if (X >= 249 && X <= 283) settings.frameskip = -1;
            } else if (item == ITEM_SOUND) {
                if (X >= 153 && X <= 179) settings.sound = 0;
                if (X >= 193 && X <= 211) settings.sound = -1;
            }
            break;
        }
        case SDL_VIDEORESIZE: video_window_resized(ev.resize.w, ev.resize.h); break;
        case SDL_QUIT: quit_request(); break;
        default: break;
    }
}

// One branch runs per cycle, so the order of the tests is the priority: back, run, load, save,
// reset, exit, up, down. A shortcut key passes accept as true to act on its own item whatever is
// selected.
void main_menu_apply(const MainMenuFlags& f) {
    int& sel = main_menu.selection;
    if (f.back) {
        // Set before activate, so an Accept in the same cycle on an action item replaces Back with
        // that item's action.
        main_menu.pending = MENU_BACK;
        activate(sel, f.accept, f.left, f.right);
    } else if (f.run_key) {
        activate(ITEM_RUN, true, f.left, f.right);
    } else if (f.load_key) {
        main_menu.pending = MENU_LOAD_SNAPSHOT;
        activate(sel, f.accept, f.left, f.right);
    } else if (f.save_key) {
        activate(ITEM_SAVE_SNAPSHOT, true, f.left, f.right);
    } else if (f.reset_key) {
        activate(ITEM_RESET, true, f.left, f.right);
    } else if (f.exit_key) {
        activate(ITEM_EXIT, true, f.left, f.right);
    } else if (f.up) {
        // The selection wraps from 0 to 8, and it moves before activate, so an Accept in the same
        // cycle acts on the new item.
        sel = sel == 0 ? ITEMS - 1 : sel - 1;
        activate(sel, f.accept, f.left, f.right);
    } else if (f.down) {
        sel = sel == ITEMS - 1 ? 0 : sel + 1;
        activate(sel, f.accept, f.left, f.right);
    } else {
        // Also reached in cycles without input, where all flags are false and activate changes
        // nothing.
        activate(sel, f.accept, f.left, f.right);
    }
}

int main_menu_run() {
    for (;;) {
        if (quit_pending()) return MENU_RESULT_EXIT;
        // Without this the last visit's action would still be pending and the inner loop would be
        // skipped.
        main_menu.pending = MENU_NONE;
        gui_draw_background();
        gui_present();
        slide(240, 24);
        while (main_menu.pending == MENU_NONE) {
            main_menu_draw(24);
            // Fresh for each cycle, so a key press acts once. The whole event queue is drained
            // into it before main_menu_apply runs.
            MainMenuFlags flags = {};
            SDL_Event ev;
            script_cycle();
            while (SDL_PollEvent(&ev)) {
                gamepad_as_menu_key(&ev);  // a pad moves and chooses as the keys do
                main_menu_take_event(ev, &flags);
            }
            // Closing the window (or a termination signal) wins over every key of the same cycle.
            if (quit_pending()) return MENU_RESULT_EXIT;
            main_menu_apply(flags);
        }
        slide(24, 240);
        gui_draw_background();
        gui_present();

        // A quit request in a submenu or during the slide ends the program.
        if (quit_pending()) return MENU_RESULT_EXIT;
        // Cases that break rather than return go back to the outer loop, and the menu slides in
        // again with its selection kept.
        switch (main_menu.pending) {
            case MENU_EXIT: return MENU_RESULT_EXIT;
            case MENU_LOAD_SNAPSHOT:
                select_snapshot_file();
                if (quit_pending()) return MENU_RESULT_EXIT;
                break;
            case MENU_SAVE_SNAPSHOT:
                // Only a running machine has something to keep; at start-up the menu comes back.
                if (machine_started) return MENU_RESULT_SAVE;
                break;
            case MENU_SELECT_TAPE:
                select_tape_file();
                if (quit_pending()) return MENU_RESULT_EXIT;
                break;
            case MENU_OPTIONS:
                options_menu_run();
                if (quit_pending()) return MENU_RESULT_EXIT;
                break;
            case MENU_RUN: return MENU_RESULT_RESUME;
            case MENU_RESET: return machine_started ? MENU_RESULT_RESET : MENU_RESULT_RESUME;
            case MENU_BACK:
                // Before the machine has started there is nothing to go back to, so the menu opens
                // again.
                if (machine_started) return MENU_RESULT_RESUME;
                break;
            default: break;
        }
    }
}
