// Settings that stay between runs: the quoril.conf file, its reading, writing and what it is applied to.
#include "front/config.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/safe_file.h"
#include "front/input.h"
#include "ui/filemgr.h"
#include "video/video.h"

namespace {

// Set by config_disable. While it holds, config_path answers with an empty string, so config_load
// applies the defaults and config_save returns before it writes.
bool disabled;
char path_buffer[CONFIG_PATH_SIZE];
// True once the environment has been consulted, even when that gave no path: later changes to the
// variables have no effect on this run.
bool path_known;
ConfigValues loaded;               // what the file held at start-up (or the defaults), for the display keys
char last_text[CONFIG_TEXT_SIZE];  // the text last read or written: an unchanged state is not written again

// The index in this table is the number kept in the joystick setting. parse_pair and config_format
// both rely on it, so reordering the names changes what a stored number means.
const char* const JOYSTICKS[4] = {"cursor", "kempston", "sinclair1", "sinclair2"};

// The on/off keys and the field each sets.
struct Switch {
    const char* key;
    int ConfigValues::*field;
};
// One row serves both directions: parse_pair looks keys up here and config_format writes them in
// this order, so a new switch needs only its field and a row.
const Switch SWITCHES[] = {
    {"ay_sound", &ConfigValues::ay_sound},     {"interface1", &ConfigValues::interface1},
    {"fast_load", &ConfigValues::fast_load},   {"sound", &ConfigValues::sound},
    {"filter", &ConfigValues::filter},         {"blur", &ConfigValues::blur},
    {"scanlines", &ConfigValues::scanlines},   {"mask", &ConfigValues::mask},
    {"fullscreen", &ConfigValues::fullscreen},
};

// Trims in place: the end is cut inside the caller's buffer and the result points into it, so it
// lives only as long as that buffer. Dropping a trailing '\r' lets files with CRLF line ends
// parse.
char* trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    char* end = s + strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) *--end = 0;
    return s;
}

// A window dimension: a decimal number of 1..16384 pixels.
bool parse_size(const char* v, int* out) {
    char* end;
    // strtol reports overflow only through errno and doesn't clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    long n = strtol(v, &end, 10);
    // The test of *end refuses trailing text, such as "640px", and !*v refuses an empty value, for
    // which strtol would give 0.
    if (!*v || *end || errno || n < 1 || n > 16384) return false;
    *out = static_cast<int>(n);
    return true;
}

// One key = value pair into the values; false with the reason in error for a value the key cannot take.
bool parse_pair(const char* key, const char* value, ConfigValues* c, char* error, size_t size) {
    // Switch keys are tried first. A match returns from inside the loop, so the chain below sees
    // only the other keys.
    for (const Switch& s : SWITCHES) {
        if (strcmp(key, s.key) != 0) continue;
        if (!strcmp(value, "on")) {
            c->*s.field = 1;
        } else if (!strcmp(value, "off")) {
            c->*s.field = 0;
        } else {
            snprintf(error, size, "%s must be on or off, not '%s'", key, value);
            return false;
        }
        return true;
    }
    if (!strcmp(key, "model")) {
        int m = machine_model_by_name(value);
        if (m < 0) {
            snprintf(error, size, "unknown model '%s'", value);
            return false;
        }
        c->model = m;
    } else if (!strcmp(key, "joystick")) {
        int j = -1;
        for (int i = 0; i < 4; i++)
            if (!strcmp(value, JOYSTICKS[i])) j = i;
        if (j < 0) {
            snprintf(error, size, "unknown joystick '%s'", value);
            return false;
        }
        c->joystick = j;
    } else if (!strcmp(key, "frameskip")) {
        if (!strcmp(value, "auto")) {
            c->frameskip = -1;
        } else if (value[0] >= '0' && value[0] <= '5' && !value[1]) {
            // Exactly one digit: "3" gives 3, while "12" fails on its second character and "6" on
            // the range.
            c->frameskip = value[0] - '0';
        } else {
            snprintf(error, size, "frameskip must be auto or 0 to 5, not '%s'", value);
            return false;
        }
    } else if (!strcmp(key, "window_width") || !strcmp(key, "window_height")) {
        // Both keys share the prefix "window_", so the character at index 7 tells them apart: 'w'
        // for the width, 'h' for the height.
        if (!parse_size(value, key[7] == 'w' ? &c->window_width : &c->window_height)) {
            snprintf(error, size, "%s must be a size in pixels, not '%s'", key, value);
            return false;
        }
    } else if (!strcmp(key, "snapshot_directory") || !strcmp(key, "tape_directory")) {
        char* dir = key[0] == 's' ? c->snapshot_directory : c->tape_directory;
        // The length test keeps the copy below from cutting a path short, which would silently
        // name another directory.
        if (value[0] != '/' || strlen(value) >= CONFIG_PATH_SIZE) {
            snprintf(error, size, "%s must be an absolute path", key);
            return false;
        }
        snprintf(dir, CONFIG_PATH_SIZE, "%s", value);
    }
    // A key that matches nothing also ends here and is ignored, so it doesn't spoil the rest of
    // the file. It is lost at the next save, since config_format writes only the keys it knows.
    return true;
}

}  // namespace

// Creates the directories above file, not the file itself. For "/a/b/c.conf" the loop makes "/a"
// and the final call makes "/a/b". A name with no slash, or directly under the root, needs
// nothing. On false, errno still holds mkdir's reason, which config_save prints.
bool config_make_directories(const char* file) {
    char dir[CONFIG_PATH_SIZE];
    snprintf(dir, sizeof dir, "%s", file);
    char* slash = strrchr(dir, '/');
    if (!slash || slash == dir) return true;
    *slash = 0;
    // Starts after the first character, so that the leading slash of an absolute path isn't cut to
    // an empty name.
    for (char* p = dir + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    return mkdir(dir, 0700) == 0 || errno == EEXIST;
}

void config_disable() { disabled = true; }

// The first usable variable wins: QUORIL_CONFIG as given, then XDG_CONFIG_HOME if absolute, then
// HOME. An empty result means there is no file to read or write.
const char* config_path() {
    if (disabled) return "";
    if (path_known) return path_buffer;
    path_known = true;
    const char* chosen = getenv("QUORIL_CONFIG");
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (chosen && chosen[0])
        snprintf(path_buffer, sizeof path_buffer, "%s", chosen);
    else if (xdg && xdg[0] == '/')
        snprintf(path_buffer, sizeof path_buffer, "%s/quoril/quoril.conf", xdg);
    else if (home && home[0])
        snprintf(path_buffer, sizeof path_buffer, "%s/.config/quoril/quoril.conf", home);
    else
        path_buffer[0] = 0;
    return path_buffer;
}

// All or nothing: pairs go into a copy that reaches values only after the last line has parsed.
// Keys the text doesn't name keep the caller's values, and of a repeated key the last one counts.
bool config_parse(const char* text, ConfigValues* values, char* error, size_t error_size) {
    ConfigValues c = *values;
    const char* line = text;
    for (int number = 1; *line; number++) {
        const char* end = strchr(line, '\n');
        size_t n = end ? static_cast<size_t>(end - line) : strlen(line);
        char buffer[CONFIG_PATH_SIZE + 64];
        if (n >= sizeof buffer) {
            snprintf(error, error_size, "line %d: too long", number);
            return false;
        }
        memcpy(buffer, line, n);
        buffer[n] = 0;
        // A last line without a newline moves on to the terminator, which ends the loop.
        line = end ? end + 1 : line + n;
        char* s = trim(buffer);
        // '#' opens a comment only at the start of a line; after a value it is part of that value.
        if (!*s || *s == '#') continue;
        // Splits at the first '=', so a directory name may contain more of them.
        char* eq = strchr(s, '=');
        if (!eq) {
            snprintf(error, error_size, "line %d: not a key = value line", number);
            return false;
        }
        *eq = 0;
        char* key = trim(s);
        char* value = trim(eq + 1);
        char reason[160];
        if (!parse_pair(key, value, &c, reason, sizeof reason)) {
            snprintf(error, error_size, "line %d: %s", number, reason);
            return false;
        }
    }
    *values = c;
    return true;
}

// Returns the length of the text, or 0 if it doesn't fit whole; the buffer may then hold a cut
// text that must not be used.
size_t config_format(const ConfigValues& c, char* text, size_t size) {
    size_t n = 0;
    bool fits = true;
    auto put = [&](const char* key, const char* value) {
        int k = snprintf(text + n, n < size ? size - n : 0, "%s = %s\n", key, value);
        // snprintf returns the length it wanted to write, so a result reaching size means the line
        // was cut. n then stays put, and fits remembers the failure even if a later, shorter line
        // has room.
        if (k < 0 || n + static_cast<size_t>(k) >= size)
            fits = false;
        else
            n += static_cast<size_t>(k);
    };
    // A model outside the table is written as the 128K, which keeps the index below in range.
    int m = c.model >= MODEL_48K && c.model <= MODEL_PLUS3 ? c.model : MODEL_128K;
    int n0 = snprintf(text, size, "# QUORIL settings, kept between runs (key = value).\n");
    if (n0 < 0 || static_cast<size_t>(n0) >= size) return 0;
    n = static_cast<size_t>(n0);
    put("model", machine_models[m].name);
    put("joystick", JOYSTICKS[c.joystick & 3]);
    char number[16];
    if (c.frameskip >= 0 && c.frameskip <= 5)
        snprintf(number, sizeof number, "%d", c.frameskip);
    else
        snprintf(number, sizeof number, "auto");
    put("frameskip", number);
    for (const Switch& s : SWITCHES) put(s.key, c.*s.field ? "on" : "off");
    // The size is written as a pair or not at all.
    if (c.window_width > 0 && c.window_height > 0) {
        snprintf(number, sizeof number, "%d", c.window_width);
        put("window_width", number);
        snprintf(number, sizeof number, "%d", c.window_height);
        put("window_height", number);
    }
    // An unset directory is left out: parse_pair refuses a path that isn't absolute, and one
    // refused line would discard the whole file.
    if (c.snapshot_directory[0] == '/') put("snapshot_directory", c.snapshot_directory);
    if (c.tape_directory[0] == '/') put("tape_directory", c.tape_directory);
    return fits ? n : 0;
}

// Collects the live state in the form config_format writes. Flags become 0 or 1 because the live
// ones may hold other values: config_load sets sound to -1 for on.
void config_gather(ConfigValues* c) {
    c->model = settings.model;
    c->joystick = settings.joystick;
    c->ay_sound = settings.ay_sound != 0;
    c->interface1 = settings.interface1 != 0;
    c->fast_load = settings.fast_load != 0;
    // Fast-forward borrows the frameskip: the user's own value is the one it keeps aside.
    int fs = input.speed_up_mode ? input.saved_frameskip : settings.frameskip;
    c->frameskip = fs >= 0 && fs <= 5 ? fs : -1;
    c->sound = settings.sound != 0;
    c->filter = display.linear_filter;
    c->blur = display.blur;
    c->scanlines = display.scanlines;
    c->mask = display.mask;
    // Before a screen exists its flags say nothing, so the loaded choice is carried over.
    c->fullscreen = display.screen ? (display.mode_flags & SDL_FULLSCREEN) != 0 : loaded.fullscreen;
    c->window_width = display.request_width;
    c->window_height = display.request_height;
    snprintf(c->snapshot_directory, sizeof c->snapshot_directory, "%s", filemgr.slots[BROWSE_SNAPSHOT].directory);
    snprintf(c->tape_directory, sizeof c->tape_directory, "%s", filemgr.slots[BROWSE_TAPE].directory);
}

// Applies all but the picture options and fullscreen, which stay in loaded until
// config_apply_display.
void config_load() {
    // The program's defaults as they stand before the file is read; a damaged file leaves them.
    ConfigValues defaults;
    config_gather(&defaults);
    ConfigValues c = defaults;
    const char* path = config_path();
    if (path[0]) {
        static char text[CONFIG_TEXT_SIZE];
        struct stat st;
        // Only a file that doesn't exist counts as empty and quietly gives the defaults; any other
        // stat error goes on to the read.
        bool exists = stat(path, &st) == 0 || errno != ENOENT;
        long n = exists ? safe_read_file(path, reinterpret_cast<uint8_t*>(text), sizeof text - 1) : 0;
        char error[256] = "";
        if (n < 0) {
            snprintf(error, sizeof error, "%s", n == SAFE_READ_TOO_LARGE ? "too large" : strerror(errno));
        } else {
            text[n] = 0;
            // A zero byte inside the file makes strlen stop short of the n bytes read.
            if (strlen(text) != static_cast<size_t>(n))
                snprintf(error, sizeof error, "not a text file");
            else
                config_parse(text, &c, error, sizeof error);
        }
        if (error[0]) {
            c = defaults;
            fprintf(stderr, "quoril: %s: %s; using the default settings\n", path, error);
        }
    }
    // What the file says (or the defaults it gave way to), in the form it is written: a run that changes none of it
    // leaves the file alone, a damaged one included, until the user chooses something.
    config_format(c, last_text, sizeof last_text);
    loaded = c;
    settings.model = c.model;
    settings.joystick = c.joystick;
    settings.ay_sound = c.ay_sound;
    settings.interface1 = c.interface1;
    settings.fast_load = c.fast_load;
    settings.frameskip = c.frameskip;
    settings.sound = c.sound ? -1 : 0;
    display.request_width = c.window_width;
    display.request_height = c.window_height;
    snprintf(filemgr.slots[BROWSE_SNAPSHOT].directory, BROWSER_DIR_SIZE, "%s", c.snapshot_directory);
    snprintf(filemgr.slots[BROWSE_TAPE].directory, BROWSER_DIR_SIZE, "%s", c.tape_directory);
}

// Needs config_load to have run first, as it works from loaded.
void config_apply_display() {
    // The size the window chose for itself when the file named none is no choice of the user's: no reason to
    // write the file.
    if (loaded.window_width <= 0 || loaded.window_height <= 0) {
        loaded.window_width = display.request_width;
        loaded.window_height = display.request_height;
        config_format(loaded, last_text, sizeof last_text);
    }
    // The video calls flip a state rather than set it, so each is made only where the display
    // differs from the loaded value.
    if ((display.linear_filter != 0) != (loaded.filter != 0)) video_toggle_filter();
    if (display.blur != (loaded.blur != 0)) video_toggle_blur();
    if (display.scanlines != (loaded.scanlines != 0)) video_toggle_scanlines();
    if (display.mask != (loaded.mask != 0)) video_toggle_mask();
    if (loaded.fullscreen && display.screen && !(display.mode_flags & SDL_FULLSCREEN)) video_toggle_fullscreen();
}

// Rewrites the whole file, and only when the formatted state differs from last_text.
void config_save() {
    const char* path = config_path();
    if (!path[0]) return;
    ConfigValues c;
    config_gather(&c);
    static char text[CONFIG_TEXT_SIZE];
    size_t n = config_format(c, text, sizeof text);
    if (n == 0 || !strcmp(text, last_text)) return;
    if (!config_make_directories(path)) {
        fprintf(stderr, "quoril: cannot keep the settings in %s: %s\n", path, strerror(errno));
        return;
    }
    if (!safe_write_file(path, text, n)) {
        fprintf(stderr, "quoril: cannot keep the settings in %s\n", safe_file_error());
        return;
    }
    // Updated only after a successful write, so that the next call tries again after a failure.
    snprintf(last_text, sizeof last_text, "%s", text);
}
