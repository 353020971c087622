// Frame packing: bitmap columns with 13 samples each, the colour bytes with 139 samples, then the
// last 7 samples; every sample stored with its nibbles exchanged.
#include "frame_pack.h"

void frame_pack(const stream_planes& planes, stream_frame& out) {
    std::size_t pos = 0;
    std::size_t s = 0;
    for (int c = 0; c < stream_columns; ++c)
        for (int k = 0; k < stream_column_bytes; ++k) {
            out[pos++] = planes.bitmap[static_cast<std::size_t>(c) * stream_column_bytes + k];
            if (stream_sample_after_bitmap(k)) out[pos++] = stream_swap_nibbles(planes.audio[s++]);
        }
    for (std::size_t j = 0; j < stream_colour_bytes; ++j) {
        out[pos++] = planes.colour[j];
        if (stream_sample_after_colour(static_cast<int>(j)))
            out[pos++] = stream_swap_nibbles(planes.audio[s++]);
    }
    while (pos < stream_frame_bytes)
        out[pos++] = stream_swap_nibbles(planes.audio[s++]);
}
