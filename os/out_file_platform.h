// The calls in which output files differ by platform, beneath the bookkeeping that out_file.cpp
// keeps for every platform: one implementation per platform (out_file_posix.cpp,
// out_file_win32.cpp). Names are kept as the platform's calls take them (bytes on POSIX, UTF-16
// on Windows), so that undoing a run from an interruption converts nothing.
#pragma once
#include "os/out_file.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
using out_name = std::wstring;
#else
using out_name = std::string;
#endif

// A file as the system tells it apart under any name: device and inode, or volume and index.
struct out_identity {
    unsigned long long device, file;
};

// What out_open will write for a target.
struct out_target {
    bool direct = false; // written in place: standard output, a pipe, a FIFO, a device
    bool known = false;  // something of that name is there, with an identity (id)
    bool folder = false; // ... and it is a folder
    out_identity id{};
    out_name path; // the file put in place, links followed (not for a direct target)
};

// "cannot write TARGET: " and what errno 'err' says.
std::string out_failure(const std::string& target, int err);

// Holds back the interruptions that undo the run (POSIX: blocks the signals; Windows: takes the
// lock that the console's handler takes) while the record changes; never nested.
void out_platform_hold();
void out_platform_release();

// Undoes the run as the record stands (the handlers call it): the calls below only, newest first.
void out_undo_files();

// The identity of the file a name leads to, or of an open file; false when there is none.
bool out_platform_identity(const char* path, out_identity& id);
bool out_platform_identity(std::FILE* file, out_identity& id);

// Looks at 'target' ("-": standard output): fills direct, known, folder and id. 1; a name not
// yet taken is 1 with nothing known; 0 with a message in error.
int out_platform_look(const char* target, out_target& t, std::string& error);
// For a target that is not direct: the path to put in place (links followed). May still find it
// must be written directly. 1, or 0 with a message in error.
int out_platform_place(const char* target, out_target& t, std::string& error);

// Where 'target' leads, spelt one way for every name of that place: the absolute path with the
// links followed and the folder's name resolved ("-": empty). Compared as it is.
out_name out_platform_place_key(const char* target);

// Makes a fresh temporary file beside 'path', open for writing, with the permissions (on Windows
// the attributes) of the file 'path' names, if any: its name in 'temp'; nullptr with errno's
// value in 'err'. Called with the record held.
std::FILE* out_platform_temp(const out_name& path, out_name& temp, int& err);
// Notes where the output starts and whether what is written can be rewritten.
void out_platform_note_seekable(out_file& out);

// Whether something of that name is there; moves it aside under a fresh name ('backup').
bool out_platform_exists(const out_name& path);
bool out_platform_set_aside(const out_name& path, out_name& backup, int& err);
// Moves 'from' over 'to', replacing it; false with errno's value in 'err'.
bool out_platform_move(const out_name& from, const out_name& to, int& err);
// Removes a file, a folder when it is empty, or a scratch file (which a child may still hold
// open).
enum out_removal { out_remove_file, out_remove_folder, out_remove_scratch };
void out_platform_remove(const out_name& path, out_removal what);

// A UTF-8 name as the platform's, and back.
out_name out_platform_name(const char* path);
std::string out_platform_utf8(const out_name& name);
