// Framebuffer window: shows an 8-bit palette-indexed buffer scaled to the window's client area
// and turns key messages into last_key and a queue of key presses; full screen and dropped files.
// One implementation per platform behind these calls.
#pragma once
#include <cstdint>

// One colour table entry, in the byte order of a Windows RGBQUAD.
struct screen_colour {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;
};

// Virtual-key code of the last key-down, -1 at start and after any key-up.
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers): no initializer; flagged for wasm only
extern int last_key;

// A key-down as the window received it: its virtual-key code, and whether it repeats a key held
// down (the keyboard's auto-repeat).
struct screen_key_event {
    int vk;
    bool repeat;
};

// Takes the oldest key-down not yet taken, in the order they came, from every pump since the last
// call: 1, or 0 when there is none. The queue holds screen_key_queue_size of them; further ones
// are dropped until it is read.
constexpr int screen_key_queue_size = 32;
int screen_next_key(screen_key_event& event);

// Creates and shows the window with a client area of width x height. 1, or 0 when no window
// can be created. Clears the 256-entry colour table to black.
int screen_open(const char* title, int width, int height);
// Paints pixels (width x height bytes, kept by the caller) and handles pending messages. 1.
// A close request ends the process from here with status 0, after calling the close hook.
int screen_update(const std::uint8_t* pixels);
void screen_close();
// Puts the window in full screen on the monitor it is on, or back to the size and place it had
// before. In full screen the picture keeps its shape, centred, black around it. Where the
// platform has no full screen, nothing.
void screen_toggle_full_screen();
// The file dropped on the window since the last call (the last one where several were), or
// nullptr: none. Valid until the next call.
const char* screen_take_drop();
// The function a close request calls before the window closes and the process ends (nullptr:
// none). The player stops the sound there: a process that ends with its sound device still
// playing crashed now and then under Wine's PulseAudio driver.
void screen_set_close_hook(void (*hook)());

// Sets colour table entries 0 to count - 1 (count at most 256); the others keep their colours.
// Every paint after it, until screen_close, shows them.
void screen_set_colours(const screen_colour* colours, int count);

// Asks the person for a stream to play, where the player was started with no file and without a
// terminal (from the Start menu) and the platform has a dialog for it: Windows' Open dialog. The
// chosen file's name (valid until the next call), or nullptr: none chosen, or no dialog here.
const char* screen_choose_stream();

// Shows text in a message box titled title and waits until it is dismissed, but only when the
// player was started without a terminal to read it on (from a file manager: on Linux no
// controlling terminal and no standard stream on one, on Windows no console or one made for the
// player alone) and a box can be shown somewhere; otherwise returns at once. Output redirected
// from a terminal never brings a box.
void screen_message(const char* title, const char* text);
