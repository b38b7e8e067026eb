// Options menu: model, joystick, AY chip, Interface 1 and Fast Load, by keys or the mouse.
#include "ui/options.h"

#include "core/machine.h"
#include "front/audio.h"
#include "front/quit.h"
#include "front/script.h"
#include "ui/gui.h"
#include "ui/menu.h"
#include "video/video.h"

OptionsMenuState options_menu = {0, 0, 0, false};

namespace {

const int ROWS = 6;
const int TEXT_ROWS[ROWS] = {5, 8, 12, 15, 18, 22};
const char* const LABELS[ROWS] = {"Mode:", "Joy:", "AY3 8912:", "Interface I:", "Fast Load:", "Main Menu (B)"};
const int SEPARATOR_ROWS[] = {4, 6, 7, 9, 11, 13, 14, 16, 17, 19, 21, 23};
const char* const SEPARATOR = "~~~~~~~~~~~~~~~~~~~~~~~~~~";  // 26

// Values of the model and joystick rows: text, column, marker length; and their click ranges in X.
struct Choice {
    const char* text;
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

const char* bars(int n) {
    static const char run[] = "||||||||||||||||||||||||||||||||";
    return run + (sizeof run - 1) - n;
}

// The switch setting of rows 2..4.
int* switch_of(int row) {
    switch (row) {
        case 2: return &settings.ay_sound;
        case 3: return &settings.interface1;
        case 4: return &settings.fast_load;
        default: return nullptr;
    }
}

int row_at(int x, int y) {
    static const int TOPS[ROWS] = {41, 65, 97, 121, 145, 177};
    if (x < 17 || x > 311) return -1;
    for (int i = 0; i < ROWS; i++)
        if (y >= TOPS[i] && y <= TOPS[i] + 11) return i;
    return -1;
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
    draw_row(0, MODELS, 5, settings.model);
    draw_row(1, JOYSTICKS, 4, settings.joystick);
    for (int row = 2; row <= 4; row++) draw_row(row, SWITCH, 2, *switch_of(row) ? 1 : 0);
    gui_present();
}

void options_menu_take_event(const SDL_Event& ev, OptionsFlags* f) {
    switch (ev.type) {
        case SDL_KEYDOWN: {
            audio_play_click();
            int k = ev.key.keysym.sym;
            if (!video_display_key(k)) menu_common_key(k, f);
            break;
        }
        case SDL_MOUSEMOTION: {
            options_menu.pointer_x = ev.motion.x;
            options_menu.pointer_y = ev.motion.y;
            int row = row_at(video_map_x(ev.motion.x), video_map_y(ev.motion.y));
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
            f->accept = true;
            int c;
            if (row == 0 && (c = choice_at(MODELS, 5, X)) >= 0) settings.model = c;
            if (row == 1 && (c = choice_at(JOYSTICKS, 4, X)) >= 0) settings.joystick = c;
            if (row >= 2 && row <= 4 && (c = choice_at(SWITCH, 2, X)) >= 0) *switch_of(row) = c ? -1 : 0;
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

void options_menu_apply(const OptionsFlags& f) {
    int& sel = options_menu.selection;
    if (f.back) {
        options_menu.leave = true;
    } else if (f.up) {
        sel = sel == 0 ? ROWS - 1 : sel - 1;
    } else if (f.down) {
        sel = sel == ROWS - 1 ? 0 : sel + 1;
    } else if (sel == 0) {
        if (f.right && settings.model <= 3)
            settings.model++;
        else if (f.left && settings.model > 0)
            settings.model--;
    } else if (sel == 1) {
        if (f.right && settings.joystick <= 2)
            settings.joystick++;
        else if (f.left && settings.joystick > 0)
            settings.joystick--;
    } else if (sel <= 4) {
        if (f.left || f.right) {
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
    for (int i = 0; i <= 7; i++) empty_window(128 - 8 * i, 192 - 24 * i, 144 + 8 * i, 172);
    while (!options_menu.leave) {
        options_menu_draw();
        OptionsFlags flags = {};
        SDL_Event ev;
        script_cycle();
        while (SDL_PollEvent(&ev)) options_menu_take_event(ev, &flags);
        options_menu_apply(flags);
        if (quit_pending()) options_menu.leave = true;
    }
    for (int i = 7; i >= 0; i--) empty_window(128 - 8 * i, 24 + 24 * (7 - i), 144 + 8 * i, 160);
    gui_draw_background();
    gui_present();
}
