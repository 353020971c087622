// The file system as the toolkit's programs name it: file names are UTF-8 on every platform (on
// Windows they go through the wide-character calls, so that any script works). Failures set
// errno, so that messages say why with std::strerror as elsewhere. One implementation per
// platform (files_posix.cpp, files_win32.cpp).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// std::fopen for a UTF-8 name.
std::FILE* files_open(const char* path, const char* mode);

// What 'path' names: 1 when it exists (folder says whether it is a folder), 0 when not (errno).
int files_exists(const char* path, bool& folder);

// Whether 'path' names a regular file (links followed; on Windows a file on disk), found without
// opening it: a device or a FIFO is not opened to be told apart (opening may wait or act).
bool files_regular_name(const char* path);

// Whether 'path' names a device (on Windows a character device: NUL, CON, COM1), found without
// opening it.
bool files_device_name(const char* path);

// std::fseek to an offset from the start that may pass 2 GB (long is 32 bits on Windows): 1 or 0.
int files_seek(std::FILE* file, long long offset);

// The size of an open file in bytes, or -1.
long long files_size(std::FILE* file);

// Whether an open file is a regular file (on Windows: a file on disk), not a pipe or a device.
bool files_regular(std::FILE* file);

// The names in a folder, "." and ".." left out. 1, or 0 with errno set.
int files_list(const char* path, std::vector<std::string>& names);

// Makes a folder: 1 when made, 2 when something of that name is there already, 0 with errno set.
int files_make_folder(const char* path);
