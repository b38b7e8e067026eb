// The emulated machine's spine: user settings, machine state, the slice-driven main loop and tape insertion.
#pragma once

#include <cstddef>
#include <cstdint>

// Menu models: "48k", "64k", "128k", "plus2", "plus3".
enum MachineModel { MODEL_48K = 0, MODEL_64K = 1, MODEL_128K = 2, MODEL_PLUS2 = 3, MODEL_PLUS3 = 4 };
// Emulated hardware: selects ROM image, boot snapshot, paging rules and frame geometry.
enum HardwareType { HW_48K = 0, HW_128K = 1, HW_PLUS2 = 2, HW_PLUS3 = 3 };
// Joystick emulations driven from the host's cursor and fire keys.
enum JoystickType { JOY_CURSOR = 0, JOY_KEMPSTON = 1, JOY_SINCLAIR1 = 2, JOY_SINCLAIR2 = 3 };

// A menu model: its name and the hardware and keyboard issue it runs.
struct ModelInfo {
    const char* name;        // "48k", "64k", "128k", "plus2", "plus3"
    uint8_t hardware;        // HardwareType
    uint8_t keyboard_issue;  // 2 or 3
};
// The five menu models, by MachineModel.
extern const ModelInfo machine_models[5];
// The menu model of a name; -1 for an unknown name.
int machine_model_by_name(const char* name);

// Options the menus change and apply_settings carries into the machine; they last for the run.
struct EmulatorSettings {
    int model = 0;       // MachineModel
    int joystick = 0;    // JoystickType
    int ay_sound = 0;    // 0 off, else on
    int interface1 = 0;  // 0 off, else on
    int fast_load = 0;   // 0 off, else on
    int frameskip = 0;   // -1 automatic, 0..5 fixed, 260 while speed-up mode is on
    int sound = 0;       // 0 off, else on (the menu inverts all bits)
    int stereo = 0;      // AyStereo placement of the AY's channels
    int arrows = 0;      // ArrowKeys: what the host's arrow keys drive
    // The model whose own AY and Interface 1 choices the settings hold since the options menu showed them; a model
    // change applied to the machine sets them only when it differs (-1: none shown).
    int defaults_model = -1;
};

// Where the AY's three channels sit: all in the middle, or A left, B middle, C right (or B and C swapped).
enum AyStereo { STEREO_MONO = 0, STEREO_ABC = 1, STEREO_ACB = 2 };
// The host's arrow keys: the emulated joystick's directions, or the Spectrum's cursor keys (CAPS SHIFT + 5..8).
enum ArrowKeys { ARROWS_JOYSTICK = 0, ARROWS_CURSOR_KEYS = 1 };

// Eight half-rows for address lines A8..A15: bits 0-4 keys (0 = pressed), bits 5-7 always 1.
struct KeyboardMatrix {
    uint8_t half_rows[8]{};
};

// The running machine's module state.
struct MachineState {
    uint8_t hardware = 0;           // HardwareType in force
    uint8_t keyboard_issue = 0;     // 2 or 3
    uint8_t joystick_type = 0;      // JoystickType in force
    uint8_t bus_latch = 0;          // last display byte the ULA fetched, 0xFF in the border
    uint8_t ay_present = 0;         // AY registers handed to the synthesiser and mixed
    uint8_t interface1_active = 0;  // Interface 1 ports decoded
    uint8_t fast_load_active = 0;   // applied copy of the fast_load setting
    uint8_t tape_stopped = 0;       // tape motor stopped
    uint8_t tape_ear_level = 0;     // EAR level the tape currently produces
    uint8_t speaker_level = 0;      // beeper level fed to the sound generator
    uint8_t frame_done = 0;         // set by the renderer when the beam wraps
    uint8_t quit_requested = 0;     // set when the host asks to quit
    uint8_t irq_held = 0;           // a frame request waits through the slice after it was raised
    uint8_t rom_status = 0;         // RomStatus of the last reset
    uint32_t frames = 0;            // frames the beam has ended since the machine was built
    uint32_t turbo_slices = 0;      // Fast Load turbo slices run in the current frame
    uint64_t tstates = 0;           // T-states the processor executed since start-up (main loop and turbo loop)

    uint8_t port_7ffd = 0;       // last accepted 0x7FFD value (bit 5 = paging lock)
    uint8_t port_1ffd = 0;       // last accepted 0x1FFD value
    int screen_bank_offset = 0;  // 0 (bank 5 shown) or 0x8000 (bank 7 shown)

    uint8_t last_fe_out = 0;          // last ULA port write; bits 3 and 4 echo on EAR input
    uint8_t border_index = 0;         // 0x10 + border colour
    int ay_selected = 0;              // AY register chosen through 0xFFFD
    uint8_t ay_registers[16]{};       // the AY register file
    uint8_t ay_envelope_written = 0;  // set by every write to AY register 13

    KeyboardMatrix keyboard{};  // emulated keyboard, read by port_in
    uint8_t kempston = 0;       // Kempston byte, 1 = pressed
};

extern EmulatorSettings settings;
extern MachineState machine;

// Path buffers of PATH_SIZE characters: start-up directory plus "/", chosen tape and snapshot.
enum { PATH_SIZE = 1024 };
extern char base_directory[PATH_SIZE];
extern char tape_path[PATH_SIZE];
extern char snapshot_path[PATH_SIZE];

// Default settings: 128k, Kempston, AY on, Interface 1 on, Fast Load on, automatic frameskip, sound on, AY in ABC
// stereo, arrow keys as the joystick.
void settings_defaults();
// Sets the AY and Interface 1 choices a model comes with (the AY on all but the 48K, no Interface 1 on the +3).
void settings_follow_model(int model);
// Power-on values of the machine state.
void set_machine_defaults();
// Carries the settings into the running machine (a model change resets it); returns the RomStatus of the machine.
int apply_settings();
// Builds the machine (start-up steps 12-18): tables, random memory, reset, processor map, Interface 1, settings;
// returns the RomStatus of its resets.
int machine_build();
// Catches renderer, AY hand-over, sound and tape up with a slice, then runs the fast-load turbo loop.
void machine_step_slice(int tstates);
// One pass of the main loop: a 224 T-state slice, its catch-up, and the frame interrupt when the frame ended;
// true when the slice ended a frame.
bool machine_run_slice();
// Runs slices (and the Fast Load turbo slices) until the beam ends a frame, whose interrupt is raised before it
// returns; returns the turbo slices run in the frame (the host's pacing is void when there were any). The slices
// run back to back in the processor while nothing but their own port and handler accesses needs the machine between
// two of them; the machine then sees each of them before such an access, exactly as after separate passes.
int machine_run_frame();
// Data-bus byte of the frame interrupt: 0xFF on +3, else the bus latch.
uint8_t interrupt_bus_byte();
// Raises the frame interrupt (releasing a HALT executed with interrupts off).
void machine_raise_frame_interrupt();
// Inserts a tape (empty path ejects); with Fast Load it restarts from the boot snapshot and plays at once; returns
// the RomStatus of the machine.
int insert_tape(const char* path);
// Resets processor, ROMs, paging, AY registers and frame geometry; returns the RomStatus (kept in the machine's
// record too, so that the callers of compound operations can tell).
int machine_reset();
// Restarts the machine from the stored boot snapshot of a hardware (left as it is when there is none); returns
// the RomStatus of the machine.
int load_boot_snapshot(int hardware);
// Starts the tape motor; with no tape open it stays stopped, so EAR and speaker stay with the machine.
void machine_play_tape();
// Stops the tape motor.
void machine_stop_tape();
// Opens a tape image, stopped, keeping the Fast Load setting in force (opening alone would clear it).
void machine_open_tape(const char* path);
// Presses (or releases) the emulated keys of eight half-row masks (bit set = the key concerned).
void machine_press_keys(const uint8_t masks[8], bool press);
// Presses (or releases) the Kempston joystick bits of a mask (1 = the direction or fire concerned).
void machine_press_kempston(uint8_t mask, bool press);
// Asks the frame loop to end after the current frame.
void machine_request_quit();
// Bytes a copy of the whole machine takes (processor, memory and paging, ports, beam, sound, Interface 1 and the
// tape's position); valid until the sound buffers are set up anew.
size_t machine_state_size();
// Copies the whole machine into buffer (machine_state_size() bytes).
void machine_state_save(uint8_t* buffer);
// Puts a copy made by machine_state_save back; the machine then runs on exactly as it did from the copy. The same
// tape image must still be inserted for its position to mean anything.
void machine_state_restore(const uint8_t* buffer);
