// The default firmware on every model: start-up text read from screen memory, and the headless runner typing
// PRINT 6*7 with the result read back from its screenshot; ROM errors and bad arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/machine_support.h"
#include "tests/run_command.h"
#include "tools/png_file.h"
#include "tools/screen_text.h"

namespace {

// Start-up line of the default firmware (OpenSE BASIC).
const char* const BOOT_TEXT = "\x7f 1981 Nine Tiles Networks Ltd";

// The first test indexes this by model number, so the order must follow the constants from
// MODEL_48K to MODEL_PLUS3. The strings are also passed to the runner as --model values.
const char* const model_names[] = {"48k", "64k", "128k", "plus2", "plus3"};

ScreenFont firmware_font() {
    ScreenFont font;
    std::string rom = std::string(QUORIL_SOURCE_DIR) + "/data/spectrum.rom.gz";
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failed load the caller still runs on with this font.
    EXPECT_TRUE(screen_font_load(rom.c_str(), &font)) << rom;
    return font;
}

// Text of the screen the machine shows now.
std::string shown_text(const ScreenFont& font) {
    // Bank 5 is the normal screen. With bit 3 of port 0x7FFD set the offset is 0x8000, two 16K
    // pages further, which gives bank 7.
    return screen_text_from_memory(font,
                                   memory_store + STORE_RAM_OFFSET + 5 * PAGE_SIZE_16K + machine.screen_bank_offset);
}

std::string headless() { return std::string(QUORIL_BUILD_DIR) + "/quoril-headless"; }
std::string data_dir() { return std::string(QUORIL_SOURCE_DIR) + "/data"; }

}  // namespace

TEST(MachineBoot, EveryModelShowsTheFirmwareStartUpText) {
    ScreenFont font = firmware_font();
    for (int model = MODEL_48K; model <= MODEL_PLUS3; model++) {
        test_build_machine(model);
        test_run_frames(150);
        std::string text = shown_text(font);
        EXPECT_NE(text.find(BOOT_TEXT), std::string::npos) << model_names[model] << ":\n" << text;
    }
}

TEST(MachineBoot, HeadlessTypesPrintAndTheScreenshotShowsTheResult) {
    ScreenFont font = firmware_font();
    for (const char* model : model_names) {
        std::string png = std::string(QUORIL_BUILD_DIR) + "/machine_test_" + model + ".png";
        std::string out;
        // The doubled backslash leaves a backslash and an n inside the shell's single quotes, so
        // the runner itself has to turn the pair into ENTER.
        int status = run_command(headless() + " --data " + data_dir() + " --model " + model +
                                     " --type 'PRINT 6*7\\n' --frames 300 --screenshot " + png,
                                 &out);
        ASSERT_EQ(status, 0) << model;
        // Starting at size - 2 skips the final newline, so the search finds the one before the
        // last line: for "a\nb\n" it starts at 2, finds 1 and leaves "b\n". With a single line
        // nothing is found and the whole output is used.
        size_t last = out.find_last_of('\n', out.size() - 2);
        std::string line = out.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line.rfind("frames=300 tstates=", 0), 0u) << line;
        EXPECT_NE(line.find(" speed="), std::string::npos) << line;
        std::vector<uint32_t> pixels;
        int w, h;
        // ASSERT, because w and h are uninitialised until the read succeeds.
        ASSERT_TRUE(png_read_rgb(png.c_str(), &pixels, &w, &h));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        std::string text = screen_text_from_pixels(font, pixels, w, h);
        // The added newlines make 42 match only as a complete line, even at the top or bottom of
        // the screen; 142 would not pass.
        EXPECT_NE(("\n" + text + "\n").find("\n42\n"), std::string::npos) << model << ":\n" << text;
        std::remove(png.c_str());
    }
}

TEST(MachineBoot, RamDumpHoldsTheEightBanks) {
    std::string dump = std::string(QUORIL_BUILD_DIR) + "/machine_test_ram.bin";
    std::string out;
    ASSERT_EQ(run_command(headless() + " --data " + data_dir() + " --model 128k --frames 5 --ram-dump " + dump, &out),
              0);
    // Opened at the end, so tellg gives the file size: 8 banks * 16384 = 131072. A file that did
    // not open gives -1 and fails too.
    std::ifstream f(dump, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(f.tellg()), 131072L);
    std::remove(dump.c_str());
}

TEST(MachineBoot, MissingRomImagesEndWithTheirMessageAndStatusOne) {
    std::string empty = std::string(QUORIL_BUILD_DIR) + "/machine_test_empty_data";
    std::string only_roms = std::string(QUORIL_BUILD_DIR) + "/machine_test_no_if1";
    std::string out;
    // Clears leftovers of an interrupted run, then prepares one directory without images and one
    // lacking just the Interface 1 image.
    run_command("rm -rf " + empty + " " + only_roms + " && mkdir -p " + empty + " " + only_roms + " && cp " +
                    data_dir() + "/*.rom.gz " + only_roms + " && rm " + only_roms + "/if1-v2.rom.gz",
                &out);
    EXPECT_EQ(run_command(headless() + " --data " + empty + " --frames 1", &out), 1);
    EXPECT_EQ(out, "Can't open ROM file\n");
    // The +3 needs the image as well, although it runs with the interface off.
    for (const char* model : {"48k", "plus3"}) {
        EXPECT_EQ(run_command(headless() + " --data " + only_roms + " --model " + model + " --frames 1", &out), 1);
        EXPECT_EQ(out, "Can't open Interface1 ROM file\n") << model;
    }
    run_command("rm -rf " + empty + " " + only_roms, &out);
}

TEST(MachineBoot, BadArgumentsGiveUsageAndStatusTwo) {
    std::string out;
    // In order: unknown model, missing value, negative count, unknown option, unknown escape,
    // stray word.
    for (const char* args : {"--model 16k", "--frames", "--frames -3", "--bogus", "--type '\\x'", "extra"})
        EXPECT_EQ(run_command(headless() + " " + args, &out), 2) << args;
}
