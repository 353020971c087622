// The Win32 window in-process (run under Wine with a display): the screen-saver setting is off
// while the window is open and the user's own setting comes back at close; key messages reach
// last_key, and a tap within one pump is still seen once.
#include "screen/screen.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr const char* title = "sorvel screen test";
constexpr int width = 32, height = 16;

BOOL saver_active() {
    BOOL active = 2;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active;
}

TEST(ScreenWin32, ScreenSaverOffWhileOpenThenAsBefore) {
    for (BOOL before : {TRUE, FALSE}) {
        SCOPED_TRACE(before ? "saver was on" : "saver was off");
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(before), nullptr, 0);
        ASSERT_EQ(saver_active(), before);
        ASSERT_EQ(screen_open(title, width, height), 1);
        EXPECT_EQ(saver_active(), FALSE);
        screen_close();
        EXPECT_EQ(saver_active(), before);
    }
}

// Each step posts key messages to the window, then runs one update; last_key after each update.
TEST(ScreenWin32, KeyMessagesReachLastKey) {
    ASSERT_EQ(screen_open(title, width, height), 1);
    HWND window = FindWindowA(nullptr, title);
    ASSERT_NE(window, nullptr);
    const std::vector<std::uint8_t> pixels(width * height, 0);
    struct Step {
        std::vector<std::pair<UINT, WPARAM>> posted;
        int last_key;
    };
    const Step steps[] = {
        {{}, -1},
        {{{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}}, VK_ESCAPE}, // a tap is seen once
        {{}, -1},
        {{{WM_KEYDOWN, 'A'}}, 'A'}, // held
        {{{WM_KEYDOWN, 'A'}}, 'A'}, // repeat
        {{{WM_KEYDOWN, 'B'}}, 'B'},
        {{{WM_KEYUP, 'A'}}, -1}, // any release clears it
    };
    for (const Step& step : steps) {
        for (const auto& m : step.posted)
            PostMessageA(window, m.first, m.second, 0);
        EXPECT_EQ(screen_update(pixels.data()), 1);
        EXPECT_EQ(last_key, step.last_key);
    }
    screen_close();
}

} // namespace
