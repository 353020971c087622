// Keep a non-seekable input in a temporary file: an input read more than once (by two passes, or
// by ffprobe and then ffmpeg) that cannot be read again from its start, such as a pipe, a FIFO or
// a terminal, is first copied whole into a temporary file, which is gone when the program ends.
// One implementation per platform (in_keep_posix.cpp, in_keep_win32.cpp).
#pragma once
#include <cstdio>
#include <string>

// The file to read 'in' from its start: 'in' itself, rewound, when it can seek; else a new file
// (opened "w+b", at its start) holding what 'in' holds from here to its end ('in' is left open).
// 'name' is the input's name in messages. nullptr with a message in error when the copy cannot
// be made.
std::FILE* in_keep(std::FILE* in, const std::string& name, std::string& error);

// An empty temporary file with no name (opened "w+b"), gone when it is closed or the program ends:
// room on disk for what is held back too long to hold in memory. nullptr with a message in error
// ('name' says what for).
std::FILE* in_keep_scratch(const std::string& name, std::string& error);

// The same for other programs (ffprobe, ffmpeg), which open it by name: the name of a file that
// holds what 'in' holds from here to its end and that each can read from its start. On POSIX a
// descriptor the children inherit (/dev/fd/N); on Windows a copy in the temporary folder, which
// the run removes when it ends, however it ends (out_scratch). Empty with a message in error.
std::string in_keep_named(std::FILE* in, const std::string& name, std::string& error);
