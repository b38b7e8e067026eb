// The quoril program: the windowed emulator, started bare or straight into one tape or snapshot file.
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "front/config.h"
#include "front/emulator.h"
#include "front/quit.h"
#include "front/script.h"
#include "tape/image.h"
#include "tape/tape.h"

namespace {

void usage(FILE* to) {
    fprintf(
        to,
        "usage: quoril [--no-config] [FILE]\n"
        "       quoril [--no-config] --script SCRIPT [FILE]\n"
        "  FILE         a tape (.tap, .tzx, .csw, .pzx) to load at once, or a snapshot (.sna, .z80, .szx) to\n"
        "               run; plain, gzip (.gz) or in a ZIP archive. With a file the start-up splash and menu\n"
        "               are skipped. Without one the program starts at its main menu.\n"
        "  --no-config  neither read nor write the settings file\n"
        "  SCRIPT       host input to play, a demo or a test, one event a line: FRAME key|keydown|keyup NAME,\n"
        "               FRAME click X Y, or FRAME quit. NAME is the key's SDL name (a, return, escape, f12,\n"
        "               left ctrl; an underscore may stand for a space, hash for #); a key named by a character types\n"
        "               it, and NAME=C types the character C (8=* as Shift and 8 type it on many layouts); key\n"
        "               presses and releases on the next frame; click presses the left button at picture position X "
        "0..319,\n"
        "               Y 0..239 and releases it on the next frame; quit ends the program as closing the\n"
        "               window does. An event is applied at the end of its frame: frames count from 0, one\n"
        "               per emulated frame and one per cycle of the menus and the file manager (the splash\n"
        "               and the menus' slides count none). Blank lines and # comments are allowed; lines keep\n"
        "               frame order.\n"
        "Settings are kept in $QUORIL_CONFIG, else $XDG_CONFIG_HOME/quoril/quoril.conf (~/.config/quoril/).\n"
        "Keys while the machine runs: Insert saves the quick slot, Home loads it, End chooses the next of the\n"
        "four slots (kept in $XDG_DATA_HOME/quoril/slots/, ~/.local/share/quoril/slots/), Delete held rewinds.\n");
}

// Checks the start-up file and chooses it as the menus would; false (message printed) when it cannot be used.
bool choose_start_file(const char* path) {
    // A regular file only, so that a FIFO or a device cannot hold the program before its window opens.
    gzFile f = safe_gzopen_read(path);
    if (!f) {
        fprintf(stderr, "quoril: cannot open %s\n", safe_file_error());
        return false;
    }
    gzclose(f);
    int kind = media_kind(path);
    if (kind == MEDIA_UNKNOWN) {
        fprintf(stderr, "quoril: %s is neither a tape (.tap, .tzx, .csw, .pzx) nor a snapshot (.sna, .z80, .szx)\n",
                path);
        return false;
    }
    // A tape is read through before the window opens, so that a damaged one is refused with its reason.
    if (kind == MEDIA_TAPE && !tape_open(path)) {
        fprintf(stderr, "quoril: %s\n", safe_file_error());
        return false;
    }
    tape_close();
    // An absolute path, as the file manager leaves it, stays valid when the menus change directory.
    char full[PATH_MAX];
    const char* chosen = realpath(path, full) ? full : path;
    if (strlen(chosen) >= PATH_SIZE) {
        fprintf(stderr, "quoril: %s: path too long\n", path);
        return false;
    }
    // A snapshot is read and parsed whole now: one that cannot run is refused before a window opens.
    if (kind == MEDIA_SNAPSHOT && snapshot_read(chosen) != SNAPSHOT_OK) {
        fprintf(stderr, "quoril: cannot load %s\n", safe_file_error());
        return false;
    }
    snprintf(kind == MEDIA_TAPE ? tape_path : snapshot_path, PATH_SIZE, "%s", chosen);
    emulator_skip_menu = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // From the first moment: a termination signal is a quit request, ending the program with status 0.
    quit_catch_signals();
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    const char* script_path = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--no-config")) {
            config_disable();
        } else if (!strcmp(argv[i], "--script") && i + 1 < argc && !script_path) {
            script_path = argv[++i];
        } else if (argv[i][0] != '-' && !file) {
            file = argv[i];
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (script_path) {
        std::string error;
        if (!script_load(script_path, &error)) {
            fprintf(stderr, "quoril: script %s\n", error.c_str());
            return 2;
        }
    }
    if (file && !choose_start_file(file)) return 2;
    return emulator_main();
}
