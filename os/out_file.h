// The output files of one run, which change nothing unless the run succeeds. A regular file (or a
// name not yet taken) is written to a temporary file beside it and put in its place when complete;
// a file it replaces is kept aside until the run ends. A run that fails, is interrupted (SIGINT,
// SIGTERM, SIGHUP) or runs out of memory is undone: the files it made are removed and the files
// it replaced are put back. A name that is a symbolic link writes the file the link points to.
// Standard output ("-"), pipes, FIFOs and devices are written directly and never removed. An
// output that is the same file as an input of the run is refused before anything is written.
// The record of the run is kept once (out_file.cpp), above the calls that differ by platform
// (out_file_posix.cpp, out_file_win32.cpp); on Windows the interruptions are Ctrl+C, Ctrl+Break
// and a closed console, and names are not links.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

struct out_file {
    std::FILE* file = nullptr;
    std::string target;    // the name given, for messages
    std::string path;      // the file written: the target with its links followed
    std::string temp;      // empty when the target is written directly
    long long start = 0;   // offset of the first byte written (standard output may not start at 0)
    bool seekable = false; // what was written can be rewritten (out_patch)
    int entry = -1;        // the run's record of this output, -1 for a direct output
};

// Records a file that the run reads (links followed), so that no output may be that file.
// A file that cannot be examined is not recorded (reading it fails anyway).
void out_input(const char* path);
// The same for an open input (standard input), named 'name' in messages.
void out_input_file(std::FILE* file, const char* name);

// 1 when 'target' may be written by out_open, or 0 with a message in error (it is an input, a
// folder, or a link that cannot be followed). Creates nothing.
int out_check(const char* target, std::string& error);

// As out_check, and records 'target' as an output of the run, named 'role' in messages ("--wav"),
// so that a later claim of the same file under any name, made yet or not, is refused ("cannot
// write X: it is the same file as --wav Y"); a device is never refused so. Creates nothing.
int out_claim(const char* target, const char* role, std::string& error);

// Whether two names lead to the same file: the same file under two names, or the same place for
// a file not made yet (links followed, the folders' names resolved).
bool out_same_file(const char* a, const char* b);

// 1, or 0 with a message in error.
int out_open(out_file& out, const char* target, std::string& error);
int out_write(out_file& out, const void* data, std::size_t size, std::string& error);

// Overwrites 'size' bytes at 'offset' from the first byte written. Only for an output that is
// seekable (a temporary file, or standard output on a regular file not opened for appending).
// 1, or 0 with a message in error.
int out_patch(out_file& out, std::size_t offset, const void* data, std::size_t size,
              std::string& error);

// Flushes and closes the output and puts it in place: from here on it is seen under its name,
// and until out_keep or out_undo the file it replaced is kept aside. 1, or 0 with a message in
// error (the run should then be undone).
int out_close(out_file& out, std::string& error);

// Records a folder that the run made; undoing the run removes it again if it is empty.
void out_made_folder(const char* path);

// Records a file that the run made for itself (a copy of an input), which goes when the run ends,
// kept, undone or interrupted.
void out_scratch(const char* path);

// The run is complete: the files put in place stay and the files they replaced go. The record of
// the run (outputs, folders, inputs) starts afresh.
void out_keep();

// The run failed: temporary files are removed, files put in place are removed or replaced again
// by the files they had replaced, folders the run made are removed when empty, and open outputs
// are closed. The record of the run starts afresh.
void out_undo();

// Undoes the run (as out_undo, with async-signal-safe calls only) when SIGINT, SIGTERM or SIGHUP
// ends the program (one that was ignored when the program started stays ignored), and makes a
// closed pipe a write error instead of a signal. On Windows: when Ctrl+C, Ctrl+Break or the
// closing of the console ends it.
void out_install_signal_handlers();

// A bound on the time the program works on any input: once 'seconds' have passed, the run is
// undone, 'message' goes to standard error and the program ends with status 1. The message is
// kept from here on (it must stay valid). Called once.
void out_deadline(int seconds, const char* message);
