// Reading a stream as the player plays it: frame by frame, starting again at the first frame
// after the end. Every reader of frames (the play loop, the exporter, the tests' helpers) goes
// through stream_reader_next, so that each rule of the reading is kept in this one place.
#pragma once
#include "stream.h"

#include <cstddef>
#include <cstdio>

struct stream_reader {
    std::FILE* file;      // the stream, from stream_reader_start until stream_reader_close
    stream_frame input;   // the read buffer; keeps its bytes from one read to the next
    stream_planes planes; // the frame read last, decoded
};

// Takes an open stream (mode "rb"). Until a read delivers data the buffer holds a frame that
// decodes to a blank picture and silence.
void stream_reader_start(stream_reader& reader, std::FILE* file);

// Reads the next frame into the buffer and decodes it into reader.planes; the number of bytes
// the read delivered, 0 to stream_frame_bytes.
// - When the previous read met the end of the file, the stream is rewound to its first frame
//   first (the read goes ahead even if the rewind fails: it then meets the end again).
// - One read per frame, into the kept buffer: a short read (a last frame cut short) leaves the
//   rest of the buffer as the frame before left it, and the empty read that meets the end after
//   a whole last frame decodes that frame once more.
// - A read error is not the end of the file: there is no rewind, and it is not reported here.
std::size_t stream_reader_next(stream_reader& reader);

// Closes the stream. 1, or 0 when a read failed while it was open.
int stream_reader_close(stream_reader& reader);
