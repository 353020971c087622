// Colours for windows of other pixel formats: the nearest level of a narrower or wider channel,
// the widened 8-bit value that SDL's truncating conversion keeps, and pixels from channel masks.
#include "screen/screen_pixel.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenPixel, NearestLevel) {
    struct Case {
        std::uint8_t value;
        int bits;
        std::uint32_t level; // round(value * (2^bits - 1) / 255), worked out by hand
    } cases[] = {
        {0, 5, 0},       {255, 5, 31},  {31, 5, 4},  {253, 5, 31},  {4, 5, 0},
        {5, 5, 1},       {31, 6, 8},    {68, 6, 17}, {200, 8, 200}, {128, 10, 514},
        {255, 10, 1023}, {31, 10, 124}, {1, 10, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_pixel_level(c.value, c.bits), c.level)
            << int{c.value} << " at " << c.bits << " bits";
}

TEST(ScreenPixel, WidenedValueKeepsItsLevelWhenLowBitsAreDropped) {
    for (int bits = 1; bits <= 8; ++bits)
        for (std::uint32_t level = 0; level < (1u << bits); ++level) {
            const std::uint8_t wide = screen_pixel_widen(level, bits);
            ASSERT_EQ(wide >> (8 - bits), level) << bits << " bits";
            if (level + 1 == (1u << bits)) {
                EXPECT_EQ(wide, 255) << bits << " bits, top level";
            }
        }
}

TEST(ScreenPixel, PixelFromMasks) {
    struct Case {
        const char* name;
        std::uint32_t red, green, blue;
        screen_colour colour; // blue, green, red
        std::uint32_t pixel;
    } cases[] = {
        {"16-bit 5:6:5", 0xF800, 0x07E0, 0x001F, {31, 31, 31, 0}, 4u << 11 | 8u << 5 | 4u},
        {"24-bit", 0xFF0000, 0x00FF00, 0x0000FF, {0x44, 0x44, 0x93, 0}, 0x934444},
        {"30-bit", 0x3FF00000, 0x000FFC00, 0x000003FF, {128, 0, 255, 0}, 1023u << 20 | 514u},
        {"blue first", 0x0000FF, 0x00FF00, 0xFF0000, {1, 2, 3, 0}, 0x010203},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_pixel_from_masks(c.colour, c.red, c.green, c.blue), c.pixel) << c.name;
}

} // namespace
