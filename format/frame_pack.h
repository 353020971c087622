// Frame packing: the inverse of stream_decode, weaving the audio block into the bitmap and colour
// bytes of one 5658-byte frame. Used by the programs and tests that make streams.
#pragma once
#include "stream.h"

void frame_pack(const stream_planes& planes, stream_frame& out);

// The first frame of a stream: packed as frame_pack does, except that a stream must not begin with
// the signature of a well-known format (format/signature.h), which the player refuses. When the
// packed bytes would, the lowest bit of one bitmap byte of the signature is flipped (one pixel of
// the first picture changes), the last byte that breaks it; samples are left as they are. The
// number of bytes changed, 0 or 1.
int frame_pack_first(const stream_planes& planes, stream_frame& out);
