// Output files that appear whole or not at all: written to a temporary file beside the target
// and renamed over it when complete, removed on failure or on an interrupting signal. A target
// that is not a regular file (a device, a pipe, or "-" for standard output) is written directly.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

struct out_file {
    std::FILE* file = nullptr;
    std::string target;
    std::string temp; // empty when the target is written directly
};

// 1, or 0 with a message in error.
int out_open(out_file& out, const char* target, std::string& error);
int out_write(out_file& out, const void* data, std::size_t size, std::string& error);
// Flushes, closes and renames the temporary file over the target. On failure it is removed.
int out_commit(out_file& out, std::string& error);
// Closes and removes the temporary file.
void out_discard(out_file& out);

// Removes the temporary files of open outputs when SIGINT, SIGTERM or SIGHUP ends the program,
// and makes a closed pipe a write error instead of a signal.
void out_install_signal_handlers();
