// One frame from one picture and its sound: the picture encoder, then the frame packer.
#include "encoder/frame_encode.h"

#include "format/frame_pack.h"

#include <algorithm>

namespace {

struct {
    stream_planes planes;
    bool first = true; // the next frame is a stream's first
} frame_state;

} // namespace

void frame_encode_start() {
    picture_encode_start();
    frame_state.first = true;
}

void frame_encode(const std::uint8_t* rgb, const std::uint8_t* samples,
                  const picture_options& options, stream_frame& out) {
    picture_encode(rgb, frame_state.planes, options);
    std::copy(samples, samples + stream_audio_bytes, frame_state.planes.audio.begin());
    // A stream never begins with a well-known format's signature.
    if (frame_state.first)
        frame_pack_first(frame_state.planes, out);
    else
        frame_pack(frame_state.planes, out);
    frame_state.first = false;
}
