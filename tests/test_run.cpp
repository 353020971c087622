// Run sequence in-process on the test platform: the order of opening and closing, the exit
// status and the lines after each failure and after Escape, the message box that repeats them,
// and the palette in the screen's table.
#include "message/message.h"
#include "player/display.h"
#include "player/run.h"
#include "screen/screen_hook.h"
#include "screen/screen_keys.h"
#include "screen/screen_test.h"
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A frame of 0x08 bytes, or of what `head` begins it with.
struct TempStream {
    std::string name;
    explicit TempStream(const std::string& head = "", const char* file = "run_stream.bin")
        : name(testing::TempDir() + file) {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        std::string frame(5658, '\x08');
        frame.replace(0, head.size(), head);
        std::fwrite(frame.data(), 1, frame.size(), f);
        std::fclose(f);
    }
    ~TempStream() { std::remove(name.c_str()); }
};

int run_player(const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return player_run(static_cast<int>(copies.size()), argv.data());
}

// Every line goes to standard output and, at the end of the run, all of them to one message box
// (the test platform records every box; the real ones decide whether a box can be seen).
TEST(Run, Outcomes) {
    const TempStream stream;
    const TempStream png(std::string("\x89PNG\r\n\x1A\n", 8), "run_picture.png");
    const std::string missing = testing::TempDir() + "run_missing.bin";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool fail_screen;
        bool fail_sound;
        int fail_write;
        std::string output;
        int status;
        int wave_opens;
    } cases[] = {
        {"escape", {"p", stream.name}, false, false, 0, "", 0, 1},
        {"no file name", {"p", "-x"}, false, false, 0, "Filename requied!\n", 1, 0},
        {"missing file",
         {"p", missing},
         false,
         false,
         0,
         "File open error: " + missing + "\n",
         1,
         0},
        {"no display", {"p", stream.name}, true, false, 0, "Display open error!\n", 1, 0},
        // Refused before the window opens.
        {"a PNG picture",
         {"p", "-x", png.name},
         false,
         false,
         0,
         png.name + ": this looks like a PNG picture, not a stream; sorvel-encode makes streams " +
             "from pictures and videos\n",
         1,
         0},
        {"no sound",
         {"p", stream.name},
         false,
         true,
         0,
         "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n",
         1,
         1},
        {"sound lost while playing",
         {"p", stream.name},
         false,
         false,
         2,
         "MMSYSTEM ERROR: Error in waveOutWrite.",
         0,
         1},
    };
    for (const Case& c : cases) {
        wave_test_reset();
        screen_test_reset();
        screen_test().fail_open = c.fail_screen;
        wave_test().fail_open = c.fail_sound;
        wave_test().fail_write = c.fail_write;
        screen_test().on_update = [](int n) {
            if (n == 3) screen_keys_down(screen_vk_escape);
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_player(c.args), c.status) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(wave_test().opens, c.wave_opens) << c.name;
        EXPECT_EQ(screen_test().closes, screen_test().opens) << c.name;
        EXPECT_EQ(wave_test().frees, wave_test().allocs) << c.name;
        EXPECT_EQ(screen_test().title, c.wave_opens > 0 ? SORVEL_TITLE : "") << c.name;
        if (c.output.empty()) {
            EXPECT_TRUE(screen_test().boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(screen_test().boxes.size(), 1u) << c.name;
            EXPECT_EQ(screen_test().boxes[0].title, "sorvel-player") << c.name;
            EXPECT_EQ(screen_test().boxes[0].text, c.output) << c.name;
            EXPECT_EQ(screen_test().boxes[0].windows_open, 0) << c.name << ": window still open";
        }
    }
}

// With no file name the screen is asked for one (Windows' Open dialog from the Start menu): the
// chosen stream plays; none chosen is the missing file name, as before; a name given is never
// asked for.
TEST(Run, NoFileNameAsksTheScreen) {
    const TempStream stream;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string chosen;
        int status;
        std::string output;
        int choices;
    } cases[] = {
        {"chosen", {"p"}, stream.name, 0, "", 1},
        {"none chosen", {"p", "-x"}, "", 1, "Filename requied!\n", 1},
        {"given", {"p", stream.name}, "unused", 0, "", 0},
    };
    for (const Case& c : cases) {
        wave_test_reset();
        screen_test_reset();
        screen_test().chosen = c.chosen;
        screen_test().on_update = [](int n) {
            if (n == 3) screen_keys_down(screen_vk_escape);
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_player(c.args), c.status) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(screen_test().choices, c.choices) << c.name;
        EXPECT_EQ(wave_test().opens, c.status == 0 ? 1 : 0) << c.name;
    }
}

// A close request ends the process from inside the play loop, as the real layers do after the
// close hook: the hook must have stopped the sound by then. After the run no hook is left.
TEST(Run, CloseRequestStopsTheSoundFirst) {
    const TempStream stream;
    wave_test_reset();
    screen_test_reset();
    screen_test().on_update = [](int n) {
        if (n != 3) return;
        screen_call_close_hook();
        const bool stopped = wave_test().closes == 1 && wave_test().frees == wave_test().allocs;
        std::_Exit(stopped ? 0 : 1);
    };
    EXPECT_EXIT(run_player({"p", stream.name}), testing::ExitedWithCode(0), "");

    wave_test_reset();
    screen_test_reset();
    screen_test().on_update = [](int n) {
        if (n == 3) screen_keys_down(screen_vk_escape);
    };
    EXPECT_EQ(run_player({"p", stream.name}), 0);
    const int closes = wave_test().closes;
    screen_call_close_hook();
    EXPECT_EQ(wave_test().closes, closes);
}

// The box keeps the first message_keep bytes of a long run of lines; standard output has all.
TEST(Run, LongNameCutInTheBoxOnly) {
    const std::string name(message_keep + 100, 'n');
    screen_test_reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_player({"p", name}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File open error: " + name + "\n");
    ASSERT_EQ(screen_test().boxes.size(), 1u);
    EXPECT_EQ(screen_test().boxes[0].text, ("File open error: " + name).substr(0, message_keep));
}

// The colour table after the display opens: the palette's colours in entries 0 to 15, each with
// red, green and blue in their own bytes, black beyond up to the on-screen display's entries
// (253 to 255: its panel, bar track and ink).
TEST(Display, LoadsThePaletteIntoTheColourTable) {
    screen_test_reset();
    ASSERT_EQ(player_open_display(), 1);
    const struct {
        int entry;
        int red, green, blue;
    } want[] = {{0, 31, 31, 31},     {2, 147, 68, 68},    {9, 108, 79, 0}, {13, 174, 255, 170},
                {15, 168, 168, 168}, {16, 0, 0, 0},       {252, 0, 0, 0},  {253, 20, 20, 20},
                {254, 96, 96, 96},   {255, 242, 242, 242}};
    for (const auto& w : want) {
        const screen_colour& c = screen_test().colours[static_cast<std::size_t>(w.entry)];
        EXPECT_EQ(c.red, w.red) << w.entry;
        EXPECT_EQ(c.green, w.green) << w.entry;
        EXPECT_EQ(c.blue, w.blue) << w.entry;
        EXPECT_EQ(c.reserved, 0) << w.entry;
    }
    player_close_display();
}

} // namespace
