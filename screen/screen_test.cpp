// Test platform of the screen: the screen calls without a window. Paints are recorded as hashes
// with the virtual time, message boxes as their title and text; keys come from the test's script.
//
// Implemented:
// - open (scripted to fail), update, close, the colour table and message boxes, all recorded;
//   with each paint the on-screen display it would show
// - keys from the test's script through screen_keys, as the real layers take them
// - full screen as a flag, a dropped file from the test's script
// Missing:
// - a window, and so a close request
#include "screen_test.h"

#include "screen.h"
#include "screen_keys.h"
#include "wave/wave.h"

#include <algorithm>

namespace {
screen_test_state state;
const std::uint8_t* pixels;
std::string taken; // the drop last taken
} // namespace

screen_test_state& screen_test() {
    return state;
}

void screen_test_reset() {
    state = screen_test_state{};
    pixels = nullptr;
    screen_keys_reset();
}

std::uint64_t screen_test_hash(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < count; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

int screen_open(const char* title, int width, int height) {
    if (state.fail_open) return 0;
    ++state.opens;
    state.title = title;
    state.width = width;
    state.height = height;
    state.colours = {};
    return 1;
}

int screen_update(const std::uint8_t* p) {
    pixels = p;
    screen_keys_pump_begin();
    const std::size_t count = static_cast<std::size_t>(state.width) * state.height;
    const screen_overlay* overlay = screen_overlay_current();
    state.paints.push_back({screen_test_hash(pixels, count), wave_now_ms(), overlay != nullptr,
                            overlay ? *overlay : screen_overlay{}});
    if (state.on_update) state.on_update(static_cast<int>(state.paints.size()) - 1);
    return 1;
}

void screen_close() {
    pixels = nullptr;
    ++state.closes;
}

void screen_toggle_full_screen() {
    state.full_screen = !state.full_screen;
}

const char* screen_take_drop() {
    if (state.drop.empty()) return nullptr;
    taken = state.drop;
    state.drop.clear();
    return taken.c_str();
}

void screen_set_colours(const screen_colour* colours, int count) {
    std::copy(colours, colours + count, state.colours.begin());
}

const char* screen_choose_stream() {
    ++state.choices;
    return state.chosen.empty() ? nullptr : state.chosen.c_str();
}

void screen_message(const char* title, const char* text) {
    state.boxes.push_back({title, text, state.opens - state.closes});
}
