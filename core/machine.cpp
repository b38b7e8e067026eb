// The machine's spine: settings, power-on state, applying settings, tape insertion and the slice-driven main loop.
#include "core/machine.h"

#include <cstdlib>
#include <cstring>

#include "core/if1.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/rom.h"
#include "core/snapshot.h"
#include "core/ula.h"
#include "cpu/cpu.h"
#include "sound/sound.h"
#include "tape/tape.h"

EmulatorSettings settings;
MachineState machine;
char base_directory[PATH_SIZE];
char tape_path[PATH_SIZE];
char snapshot_path[PATH_SIZE];

const ModelInfo machine_models[5] = {
    {"48k", HW_48K, 2}, {"64k", HW_48K, 3}, {"128k", HW_128K, 3}, {"plus2", HW_PLUS2, 3}, {"plus3", HW_PLUS3, 3},
};

int machine_model_by_name(const char* name) {
    for (int m = 0; m < 5; m++)
        if (name && !strcmp(name, machine_models[m].name)) return m;
    return -1;
}

void settings_defaults() {
    settings.model = MODEL_128K;
    settings.joystick = JOY_KEMPSTON;
    settings.ay_sound = 1;
    settings.interface1 = 1;
    settings.fast_load = 1;
    settings.frameskip = -1;
    settings.sound = -1;
    settings.stereo = STEREO_ABC;
    settings.arrows = ARROWS_JOYSTICK;
    settings.defaults_model = -1;
}

void settings_follow_model(int model) {
    if (model < MODEL_48K || model > MODEL_PLUS3) return;
    settings.ay_sound = machine_models[model].hardware != HW_48K;
    if (model == MODEL_PLUS3) settings.interface1 = 0;
    settings.defaults_model = model;
}

void set_machine_defaults() {
    tape_close();
    tape_phase = TAPE_BETWEEN_BLOCKS;
    machine.last_fe_out = 0;
    machine.keyboard_issue = 3;
    machine.hardware = HW_128K;
    machine.joystick_type = JOY_KEMPSTON;
    machine.tape_ear_level = 0;
    machine.tape_stopped = 1;
    machine.fast_load_active = 1;
    memset(machine.keyboard.half_rows, 0xFF, sizeof machine.keyboard.half_rows);
    machine.kempston = 0;
    memset(machine.ay_registers, 0, sizeof machine.ay_registers);
    machine.ay_envelope_written = 0;
    machine.ay_present = 0xFF;
}

namespace {

// True when the running hardware and keyboard issue are those of a menu model.
bool model_matches(int model) {
    if (model == MODEL_48K) return machine.hardware == HW_48K && machine.keyboard_issue <= 2;
    return machine.hardware == machine_models[model].hardware && machine.keyboard_issue > 2;
}

}  // namespace

int apply_settings() {
    if (!settings.sound) {
        sound_off = 1;
        sound_set_output_silence(AUDIO_SILENT);
    } else {
        sound_off = 0;
    }
    int model = settings.model >= MODEL_48K && settings.model <= MODEL_PLUS3 ? settings.model : MODEL_128K;
    if (!model_matches(model)) {
        machine.hardware = machine_models[model].hardware;
        machine.keyboard_issue = machine_models[model].keyboard_issue;
        // The options menu showed the model's own choices already, and the user may have changed them since.
        if (settings.defaults_model != model) settings_follow_model(model);
        if (model == MODEL_PLUS3 && !settings.interface1) machine.interface1_active = 0;
        machine_reset();
        if (settings.fast_load) insert_tape(tape_path);
    }
    machine.ay_present = settings.ay_sound ? 0xFF : 0;
    machine.joystick_type = static_cast<uint8_t>(settings.joystick);
    if ((machine.interface1_active != 0) != (settings.interface1 != 0))
        machine.interface1_active = settings.interface1 != 0;
    if ((machine.fast_load_active != 0) != (settings.fast_load != 0)) {
        if (machine.fast_load_active)
            tape_rewind(true);
        else
            machine_play_tape();
        machine.fast_load_active = settings.fast_load != 0;
    }
    return machine.rom_status;
}

int machine_build() {
    set_machine_defaults();
    build_render_tables(ula_target);
    machine.frame_done = 0;
    machine.frames = 0;
    for (int i = 0; i < STORE_IF1_OFFSET; i++) memory_store[i] = static_cast<uint8_t>(rand());
    machine_reset();
    cpu_begin_map();
    memory_map_slots();
    cpu_end_map();
    cpu_set_in_handler(port_in);
    cpu_set_out_handler(port_out);
    cpu_reset();
    cpu_set_reg(CPU_IM, 0);
    if1_init();
    return apply_settings();
}

uint8_t interrupt_bus_byte() { return machine.hardware == HW_PLUS3 ? 0xFF : machine.bus_latch; }

void machine_raise_frame_interrupt() {
    uint8_t byte = interrupt_bus_byte();
    if (cpu_get_reg(CPU_HALTED) == 1 && cpu_get_reg(CPU_IFF1) == 0) cpu_set_reg(CPU_IFF1, 1);
    cpu_irq(byte);
    machine.irq_held = cpu_get_reg(CPU_IRQ_PENDING) != 0;
}

namespace {

// Runs one slice of the processor. The ULA holds the interrupt line for only 32 T-states: a frame request that
// the slice after it did not accept (interrupts disabled) is withdrawn, not taken at a later EI.
int run_cpu_slice() {
    int executed = cpu_run(224);
    if (machine.irq_held) {
        machine.irq_held = 0;
        cpu_clear_irq();
    }
    return executed;
}

// True while Fast Load runs the tape at full speed: a playing tape with Fast Load on.
inline bool turbo_running() {
    return machine.fast_load_active && !machine.tape_stopped && tape_phase_plays(tape_phase);
}

// Fast Load: up to 511 slices of only the processor and the tape (no picture, no sound), the frame interrupt at
// the 256th. The host's output plays silence meanwhile, then returns to what it was.
void run_turbo_slices() {
    int silent = sound_set_output_silence(AUDIO_SILENT);
    int i = 1;
    do {
        int e = run_cpu_slice();
        if (e > 0) machine.tstates += static_cast<uint64_t>(e);
        tape_step(e < 0 ? 4 : e);
        if (i == 256) machine_raise_frame_interrupt();
        machine.turbo_slices++;
    } while (++i <= 511 && turbo_running());
    sound_set_output_silence(silent);
}

}  // namespace

void machine_step_slice(int tstates) {
    ula_render_slice(tstates);
    ay_update_registers();
    sound_step(tstates);
    tape_step(tstates);
    if (turbo_running()) run_turbo_slices();
    if (!machine.tape_stopped && tape_is_open()) machine.speaker_level = machine.tape_ear_level ? 1 : 0;
}

namespace {

// The T-states the main loop counts for a slice: one that reports 0 or less counts as 4.
inline int counted_tstates(int executed) { return executed > 0 ? executed : 4; }

// The main loop's part after slices worth tstates.
void advance_machine(int tstates) {
    machine.tstates += static_cast<uint64_t>(tstates);
    machine_step_slice(tstates);
}

// The main loop's part after one slice.
void finish_slice(int executed) { advance_machine(counted_tstates(executed)); }

// Slices that ran back to back, handed over together: the renderer, sound and tape advance by a sum exactly as by
// its parts, since nothing they read changed between the slices (a change comes with a callback, which has them
// handed over first).
void finish_slices(const int* counts, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) sum += counted_tstates(counts[i]);
    advance_machine(sum);
}

// Whether the slices up to the frame's end may run back to back, handed over at the next port or handler access:
// not while the frame interrupt's line is held (the next slice withdraws it) nor while a tape plays (its pulses
// reach the speaker and Fast Load's turbo slices at every slice end).
inline bool slices_batchable() { return !machine.irq_held && (machine.tape_stopped || !tape_is_open()); }

// After a slice: when the beam ended the frame, raises its interrupt and says so.
bool end_frame_if_done() {
    if (!machine.frame_done) return false;
    machine_raise_frame_interrupt();
    machine.frame_done = 0;
    return true;
}

}  // namespace

bool machine_run_slice() {
    finish_slice(run_cpu_slice());
    return end_frame_if_done();
}

int machine_run_frame() {
    machine.turbo_slices = 0;
    do {
        if (slices_batchable()) {
            // The last slice of a batch is the one the frame ends in.
            const int frame_left = memory.tstates_per_line * memory.lines_per_frame - ula_frame_tstate();
            cpu_run_slices(224, CPU_BATCH_SLICES, frame_left, finish_slices);
        } else {
            finish_slice(run_cpu_slice());
        }
    } while (!end_frame_if_done());
    return static_cast<int>(machine.turbo_slices);
}

int insert_tape(const char* path) {
    if (!path || !path[0]) {
        tape_close();
        tape_phase = TAPE_END;
        machine.tape_stopped = 1;
        return machine.rom_status;
    }
    uint8_t fl = machine.fast_load_active;
    if (fl && load_boot_snapshot(machine.hardware) != ROM_OK) return machine.rom_status;
    if (!tape_is_open() || strncmp(path, tape_name(), 2048) != 0)
        tape_open(path);
    else
        tape_restart_file();  // the same image: back to its first block, motor as it was
    machine.tape_stopped = !fl || !tape_is_open();
    machine.fast_load_active = fl;
    return machine.rom_status;
}

int machine_reset() {
    cpu_reset();
    int rom_status = rom_load_images(machine.hardware);
    memset(machine.ay_registers, 0, sizeof machine.ay_registers);
    memory_reset();
    sound_ay_reset();
    if1_reset();
    machine.rom_status = static_cast<uint8_t>(rom_status);
    return rom_status;
}

int load_boot_snapshot(int hardware) {
    static const char* const names[4] = {"/spectrum.z80.gz", "/128.z80.gz", "/plus2.z80.gz", "/plus3.z80.gz"};
    char path[PATH_SIZE];
    if (hardware < HW_48K || hardware > HW_PLUS3) hardware = HW_48K;
    data_file_path(path, sizeof path, names[hardware]);
    // A missing snapshot, or one of the other family (48K against 128K), leaves the machine as it is.
    bool usable = snapshot_read(path) == SNAPSHOT_OK && (snapshot_record.is_128k != 0) == (hardware != HW_48K);
    if (usable) {
        // A 48K boot state keeps the running keyboard issue and menu model ("48k" or "64k").
        uint8_t issue = machine.keyboard_issue;
        int model = settings.model;
        snapshot_apply();
        if (hardware == HW_48K && (model == MODEL_48K || model == MODEL_64K)) {
            machine.keyboard_issue = issue;
            settings.model = model;
        }
        if (hardware == HW_PLUS2 || hardware == HW_PLUS3) {
            // The snapshot format stores these as 128K machines: put back their own ROM pages, paging and model.
            machine.hardware = static_cast<uint8_t>(hardware);
            int status = rom_load_images(hardware);
            if (status != ROM_OK) machine.rom_status = static_cast<uint8_t>(status);
            // The format keeps no 0x1FFD latch. A +3 waits for a tape in its 48 BASIC ROM (ROM 3), so the high
            // ROM bit goes with the low one.
            if (hardware == HW_PLUS3) machine.port_1ffd = (machine.port_7ffd & 0x10) ? 0x04 : 0x00;
            update_paging();
            settings.model = hardware == HW_PLUS2 ? MODEL_PLUS2 : MODEL_PLUS3;
        }
    }
    machine.hardware = static_cast<uint8_t>(hardware);
    return machine.rom_status;
}

void machine_play_tape() { machine.tape_stopped = !tape_is_open(); }

void machine_stop_tape() { machine.tape_stopped = 1; }

void machine_open_tape(const char* path) {
    tape_open(path);
    machine.fast_load_active = settings.fast_load != 0;
}

void machine_press_keys(const uint8_t masks[8], bool press) {
    for (int row = 0; row < 8; row++) {
        if (press)
            machine.keyboard.half_rows[row] &= static_cast<uint8_t>(~masks[row]);
        else
            machine.keyboard.half_rows[row] |= masks[row];
    }
}

void machine_press_kempston(uint8_t mask, bool press) {
    if (press)
        machine.kempston |= mask;
    else
        machine.kempston &= static_cast<uint8_t>(~mask);
}

void machine_request_quit() { machine.quit_requested = 1; }

namespace {

// One part of the machine's copy: its size and its module's copy functions.
struct StatePart {
    size_t (*size)();
    void (*save)(uint8_t* out);
    void (*restore)(const uint8_t* in);
};

size_t machine_record_size() { return sizeof machine; }
void machine_record_save(uint8_t* out) { memcpy(out, &machine, sizeof machine); }
void machine_record_restore(const uint8_t* in) { memcpy(&machine, in, sizeof machine); }

// The whole store (ROM pages too: a reset re-reads them, a copy must not depend on the files) and the paging.
size_t memory_record_size() { return sizeof memory_store + sizeof memory; }
void memory_record_save(uint8_t* out) {
    memcpy(out, memory_store, sizeof memory_store);
    memcpy(out + sizeof memory_store, &memory, sizeof memory);
}
void memory_record_restore(const uint8_t* in) {
    memcpy(memory_store, in, sizeof memory_store);
    memcpy(&memory, in + sizeof memory_store, sizeof memory);
}

const StatePart state_parts[] = {
    {cpu_state_size, [](uint8_t* out) { cpu_save_state(out); }, [](const uint8_t* in) { cpu_load_state(in); }},
    {machine_record_size, machine_record_save, machine_record_restore},
    {memory_record_size, memory_record_save, memory_record_restore},
    {ula_state_size, ula_state_save, ula_state_restore},
    {sound_state_size, sound_state_save, sound_state_restore},
    {if1_state_size, if1_state_save, if1_state_restore},
    {tape_state_size, tape_state_save, tape_state_restore},
};

}  // namespace

size_t machine_state_size() {
    size_t n = 0;
    for (const StatePart& part : state_parts) n += part.size();
    return n;
}

void machine_state_save(uint8_t* buffer) {
    for (const StatePart& part : state_parts) {
        part.save(buffer);
        buffer += part.size();
    }
}

void machine_state_restore(const uint8_t* buffer) {
    for (const StatePart& part : state_parts) {
        part.restore(buffer);
        buffer += part.size();
    }
}
