// Data files below data/ and the ROM images of each hardware read from them.
#pragma once

// Results of rom_load_images and machine_reset.
enum RomStatus { ROM_OK = 0, ROM_CANT_OPEN = 1, ROM_IF1_CANT_OPEN = 2 };

// Reads the ROM images of a hardware and the Interface 1 ROM into the store; a missing, unreadable or corrupt
// image is an error.
int rom_load_images(int hardware);
// The program's message for a ROM status ("Can't open ROM file\n"), empty for ROM_OK.
const char* rom_status_message(int status);
// Builds base_directory + "./data" + name into out (size bytes), or data_directory + name when one is set.
void data_file_path(char* out, int size, const char* name);
// The data directory, found by the program at start-up or named by a tool (empty: base_directory + "./data").
extern char data_directory[];
// Sets the data directory; an empty or null dir returns to base_directory + "./data".
void data_set_directory(const char* dir);
