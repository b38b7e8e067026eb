// boot-snapshot: boots a hardware headless, types LOAD "" and ENTER, runs until the firmware waits in its tape
// loader and saves that machine as the hardware's boot snapshot (a version 3 Z80 file).
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/rom.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "cpu/cpu.h"
#include "tools/headless_machine.h"

namespace {

enum {
    BOOT_FRAMES = 150,      // the firmware's start-up, before typing
    GIVE_UP_FRAMES = 1500,  // no loader wait by then: the firmware has none that can be recognised
    LOADER_READS = 1000,    // port 0xFE reads in one frame that only an edge-hunting loader makes
    LOADER_FRAMES = 5,      // consecutive such frames
};

int fe_reads;  // port 0xFE reads in the current frame

// The machine's port input, counting the reads of the ULA port (even addresses).
uint32_t counting_in(uint32_t port) {
    if (!(port & 1)) fe_reads++;
    return port_in(port);
}

void usage(FILE* to) {
    fprintf(to,
            "usage: boot-snapshot --data DIR --model 48k|128k|plus2|plus3 --out FILE.z80[.gz]\n"
            "Exit status 0 written, 3 when no wait in a tape loader was seen (nothing written), 2 bad usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* data = nullptr;
    const char* out = nullptr;
    int model = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--data")) {
            data = argv[i + 1];
        } else if (!strcmp(argv[i], "--out")) {
            out = argv[i + 1];
        } else if (!strcmp(argv[i], "--model")) {
            model = machine_model_by_name(argv[i + 1]);
        } else {
            model = -2;
        }
    }
    if (argc % 2 == 0 || !data || !out || model < 0) {
        usage(stderr);
        return 2;
    }

    if (!getcwd(base_directory, PATH_SIZE - 2)) base_directory[0] = 0;
    strcat(base_directory, "/");
    data_set_directory(data);
    settings_defaults();
    headless_machine_build(model);
    cpu_set_in_handler(counting_in);

    headless_run_until(BOOT_FRAMES);
    int typed = headless_type("LOAD \"\"\\n");
    int busy = 0;
    while (headless_frames < GIVE_UP_FRAMES) {
        fe_reads = 0;
        headless_run_until(headless_frames + 1);
        busy = headless_frames > typed && fe_reads >= LOADER_READS && cpu_get_reg(CPU_PC) < 0x4000 ? busy + 1 : 0;
        if (busy >= LOADER_FRAMES) break;
    }
    if (busy < LOADER_FRAMES) {
        fprintf(stderr, "boot-snapshot: %s: no wait in a tape loader after LOAD \"\"; nothing written\n",
                machine_models[model].name);
        return 3;
    }
    // The writer puts the file beside its target and renames it only when complete.
    if (snapshot_save_z80(out) != SNAPSHOT_OK) {
        fprintf(stderr, "boot-snapshot: %s\n", safe_file_error());
        return 1;
    }
    printf("boot-snapshot: %s waits in the tape loader at PC %04X after %d frames: %s\n", machine_models[model].name,
           cpu_get_reg(CPU_PC), headless_frames, out);
    return 0;
}
