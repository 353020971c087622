// Pictures from the player's framebuffer: every fat pixel is a 4 x 4 block whose even rows hold
// its set A colour and odd rows its set B colour.
#include "encoder/picture.h"

#include "format/palette.h"
#include "format/render.h"

void picture_blend_colour(int i, int j, std::uint8_t rgb[3]) {
    const palette_colour& a = palette_colours[static_cast<std::size_t>(i)];
    const palette_colour& b = palette_colours[static_cast<std::size_t>(j)];
    // The added 1 makes the integer division round up at a half: 10 and 13 give 24 / 2 = 12, and
    // two channels of 255 give 511 / 2 = 255, which still fits the byte.
    rgb[0] = static_cast<std::uint8_t>((a.red + b.red + 1) / 2);
    rgb[1] = static_cast<std::uint8_t>((a.green + b.green + 1) / 2);
    rgb[2] = static_cast<std::uint8_t>((a.blue + b.blue + 1) / 2);
}

void picture_screen(const stream_planes& planes, std::uint8_t* rgb) {
    // Must come before the loop, which reads its pixels from the shared framebuffer and not from
    // the planes.
    render_frame(planes.bitmap.data(), planes.colour.data());
    for (std::size_t i = 0; i < framebuffer_bytes; ++i) {
        // The mask keeps the index within the 16 palette entries.
        const palette_colour& c = palette_colours[framebuffer[i] & 15];
        rgb[3 * i] = c.red;
        rgb[3 * i + 1] = c.green;
        rgb[3 * i + 2] = c.blue;
    }
}

void picture_blend(const stream_planes& planes, std::uint8_t* rgb) {
    render_frame(planes.bitmap.data(), planes.colour.data());
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            // Upper left byte of the fat pixel's block: x = 1, y = 1 gives 4 * 608 + 4 = 2436.
            // That byte and the one a row below, 3044, supply the set A and set B colours, so the
            // block's other 14 bytes are not read.
            const std::size_t top = static_cast<std::size_t>(y) * 4 * framebuffer_width + x * 4;
            picture_blend_colour(framebuffer[top] & 15, framebuffer[top + framebuffer_width] & 15,
                                 rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3);
        }
}
