// Run sequence in-process on the test platform: the order of opening and closing and the exit
// status after display and sound failures and after Escape; the palette in the screen's table.
#include "player/display.h"
#include "player/run.h"
#include "screen/screen_keys.h"
#include "screen/screen_test.h"
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct TempStream {
    std::string name = testing::TempDir() + "run_stream.bin";
    TempStream() {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        const std::string frame(5658, '\x08');
        std::fwrite(frame.data(), 1, frame.size(), f);
        std::fclose(f);
    }
    ~TempStream() { std::remove(name.c_str()); }
};

int run_player(const std::string& name) {
    std::string arg0 = "sorvel-player", arg1 = name;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    return player_run(2, argv);
}

TEST(Run, Outcomes) {
    struct Case {
        const char* name;
        bool fail_screen;
        bool fail_sound;
        const char* output;
        int status;
        int wave_opens;
    } cases[] = {
        {"escape", false, false, "", 0, 1},
        {"no display", true, false, "Display open error!\n", 1, 0},
        {"no sound", false, true,
         "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n", 1, 1},
    };
    const TempStream stream;
    for (const Case& c : cases) {
        wave_test_reset();
        screen_test_reset();
        screen_test().fail_open = c.fail_screen;
        wave_test().fail_open = c.fail_sound;
        screen_test().on_update = [](int n) {
            if (n == 3) screen_keys_down(screen_vk_escape);
        };
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_player(stream.name), c.status) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(wave_test().opens, c.wave_opens) << c.name;
        EXPECT_EQ(screen_test().closes, screen_test().opens) << c.name;
        EXPECT_EQ(wave_test().frees, wave_test().allocs) << c.name;
        EXPECT_EQ(screen_test().title, c.fail_screen ? "" : SORVEL_TITLE);
    }
}

// The colour table after the display opens: the palette's colours in entries 0 to 15, each with
// red, green and blue in their own bytes, and black beyond.
TEST(Display, LoadsThePaletteIntoTheColourTable) {
    screen_test_reset();
    ASSERT_EQ(player_open_display(), 1);
    const struct {
        int entry;
        int red, green, blue;
    } want[] = {{0, 31, 31, 31},     {2, 147, 68, 68}, {9, 108, 79, 0}, {13, 174, 255, 170},
                {15, 168, 168, 168}, {16, 0, 0, 0},    {255, 0, 0, 0}};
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
