// The on-screen display's own pixel font: a glyph of 5 x 7 pixels for every printable ASCII
// character, a box for any other. No platform calls.
#pragma once
#include <cstdint>

constexpr int screen_font_columns = 5;
constexpr int screen_font_rows = 7;
constexpr int screen_font_advance = screen_font_columns + 1; // a column between two glyphs

// The glyph of c: screen_font_rows bytes from the top, bit screen_font_columns - 1 the leftmost
// pixel.
const std::uint8_t* screen_font_glyph(char c);
// Whether c has a glyph of its own (not the box).
bool screen_font_has(char c);
