// Frame packing: the inverse of stream_decode, weaving the audio block into the bitmap and colour
// bytes of one 5658-byte frame. Used by the programs and tests that make streams.
#pragma once
#include "stream.h"

void frame_pack(const stream_planes& planes, stream_frame& out);
