// Reading what a stream has delivered so far, without waiting for more: the platform's part of
// reading input that cannot seek (a pipe, a FIFO, a socket, a terminal) as its data comes.
// One implementation per platform (stream_input_posix.cpp, stream_input_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens a file to read as a stream ("rb"), without waiting in the open for a FIFO's writer: a FIFO
// that has none yet opens at once and reads as live input that has brought nothing so far.
// nullptr when it cannot be opened.
std::FILE* stream_input_open(const char* name);

constexpr long stream_input_nothing = -1; // nothing has come yet
constexpr long stream_input_error = -2;   // the read failed

// True when the open stream cannot seek and can be asked whether data has come: POSIX input that
// lseek refuses (ESPIPE); a Windows pipe, named or anonymous. Nothing has been read from the
// stream through stdio before (its buffer is empty): reading now goes past it.
bool stream_input_live(std::FILE* file);

// Reads up to `bytes` of what has come, without waiting: the count read (at least 1), 0 at the
// end of the input (the writer has gone), or stream_input_nothing or stream_input_error.
long stream_input_read_now(std::FILE* file, std::uint8_t* to, std::size_t bytes);
