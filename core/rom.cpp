// Data files below data/ and the ROM images of each hardware read from them.
#include "core/rom.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "core/memory.h"
#include "core/safe_file.h"

char data_directory[PATH_SIZE];

namespace {

// Appends text to out (size bytes), cutting it at the end of the buffer.
void append_text(char* out, int size, const char* text) {
    size_t used = strlen(out), room = static_cast<size_t>(size) - 1 - used;
    size_t n = strlen(text);
    if (n > room) n = room;
    memcpy(out + used, text, n);
    out[used + n] = 0;
}

// Reads a ROM image of size bytes (plain or gzip) from the data directory; false when it is not a regular file, is
// shorter than its hardware needs or its gzip stream is corrupt or cut short.
bool read_data_file(const char* name, uint8_t* into, int size) {
    char path[PATH_SIZE];
    data_file_path(path, sizeof path, name);
    return safe_read_image(path, into, static_cast<size_t>(size));
}

}  // namespace

void data_file_path(char* out, int size, const char* name) {
    if (size <= 0) return;
    out[0] = 0;
    if (data_directory[0]) {
        append_text(out, size, data_directory);
    } else {
        append_text(out, size, base_directory);
        append_text(out, size, "./data");
    }
    append_text(out, size, name);
}

void data_set_directory(const char* dir) { snprintf(data_directory, sizeof data_directory, "%s", dir ? dir : ""); }

int rom_load_images(int hardware) {
    static const char* const names[4] = {"/spectrum.rom.gz", "/128.rom.gz", "/plus2.rom.gz", "/plus3.rom.gz"};
    static const int sizes[4] = {16384, 32768, 32768, 65536};
    if (hardware < 0 || hardware > 3 || !read_data_file(names[hardware], rom_page(0), sizes[hardware]))
        return ROM_CANT_OPEN;
    if (!read_data_file("/if1-v2.rom.gz", memory_store + STORE_IF1_OFFSET, 8192)) return ROM_IF1_CANT_OPEN;
    return ROM_OK;
}

const char* rom_status_message(int status) {
    switch (status) {
        case ROM_CANT_OPEN: return "Can't open ROM file\n";
        case ROM_IF1_CANT_OPEN: return "Can't open Interface1 ROM file\n";
        default: return "";
    }
}
