// libFuzzer target: arbitrary bytes parsed as a Z80, an SNA and an SZX snapshot, each applied to the machine when
// accepted and then written back (as a Z80 file, or as SZX), which must load again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/safe_file.h"
#include "core/snapshot.h"
#include "core/szx.h"
#include "cpu/cpu.h"
#include "tests/fuzz_support.h"

namespace {

std::string work_dir;

// ROM images of the worker's own (plain files, which the gzip reader takes as they are): resets stay cheap.
void make_data_dir() {
    std::string data = work_dir + "/data";
    mkdir(data.c_str(), 0700);
    static uint8_t rom[0x10000];
    for (size_t i = 0; i < sizeof rom; i++) rom[i] = uint8_t(i * 7 + 0xF3);
    fuzz_make_roms(data, rom);
}

void remove_work_dir() { fuzz_remove_dir(work_dir); }

// Seed files for a corpus: 48K and 128K machines written by the Z80 writer, plain and gzip, and by the SZX writer.
void write_seeds(const char* dir) {
    for (int b = 0; b < 8; b++)
        for (int i = 0; i < 0x4000; i++) memory_ram_bank(b)[i] = i % 97 < 60 ? 0 : uint8_t(i * b + (i >> 5));
    memory_ram_bank(5)[0x1000] = 0xED;
    memset(memory_ram_bank(2) + 0x200, 0xED, 40);
    cpu_set_reg(CPU_PC, 0x8000);
    cpu_set_reg(CPU_SP, 0xFF00);
    cpu_set_reg(CPU_IFF1, 1);
    std::string base = dir;
    settings.model = MODEL_128K;
    apply_settings();
    port_out(0x7FFD, 0x13);
    snapshot_save_z80((base + "/seed128.z80").c_str());
    snapshot_save_z80((base + "/seed128.z80.gz").c_str());
    szx_save((base + "/seed128.szx").c_str());
    settings.model = MODEL_48K;
    apply_settings();
    snapshot_save_z80((base + "/seed48.z80").c_str());
    snapshot_save_z80((base + "/seed48.z80.gz").c_str());
    szx_save((base + "/seed48.szx").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The ROM images live in a scratch directory.
    work_dir = fuzz_make_work_dir("snapshot");
    atexit(remove_work_dir);
    make_data_dir();
    settings_defaults();
    machine_build();
    if (const char* seeds = getenv("QUORIL_FUZZ_SEED_DIR")) write_seeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string saved = work_dir + "/saved.z80";
    for (SnapshotKind kind : {SNAPSHOT_KIND_Z80, SNAPSHOT_KIND_SNA}) {
        if (snapshot_parse(data, size, kind) != SNAPSHOT_OK) continue;
        snapshot_apply();
        // Whatever memory the input left, the writer must pack it within bounds and the result must read back.
        if (snapshot_save_z80(saved.c_str()) != SNAPSHOT_OK || snapshot_read(saved.c_str()) != SNAPSHOT_OK) {
            fprintf(stderr, "fuzz-snapshot: a loaded machine did not save and load again: %s\n", safe_file_error());
            abort();
        }
        const bool is_128k = machine.hardware != HW_48K;
        static const int banks_48k[3] = {5, 2, 3};
        for (int slot = 0; slot < (is_128k ? 8 : 3); slot++)
            if (memcmp(snapshot_ram[slot], memory_ram_bank(is_128k ? slot : banks_48k[slot]), SNAPSHOT_SLOT_SIZE) !=
                0) {
                fprintf(stderr, "fuzz-snapshot: slot %d did not read back as saved\n", slot);
                abort();
            }
    }
    if (szx_parse(data, size, nullptr) == SNAPSHOT_OK) {
        szx_apply();
        static uint8_t image[SZX_MAX_SIZE];
        size_t n = szx_encode(image, sizeof image);
        const char* why = "does not fit";
        if (n == 0 || szx_parse(image, n, &why) != SNAPSHOT_OK) {
            fprintf(stderr, "fuzz-snapshot: a loaded SZX machine did not save and parse again: %s\n", why);
            abort();
        }
    }
    return 0;
}
