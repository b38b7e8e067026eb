// Options menu: model, joystick, AY chip and stereo, Interface 1, Fast Load and arrow keys, by keys or the mouse.
#include "ui/options.h"

#include "core/machine.h"
#include "front/audio.h"
#include "front/gamepad.h"
#include "front/quit.h"
#include "front/script.h"
#include "ui/gui.h"
#include "ui/menu.h"
#include "video/video.h"

// Runs a modal options window whose rows edit the shared settings in place, so there is nothing to
// confirm or cancel. Each cycle draws the rows, drains the pending events, then applies the
// gathered keys once. Mouse events act at once, moving the selection or storing a clicked value,
// while keys only set flags that are turned into one step afterwards. Drawing, clicking and key
// steps share the same choice tables, in which an entry's index is the value stored.
OptionsMenuState options_menu = {0, 0, 0, false};

namespace {

enum { ROWS = 8, ROW_MODEL = 0, ROW_JOY = 1, ROW_AY = 2, ROW_STEREO = 3, ROW_ARROWS = 6, ROW_BACK = 7 };
// Neighbours are at least two text rows (16 pixels) apart, so the 12-pixel click bands of row_at
// cannot overlap.
const int TEXT_ROWS[ROWS] = {5, 7, 10, 12, 15, 17, 20, 23};
const char* const LABELS[ROWS] = {
    "Mode:", "Joy:", "AY3 8912:", "Stereo:", "Interface I:", "Fast Load:", "Arrows:", "Main Menu (B)"};
// These are exactly the text rows from 4 to 24 that TEXT_ROWS leaves free.
const int SEPARATOR_ROWS[] = {4, 6, 8, 9, 11, 13, 14, 16, 18, 19, 21, 22, 24};
const char* const SEPARATOR = "~~~~~~~~~~~~~~~~~~~~~~~~~~";  // 26

// Values of the rows with choices: text, column, marker length; and their click ranges in X.
struct Choice {
    const char* text;
    // Each x_from is 8 * column + 1, so a moved column needs a new click range: column 9 starts at
    // 73, column 14 at 113.
    int column, marker, x_from, x_to;
};
const Choice MODELS[5] = {{"48k", 9, 11, 73, 99},
                          {"64k", 14, 11, 113, 139},
                          {"128k", 19, 13, 153, 187},
                          {"plus2", 25, 14, 201, 243},
                          {"plus3", 32, 14, 257, 299}};
const Choice JOYSTICKS[4] = {
    {"Cursr", 9, 16, 73, 115}, {"Kempt", 16, 17, 129, 179}, {"Sinc1", 24, 15, 193, 235}, {"Sinc2", 31, 15, 249, 299}};
const Choice SWITCH[2] = {{"Off", 19, 9, 153, 179}, {"On", 28, 7, 225, 243}};
const Choice STEREO[3] = {{"mono", 19, 13, 153, 191}, {"ABC", 26, 10, 209, 238}, {"ACB", 32, 10, 257, 286}};
const Choice ARROWS[2] = {{"joystick", 14, 19, 113, 169}, {"cursor keys", 23, 26, 185, 262}};

// Returns the last n characters of one constant run, so nothing is copied or freed; n must lie
// between 0 and the run's length.
const char* bars(int n) {
    static const char run[] = "||||||||||||||||||||||||||||||||";
    return run + (sizeof run - 1) - n;
}

// The on/off setting of a switch row; none for the other rows.
int* switch_of(int row) {
    switch (row) {
        case ROW_AY: return &settings.ay_sound;
        case 4: return &settings.interface1;
        case 5: return &settings.fast_load;
        default: return nullptr;
    }
}

// The setting of a row of several choices, their table and count; false for the other rows.
bool choices_of(int row, int** value, const Choice** choices, int* n) {
    switch (row) {
        case ROW_MODEL: *value = &settings.model, *choices = MODELS, *n = 5; return true;
        case ROW_JOY: *value = &settings.joystick, *choices = JOYSTICKS, *n = 4; return true;
        case ROW_STEREO: *value = &settings.stereo, *choices = STEREO, *n = 3; return true;
        case ROW_ARROWS: *value = &settings.arrows, *choices = ARROWS, *n = 2; return true;
        default: return false;
    }
}

// Takes picture coordinates, not window ones. The row at text row 5 answers for y from 41 to 52;
// the gaps between rows give -1.
int row_at(int x, int y) {
    if (x < 17 || x > 311) return -1;
    for (int i = 0; i < ROWS; i++) {
        const int top = 8 * TEXT_ROWS[i] + 1;
        if (y >= top && y <= top + 11) return i;
    }
    return -1;
}

// A new model shows at once the AY and Interface 1 it comes with, as leaving the menu will apply them.
void set_model(int model) {
    // Needed because options_menu_apply calls this in every cycle spent on the model row, even
    // with no key pressed; without it the user's own AY and Interface 1 choices would be reset
    // each time.
    if (model == settings.model) return;
    settings.model = model;
    settings_follow_model(model);
}

// The choice under X, or -1.
int choice_at(const Choice* choices, int n, int x) {
    for (int i = 0; i < n; i++)
        if (x >= choices[i].x_from && x <= choices[i].x_to) return i;
    return -1;
}

void draw_row(int row, const Choice* choices, int n, int current) {
    void (*print)(int, int, const char*) = options_menu.selection == row ? gui_print_cell_hilite : gui_print_cell;
    const int text_row = TEXT_ROWS[row];
    // The marker goes first so that the texts are printed over it; a value outside the table gets
    // no marker.
    if (current >= 0 && current < n) print(choices[current].column, text_row, bars(choices[current].marker));
    for (int i = 0; i < n; i++) print(choices[i].column, text_row, choices[i].text);
}

void empty_window(int x, int y, int w, int h) {
    gui_draw_background();
    gui_draw_window(x, y, w, h, "");
    gui_present();
    SDL_Delay(15);
}

}  // namespace

void options_menu_draw() {
    gui_draw_background();
    gui_draw_window(8, 32, 308, 176, "Options");
    for (int row : SEPARATOR_ROWS) gui_print_cell(2, row, SEPARATOR);
    for (int i = 0; i < ROWS; i++) {
        if (i == options_menu.selection)
            gui_print_selected(2, TEXT_ROWS[i], 296, LABELS[i]);
        else
            gui_print_cell(2, TEXT_ROWS[i], LABELS[i]);
    }
    // Stops before the Main Menu row, which has neither choices nor a switch: switch_of would give
    // null there and be dereferenced.
    for (int row = 0; row < ROW_BACK; row++) {
        int* value;
        const Choice* choices;
        int n;
        if (choices_of(row, &value, &choices, &n))
            draw_row(row, choices, n, *value);
        else
            draw_row(row, SWITCH, 2, *switch_of(row) ? 1 : 0);
    }
    gui_present();
}

void options_menu_take_event(const SDL_Event& ev, OptionsFlags* f) {
    switch (ev.type) {
        case SDL_KEYDOWN: {
            audio_play_click();
            int k = ev.key.keysym.sym;
            // A key taken by the display handling goes no further and sets no menu flag.
            if (video_display_key(k)) break;
            if (k == 'b')
                f->back = true;  // as "Main Menu (B)" says
            else
                menu_common_key(k, f);
            break;
        }
        case SDL_MOUSEMOTION: {
            options_menu.pointer_x = ev.motion.x;
            options_menu.pointer_y = ev.motion.y;
            int row = row_at(video_map_x(ev.motion.x), video_map_y(ev.motion.y));
            // Off the rows the last selection stays, so the keys still have a row to act on.
            if (row >= 0) options_menu.selection = row;
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            audio_play_click();
            // The press's own position: a click needs no motion event before it.
            options_menu.pointer_x = ev.button.x;
            options_menu.pointer_y = ev.button.y;
            const int X = video_map_x(ev.button.x), Y = video_map_y(ev.button.y);
            int row = row_at(X, Y);
            if (row < 0) break;
            options_menu.selection = row;
            // Closes the menu only on the Main Menu row; on the others options_menu_apply reaches
            // its value branch first and ignores it.
            f->accept = true;
            int *value, n, c;
            const Choice* choices;
            if (choices_of(row, &value, &choices, &n)) {
                // A click on the label or between two choices selects the row but leaves its value
                // alone.
                if ((c = choice_at(choices, n, X)) < 0) break;
                if (row == ROW_MODEL)
                    set_model(c);
                else
                    *value = c;
            } else if (switch_of(row) && (c = choice_at(SWITCH, 2, X)) >= 0) {
                *switch_of(row) = c ? -1 : 0;
            }
            break;
        }
        case SDL_VIDEORESIZE: video_window_resized(ev.resize.w, ev.resize.h); break;
        case SDL_QUIT:
            quit_request();  // the main menu ends the program
            options_menu.leave = true;
            break;
        default: break;
    }
}

// Handles one action per cycle, in the order back, up, down, then the selected row. Several
// presses of one key gathered in the same cycle therefore count once.
void options_menu_apply(const OptionsFlags& f) {
    int& sel = options_menu.selection;
    if (f.back) {
        options_menu.leave = true;
    } else if (f.up) {
        // Wraps around: up from row 0 goes to row 7, and down from row 7 to row 0.
        sel = sel == 0 ? ROWS - 1 : sel - 1;
    } else if (f.down) {
        sel = sel == ROWS - 1 ? 0 : sel + 1;
    } else if (sel != ROW_BACK) {
        int* value;
        const Choice* choices;
        int n;
        if (choices_of(sel, &value, &choices, &n)) {
            // Right wins; no wrap-around.
            int v = *value;
            // With five models, Right takes 3 to 4 and then stays at 4; Left stops at 0.
            if (f.right && v < n - 1)
                v++;
            else if (f.left && v > 0)
                v--;
            if (sel == ROW_MODEL)
                set_model(v);
            else
                *value = v;
        } else if (f.left || f.right) {
            // Left and Right both toggle. This stores 1 for on where a click stores -1, so on must
            // be tested as nonzero, as the drawing does.
            int* s = switch_of(sel);
            *s = *s == 0 ? 1 : 0;
        }
    } else if (f.accept) {
        options_menu.leave = true;
    }
}

void options_menu_run() {
    options_menu.selection = 0;
    options_menu.leave = false;
    audio_play_click();
    gui_draw_background();
    gui_present();
    // The empty window rises and widens in eight steps, from x 128, y 192, width 144 to x 72, y
    // 24, width 200.
    for (int i = 0; i <= 7; i++) empty_window(128 - 8 * i, 192 - 24 * i, 144 + 8 * i, 172);
    while (!options_menu.leave) {
        options_menu_draw();
        // Cleared every cycle, or one key press would act again in each later cycle.
        OptionsFlags flags = {};
        SDL_Event ev;
        script_cycle();
        while (SDL_PollEvent(&ev)) {
            gamepad_as_menu_key(&ev);  // a pad moves and chooses as the keys do
            options_menu_take_event(ev, &flags);
        }
        options_menu_apply(flags);
        // Also closes the menu when a quit is pending without an SDL_QUIT event having been read
        // here.
        if (quit_pending()) options_menu.leave = true;
    }
    // Retraces the opening positions in reverse, from y 24 back down to 192.
    for (int i = 7; i >= 0; i--) empty_window(128 - 8 * i, 24 + 24 * (7 - i), 144 + 8 * i, 160);
    gui_draw_background();
    gui_present();
}
