// Tapes through the default firmware's own loader: TAP, gzip and TZX images made by the test's tape writer, loaded
// with Fast Load and in real time, the loaded bytes checked in RAM; boot snapshots; the headless tape options.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/snapshot.h"
#include "tape/tape.h"
#include "tests/machine_support.h"
#include "tests/run_command.h"
#include "tests/tape_images.h"
#include "tools/keyboard_text.h"

namespace {

enum { CODE_START = 25000, CODE_SIZE = 600 };

// The test machine's frame end also drives the typer.
void run_typer() { typer_frame(test_screen.frames); }

// The image kinds the loader is fed.
enum ImageKind {
    TAP,
    TAP_GZ,
    TZX_STANDARD,
    TZX_TURBO,
    TZX_PURE,
    TZX_INFO,
    TZX_GZ,
    TZX_ROM_PULSES,  // the firmware's signal as 0x12, 0x13 and 0x14 blocks: pilots of 8063 and 3223 pulses
    TZX_DIRECT,      // the same as one direct recording at 79 T-states a sample
    CSW1,
    CSW2,
    CSW2_ZRLE,
    PZX,
    ZIP,
};
const ImageKind ALL_KINDS[] = {TAP,        TAP_GZ, TZX_STANDARD, TZX_TURBO, TZX_PURE, TZX_INFO, TZX_GZ, TZX_ROM_PULSES,
                               TZX_DIRECT, CSW1,   CSW2,         CSW2_ZRLE, PZX,      ZIP};

std::string make_image(ImageKind kind) {
    std::vector<Bytes> blocks = loader_blocks(test_code(CODE_SIZE), CODE_START, true);
    static const char* const names[] = {"tap",      "tap.gz", "std.tzx", "turbo.tzx",  "pure.tzx",
                                        "info.tzx", "tzx.gz", "rom.tzx", "direct.tzx", "v1.csw",
                                        "v2.csw",   "z.csw",  "pzx",     "zip"};
    // Tests run in parallel processes: each writes files of its own.
    std::string path = std::string("machine_tape_test_") +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "." + names[kind];
    TzxWriter w;
    switch (kind) {
        case TAP:
        case TAP_GZ: EXPECT_TRUE(write_tape_file(path, tap_image(blocks), kind == TAP_GZ)); return path;
        case TZX_ROM_PULSES:
            for (const Bytes& b : blocks) {
                w.tone(2168, b[0] < 0x80 ? 8063 : 3223);
                w.pulses({667, 735});
                w.pure_data(b, 8, 1000, 855, 1710);
            }
            break;
        case TZX_DIRECT: EXPECT_TRUE(write_tape_file(path, tzx_direct_of(rom_signal(blocks), 79))); return path;
        case CSW1:
        case CSW2:
        case CSW2_ZRLE:
            EXPECT_TRUE(write_tape_file(path, csw_file(kind == CSW1 ? 1 : 2, to_samples(rom_signal(blocks), 44100),
                                                       44100, true, kind == CSW2_ZRLE)));
            return path;
        case PZX: EXPECT_TRUE(write_tape_file(path, pzx_of(blocks))); return path;
        case ZIP:
            EXPECT_TRUE(write_zip_file(path, {{"notes.txt", {'x'}}, {"GAME.TAP", tap_image(blocks)}}));
            return path;
        case TZX_STANDARD:
        case TZX_GZ:
            for (const Bytes& b : blocks) w.standard(b);
            break;
        case TZX_TURBO:
            // The ROM's own timing in turbo blocks, with pilots of their own lengths.
            for (const Bytes& b : blocks) w.turbo(b, b[0] < 0x80 ? 4000 : 2000, 8, 900);
            break;
        case TZX_PURE:
            // Each block as a pure tone, a pulse sequence for the sync and pure data.
            for (const Bytes& b : blocks) {
                w.tone(2168, b[0] < 0x80 ? 6000 : 3000);
                w.pulses({667, 735});
                w.pure_data(b, 8, 1000);
            }
            break;
        case TZX_INFO:
            w.u8(0x30).u8(4).text("test");
            w.u8(0x21).u8(6).text("loader");
            w.u8(0x24).u16(3);
            w.tone(1000, 8).u8(0x25);
            w.u8(0x32).u16(4).u8(1).u8(0x00).u8(1).u8('x');
            for (size_t i = 0; i < blocks.size(); i++) {
                w.standard(blocks[i]);
                if (i == 1) w.u8(0x22).u8(0x31).u8(2).u8(1).text("m");
            }
            w.u8(0x35).text("QUORIL    ").u32(1).u8(0);
            break;
    }
    EXPECT_TRUE(write_tape_file(path, w.b, kind == TZX_GZ));
    return path;
}

// True when the loaded code block is in RAM and running (it spins 5 bytes in).
bool code_loaded_and_running() {
    Bytes code = test_code(CODE_SIZE);
    for (int i = 0; i < CODE_SIZE; i++)
        if (memory_read(uint32_t(CODE_START + i)) != code[size_t(i)]) return false;
    return cpu_get_reg(CPU_PC) == CODE_START + 5;
}

// Runs until the code runs or `frames` frames have passed; returns the frames used.
int run_until_loaded(int frames) {
    int start = test_screen.frames;
    while (test_screen.frames - start < frames && !code_loaded_and_running()) test_run_frames(1);
    return test_screen.frames - start;
}

// From the firmware's prompt: waits, types LOAD "" and ENTER, then presses play (F2), as a user loading in real time.
void type_load_and_play() {
    test_run_frames(150);
    std::string text;
    typer_parse("LOAD \"\"\n", &text);
    typer_start(text, test_screen.frames + 1);
    test_run_frames(typer_end_frame() - test_screen.frames + 10);
    machine_play_tape();
}

struct LoadCase {
    int model;
    ImageKind kind;
};

}  // namespace

TEST(MachineTape, FastLoadFromTheBootSnapshotOnEveryImage) {
    for (int model : {MODEL_48K, MODEL_128K, MODEL_PLUS3})
        for (ImageKind kind : ALL_KINDS) {
            test_build_machine(model);
            std::string path = make_image(kind);
            insert_tape(path.c_str());
            EXPECT_FALSE(machine.tape_stopped);
            int frames = run_until_loaded(300);
            EXPECT_TRUE(code_loaded_and_running()) << model << " " << path << " after " << frames << " frames";
            static const int hardware_of[5] = {HW_48K, HW_48K, HW_128K, HW_PLUS2, HW_PLUS3};
            EXPECT_EQ(machine.hardware, hardware_of[model]);
            std::remove(path.c_str());
        }
}

TEST(MachineTape, RealTimeLoadAfterTypingLoad) {
    std::vector<LoadCase> cases = {{MODEL_48K, TAP}, {MODEL_128K, TZX_TURBO}, {MODEL_PLUS3, TZX_PURE}};
    for (int model : {MODEL_48K, MODEL_128K})
        for (ImageKind kind : {TZX_ROM_PULSES, TZX_DIRECT, CSW1, CSW2, CSW2_ZRLE, PZX, ZIP})
            cases.push_back({model, kind});
    for (LoadCase c : cases) {
        test_build_machine(c.model);
        test_screen.frame_hook = run_typer;
        settings.fast_load = 0;
        apply_settings();
        std::string path = make_image(c.kind);
        insert_tape(path.c_str());
        EXPECT_TRUE(machine.tape_stopped);
        type_load_and_play();
        uint64_t t0 = machine.tstates;
        int frames = run_until_loaded(2000);
        EXPECT_TRUE(code_loaded_and_running()) << c.model << " " << path << " after " << frames << " frames";
        // Real time: the machine ran about one frame per 20 ms of tape (no turbo slices).
        EXPECT_LT(double(machine.tstates - t0) / frames, 71000.0);
        std::remove(path.c_str());
    }
}

TEST(MachineTape, BootSnapshotKeepsTheRequestedHardwareModelAndRoms) {
    for (int model : {MODEL_48K, MODEL_64K, MODEL_128K, MODEL_PLUS2, MODEL_PLUS3}) {
        test_build_machine(model);
        int hw = machine.hardware;
        uint8_t issue = machine.keyboard_issue;
        load_boot_snapshot(hw);
        EXPECT_EQ(machine.hardware, hw) << model;
        EXPECT_EQ(settings.model, model);
        EXPECT_EQ(machine.keyboard_issue, issue) << model;
        EXPECT_LT(cpu_get_reg(CPU_PC), 0x4000u) << model;  // in the firmware's loader
        // The settings now match the machine: leaving a menu does not reset it.
        unsigned pc = cpu_get_reg(CPU_PC);
        apply_settings();
        EXPECT_EQ(cpu_get_reg(CPU_PC), pc) << model;
        if (hw == HW_PLUS3) {
            // The +3 image's four pages, not the 128K image's two.
            gzFile f = gzopen((std::string(QUORIL_SOURCE_DIR) + "/data/plus3.rom.gz").c_str(), "rb");
            ASSERT_TRUE(f);
            static uint8_t rom[0x10000];
            EXPECT_EQ(gzread(f, rom, sizeof rom), int(sizeof rom));
            gzclose(f);
            EXPECT_EQ(memcmp(rom, memory_store + STORE_ROM_OFFSET, sizeof rom), 0);
            // The loader waits in the 48 BASIC ROM: ROM 3 of the +3, both ROM bits set.
            EXPECT_EQ(machine.port_7ffd & 0x10, 0x10);
            EXPECT_EQ(machine.port_1ffd, 0x04);
            EXPECT_EQ(memory.slot_pages[0], memory_store + STORE_ROM_OFFSET + 3 * PAGE_SIZE_16K);
        }
    }
}

TEST(MachineTape, FastLoadReinsertOfTheOpenTapeRestartsFromTheBootState) {
    test_build_machine(MODEL_48K);
    std::string path = make_image(TAP);
    insert_tape(path.c_str());
    for (int i = 0; i < 3; i++) test_run_slice();  // with the turbo slices: into the first pilot
    EXPECT_EQ(tape_phase, TAPE_PILOT);
    insert_tape(path.c_str());
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);  // first block again
    EXPECT_FALSE(machine.tape_stopped);
    EXPECT_LT(cpu_get_reg(CPU_PC), 0x4000u);
    EXPECT_GT(run_until_loaded(300), 0);
    EXPECT_TRUE(code_loaded_and_running());
    std::remove(path.c_str());
}

TEST(MachineTape, ModelChangeWithFastLoadReinsertsTheTape) {
    // "64k" chosen while "48k" runs: reset, and with Fast Load the chosen tape again from the boot state; the
    // boot snapshot leaves the new keyboard issue and model in place, so the next menu exit does not reset again.
    test_build_machine(MODEL_48K);
    std::string path = make_image(TAP);
    snprintf(tape_path, PATH_SIZE, "%s", path.c_str());
    insert_tape(tape_path);
    for (int i = 0; i < 3; i++) test_run_slice();
    settings.model = MODEL_64K;
    apply_settings();
    EXPECT_EQ(machine.keyboard_issue, 3);
    EXPECT_EQ(settings.model, MODEL_64K);
    EXPECT_EQ(tape_phase, TAPE_BETWEEN_BLOCKS);  // from the first block
    EXPECT_FALSE(machine.tape_stopped);
    unsigned pc = cpu_get_reg(CPU_PC);
    EXPECT_LT(pc, 0x4000u);
    EXPECT_GT(pc, 0u);
    EXPECT_GT(run_until_loaded(300), 0);
    EXPECT_TRUE(code_loaded_and_running());
    tape_path[0] = 0;
    std::remove(path.c_str());
}

namespace {

// The loaded code in a RAM dump of quoril-headless (banks in order; 0xC000 is bank 3 on 48K, bank 0 otherwise).
bool dump_holds_code(const std::string& dump, bool is_48k) {
    FILE* f = fopen(dump.c_str(), "rb");
    if (!f) return false;
    Bytes ram(8 * 0x4000);
    bool ok = fread(ram.data(), 1, ram.size(), f) == ram.size();
    fclose(f);
    static const int banks[4] = {0, 5, 2, 3};
    Bytes code = test_code(CODE_SIZE);
    for (int i = 0; ok && i < CODE_SIZE; i++) {
        int a = CODE_START + i;
        int bank = a >= 0xC000 && !is_48k ? 0 : banks[a >> 14];
        ok = ram[size_t(bank * 0x4000 + (a & 0x3FFF))] == code[size_t(i)];
    }
    return ok;
}

// Writes source to BASE.asm and assembles it with pasmo (`--tapbas` for a tape with its own BASIC loader, `--bin`
// for the bare code) into BASE + out_ext; pasmo's exit status, its messages in *out.
int assemble(const std::string& base, const char* source, const char* option, const char* out_ext, std::string* out) {
    FILE* f = fopen((base + ".asm").c_str(), "w");
    if (!f) return -1;
    fputs(source, f);
    fclose(f);
    return run_command(std::string("pasmo ") + option + " " + base + ".asm " + base + out_ext, out, true);
}

}  // namespace

TEST(MachineTape, HeadlessTapeOptions) {
    std::string headless = std::string(QUORIL_BUILD_DIR) + "/quoril-headless --data " + QUORIL_SOURCE_DIR + "/data";
    std::string dump = "machine_tape_test_headless.ram";
    std::string out;
    for (const char* model : {"48k", "128k", "plus3"})
        for (ImageKind kind : {TAP, TAP_GZ, TZX_TURBO}) {
            std::string path = make_image(kind);
            ASSERT_EQ(
                run_command(headless + " --model " + model + " --tape " + path + " --frames 300 --ram-dump " + dump,
                            &out, true),
                0)
                << out;
            EXPECT_EQ(out.rfind("frames=300 tstates=", 0), 0u) << out;
            EXPECT_TRUE(dump_holds_code(dump, !strcmp(model, "48k"))) << model << " " << path;
            std::remove(path.c_str());
        }
    // Without Fast Load: LOAD "" typed and the tape started by --play-at loads in real time.
    std::string path = make_image(TZX_STANDARD);
    ASSERT_EQ(run_command(headless + " --model 128k --no-fast-load --tape " + path +
                              " --type 'LOAD \"\"\\n' --play-at 200 --frames 1300 --ram-dump " + dump,
                          &out, true),
              0)
        << out;
    EXPECT_TRUE(dump_holds_code(dump, false));
    // Before the tape is started nothing loads.
    ASSERT_EQ(run_command(headless + " --model 128k --no-fast-load --tape " + path +
                              " --type 'LOAD \"\"\\n' --play-at 100000 --frames 1300 --ram-dump " + dump,
                          &out, true),
              0);
    EXPECT_FALSE(dump_holds_code(dump, false));
    EXPECT_EQ(run_command(headless + " --tape machine_tape_test_missing.tap --frames 1", &out, true), 1);
    EXPECT_NE(out.find("machine_tape_test_missing.tap"), std::string::npos);
    std::remove(path.c_str());
    std::remove(dump.c_str());
}

TEST(MachineTape, HeadlessLoadsATapeMadeByPasmo) {
    // An independent tape writer: Debian's pasmo assembles a program and wraps it in its own BASIC loader.
    std::string base = "machine_tape_test_pasmo";
    std::string out;
    ASSERT_EQ(assemble(base,
                       "        ORG 30000\nstart:  DI\n        LD A,2\n        OUT (254),A\nspin:   JR spin\n"
                       "        DEFB \"QUORIL pasmo tape\", 0\n        DEFS 200, 0A5h\n        END start\n",
                       "--tapbas", ".tap", &out),
              0)
        << "pasmo: " << out;
    ASSERT_EQ(run_command("gzip -c " + base + ".tap > " + base + ".tap.gz", &out, true), 0);
    std::string headless = std::string(QUORIL_BUILD_DIR) + "/quoril-headless --data " + QUORIL_SOURCE_DIR + "/data";
    std::string dump = base + ".ram";
    const std::string want = std::string("\xF3\x3E\x02\xD3\xFE\x18\xFE") + "QUORIL pasmo tape";
    for (const char* model : {"48k", "128k", "plus3"})
        for (const char* ext : {".tap", ".tap.gz"}) {
            ASSERT_EQ(run_command(
                          headless + " --model " + model + " --tape " + base + ext + " --frames 600 --ram-dump " + dump,
                          &out, true),
                      0)
                << out;
            FILE* d = fopen(dump.c_str(), "rb");
            ASSERT_TRUE(d);
            std::string got(want.size(), 0);
            fseek(d, 5 * 0x4000 + (30000 - 0x4000), SEEK_SET);  // 30000 is in bank 5
            EXPECT_EQ(fread(&got[0], 1, got.size(), d), got.size());
            fclose(d);
            EXPECT_EQ(got, want) << model << ext;
        }
    for (const char* ext : {".asm", ".tap", ".tap.gz", ".ram"}) std::remove((base + ext).c_str());
}

TEST(MachineTape, ChainedTurboBlocksWithATimingLoader) {
    // A loader of its own, loaded by the firmware, reads three turbo blocks that follow each other with a 2-pulse
    // pilot and no pause, and gives up 2.6 ms after the last edge: each block must follow the one before at once.
    std::string base = "machine_tape_test_chained";
    const char* source =
        "        ORG 40000\n"
        "start:  DI\n"
        "        LD IX,50000\n"
        "        IN A,(0FEh)\n"
        "        AND 40h\n"
        "        LD C,A\n"
        "first:  IN A,(0FEh)\n"  // the first edge after the firmware's block, however long the pause
        "        XOR C\n"
        "        AND 40h\n"
        "        JR Z,first\n"
        "        XOR C\n"
        "        LD C,A\n"
        "        LD D,3\n"
        "sync:   LD B,54\n"  // a pulse shorter than 20 passes of 45 T-states is the first sync
        "        CALL edge\n"
        "        LD A,B\n"
        "        CP 74\n"
        "        JR NC,sync\n"
        "        LD B,54\n"
        "        CALL edge\n"
        "        LD E,4\n"
        "rdbyte: LD H,1\n"
        "rdbit:  LD B,54\n"  // both halves of a bit: under 33 passes a 0, else a 1
        "        CALL edge\n"
        "        CALL edge\n"
        "        LD A,B\n"
        "        CP 87\n"
        "        CCF\n"
        "        RL H\n"
        "        JR NC,rdbit\n"
        "        LD (IX+0),H\n"
        "        INC IX\n"
        "        DEC E\n"
        "        JR NZ,rdbyte\n"
        "        DEC D\n"
        "        JR NZ,sync\n"
        "        LD A,4\n"
        "        OUT (0FEh),A\n"
        "done:   JR done\n"
        "edge:   INC B\n"  // 202 passes of 45 T-states from 54: 2.6 ms without an edge is a failure
        "        JR Z,fail\n"
        "        IN A,(0FEh)\n"
        "        XOR C\n"
        "        AND 40h\n"
        "        JR Z,edge\n"
        "        XOR C\n"
        "        LD C,A\n"
        "        RET\n"
        "fail:   LD A,3\n"
        "        OUT (0FEh),A\n"
        "        JR fail\n"
        "        END start\n";
    std::string out;
    ASSERT_EQ(assemble(base, source, "--bin", ".bin", &out), 0) << "pasmo: " << out;
    FILE* f = fopen((base + ".bin").c_str(), "rb");
    ASSERT_TRUE(f);
    Bytes code(4096);
    code.resize(fread(code.data(), 1, code.size(), f));
    fclose(f);
    TzxWriter w;
    for (const Bytes& b : loader_blocks(code, 40000, true)) w.standard(b);
    const Bytes payload = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0xA5, 0x5A, 0xC3};
    for (int i = 0; i < 3; i++)  // the last with a pause, whose edge ends its last pulse
        w.turbo(Bytes(payload.begin() + 4 * i, payload.begin() + 4 * i + 4), 2, 8, i == 2 ? 100 : 0, 1500, 500, 1000);
    std::string path = base + ".tzx";
    ASSERT_TRUE(write_tape_file(path, w.b));
    for (int model : {MODEL_48K, MODEL_128K})
        for (int fast : {1, 0}) {
            test_build_machine(model);
            test_screen.frame_hook = run_typer;
            settings.fast_load = fast;
            apply_settings();
            insert_tape(path.c_str());
            if (!fast) type_load_and_play();
            // Green when it has loaded, magenta when it gave up (colours the firmware's loader does not show).
            for (int i = 0; i < 1500 && (machine.last_fe_out & 7) != 4 && (machine.last_fe_out & 7) != 3; i++)
                test_run_frames(1);
            Bytes got;
            for (int i = 0; i < 12; i++) got.push_back(memory_read(uint32_t(50000 + i)));
            EXPECT_EQ(machine.last_fe_out & 7, 4) << model << " fast " << fast;
            EXPECT_EQ(got, payload) << model << " fast " << fast;
        }
    for (const char* ext : {".asm", ".bin", ".tzx"}) std::remove((base + ext).c_str());
}

TEST(MachineTape, HeadlessListsTapesAndReadsArchivesAndRefusesDamagedFiles) {
    std::string headless = std::string(QUORIL_BUILD_DIR) + "/quoril-headless --data " + QUORIL_SOURCE_DIR + "/data";
    std::string out;
    // --list-tape: a line per block, numbered, with the header's name, and nothing else run.
    std::string tzx = make_image(TZX_INFO);
    ASSERT_EQ(run_command(headless + " --list-tape " + tzx, &out, true), 0) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 13) << out;
    EXPECT_NE(out.find("    1  text                 test"), std::string::npos) << out;
    EXPECT_NE(out.find("Program: loader"), std::string::npos) << out;
    EXPECT_NE(out.find("Bytes: code"), std::string::npos) << out;
    EXPECT_EQ(out.find("frames="), std::string::npos) << out;
    // A snapshot in a ZIP archive runs as the snapshot itself does.
    std::string z80 = "machine_tape_test_archive.z80", zip = "machine_tape_test_archive.zip";
    std::string dump1 = "machine_tape_test_archive1.ram", dump2 = "machine_tape_test_archive2.ram";
    ASSERT_EQ(run_command(headless + " --model 48k --frames 120 --save-z80 " + z80, &out, true), 0) << out;
    FILE* f = fopen(z80.c_str(), "rb");
    ASSERT_TRUE(f);
    Bytes snapshot(1 << 20);
    snapshot.resize(fread(snapshot.data(), 1, snapshot.size(), f));
    fclose(f);
    ASSERT_TRUE(write_zip_file(zip, {{"info.txt", {'x'}}, {"GAME.Z80", snapshot}}));
    ASSERT_EQ(run_command(headless + " --snapshot " + z80 + " --frames 5 --ram-dump " + dump1, &out, true), 0) << out;
    ASSERT_EQ(run_command(headless + " --snapshot " + zip + " --frames 5 --ram-dump " + dump2, &out, true), 0) << out;
    ASSERT_EQ(run_command("cmp " + dump1 + " " + dump2, &out, true), 0) << out;
    // Damaged files are refused by name, by both programs, before anything runs.
    std::string csw = "machine_tape_test_damaged.csw";
    ASSERT_TRUE(write_tape_file(csw, Bytes(40, 0)));
    EXPECT_EQ(run_command(headless + " --tape " + csw + " --frames 1", &out, true), 1);
    EXPECT_NE(out.find(csw + ": not a CSW file"), std::string::npos) << out;
    EXPECT_EQ(run_command(headless + " --list-tape " + csw, &out, true), 1);
    EXPECT_NE(out.find(csw + ": not a CSW file"), std::string::npos) << out;
    EXPECT_EQ(run_command("env -u DISPLAY " + std::string(QUORIL_BUILD_DIR) + "/quoril " + csw, &out, true), 2);
    EXPECT_NE(out.find(csw + ": not a CSW file"), std::string::npos) << out;
    ASSERT_TRUE(write_zip_file(zip, {{"info.txt", {'x'}}}));
    EXPECT_EQ(run_command(headless + " --snapshot " + zip + " --frames 1", &out, true), 1);
    EXPECT_NE(out.find(zip + ": the ZIP archive holds no tape or snapshot"), std::string::npos) << out;
    for (const std::string& p : {tzx, z80, zip, dump1, dump2, csw}) std::remove(p.c_str());
}
