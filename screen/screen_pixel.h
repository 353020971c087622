// Colours for windows of any pixel format: each 8-bit channel of a colour table entry rounded to
// the nearest level a channel of the window's width can show, and pixels put together from the
// visual's channel masks. No platform calls: the SDL and X11 painters use it, the tests drive it.
#pragma once
#include "screen.h"

#include <cstdint>

// The nearest of the 2^bits levels (0 to 2^bits - 1, spread evenly from black to full) to an
// 8-bit value: round(value * (2^bits - 1) / 255), for bits 1 to 16.
inline std::uint32_t screen_pixel_level(std::uint8_t value, int bits) {
    const std::uint32_t top = (1u << bits) - 1;
    return (value * top * 2 + 255) / 510;
}

// An 8-bit value that keeps `level` when its low 8 - bits bits are dropped, as SDL does when it
// converts 8-bit channels to narrower ones: the level, its own high bits repeated below it.
inline std::uint8_t screen_pixel_widen(std::uint32_t level, int bits) {
    if (bits >= 8) return static_cast<std::uint8_t>(level);
    std::uint32_t wide = level << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        wide |= level << (8 - bits) >> filled;
    return static_cast<std::uint8_t>(wide);
}

// The number of bits set in a channel mask, and the position of its lowest one.
inline int screen_pixel_mask_bits(std::uint32_t mask) {
    int bits = 0;
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}
inline int screen_pixel_mask_shift(std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask >> shift & 1))
        ++shift;
    return shift;
}

// The pixel of a visual with these channel masks that shows the colour nearest to c.
inline std::uint32_t screen_pixel_from_masks(const screen_colour& c, std::uint32_t red_mask,
                                             std::uint32_t green_mask, std::uint32_t blue_mask) {
    const auto channel = [](std::uint8_t value, std::uint32_t mask) {
        return screen_pixel_level(value, screen_pixel_mask_bits(mask))
               << screen_pixel_mask_shift(mask);
    };
    return channel(c.red, red_mask) | channel(c.green, green_mask) | channel(c.blue, blue_mask);
}
