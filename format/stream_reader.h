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
    // Input read as its data comes (stream_reader_start_live on input that cannot seek).
    bool live;
    std::size_t pending; // live: bytes of the next frame already in the buffer
    bool at_end;         // live: the last read met the end of the input
    bool waiting;        // live: the last call found no whole frame (the planes are as below)
    bool failed;         // live: a read failed
};

// Takes an open stream (mode "rb"). Until a read delivers data the buffer holds a frame that
// decodes to a blank picture and silence; the planes hold that frame from the start. Every read
// is one blocking read, whatever the input.
void stream_reader_start(stream_reader& reader, std::FILE* file);
// The same, as the player reads: input that cannot seek (a pipe, a FIFO, a socket, a terminal,
// where the platform can ask it whether data has come) is never waited for; other input is read
// exactly as stream_reader_start reads it.
void stream_reader_start_live(stream_reader& reader, std::FILE* file);

// Reads the next frame into the buffer and decodes it into reader.planes; the number of bytes
// the read delivered, 0 to stream_frame_bytes.
// - When the previous read met the end of the file, the stream is rewound to its first frame
//   first (the read goes ahead even if the rewind fails: it then meets the end again).
// - One read per frame, into the kept buffer: a short read (a last frame cut short) leaves the
//   rest of the buffer as the frame before left it, and the empty read that meets the end after
//   a whole last frame decodes that frame once more.
// - When the read after a rewind delivers nothing either (a file truncated to nothing, a seek
//   that failed), the planes keep their picture and their sound becomes silence, so that the
//   last frame's 80 ms do not repeat as a tone.
// - A read error is not the end of the file: there is no rewind, and it is not reported here.
// Live input that cannot seek has no rewind: it is read with what has come, without waiting.
// - A frame is decoded once it is whole; until then each call returns 0 with reader.waiting set,
//   the planes keeping their picture, their sound silence. The bytes already read stay in the
//   buffer and the next calls add to them.
// - At the end of the input (the writer has gone) a frame cut short is decoded over the bytes of
//   the frame before, or, after a whole last frame, that frame is decoded once more, as above;
//   every call after that which delivers nothing is silence with the picture kept, as after a
//   rewind that brought nothing. Should data come again (a FIFO's new writer), it is read.
std::size_t stream_reader_next(stream_reader& reader);

// Input that can seek (not live): the frames of the stream as it stands (a last frame cut short
// counted), -1 for live input or when its size cannot be had. The read position stays, but the
// end of the file is forgotten: call it before a stream_reader_seek.
long stream_reader_frames(stream_reader& reader);
// The index of the frame read last, from the read position: the last frame again after the
// empty read that meets the end; -1 for live input.
long stream_reader_frame(stream_reader& reader);
// Moves input that can seek so that the next read reads frame `frame`: true, or false for live
// input or a seek that failed.
bool stream_reader_seek(stream_reader& reader, long frame);

// Closes the stream. 1, or 0 when a read failed while it was open.
int stream_reader_close(stream_reader& reader);
