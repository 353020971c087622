// The encoder's picture delay. The player paints a frame's picture while the sound of the frame
// two before it plays, so a stream in sync carries the source picture of time (n - 2) x 80 ms in
// frame n, with the sound of time n x 80 ms. Frames 0 and 1 show the first picture; after the
// last source instant two silent frames carry the last two pictures, so that every picture is
// shown, each while its own sound plays. Pictures and sound go in in source order; each call
// gives the picture and sound of one frame of the stream. One stream at a time.
#pragma once
#include "encoder/picture.h"
#include "format/constants.h"

#include <cstdint>

struct frame_delay_frame {
    const std::uint8_t* rgb;   // picture_rgb_bytes, valid until the next call
    const std::uint8_t* audio; // stream_audio_bytes, valid until the next call
};

// Starts a stream.
void frame_delay_open();

// Source instant n (its picture and its 640 samples) in; frame n of the stream out.
frame_delay_frame frame_delay_push(const std::uint8_t* rgb, const std::uint8_t* audio);

// After the last source instant: the closing frames, one per call (the last two pictures with
// silence). 1 with a frame, 0 when they are all given (at once when nothing was pushed).
int frame_delay_drain(frame_delay_frame& frame);

// Frames a source of 'pictures' pictures makes: the pictures and the closing frames.
long frame_delay_stream_frames(long pictures);
