// Frame packing: the frame's byte walk (stream_walk.h) with each plane's bytes put in their
// places, every sample with its nibbles exchanged.
#include "frame_pack.h"

#include "signature.h"
#include "stream_walk.h"

void frame_pack(const stream_planes& planes, stream_frame& out) {
    stream_walk(
        [&](std::size_t pos, std::size_t i) { out[pos] = planes.bitmap[i]; },
        [&](std::size_t pos, std::size_t i) { out[pos] = planes.colour[i]; },
        [&](std::size_t pos, std::size_t i) { out[pos] = stream_swap_nibbles(planes.audio[i]); });
}

int frame_pack_first(const stream_planes& planes, stream_frame& out) {
    frame_pack(planes, out);
    if (!signature_match(out.data(), out.size())) return 0;
    // Which of the first bytes are bitmap bytes: a flipped low bit there is one pixel's colour,
    // where in a sample it would be 16 steps of the sound.
    bool bitmap[signature_head_bytes] = {};
    stream_walk(
        [&](std::size_t pos, std::size_t) {
            if (pos < signature_head_bytes) bitmap[pos] = true;
        },
        [](std::size_t, std::size_t) {}, [](std::size_t, std::size_t) {});
    for (std::size_t pos = signature_head_bytes; pos-- > 0;) {
        if (!bitmap[pos]) continue;
        out[pos] ^= 1;
        if (!signature_match(out.data(), out.size())) return 1;
        out[pos] ^= 1;
    }
    return 0; // no table's signature lies wholly on samples (tests/test_signature.cpp)
}
