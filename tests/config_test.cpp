// The settings file: its lines parsed and refused, its text written back, the file read at start-up (a damaged
// one gives a message and the defaults), written only when something changed, and where it is looked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/machine.h"
#include "front/config.h"
#include "ui/filemgr.h"
#include "video/video.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Config, LinesAreParsedOrRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;  // part of the message, for refusals
    } cases[] = {
        {"", true, ""},
        {"# comment\n\n   \t\nmodel = 48k\n", true, ""},
        {"model=plus3\r\njoystick =cursor\nframeskip = 3\nsound = off\n", true, ""},
        {"future_key = anything\n", true, ""},
        {"model = zx81\n", false, "line 1: unknown model 'zx81'"},
        {"\nmodel 48k\n", false, "line 2: not a key = value"},
        {"sound = maybe\n", false, "sound must be on or off"},
        {"frameskip = 6\n", false, "frameskip"},
        {"window_width = -5\n", false, "window_width"},
        {"tape_directory = relative/dir\n", false, "absolute"},
        {"joystick = fuller\n", false, "unknown joystick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigValues v;
        char error[256] = "";
        EXPECT_EQ(config_parse(c.text, &v, error, sizeof error), c.ok);
        EXPECT_NE(strstr(error, c.error), nullptr) << error;
        if (!c.ok) {
            ConfigValues untouched;
            EXPECT_EQ(v.model, untouched.model);  // a refused file changes nothing
        }
    }
    ConfigValues v;
    char error[64];
    ASSERT_TRUE(config_parse("model=plus3\njoystick =cursor\nframeskip = 3\nsound = off\n", &v, error, sizeof error));
    EXPECT_EQ(v.model, MODEL_PLUS3);
    EXPECT_EQ(v.joystick, JOY_CURSOR);
    EXPECT_EQ(v.frameskip, 3);
    EXPECT_EQ(v.sound, 0);
}

TEST(Config, WrittenTextReadsBackTheSameValues) {
    ConfigValues a;
    a.model = MODEL_48K;
    a.joystick = JOY_SINCLAIR2;
    a.ay_sound = 0;
    a.fast_load = 0;
    a.frameskip = -1;
    a.filter = 1;
    a.mask = 0;
    a.fullscreen = 1;
    a.window_width = 960;
    a.window_height = 720;
    snprintf(a.snapshot_directory, sizeof a.snapshot_directory, "/home/u/snaps = games");
    snprintf(a.tape_directory, sizeof a.tape_directory, "/home/u/tapes");
    char text[CONFIG_TEXT_SIZE];
    ASSERT_GT(config_format(a, text, sizeof text), 0u);
    ConfigValues b;
    char error[128] = "";
    ASSERT_TRUE(config_parse(text, &b, error, sizeof error)) << error << "\n" << text;
    char again[CONFIG_TEXT_SIZE];
    config_format(b, again, sizeof again);
    EXPECT_STREQ(text, again);
    EXPECT_STREQ(b.snapshot_directory, "/home/u/snaps = games");
    EXPECT_EQ(b.window_width, 960);
    EXPECT_EQ(b.fullscreen, 1);
    EXPECT_EQ(config_format(a, text, 40), 0u);  // too small a buffer gives nothing rather than half a file
}

TEST(Config, TheFileIsReadAtStartAndWrittenWhenSomethingChanged) {
    std::string dir = testing::TempDir() + "config_test_file";
    mkdir(dir.c_str(), 0755);
    // QUORIL_CONFIG names the file; the directories above it are made when it is written.
    std::string path = dir + "/deep/er/quoril.conf";
    remove(path.c_str());
    setenv("QUORIL_CONFIG", path.c_str(), 1);
    ASSERT_STREQ(config_path(), path.c_str());

    // No file: the defaults, silently; the first write makes the file and its directories.
    settings_defaults();
    config_load();
    EXPECT_EQ(settings.model, MODEL_128K);
    settings.model = MODEL_48K;
    settings.joystick = JOY_CURSOR;
    snprintf(filemgr.slots[BROWSE_TAPE].directory, BROWSER_DIR_SIZE, "/tmp");
    config_save();
    std::string text = read_all(path);
    EXPECT_NE(text.find("model = 48k\n"), std::string::npos) << text;
    EXPECT_NE(text.find("joystick = cursor\n"), std::string::npos) << text;
    EXPECT_NE(text.find("tape_directory = /tmp\n"), std::string::npos) << text;

    // Read back in a "new run"; nothing changed, so nothing is written (the hand-made text stays).
    write_all(path, text + "# kept\n");
    settings_defaults();
    filemgr.slots[BROWSE_TAPE].directory[0] = 0;
    config_load();
    EXPECT_EQ(settings.model, MODEL_48K);
    EXPECT_EQ(settings.joystick, JOY_CURSOR);
    EXPECT_STREQ(filemgr.slots[BROWSE_TAPE].directory, "/tmp");
    config_save();
    EXPECT_NE(read_all(path).find("# kept"), std::string::npos);

    // A damaged file: a message naming the file and the line, and every setting at its default.
    write_all(path, "joystick = cursor\nmodel = zx81\n");
    settings_defaults();
    testing::internal::CaptureStderr();
    config_load();
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(path + ": line 2: unknown model 'zx81'"), std::string::npos) << message;
    EXPECT_EQ(settings.model, MODEL_128K);
    EXPECT_EQ(settings.joystick, JOY_KEMPSTON);
    config_save();  // nothing chosen since: the damaged file stays for the user to see
    EXPECT_EQ(read_all(path), "joystick = cursor\nmodel = zx81\n");

    // A file that is not text is damaged too.
    write_all(path, std::string("model = 48k\n\0\x01", 14));
    testing::internal::CaptureStderr();
    config_load();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a text file"), std::string::npos);
    EXPECT_EQ(settings.model, MODEL_128K);
    unsetenv("QUORIL_CONFIG");
}

}  // namespace
