// Reading a stream frame by frame as the player does: a short last read leaves the rest of the
// buffer as the frame before left it.
#pragma once
#include "format/stream.h"

#include <cstdio>

// Reads up to one frame into 'buffer'; the count read (0 at the end of the file).
std::size_t stream_read_frame(std::FILE* file, stream_frame& buffer);
