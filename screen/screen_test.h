// Test platform of the screen: no window; records the colour table and what was painted, and lets
// a test script keys.
#pragma once
#include "screen.h"
#include "screen_overlay.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct screen_test_paint {
    std::uint64_t hash;     // FNV-1a of the painted width x height bytes
    std::uint32_t clock_ms; // wave_now_ms() when it was painted
    bool overlay_shown;     // the on-screen display was drawn over it, as overlay says
    screen_overlay overlay;
};

struct screen_test_box {
    std::string title;
    std::string text;
    int windows_open; // screen_open calls not yet closed when the box was shown
};

struct screen_test_state {
    bool fail_open = false;
    int opens = 0;
    int closes = 0;
    std::string title;
    int width = 0;
    int height = 0;
    std::array<screen_colour, 256> colours{}; // the colour table
    std::vector<screen_test_paint> paints;
    std::vector<screen_test_box> boxes; // every screen_message, as if no terminal were there
    std::string chosen; // what screen_choose_stream gives, as if chosen in a dialog; empty: none
    int choices = 0;    // screen_choose_stream calls
    bool full_screen = false; // screen_toggle_full_screen turns it over
    // What the next screen_take_drop gives, as if dropped on the window; empty: nothing. Taken,
    // it is cleared.
    std::string drop;
    // Called inside every screen_update after the paint, with the update's number (0 first);
    // a test presses and releases keys from here through screen_keys_down / screen_keys_up.
    std::function<void(int)> on_update;
};

screen_test_state& screen_test();
// Forgets everything recorded and scripted, and resets the keys.
void screen_test_reset();
std::uint64_t screen_test_hash(const std::uint8_t* bytes, std::size_t count);
