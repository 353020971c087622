// SDL screen rules: keys to Windows virtual-key codes, what a key event does to last_key, and
// which video drivers count as a display.
#include "screen/screen_sdl_rules.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

// The keycode decides where it names a key, so SDLK_a found at the Q position still gives 65. For
// a character with no code of its own the scancode decides: 0x0444 at SDL_SCANCODE_A gives 65 too.
// With neither usable, as in the last row, the result is 0.
TEST(ScreenSdlRules, VirtualKeyCodes) {
    struct Case {
        const char* name;
        // The key's meaning under the current layout; the scancode below is its physical position,
        // whatever the layout.
        int keycode;
        int scancode;
        int vk;
    } cases[] = {
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
        {"A", SDLK_a, SDL_SCANCODE_A, 65},
        {"Z", SDLK_z, SDL_SCANCODE_Z, 90},
        {"A on a layout that puts it where Q is", SDLK_a, SDL_SCANCODE_Q, 65},
        {"0", SDLK_0, SDL_SCANCODE_0, 48},
        {"9", SDLK_9, SDL_SCANCODE_9, 57},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, 112},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, 123},
        {"F13", SDLK_F13, SDL_SCANCODE_F13, 124},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, 38},
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
        {"either Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {"either Ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
        {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, 103},
        {"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {"Cyrillic letter on the A key", 0x0444, SDL_SCANCODE_A, 65},
        {"another character on the 1 key", 0x0451, SDL_SCANCODE_1, 49},
        {"Cyrillic letter on the semicolon key", 0x0436, SDL_SCANCODE_SEMICOLON, 186},
        {"unknown key", 0x12345, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_sdl_vk(c.keycode, c.scancode), c.vk) << c.name;
}

// Alt makes a key a system key, which is ignored unless it is a press of F4 or either Enter. Ctrl
// held together with Alt cancels that, so AltGr characters still arrive as keys and Ctrl+Alt+Enter
// stores 13 instead of toggling full screen.
TEST(ScreenSdlRules, KeyEvents) {
    struct Case {
        const char* name;
        bool down;
        int keycode;
        // Modifiers held during the event; the left or right bit of a modifier is enough. The rows
        // for the Alt keys themselves pass KMOD_NONE, so those must be recognised by keycode and
        // not by this mask.
        unsigned mod;
        screen_sdl_key_kind kind;
        // Compared only for screen_sdl_key_down; the 0 in the other rows is not checked.
        int vk;
    } cases[] = {
        {"key-down stores its code", true, SDLK_ESCAPE, KMOD_NONE, screen_sdl_key_down, 27},
        {"with Shift or Ctrl it still counts", true, SDLK_a, KMOD_LSHIFT | KMOD_LCTRL,
         screen_sdl_key_down, 65},
        {"any key-up clears", false, SDLK_a, KMOD_NONE, screen_sdl_key_up, 0},
        {"F10 down is a system key", true, SDLK_F10, KMOD_NONE, screen_sdl_key_ignore, 0},
        {"F10 up too", false, SDLK_F10, KMOD_NONE, screen_sdl_key_ignore, 0},
        {"Alt itself", true, SDLK_LALT, KMOD_NONE, screen_sdl_key_ignore, 0},
        {"right Alt released", false, SDLK_RALT, KMOD_NONE, screen_sdl_key_ignore, 0},
        {"a key while Alt is held", true, SDLK_ESCAPE, KMOD_LALT, screen_sdl_key_ignore, 0},
        {"its release while Alt is held", false, SDLK_ESCAPE, KMOD_RALT, screen_sdl_key_ignore, 0},
        {"Ctrl+Alt (AltGr) types as usual", true, SDLK_q, KMOD_LCTRL | KMOD_RALT,
         screen_sdl_key_down, 81},
        {"Alt+F4 asks to close", true, SDLK_F4, KMOD_LALT, screen_sdl_key_close, 0},
        {"F4 alone is a key", true, SDLK_F4, KMOD_NONE, screen_sdl_key_down, 115},
        {"Alt+F4 released", false, SDLK_F4, KMOD_LALT, screen_sdl_key_ignore, 0},
        {"Alt+Enter toggles full screen", true, SDLK_RETURN, KMOD_RALT, screen_sdl_key_full_screen,
         0},
        {"Alt+keypad Enter too", true, SDLK_KP_ENTER, KMOD_LALT, screen_sdl_key_full_screen, 0},
        {"Alt+Enter released", false, SDLK_RETURN, KMOD_LALT, screen_sdl_key_ignore, 0},
        {"Ctrl+Alt+Enter is not it", true, SDLK_RETURN, KMOD_LCTRL | KMOD_LALT, screen_sdl_key_down,
         13},
    };
    for (const Case& c : cases) {
        // Scancode 0 is SDL_SCANCODE_UNKNOWN, so each expected code here has to come from the
        // keycode alone.
        const screen_sdl_key_action a = screen_sdl_key_event(c.down, c.keycode, 0, c.mod);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        if (c.kind == screen_sdl_key_down) {
            EXPECT_EQ(a.vk, c.vk) << c.name;
        }
    }
}

// A driver without a display counts only when it was asked for by name. The request is a
// comma-separated list whose entries are compared whole and without regard to case: "x11,dummy"
// admits dummy, while "dumm" and "dummyx" do not. With no current driver the answer is false,
// whatever was requested.
TEST(ScreenSdlRules, DisplayDrivers) {
    struct Case {
        const char* current;
        const char* requested;
        bool accepted;
    } cases[] = {
        // clang-format off
        {"x11", nullptr, true},
        {"wayland", "x11", true},    // SDL moved on to another real driver
        {"offscreen", nullptr, false},
        {"offscreen", "x11", false}, // the fallback after x11 failed
        {"dummy", nullptr, false},
        {"offscreen", "offscreen", true},
        {"dummy", "DUMMY", true},
        {"dummy", "x11,dummy", true},
        {"dummy", "dumm", false},
        {"dummy", "dummyx", false},
        {"offscreen", "", false},
        {nullptr, "x11", false},
        // clang-format on
    };
    // Null pointers are replaced by text in the message because streaming a null const char* is
    // undefined behaviour.
    for (const Case& c : cases)
        EXPECT_EQ(screen_sdl_driver_accepted(c.current, c.requested), c.accepted)
            << (c.current ? c.current : "(none)") << " / "
            << (c.requested ? c.requested : "(unset)");
}

// A Wayland desktop is asked for its own driver first, unless the user named drivers.
TEST(ScreenSdlRules, DriverRequest) {
    // An empty string counts as unset for both inputs: an empty request still yields
    // "wayland,x11", and an empty display name yields nullptr. x11 stays second in the list so
    // that SDL can fall back to it.
    struct Case {
        const char* requested;
        const char* wayland_display;
        const char* asked; // nullptr: SDL's own order
    } cases[] = {
        {nullptr, "wayland-1", "wayland,x11"}, {"", "wayland-1", "wayland,x11"},
        {nullptr, nullptr, nullptr},           {nullptr, "", nullptr},
        {"x11", "wayland-1", nullptr},         {"dummy", "wayland-1", nullptr},
    };
    for (const Case& c : cases) {
        const char* asked = screen_sdl_driver_request(c.requested, c.wayland_display);
        // Compares the text, not the pointers. Both sides turn nullptr into the same word, so a
        // row expecting SDL's own order passes when nothing is asked.
        EXPECT_STREQ(asked ? asked : "(none)", c.asked ? c.asked : "(none)")
            << (c.requested ? c.requested : "(unset)") << " / "
            << (c.wayland_display ? c.wayland_display : "(unset)");
    }
}

// A message box is tried unless only drivers without a display were asked for.
TEST(ScreenSdlRules, MessageBoxDrivers) {
    // One entry that is not dummy or offscreen is enough, at either end of the list. Entries are
    // compared whole, so "dummyx" is some other driver and leaves the box possible, while
    // "Offscreen" matches despite its capital.
    struct Case {
        const char* requested;
        bool possible;
    } cases[] = {
        {nullptr, true},     {"", true},           {"x11", true},
        {"dummy", false},    {"Offscreen", false}, {"dummy,offscreen", false},
        {"dummy,x11", true}, {"x11,dummy", true},  {"dummyx", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_sdl_box_possible(c.requested), c.possible)
            << (c.requested ? c.requested : "(unset)");
}

// The desktop's scale: GDK_SCALE first where it is a whole scale, else Xft.dpi over 96, else 1.
TEST(ScreenSdlRules, DesktopScale) {
    // Worked values: 144 / 96 = 1.5 and 120 / 96 = 1.25, while 9600 / 96 = 100 is dropped and
    // leaves 1. The resource name has to match in full from the start of its line, wherever that
    // line stands in the text.
    struct Case {
        const char* resources;
        const char* gdk_scale;
        double scale;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"", "", 1},
        {"Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", nullptr, 1.5},
        {"Xft.dpi: 120", nullptr, 1.25},   // the last line without its newline
        {"Xft.dpi:\t96\r\n", nullptr, 1},  // a carriage return left in
        {"Xft.dpi:\tlarge\n", nullptr, 1}, // not a number
        {"Xft.dpi:\t192x\n", nullptr, 1},  // not wholly one
        {"Xft.dpi:\t-192\n", nullptr, 1},  // no scale
        {"Xft.dpi:\t0\n", nullptr, 1},     // none
        {"*Xft.dpi:\t192\n", nullptr, 1},  // another resource's name
        {"Xft.dpix:\t192\n", nullptr, 1},  // another resource's name
        {"Xft.dpi:\t96\n", "2", 2},        // GDK_SCALE first
        {"Xft.dpi:\t192\n", "1", 1},       // also when it says 1
        {"Xft.dpi:\t192\n", "1.5", 2},     // not a whole scale: Xft.dpi's
        {nullptr, "0", 1},                 // not a scale
        {nullptr, "two", 1},               // nor this
        {"Xft.dpi:\t9600\n", nullptr, 1},  // beyond any screen: ignored
    };
    // Exact comparison of doubles holds here because 1, 1.25, 1.5 and 2 have exact binary forms.
    for (const Case& c : cases)
        EXPECT_EQ(screen_sdl_desktop_scale(c.resources, c.gdk_scale), c.scale)
            << (c.resources ? c.resources : "(none)") << " / "
            << (c.gdk_scale ? c.gdk_scale : "(unset)");
}

// The window's size at a scale, capped in its shape to the room the screen has.
TEST(ScreenSdlRules, ScaledSize) {
    // When the scaled size exceeds the room, the smaller of room_w / 608 and room_h / 352 replaces
    // the scale, and the other side is rounded to the nearest pixel. For 4 in 1920x1080 the ratios
    // are 3.158 and 3.068, so the height becomes 1080 and the width 608 * 3.068 = 1865. The last
    // row shows the cap shrinking the window below scale 1.
    struct Case {
        double scale;
        // 0 by 0 means no limit is known: scale 2 then gives the full 1216x704.
        int room_w, room_h;
        int w, h;
    } cases[] = {
        {1, 0, 0, 608, 352},          {2, 0, 0, 1216, 704},        {1.5, 1920, 1080, 912, 528},
        {1.25, 1920, 1080, 760, 440}, {2, 1024, 768, 1024, 593},   {2, 1280, 600, 1036, 600},
        {3, 1920, 1080, 1824, 1056},  {4, 1920, 1080, 1865, 1080}, {1, 300, 100, 173, 100},
    };
    for (const Case& c : cases) {
        // Both are filled in by the call; starting from 0, which no row expects, makes a result
        // left unset fail.
        int w = 0, h = 0;
        screen_sdl_scaled_size(608, 352, c.scale, c.room_w, c.room_h, w, h);
        EXPECT_EQ(w, c.w) << c.scale << " in " << c.room_w << "x" << c.room_h;
        EXPECT_EQ(h, c.h) << c.scale << " in " << c.room_w << "x" << c.room_h;
    }
}

} // namespace
