// A minimal CP/M machine around the Z80 core: 64K of RAM, console BDOS calls, and the end at warm boot.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives every console character the program prints.
typedef void (*CpmConsoleFn)(char ch);

// Loads a .com image at 0x0100 and builds the machine; returns false when it does not fit below the BDOS.
bool cpm_load(const uint8_t* program, size_t size, CpmConsoleFn console);
// Runs the loaded program until it jumps to 0x0000 (or calls BDOS function 0); returns the T-states executed.
uint64_t cpm_run();
// The machine's memory, for inspection.
uint8_t* cpm_memory();
