// What the toolkit's three programs share: the name that begins their messages, the command line
// with --help and --version, the failure line, and the exit when memory runs out. Portable.
#pragma once
#include "encoder/args.h"

#include <new>
#include <string>
#include <vector>

// Names the program for its messages, gives its usage (printed by --help, and when started with
// no arguments; the manual page's name is added at its end) and what a failure undoes (nullptr:
// nothing).
void program_open(const char* name, const std::string& usage, void (*undo)());

// Reads the command line as args_read does (UTF-8 on every platform: console_start), with
// --version besides ("PROGRAM VERSION" on standard output). -1 to go on, or the status to end with:
// 0 after --help or --version, 2 after a wrong command line.
int program_args(int argc, char** argv, std::vector<args_option> options, const char** names,
                 int most);

// Undoes the run and says why on standard error, "PROGRAM: message": status 1.
int program_fail(const std::string& message);

// A wrong command line, "PROGRAM: message" on standard error and where the full usage is
// (args_refuse): status 2.
int program_refuse(const std::string& message);

// A command line without what it needs: the usage when it has no arguments at all (program_usage),
// else the message as program_refuse says it. Status 2.
int program_missing(const std::string& message);

// The usage on standard error: status 2. A program started with no arguments in a console of its
// own (double-clicked) shows it in a message box.
int program_usage();

// Undoes the run and says "PROGRAM: out of memory" without building a string, which could need
// memory again: status 1.
int program_out_of_memory();

// Runs the program's work: its status, or program_out_of_memory's when memory runs out.
template <class Work> int program_run(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return program_out_of_memory();
    }
}

// Whether 'name' ends in 'ending' (".png"), letters in any case.
bool program_name_ends(const char* name, const char* ending);

// printf's formatting into a string, for texts that carry the format's numbers.
[[gnu::format(printf, 1, 2)]] std::string program_text(const char* format, ...);
