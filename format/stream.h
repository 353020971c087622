// Frame stream format: constants of the 5658-byte frame and its decoding into planes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/constants.h"

constexpr int stream_columns = 38;      // character cells across
constexpr int stream_cell_rows = 22;    // character cells down
constexpr int stream_column_bytes = 88; // bitmap bytes of one column (22 cells x 4 rows)
constexpr std::size_t stream_bitmap_bytes = 3344;
constexpr std::size_t stream_colour_bytes = 1674;
constexpr std::size_t stream_colour_b = 836; // first colour byte of set B
constexpr std::size_t stream_bg_a = 1672;    // background index of set A (low nibble)
constexpr std::size_t stream_bg_b = 1673;    // background index of set B (low nibble)

// A sample follows bitmap byte k of a column when k % 7 == 1, and colour byte j when j % 12 == 11.
constexpr bool stream_sample_after_bitmap(int k) {
    return k % 7 == 1;
}
constexpr bool stream_sample_after_colour(int j) {
    return j % 12 == 11;
}

// Samples are stored with their nibbles exchanged; the exchange is its own inverse.
constexpr std::uint8_t stream_swap_nibbles(std::uint8_t b) {
    return static_cast<std::uint8_t>(((b << 4) & 0xF0) | ((b >> 4) & 0x0F));
}

struct stream_planes {
    std::array<std::uint8_t, stream_bitmap_bytes>
        bitmap; // column-major: column * 88 + row * 4 + line
    std::array<std::uint8_t, stream_colour_bytes> colour; // row-major per set, then the backgrounds
    std::array<std::uint8_t, stream_audio_bytes> audio;   // unsigned 8-bit, 128 = silence
};

using stream_frame = std::array<std::uint8_t, stream_frame_bytes>;

// Decodes one whole frame buffer into the three planes.
void stream_decode(const stream_frame& in, stream_planes& out);

// Fills a frame buffer that decodes to a blank picture and silence: zeros, with 0x08
// (silence once the nibbles are exchanged) at every sample position.
void stream_blank(stream_frame& frame);
