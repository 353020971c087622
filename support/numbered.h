// The numbered stream: every frame shows its own number in stripes across the picture (bit 0 on
// the left, and a ninth stripe always lit) and carries sound that never holds 128, the device's
// silence, a different sequence in every frame. Tests and measurements tell its frames apart by
// eye and by ear, and read the number back from a window dump (xwd) or a PPM screenshot (grim).
#pragma once
#include <cstdint>

constexpr int numbered_bits = 8; // the bits of the frame number shown

// Writes FRAMES frames, then EXTRA bytes of one more (a short last read); 0 on success.
int numbered_make(const char* name, long frames, long extra);
// The frame number that a 24- or 32-bit xwd dump or an 8-bit PPM shows at its middle row; -1 when
// it shows none, -2 when the file cannot be read as either.
int numbered_read(const char* name);
// The x of the middle of the stripe that shows the number's bit `s` in a picture `width` wide.
std::uint32_t numbered_stripe_x(int s, std::uint32_t width);
