// The quoril program: the windowed emulator, started bare or straight into one tape or snapshot file.
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/emulator.h"
#include "core/machine.h"
#include "core/safe_file.h"
#include "tape/image.h"
#include "tape/tape.h"

namespace {

void usage(FILE* to) {
    fprintf(to,
            "usage: quoril [FILE]\n"
            "  FILE  a tape (.tap, .tzx, .csw, .pzx) to load at once, or a snapshot (.sna, .z80) to run; plain,\n"
            "        gzip (.gz) or in a ZIP archive\n"
            "        With a file the start-up splash and menu are skipped. Without one the program starts\n"
            "        at its main menu.\n");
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
        fprintf(stderr, "quoril: %s is neither a tape (.tap, .tzx, .csw, .pzx) nor a snapshot (.sna, .z80)\n", path);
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
    snprintf(kind == MEDIA_TAPE ? tape_path : snapshot_path, PATH_SIZE, "%s", chosen);
    emulator_skip_menu = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        usage(stderr);
        return 2;
    }
    if (argc == 2 && !choose_start_file(argv[1])) return 2;
    return emulator_main();
}
