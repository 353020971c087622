// File names on POSIX systems: bytes, as the calls take them.
//
// Implemented: fopen, stat and fstat, a folder's names (readdir), mkdir.
// Missing: nothing.
#include "os/files.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

// Thin wrappers over stdio, stat and directory calls that turn their results into the 1/0, bool or
// -1 callers test, with no state kept between calls.
std::FILE* files_open(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

// stat follows links, so a dangling link counts as absent; folder is written only on success.
int files_exists(const char* path, bool& folder) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    folder = S_ISDIR(st.st_mode);
    return 1;
}

bool files_regular_name(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool files_device_name(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

int files_seek(std::FILE* file, long long offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Asks the descriptor, so the read position stays put and written bytes still in the stream's
// buffer are not counted.
long long files_size(std::FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool files_regular(std::FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

int files_list(const char* path, std::vector<std::string>& names) {
    DIR* dir = opendir(path);
    if (!dir) return 0;
    // Cleared only once the folder is open: a failed opendir leaves the caller's list as it was.
    names.clear();
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return 1;
}

int files_make_folder(const char* path) {
    // The umask narrows 0777: with 022 the folder gets 0755.
    if (mkdir(path, 0777) == 0) return 1;
    return errno == EEXIST ? 2 : 0;
}
