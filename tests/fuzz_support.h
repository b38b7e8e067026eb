// Shared by the fuzz targets: a scratch directory per worker and ROM images of the fuzzer's own.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/rom.h"

// Writes size bytes to path; a failure ends the worker, since nothing it then finds would mean anything.
inline void fuzz_write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(path.c_str());
        exit(1);
    }
}

// Makes a scratch directory named after the target. Workers ended by libFuzzer's fork mode skip atexit, so it is
// made inside QUORIL_FUZZ_WORK when set, a directory the calling script clears.
inline std::string fuzz_make_work_dir(const char* target) {
    const char* parent = getenv("QUORIL_FUZZ_WORK");
    std::string dir = std::string(parent ? parent : "/tmp") + "/quoril-fuzz-" + target + "-XXXXXX";
    if (!mkdtemp(&dir[0])) {
        perror("mkdtemp");
        exit(1);
    }
    return dir;
}

// Removes a scratch directory and all in it.
inline void fuzz_remove_dir(const std::string& dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// Writes every ROM image the models read, cut from one 64 KiB pattern, as plain files (the gzip reader takes them as
// they are, so resets stay cheap) into dir, and makes dir the machine's data directory.
inline void fuzz_make_roms(const std::string& dir, const uint8_t (&rom)[0x10000]) {
    static const struct {
        const char* name;
        size_t size;
    } images[] = {{"/spectrum.rom.gz", 0x4000},
                  {"/128.rom.gz", 0x8000},
                  {"/plus2.rom.gz", 0x8000},
                  {"/plus3.rom.gz", 0x10000},
                  {"/if1-v2.rom.gz", 0x2000}};
    for (const auto& image : images) fuzz_write_file(dir + image.name, rom, image.size);
    data_set_directory(dir.c_str());
}
