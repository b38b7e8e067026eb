// File manager: directory listings, the two remembered browsers and the browser window's loop.
#include "ui/filemgr.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "core/snapshot.h"
#include "front/audio.h"
#include "front/gamepad.h"
#include "front/quit.h"
#include "front/script.h"
#include "tape/image.h"
#include "ui/gui.h"
#include "video/video.h"

FileManager filemgr;

namespace {

// Longest name a host directory entry can have, plus its NUL.
enum { FULL_NAME_SIZE = NAME_MAX + 1, CHECKED_ON_OPENING = 16 };

const char* const NOTICE_TOO_LONG[2] = {"This file's path is too long", "to use: 1023 characters at most."};
const char* const NOTICE_FILE_GONE[2] = {"That file is no longer there.", "The folder has been read again."};
const char* const NOTICE_FOLDER_GONE[2] = {"This folder is no longer there.", "Showing the nearest one left."};

// "." and three boot file names of other systems are never listed.
bool unlisted_name(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "kick.rom") == 0 || strcmp(name, "ip.bin") == 0 ||
           strcmp(name, "1st_read.bin") == 0;
}

// Listing order: ".." first, then the directories, then the files, each by the bytes of their names (and cut
// names sharing their first characters in reading order).
bool listed_before(const DirEntry& a, const DirEntry& b) {
    const bool a_up = strcmp(a.name, "..") == 0, b_up = strcmp(b.name, "..") == 0;
    if (a_up != b_up) return a_up;
    const bool a_dir = a.kind == DIR_KIND_DIRECTORY, b_dir = b.kind == DIR_KIND_DIRECTORY;
    if (a_dir != b_dir) return a_dir;
    const int c = strcmp(a.name, b.name);
    return c != 0 ? c < 0 : a.duplicate_index < b.duplicate_index;
}

DirListing* new_listing() {
    DirListing* l = static_cast<DirListing*>(calloc(1, sizeof(DirListing)));
    if (!l) {
        printf("Out of memory for the file manager\n");
        exit(1);
    }
    l->bottom = DIR_VIEW_ROWS;
    return l;
}

bool held_by_a_slot(const DirListing* l) {
    for (const BrowserSlot& s : filemgr.slots)
        if (s.listing == l) return true;
    return false;
}

// Records the working directory as the browsing directory (empty when it cannot be told).
void note_directory() {
    if (!getcwd(filemgr.directory, sizeof filemgr.directory)) filemgr.directory[0] = 0;
}

// Enters path (the start directory when empty), or when it is gone the nearest directory above it that is left;
// true when path itself was entered.
bool enter_directory(const char* path) {
    const char* wanted = path[0] ? path : filemgr.start_directory;
    if (wanted[0] && chdir(wanted) == 0) {
        note_directory();
        return path[0] != 0;
    }
    char p[BROWSER_DIR_SIZE];
    snprintf(p, sizeof p, "%s", wanted);
    for (;;) {
        char* slash = strrchr(p, '/');
        if (!slash) break;
        if (slash == p) {
            if (chdir("/") != 0) {
                // Nothing left to climb to; stay where the process is.
            }
            break;
        }
        *slash = 0;
        if (chdir(p) == 0) break;
    }
    note_directory();
    return false;
}

// The working directory was removed while listed: move to the nearest directory left; true when that happened.
bool working_directory_gone() {
    char here[BROWSER_DIR_SIZE];
    if (getcwd(here, sizeof here) || errno != ENOENT) return false;
    enter_directory(filemgr.directory);
    return true;
}

// Whether the first entries of the current listing are still there as listed.
bool listing_still_valid() {
    const DirListing* l = filemgr.listing;
    if (!l || l->count == 0) return false;
    const int n = std::min(l->count, int(CHECKED_ON_OPENING));
    for (int i = 0; i < n; i++) {
        char full[FULL_NAME_SIZE];
        entry_full_name(full, sizeof full, i);
        if (!full[0]) return false;
        // The entry's status first: only a regular file is opened (a FIFO would hold open for ever, a device
        // might act on it), and that without waiting.
        struct stat st;
        if (stat(full, &st) != 0) return false;
        if (l->entries[i].kind == DIR_KIND_DIRECTORY) {
            if (strcmp(full, "..") == 0) continue;
            if (!S_ISDIR(st.st_mode)) return false;
            DIR* d = opendir(full);
            if (!d) return false;
            closedir(d);
        } else if (S_ISDIR(st.st_mode)) {
            return false;
        } else if (S_ISREG(st.st_mode)) {
            const int fd = open(full, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            close(fd);
        }
    }
    return true;
}

void browser_frame(int y) {
    gui_draw_background();
    gui_draw_window(16, y, 288, 220, "Filemanager");
    gui_present();
}

void slide_in() {
    gui_draw_background();
    gui_present();
    for (int y = 240; y >= 24; y -= 24) browser_frame(y);
}

void slide_out() {
    for (int y = 24; y <= 240; y += 24) browser_frame(y);
    gui_draw_background();
    gui_present();
}

// Keeps the cursor inside the view of at most 12 entries.
void adjust_view(DirListing* l) {
    if (l->count <= 0) {
        l->cursor = l->top = l->bottom = 0;
        return;
    }
    if (l->cursor < l->top) {
        l->top = l->cursor;
        l->bottom = l->cursor + DIR_VIEW_ROWS;
    } else if (l->cursor >= l->bottom) {
        l->bottom = l->cursor + 1;
        l->top = std::max(l->cursor - (DIR_VIEW_ROWS - 1), 0);
    }
    l->bottom = std::min(l->bottom, l->count);
}

void draw_listing(const DirListing* l) {
    static const char SEPARATOR[] = "~~~~~~~~~~~~~~~~~~~~~~~~";
    for (int i = l->top; i < l->bottom; i++) {
        const int row = 3 + 2 * (i - l->top);
        if (i != l->top) gui_print_cell(3, row - 1, SEPARATOR);
        SDL_Rect clip = {16, 18, 222, 208};
        SDL_SetClipRect(gui.canvas, &clip);
        if (i == l->cursor)
            gui_print_selected(3, row, 276, l->entries[i].name);
        else
            gui_print_cell(3, row, l->entries[i].name);
        SDL_SetClipRect(gui.canvas, nullptr);
        if (l->entries[i].kind == DIR_KIND_DIRECTORY) gui_print_cell(30, row, "#DIR#");
    }
}

void draw_notice() {
    if (!filemgr.notice[0]) return;
    const int lines = filemgr.notice[2] ? 3 : 2;
    gui_draw_window(40, 88, 240, 24 + 16 * lines, filemgr.notice_title ? filemgr.notice_title : "Not taken");
    for (int i = 0; i < lines; i++)
        if (filemgr.notice[i]) gui_print_cell(7, 12 + 2 * i, filemgr.notice[i]);
}

void clear_notice() { filemgr.notice[0] = filemgr.notice[1] = filemgr.notice[2] = filemgr.notice_title = nullptr; }

void show_notice(const char* const lines[2]) {
    clear_notice();
    filemgr.notice[0] = lines[0];
    filemgr.notice[1] = lines[1];
}

// Width in pixels a notice line may take inside its window.
const int NOTICE_WIDTH = 216;

bool fits(const char* text) { return gui_text_width(&gui.normal_font, text) <= NOTICE_WIDTH; }

// Copies text into a notice line, cut with "..." at the end when it is too wide.
void fit_line(char* line, size_t size, const char* text) {
    snprintf(line, size, "%s", text);
    for (size_t n = strlen(line); n > 0 && !fits(line); n--) {
        if (n < 4) {
            line[0] = 0;
            break;
        }
        snprintf(line + n - 4, size - (n - 4), "...");
    }
}

// A chosen file was not taken: a notice naming it and the reason, the reason broken over two lines if needed.
void show_refusal(const char* name, const char* reason) {
    clear_notice();
    char(*text)[64] = filemgr.notice_text;
    fit_line(text[0], sizeof text[0], name);
    // As many words of the reason as fit go on the first line, the rest on the second.
    char first[64];
    size_t best = 0;
    for (size_t i = 1; reason[i - 1]; i++) {
        if (reason[i] != ' ' && reason[i] != 0) continue;
        if (i >= sizeof first) break;
        memcpy(first, reason, i);
        first[i] = 0;
        if (!fits(first)) break;
        best = i;
    }
    if (best == 0 || !reason[best]) {
        fit_line(text[1], sizeof text[1], reason);
        text[2][0] = 0;
    } else {
        memcpy(first, reason, best);
        first[best] = 0;
        fit_line(text[1], sizeof text[1], first);
        fit_line(text[2], sizeof text[2], reason + best + 1);
    }
    filemgr.notice_title = "Not loaded";
    filemgr.notice[0] = text[0];
    filemgr.notice[1] = text[1];
    filemgr.notice[2] = text[2][0] ? text[2] : nullptr;
}

// The last part of a path.
const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A snapshot is read and parsed when chosen, so that one the machine cannot run is refused here, with its reason,
// and the machine stays as it was; a tape chosen here is told to go to its own browser.
int check_snapshot(const char* path) {
    if (media_kind(path) == MEDIA_TAPE) {
        show_refusal(base_name(path), "is a tape: choose it with Select Tape");
        return -1;
    }
    if (snapshot_read(path) == SNAPSHOT_OK) return 0;
    show_refusal(base_name(path), safe_file_reason());
    return -1;
}

// A tape is a file of a tape format (by its signature or its name, also gzip or in a ZIP archive); anything else
// would play nothing.
int check_tape(const char* path) {
    const int kind = media_kind(path);
    if (kind == MEDIA_TAPE) return 0;
    show_refusal(base_name(path), kind == MEDIA_SNAPSHOT ? "is a snapshot: choose it with Load Snapshot"
                                                         : "is not a tape (.tap, .tzx, .csw, .pzx; also gzip or ZIP)");
    return -1;
}

// Says in a notice that a directory has more entries than the listing holds.
void show_cut_notice(const DirListing* l) {
    clear_notice();
    snprintf(filemgr.notice_text[0], sizeof filemgr.notice_text[0], "Only the first %d of %ld", l->count, l->total);
    snprintf(filemgr.notice_text[1], sizeof filemgr.notice_text[1], "entries are listed, by name.");
    filemgr.notice_title = "Listing cut";
    filemgr.notice[0] = filemgr.notice_text[0];
    filemgr.notice[1] = filemgr.notice_text[1];
}

// The browser's title: the directory shown, its start cut with "..." when it is too wide for the title bar.
const char* browser_title() {
    static char title[BROWSER_DIR_SIZE];
    const int room = 136;
    const char* dir = filemgr.directory[0] ? filemgr.directory : "Filemanager";
    snprintf(title, sizeof title, "%s", dir);
    for (const char* tail = dir; gui_text_width(&gui.highlight_font, title) > room && *tail; tail++)
        snprintf(title, sizeof title, "...%s", tail + 1);
    return title;
}

// What the events of one cycle asked for.
struct CycleFlags {
    bool choose, cancel, up, down, page_up, page_down;
    int wheel;  // wheel steps, down positive
};

// Hover scrolling at the list's edges, or the entry under the pointer becomes the cursor.
void evaluate_pointer(DirListing* l) {
    const int x = video_map_x(filemgr.pointer_x), y = video_map_y(filemgr.pointer_y);
    l->auto_scroll_up = l->auto_scroll_down = false;
    if (x < 25 || x > 299) return;
    if (y <= 25) {
        l->auto_scroll_up = true;
    } else if (y > 218) {
        l->auto_scroll_down = true;
    } else {
        const int t = y - 26;
        if ((t / 8) % 2 == 0) {  // rows of text; the separator lines between them answer to nothing
            const int index = l->top + t / 16;
            if (index < l->bottom) l->cursor = index;
        }
    }
}

void take_key(SDLKey key, DirListing* l, CycleFlags* f) {
    switch (key) {
        case SDLK_UP:
        case SDLK_w: f->up = true; break;
        case SDLK_DOWN:
        case SDLK_s: f->down = true; break;
        case SDLK_LEFT:
        case SDLK_a: f->page_up = true; break;
        case SDLK_RIGHT:
        case SDLK_d: f->page_down = true; break;
        case SDLK_RETURN:
        case SDLK_z:
        case SDLK_e:
        case SDLK_LCTRL:
        case SDLK_x:
        case SDLK_SPACE:
        case SDLK_c:
        case SDLK_LSHIFT: f->choose = true; break;
        case SDLK_ESCAPE:
        case SDLK_q:
        case SDLK_LALT: f->cancel = true; break;
        case SDLK_2:
        case SDLK_BACKSPACE: l->cursor = 0; break;
        case SDLK_1:
        case SDLK_TAB:
            if (l->count > 0) l->cursor = l->count - 1;
            break;
        default: video_display_key(key); break;
    }
}

// Takes every pending host event; a quit event sets *r to -1.
void take_events(DirListing* l, CycleFlags* f, int* r) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        gamepad_as_menu_key(&ev);  // a pad moves and chooses as the keys do
        switch (ev.type) {
            case SDL_KEYDOWN:
                audio_play_click();
                clear_notice();
                take_key(ev.key.keysym.sym, l, f);
                break;
            case SDL_MOUSEMOTION:
                filemgr.pointer_x = ev.motion.x;
                filemgr.pointer_y = ev.motion.y;
                evaluate_pointer(l);
                break;
            case SDL_MOUSEBUTTONDOWN:
                audio_play_click();
                clear_notice();
                // The wheel scrolls, one entry a step.
                if (ev.button.button == SDL_BUTTON_WHEELUP || ev.button.button == SDL_BUTTON_WHEELDOWN) {
                    f->wheel += ev.button.button == SDL_BUTTON_WHEELUP ? -1 : 1;
                    break;
                }
                filemgr.pointer_x = ev.button.x;
                filemgr.pointer_y = ev.button.y;
                evaluate_pointer(l);
                f->choose = true;
                break;
            case SDL_VIDEORESIZE: video_window_resized(ev.resize.w, ev.resize.h); break;
            case SDL_QUIT:
                quit_request();  // the main menu ends the program
                *r = -1;
                break;
            default: break;
        }
    }
}

// Choosing the cursor's file: its absolute path when it fits the 1024-character target, else a notice and 0;
// -1 when the directory can no longer be read.
int choose_file(int index) {
    char full[FULL_NAME_SIZE], dir[BROWSER_DIR_SIZE];
    entry_full_name(full, sizeof full, index);
    if (!getcwd(dir, sizeof dir)) {
        if (errno == ERANGE) {
            show_notice(NOTICE_TOO_LONG);
        } else {
            enter_directory(filemgr.directory);
            if (read_directory(".") == -1) return -1;
            show_notice(NOTICE_FOLDER_GONE);
        }
        return 0;
    }
    if (!full[0]) {  // a long name no longer in the directory
        if (read_directory(".") == -1) return -1;
        show_notice(NOTICE_FILE_GONE);
        return 0;
    }
    // The root directory already ends in its separator.
    const size_t dir_length = strcmp(dir, "/") == 0 ? 0 : strlen(dir), name_length = strlen(full);
    if (dir_length + 1 + name_length >= sizeof filemgr.chosen_path) {
        show_notice(NOTICE_TOO_LONG);
        return 0;
    }
    char* p = filemgr.chosen_path;
    memcpy(p, dir, dir_length);
    p[dir_length] = '/';
    memcpy(p + dir_length + 1, full, name_length + 1);
    if (filemgr.check_choice && filemgr.check_choice(p) != 0) {
        p[0] = 0;
        return 0;
    }
    return 1;
}

// Acts on one cycle's flags in their order of precedence; returns the browser's new result (0 goes on).
int apply_flags(DirListing* l, const CycleFlags& f) {
    if (f.choose) {
        if (l->count <= 0) return 0;
        const DirEntry& e = l->entries[l->cursor];
        if (e.kind == DIR_KIND_DIRECTORY || strcmp(e.name, ".") == 0 || strcmp(e.name, "..") == 0) {
            char full[FULL_NAME_SIZE];
            entry_full_name(full, sizeof full, l->cursor);
            return read_directory(full) == -1 ? -1 : 0;
        }
        return choose_file(l->cursor);
    }
    if (f.cancel) return -1;
    if (f.up && l->cursor > 0) {
        l->cursor--;
    } else if (f.down && l->count > 0 && l->cursor + 1 != l->count) {
        l->cursor++;
    } else if (f.page_up) {
        l->cursor = std::max(l->cursor - DIR_VIEW_ROWS, 0);
    } else if (f.page_down && l->count > 0) {
        l->cursor = l->cursor + DIR_VIEW_ROWS + 1 < l->count ? l->cursor + DIR_VIEW_ROWS : l->count - 1;
    } else if (f.wheel && l->count > 0) {
        l->cursor = std::max(0, std::min(l->count - 1, l->cursor + f.wheel));
    }
    return 0;
}

// The pointer resting at the top or bottom edge moves the cursor one entry every fourth cycle; every cycle counts,
// the last of a visit too.
void hover_scroll(DirListing* l, bool leaving) {
    if (++filemgr.hover_cycles % 4 != 0 || leaving) return;
    if (l->auto_scroll_up && l->cursor > 0)
        l->cursor--;
    else if (l->auto_scroll_down && l->count > 0 && l->cursor + 1 != l->count)
        l->cursor++;
}

int run_slot(BrowserPurpose purpose, char* target) {
    BrowserSlot& slot = filemgr.slots[purpose];
    slot.target = target;
    if (!filemgr.start_directory[0] && !getcwd(filemgr.start_directory, sizeof filemgr.start_directory))
        filemgr.start_directory[0] = 0;
    if (!slot.listing || filemgr.listing != slot.listing) {
        if (filemgr.listing && !held_by_a_slot(filemgr.listing)) free(filemgr.listing);
        if (!slot.listing) slot.listing = new_listing();
        filemgr.listing = slot.listing;
        if (!enter_directory(slot.directory[0] ? slot.directory : filemgr.start_directory))
            slot.listing->count = 0;  // somewhere else than where the listing was read: read afresh
    }
    filemgr.check_choice = purpose == BROWSE_SNAPSHOT ? check_snapshot : check_tape;
    const int r = file_browser_run();
    filemgr.check_choice = nullptr;
    if (r == 1) snprintf(target, PATH_SIZE, "%s", filemgr.chosen_path);
    if (!getcwd(slot.directory, sizeof slot.directory))
        snprintf(slot.directory, sizeof slot.directory, "%s", filemgr.directory);
    return r;
}

}  // namespace

int read_directory(const char* path) {
    if (!filemgr.listing) filemgr.listing = new_listing();
    DirListing* l = filemgr.listing;
    memset(l, 0, sizeof *l);
    l->bottom = DIR_VIEW_ROWS;

    gui_draw_window(96, 64, 140, 32, "-------");
    gui_print_cell(14, 9, "Please wait");
    gui_present();

    DIR* d = opendir(path);
    if (!d) return -1;
    const int fd = dirfd(d);
    // Every entry is read and the first DIR_MAX_ENTRIES in listing order kept: the held ones are sorted and cut
    // whenever twice as many have gathered, so a large directory shows its first names, not arbitrary ones.
    std::vector<DirEntry> held;
    held.reserve(2 * DIR_MAX_ENTRIES);
    std::map<std::string, int> long_names;  // names cut to DIR_NAME_CHARS: how many share each, in reading order
    long total = 0;
    for (;;) {
        const dirent* de = readdir(d);
        if (!de) break;
        if (unlisted_name(de->d_name)) continue;
        DirEntry e = {};
        const size_t n = strnlen(de->d_name, DIR_NAME_CHARS);
        memcpy(e.name, de->d_name, n);
        e.name[n] = 0;
        if (n == DIR_NAME_CHARS) e.duplicate_index = long_names[e.name]++;
        struct stat st;
        e.kind = fstatat(fd, de->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? DIR_KIND_DIRECTORY : DIR_KIND_FILE;
        held.push_back(e);
        total++;
        if (held.size() >= 2 * DIR_MAX_ENTRIES) {
            std::sort(held.begin(), held.end(), listed_before);
            held.resize(DIR_MAX_ENTRIES);
        }
    }
    closedir(d);
    if (chdir(path) != 0) {
        memset(l->entries, 0, sizeof l->entries);
        return -1;
    }
    note_directory();

    std::sort(held.begin(), held.end(), listed_before);
    const int count = int(std::min(held.size(), size_t(DIR_MAX_ENTRIES)));
    std::copy(held.begin(), held.begin() + count, l->entries);
    l->count = count;
    l->total = total;
    if (total > count) show_cut_notice(l);
    return 0;
}

void entry_full_name(char* destination, size_t size, int index) {
    if (size == 0) return;
    destination[0] = 0;
    const DirListing* l = filemgr.listing;
    if (!l || index < 0 || index >= l->count) return;
    const DirEntry& e = l->entries[index];
    if (strlen(e.name) < DIR_NAME_CHARS) {
        snprintf(destination, size, "%s", e.name);
        return;
    }
    // The name was cut: find the entry of that duplicate index among those sharing its first 125 characters.
    DIR* d = opendir(".");
    if (!d) return;
    int same = 0;
    for (;;) {
        const dirent* de = readdir(d);
        if (!de) break;
        if (unlisted_name(de->d_name)) continue;
        if (strncmp(de->d_name, e.name, DIR_NAME_CHARS) != 0) continue;
        if (same++ == e.duplicate_index) {
            if (strlen(de->d_name) < size) snprintf(destination, size, "%s", de->d_name);
            break;
        }
    }
    closedir(d);
}

int file_browser_run() {
    DirListing* l = filemgr.listing;
    if (l) l->auto_scroll_up = l->auto_scroll_down = false;
    clear_notice();

    int r = 0;
    if (working_directory_gone() || !listing_still_valid()) r = read_directory(".");
    l = filemgr.listing;

    slide_in();
    for (int cycle = 0; r == 0; cycle++) {
        gui_draw_background();
        gui_draw_window(16, 18, 284, 206, browser_title());
        adjust_view(l);
        draw_listing(l);
        draw_notice();
        gui_present();
        if (filemgr.cycle_hook) filemgr.cycle_hook(cycle);

        CycleFlags flags = {};
        script_cycle();
        take_events(l, &flags, &r);
        if (quit_pending()) r = -1;
        if (r == 0) r = apply_flags(l, flags);
        hover_scroll(l, r != 0);
    }
    slide_out();
    return r;
}

int select_snapshot_file() { return run_slot(BROWSE_SNAPSHOT, snapshot_path); }

int select_tape_file() { return run_slot(BROWSE_TAPE, tape_path); }
