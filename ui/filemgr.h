// File manager: the browser window through which the main menu picks a snapshot or a tape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/machine.h"

enum {
    DIR_MAX_ENTRIES = 4096,  // entries held from any one directory
    DIR_NAME_CHARS = 125,    // characters of a name kept in a listing; longer names are cut
    DIR_VIEW_ROWS = 12,      // entries visible at once
    DIR_KIND_FILE = 0,
    DIR_KIND_DIRECTORY = 4,
    BROWSER_DIR_SIZE = 4096,  // room for a remembered directory
};

// One listing record. Names cut to 125 characters are told apart by how many entries read before them share
// the same 125 characters.
struct DirEntry {
    char name[DIR_NAME_CHARS + 1];
    int32_t duplicate_index;
    uint8_t kind;  // DIR_KIND_DIRECTORY or DIR_KIND_FILE
};

// A directory's listing and its view.
struct DirListing {
    DirEntry entries[DIR_MAX_ENTRIES];
    int count;
    long total;       // entries the directory has (listed or not); more than count when the listing was cut
    int cursor;       // highlighted entry, 0 when empty
    int top, bottom;  // visible entries top .. bottom - 1
    bool auto_scroll_up, auto_scroll_down;
};

// The two browsers the main menu opens.
enum BrowserPurpose { BROWSE_SNAPSHOT, BROWSE_TAPE, BROWSER_SLOTS };

// One browser: its listing and view, where it was left, and the path its choice goes to.
struct BrowserSlot {
    DirListing* listing;               // none before the slot's first use
    char directory[BROWSER_DIR_SIZE];  // working directory when the browser last closed; empty before
    char* target;                      // snapshot_path or tape_path (PATH_SIZE characters)
};

// The file manager's module state.
struct FileManager {
    BrowserSlot slots[BROWSER_SLOTS];
    DirListing* listing;                     // the current listing
    char start_directory[BROWSER_DIR_SIZE];  // working directory at the first opening in the run
    char directory[BROWSER_DIR_SIZE];        // absolute path of the directory last read
    char chosen_path[PATH_SIZE];             // absolute path of the file chosen by the last browser run
    unsigned hover_cycles;                   // browser cycles of every visit, for hover scrolling
    int pointer_x, pointer_y;                // last pointer position, window coordinates
    const char* notice[3];                   // up to three lines shown over the listing until the next press
    const char* notice_title;                // the notice window's title
    char notice_text[3][64];                 // room for the lines of a notice made up at the time
    int (*check_choice)(const char* path);   // a chosen file is taken only when this gives 0 (none: always)
    void (*cycle_hook)(int cycle);           // called once per cycle after the frame is shown (tests)
};
extern FileManager filemgr;

// Runs the browser for snapshots; 1 when a file was chosen (its absolute path is then in snapshot_path), -1 else.
int select_snapshot_file();
// Runs the browser for tapes; 1 when a file was chosen (its absolute path is then in tape_path), -1 else.
int select_tape_file();
// The browser's window loop on the current listing: 1 chosen (path in filemgr.chosen_path), -1 cancelled.
int file_browser_run();
// Replaces the listing by the directory path (relative to the working directory) and enters it; 0, or -1 when
// it cannot be opened (the listing is then empty).
int read_directory(const char* path);
// Writes the full on-disk name of entry index of the current listing into destination (size bytes); empty when
// the entry is no longer found.
void entry_full_name(char* destination, size_t size, int index);
