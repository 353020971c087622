// The Win32 window in-process (run under Wine with a display): the screen-saver setting is off
// while the window is open and the user's own setting comes back at close; key messages reach
// last_key, and a tap within one pump is still seen once; Alt+Enter and a double-click ask for
// full screen, which covers the monitor and gives the window back; a dropped file's name is kept
// in UTF-8, once.
#include "screen/screen.h"
#include "screen/screen_keys.h"

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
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

// The queued keys' codes, the queue emptied.
std::vector<int> queued() {
    std::vector<int> vks;
    screen_key_event e{};
    while (screen_next_key(e))
        vks.push_back(e.vk);
    return vks;
}

TEST(ScreenWin32, FullScreenRequestsAndTheMonitor) {
    ASSERT_EQ(screen_open(title, width, height), 1);
    HWND window = FindWindowA(nullptr, title);
    ASSERT_NE(window, nullptr);
    const std::vector<std::uint8_t> pixels(width * height, 0);
    queued();
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);           // Alt+Enter
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29 | 1 << 30); // held: nothing
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);                    // Enter alone: a key
    PostMessageA(window, WM_LBUTTONDBLCLK, 0, 0);
    screen_update(pixels.data());
    EXPECT_EQ(queued(),
              (std::vector<int>{screen_vk_full_screen, VK_RETURN, screen_vk_full_screen}));

    RECT before{}, client{};
    GetWindowRect(window, &before);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    screen_toggle_full_screen();
    screen_update(pixels.data());
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, monitor.rcMonitor.right - monitor.rcMonitor.left);
    EXPECT_EQ(client.bottom, monitor.rcMonitor.bottom - monitor.rcMonitor.top);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_CAPTION, 0);
    screen_toggle_full_screen();
    screen_update(pixels.data());
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    screen_close();
}

// A drop as the shell hands it over: a DROPFILES block with wide names; the last is kept.
TEST(ScreenWin32, DroppedFileInUtf8) {
    ASSERT_EQ(screen_open(title, width, height), 1);
    HWND window = FindWindowA(nullptr, title);
    ASSERT_NE(window, nullptr);
    const std::vector<std::uint8_t> pixels(width * height, 0);
    const wchar_t names[] = L"C:\\first.sorvel\0C:\\dropped\\h\u00e9.sorvel\0";
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof names);
    ASSERT_NE(drop, nullptr);
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(files + 1, names, sizeof names);
    GlobalUnlock(drop);
    EXPECT_EQ(screen_take_drop(), nullptr);
    PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    screen_update(pixels.data());
    const char* taken = screen_take_drop();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::string(taken), "C:\\dropped\\h\xc3\xa9.sorvel");
    EXPECT_EQ(screen_take_drop(), nullptr); // taken once
    screen_close();
}

} // namespace
