// Settings that stay between runs: a key = value file read at start-up and written when a menu closes and at exit.
#pragma once

#include <cstddef>

enum { CONFIG_PATH_SIZE = 4096, CONFIG_TEXT_SIZE = 16384 };

// Everything the file keeps: the menus' settings, the display keys' state, the window size and the file manager's
// two directories.
struct ConfigValues {
    int model = 2;     // MachineModel
    int joystick = 1;  // JoystickType
    int ay_sound = 1;  // 0 off, 1 on
    int interface1 = 1;
    int fast_load = 1;
    int frameskip = -1;  // -1 automatic, 0..5
    int sound = 1;
    int filter = 0;  // linear filtering of the picture (F6)
    int blur = 1;    // F7
    int scanlines = 1;
    int mask = 1;
    int fullscreen = 0;
    int window_width = 0, window_height = 0;  // 0: the program's own first size
    char snapshot_directory[CONFIG_PATH_SIZE] = {};
    char tape_directory[CONFIG_PATH_SIZE] = {};
};

// Leaves the file alone for the whole run (--no-config): neither read nor written.
void config_disable();
// The file in use: $QUORIL_CONFIG, else $XDG_CONFIG_HOME/quoril/quoril.conf, else ~/.config/quoril/quoril.conf;
// empty when disabled or when no home is known.
const char* config_path();
// Parses a file's text into values (keys it does not name keep theirs); false on a damaged line, described in
// error ("line 3: unknown model 'zx81'"). Unknown keys are skipped, for files of later versions.
bool config_parse(const char* text, ConfigValues* values, char* error, size_t error_size);
// Writes values as the file's text; returns its length (0 when it does not fit).
size_t config_format(const ConfigValues& values, char* text, size_t size);
// The running program's values: settings, display, window and file manager.
void config_gather(ConfigValues* values);

// Start-up, before the window opens: reads the file into the settings, the window size and the file manager's
// directories; a damaged or unreadable file gives a message and the defaults. The display keys' state waits for
// config_apply_display.
void config_load();
// After the first mode set: the display keys' state and fullscreen from the file.
void config_apply_display();
// Creates the directories above a file as mkdir -p would (mode 0700); false when one cannot be made.
bool config_make_directories(const char* file);
// Writes the running program's values, atomically, when they changed since the last read or write.
void config_save();
