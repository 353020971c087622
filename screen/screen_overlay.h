// The on-screen display: what the player asks to show over the picture (the position, a pause
// mark, a line of text) and its drawing in the player's pixel font into a painter's 32-bit
// pixels, in the lowest fifth of the area only. Portable: screen_frame_paint draws it for every
// painter, after the picture.
#pragma once
#include "screen.h"

#include <cstddef>
#include <cstdint>

// The display's colours are colour table entries above the palette's, so that every painter maps
// them to its pixel format as it maps the palette.
enum screen_overlay_colour : std::uint8_t {
    screen_overlay_panel = 253, // behind the text
    screen_overlay_track = 254, // the bar beyond the position
    screen_overlay_ink = 255,   // the text, the pause mark and the bar up to the position
};
// Sets the display's entries of a 256-entry colour table.
void screen_overlay_colours(screen_colour* table);

constexpr std::size_t screen_overlay_text_size = 96; // a line's bytes with its terminating zero
constexpr int screen_overlay_no_bar = -1;
constexpr int screen_overlay_bar_full = 1000;

struct screen_overlay {
    bool paused;                         // a pause mark before the time
    int bar;                             // 0 to screen_overlay_bar_full, or screen_overlay_no_bar
    char time[screen_overlay_text_size]; // the bottom line, after the pause mark
    char line[screen_overlay_text_size]; // the line above it; empty: none
};

// What the next paints show over the picture, copied: nullptr shows nothing.
void screen_set_overlay(const screen_overlay* overlay);
// What screen_set_overlay set last, or nullptr.
const screen_overlay* screen_overlay_current();

// The first row that screen_overlay_paint covers from side to side at dst_w x dst_h (dst_h when
// it draws nothing): the picture's paint can stop there.
int screen_overlay_top(const screen_overlay& overlay, int dst_w, int dst_h);
// Draws overlay into dst (dst_w x dst_h 32-bit pixels, dst_pitch bytes a row) through lut's
// display entries: a panel at the bottom, its text at a whole scale of the font. Only rows in
// the lowest fifth (from dst_h - dst_h / 5) are touched; what does not fit there is left out,
// text too wide is cut at the right. No allocation.
void screen_overlay_paint(const screen_overlay& overlay, const std::uint32_t* lut,
                          std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch);
