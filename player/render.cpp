// Frame renderer: every 2-bit pixel becomes a 4 x 4 block whose rows alternate between the
// cell's colour set A (even rows) and set B (odd rows).
#include "render.h"

#include "stream.h"

#include <cstring>

std::array<std::uint8_t, framebuffer_bytes> framebuffer{};

const std::array<std::uint32_t, 16> player_palette = {
    0xFF1F1F1F, 0xFFFDFDFD, 0xFF934444, 0xFF75C8C0, 0xFF9B4CAD, 0xFF5BB056,
    0xFF3F42AD, 0xFFF0EC7B, 0xFF9B6232, 0xFF6C4F00, 0xFFC57575, 0xFF5C5C5C,
    0xFF868686, 0xFFAEFFAA, 0xFF777AE6, 0xFFA8A8A8,
};

namespace {

// Expands one bitmap byte (four 2-bit pixels) into the 16 bytes of one screen row.
// The four colours are packed into a 32-bit word per value so that one store writes a block row.
inline void render_row(std::uint8_t* dst, std::uint8_t v, const std::uint32_t* set4) {
    const std::uint32_t row[4] = {set4[(v >> 6) & 3], set4[(v >> 4) & 3], set4[(v >> 2) & 3],
                                  set4[v & 3]};
    std::memcpy(dst, row, sizeof row);
}

} // namespace

void render_frame(const std::uint8_t* bitmap, const std::uint8_t* colour) {
    const std::uint8_t bg_a = colour[stream_bg_a] & 0x0F;
    const std::uint8_t bg_b = colour[stream_bg_b] & 0x0F;
    constexpr std::uint32_t splat = 0x01010101u; // one index repeated over the 4 bytes of a block row
    for (int r = 0; r < stream_cell_rows; ++r) {
        for (int c = 0; c < stream_columns; ++c) {
            const std::uint8_t a = colour[r * stream_columns + c];
            const std::uint8_t b = colour[stream_colour_b + r * stream_columns + c];
            const std::uint32_t set_a[4] = {bg_a * splat, (a >> 4) * splat, (a & 0x0Fu) * splat, 0};
            const std::uint32_t set_b[4] = {bg_b * splat, (b >> 4) * splat, (b & 0x0Fu) * splat, 0};
            const std::uint8_t* cell = bitmap + c * stream_column_bytes + r * 4;
            std::uint8_t* dst = framebuffer.data() + (r * 16) * player_width + c * 16;
            for (int l = 0; l < 4; ++l, dst += 4 * player_width) {
                const std::uint8_t v = cell[l];
                render_row(dst, v, set_a);
                render_row(dst + player_width, v, set_b);
                std::memcpy(dst + 2 * player_width, dst, 16);
                std::memcpy(dst + 3 * player_width, dst + player_width, 16);
            }
        }
    }
}
