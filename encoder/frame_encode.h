// One frame of a stream from one picture and its sound: the step that every program making
// streams from pictures takes (sorvel-encode, sorvel-demogen), kept in one place.
#pragma once
#include "encoder/picture_encode.h"

// A stream's encoding under way, owned by the caller.
struct frame_encode_state {
    picture_encode_owner picture = picture_encode_create();
    stream_planes planes;
    bool first = true; // the next frame is a stream's first
};

// Starts a new stream: its first picture is encoded without regard to any before, and its first
// frame packed so that the stream does not begin with a well-known format's signature.
void frame_encode_start(frame_encode_state& s);

// rgb: the frame's 152 x 88 rgb24 picture; samples: its 640 unsigned 8-bit samples. Writes the
// 5658-byte frame.
void frame_encode(frame_encode_state& s, const std::uint8_t* rgb, const std::uint8_t* samples,
                  const picture_options& options, stream_frame& out);
