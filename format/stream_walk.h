// The frame's byte walk, written once: every byte of a frame in order, each handed to the caller
// as a bitmap byte, a colour byte or a sample, with its offset in the frame and its index in its
// plane. Decoding, packing and the blank frame are this walk with their own steps.
#pragma once
#include "stream.h"

// Where the samples stand: 13 after the bitmap bytes of each column, 139 among the colour bytes,
// and the rest at the end of the frame.
constexpr std::size_t stream_column_samples = (stream_column_bytes + 5) / 7;
constexpr std::size_t stream_colour_samples = stream_colour_bytes / 12;
constexpr std::size_t stream_tail_samples =
    stream_audio_bytes - stream_columns * stream_column_samples - stream_colour_samples;
static_assert(stream_columns * stream_column_bytes == stream_bitmap_bytes, "the bitmap's columns");
static_assert(stream_bitmap_bytes + stream_colour_bytes + stream_audio_bytes == stream_frame_bytes,
              "a frame is its bitmap, colour and sound bytes");
static_assert(stream_tail_samples == 7, "the frame ends with 7 samples");

// Calls bitmap(offset, index), colour(offset, index) and sample(offset, index) for the frame's
// bytes in order.
template <class Bitmap, class Colour, class Sample>
inline void stream_walk(Bitmap&& bitmap, Colour&& colour, Sample&& sample) {
    std::size_t pos = 0;
    std::size_t s = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(stream_columns); ++c) {
        const std::size_t column = c * stream_column_bytes;
        for (int k = 0; k < stream_column_bytes; ++k) {
            bitmap(pos++, column + static_cast<std::size_t>(k));
            if (stream_sample_after_bitmap(k)) sample(pos++, s++);
        }
    }
    for (std::size_t j = 0; j < stream_colour_bytes; ++j) {
        colour(pos++, j);
        if (stream_sample_after_colour(static_cast<int>(j))) sample(pos++, s++);
    }
    // The last samples; the guard keeps both the frame's and the plane's index in range.
    while (pos < stream_frame_bytes && s < stream_audio_bytes)
        sample(pos++, s++);
}
