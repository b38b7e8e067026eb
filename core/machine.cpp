// The machine's spine (placeholder until the machine lands): state records and empty operations.
#include "core/machine.h"

EmulatorSettings settings;
MachineState machine;
char base_directory[PATH_SIZE];
char tape_path[PATH_SIZE];
char snapshot_path[PATH_SIZE];
MachineHost machine_host;

void settings_defaults() {}
void set_machine_defaults() {}
void apply_settings() {}
void machine_build() {}
void machine_step_slice(int) {}
void machine_run_slice() {}
uint8_t interrupt_bus_byte() { return 0xFF; }
void raise_frame_interrupt() {}
void insert_tape(const char*) {}
