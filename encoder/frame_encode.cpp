// One frame from one picture and its sound: the picture encoder, then the frame packer.
#include "encoder/frame_encode.h"

#include "format/frame_pack.h"

#include <algorithm>

void frame_encode_start(frame_encode_state& s) {
    picture_encode_start(*s.picture);
    s.first = true;
}

void frame_encode(frame_encode_state& s, const std::uint8_t* rgb, const std::uint8_t* samples,
                  const picture_options& options, stream_frame& out) {
    picture_encode(*s.picture, rgb, s.planes, options);
    std::copy(samples, samples + stream_audio_bytes, s.planes.audio.begin());
    // A stream never begins with a well-known format's signature.
    if (s.first)
        frame_pack_first(s.planes, out);
    else
        frame_pack(s.planes, out);
    s.first = false;
}
