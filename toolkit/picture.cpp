// Pictures from the player's framebuffer: every fat pixel is a 4 x 4 block whose even rows hold
// its set A colour and odd rows its set B colour.
#include "picture.h"

#include "format/palette.h"
#include "format/render.h"

namespace {

inline std::uint8_t channel(std::uint32_t word, int shift) {
    return static_cast<std::uint8_t>((word >> shift) & 0xFF);
}

} // namespace

void picture_blend_colour(int i, int j, std::uint8_t rgb[3]) {
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 16 - 8 * ch;
        rgb[ch] = static_cast<std::uint8_t>(
            (channel(player_palette[i], shift) + channel(player_palette[j], shift) + 1) / 2);
    }
}

void picture_screen(const stream_planes& planes, std::uint8_t* rgb) {
    render_frame(planes.bitmap.data(), planes.colour.data());
    for (std::size_t i = 0; i < framebuffer_bytes; ++i) {
        const std::uint32_t w = player_palette[framebuffer[i] & 15];
        rgb[3 * i] = channel(w, 16);
        rgb[3 * i + 1] = channel(w, 8);
        rgb[3 * i + 2] = channel(w, 0);
    }
}

void picture_blend(const stream_planes& planes, std::uint8_t* rgb) {
    render_frame(planes.bitmap.data(), planes.colour.data());
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const std::size_t top = static_cast<std::size_t>(y) * 4 * player_width + x * 4;
            picture_blend_colour(framebuffer[top] & 15, framebuffer[top + player_width] & 15,
                                 rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3);
        }
}
