// Frame stream decoding: separates the interleaved samples from the bitmap and colour bytes.
#include "stream.h"

#include "stream_walk.h"

void stream_decode(const stream_frame& in, stream_planes& out) {
    stream_walk(
        [&](std::size_t pos, std::size_t i) { out.bitmap[i] = in[pos]; },
        [&](std::size_t pos, std::size_t i) { out.colour[i] = in[pos]; },
        [&](std::size_t pos, std::size_t i) { out.audio[i] = stream_swap_nibbles(in[pos]); });
}

void stream_blank(stream_frame& frame) {
    frame.fill(0);
    stream_walk(
        [](std::size_t, std::size_t) {}, [](std::size_t, std::size_t) {},
        [&](std::size_t pos, std::size_t) { frame[pos] = stream_swap_nibbles(stream_silence); });
}
