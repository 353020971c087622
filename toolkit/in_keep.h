// Keep a non-seekable input in an unnamed temporary file: an input read more than once (by two
// passes, or by ffprobe and then ffmpeg) that cannot be read again from its start, such as a
// pipe, a FIFO or a terminal, is first copied whole into a temporary file that has no name (it is
// gone when the program ends).
#pragma once
#include <string>

// The descriptor to read 'fd' from its start: fd itself, rewound, when it can seek; else a new
// descriptor on a copy of what fd holds from here to its end (fd is left open). 'name' is the
// input's name in messages. -1 with a message in error when the copy cannot be made.
int in_keep(int fd, const std::string& name, std::string& error);
