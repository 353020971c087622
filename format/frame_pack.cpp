// Frame packing: the frame's byte walk (stream_walk.h) with each plane's bytes put in their
// places, every sample with its nibbles exchanged.
#include "frame_pack.h"

#include "stream_walk.h"

void frame_pack(const stream_planes& planes, stream_frame& out) {
    stream_walk(
        [&](std::size_t pos, std::size_t i) { out[pos] = planes.bitmap[i]; },
        [&](std::size_t pos, std::size_t i) { out[pos] = planes.colour[i]; },
        [&](std::size_t pos, std::size_t i) { out[pos] = stream_swap_nibbles(planes.audio[i]); });
}
