// Frame stream decoding: separates the interleaved samples from the bitmap and colour bytes.
#include "stream.h"

void stream_decode(const stream_frame& in, stream_planes& out) {
    std::size_t pos = 0;
    std::size_t s = 0;
    for (int c = 0; c < stream_columns; ++c) {
        std::uint8_t* column = &out.bitmap[static_cast<std::size_t>(c) * stream_column_bytes];
        for (int k = 0; k < stream_column_bytes; ++k) {
            column[k] = in[pos++];
            if (stream_sample_after_bitmap(k)) out.audio[s++] = stream_swap_nibbles(in[pos++]);
        }
    }
    for (std::size_t j = 0; j < stream_colour_bytes; ++j) {
        out.colour[j] = in[pos++];
        if (stream_sample_after_colour(static_cast<int>(j)))
            out.audio[s++] = stream_swap_nibbles(in[pos++]);
    }
    // The frame ends with the last 7 samples; the counts above leave exactly that many.
    while (pos < stream_frame_bytes && s < stream_audio_bytes)
        out.audio[s++] = stream_swap_nibbles(in[pos++]);
}

void stream_blank(stream_frame& frame) {
    frame.fill(0);
    std::size_t pos = 0;
    for (int c = 0; c < stream_columns; ++c)
        for (int k = 0; k < stream_column_bytes; ++k) {
            ++pos;
            if (stream_sample_after_bitmap(k)) frame[pos++] = 0x08;
        }
    for (std::size_t j = 0; j < stream_colour_bytes; ++j) {
        ++pos;
        if (stream_sample_after_colour(static_cast<int>(j))) frame[pos++] = 0x08;
    }
    while (pos < stream_frame_bytes)
        frame[pos++] = 0x08;
}
