// File names on Windows: the programs hold them as UTF-8 and the wide-character calls take them
// as UTF-16, so that names in any script open (the narrow calls would read them in the ANSI
// code page).
//
// Implemented: _wfopen, the file's attributes and size, a folder's names (FindFirstFileW),
// CreateDirectoryW, errno from the Windows error. Missing: names longer than MAX_PATH without the
// \\?\ prefix.
#include "os/files_win32.h"
#include "os/files.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

int files_errno(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

std::wstring files_wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string files_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n,
                        nullptr, nullptr);
    return utf8;
}

std::FILE* files_open(const char* path, const char* mode) {
    return _wfopen(files_wide(path).c_str(), files_wide(mode).c_str());
}

int files_exists(const char* path, bool& folder) {
    const DWORD attributes = GetFileAttributesW(files_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = files_errno(GetLastError());
        return 0;
    }
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return 1;
}

namespace {

// The kind of what path names (FILE_TYPE_DISK, FILE_TYPE_CHAR, ...), FILE_TYPE_UNKNOWN when it
// cannot be opened. Devices (NUL, CON, COM1) have names in every folder and no attributes of a
// file to tell them by: a handle that opens nothing for reading tells them apart.
DWORD files_type_name(const char* path) {
    const HANDLE file = CreateFileW(files_wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FILE_TYPE_UNKNOWN;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type;
}

} // namespace

bool files_regular_name(const char* path) {
    const DWORD attributes = GetFileAttributesW(files_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return files_type_name(path) == FILE_TYPE_DISK;
}

bool files_device_name(const char* path) {
    // A named pipe is no device, and opening it would take one of its server's connections.
    const std::string name = path;
    for (const char* pipe : {"\\\\.\\pipe\\", "//./pipe/"})
        if (name.size() > std::strlen(pipe) &&
            _strnicmp(name.c_str(), pipe, std::strlen(pipe)) == 0)
            return false;
    return files_type_name(path) == FILE_TYPE_CHAR;
}

void* files_handle(std::FILE* file) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime gives the HANDLE as an intptr_t
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

int files_seek(std::FILE* file, long long offset) {
    return _fseeki64(file, offset, SEEK_SET) == 0;
}

long long files_size(std::FILE* file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(files_handle(file), &size) ? static_cast<long long>(size.QuadPart) : -1;
}

bool files_regular(std::FILE* file) {
    return GetFileType(files_handle(file)) == FILE_TYPE_DISK;
}

int files_list(const char* path, std::vector<std::string>& names) {
    bool folder = false;
    if (!files_exists(path, folder)) return 0;
    if (!folder) {
        errno = ENOTDIR;
        return 0;
    }
    names.clear();
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(files_wide(std::string(path) + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return 1; // an empty folder (a drive's root)
        errno = files_errno(error);
        return 0;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(files_utf8(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return 1;
}

int files_make_folder(const char* path) {
    if (CreateDirectoryW(files_wide(path).c_str(), nullptr)) return 1;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return 2;
    errno = files_errno(error);
    return 0;
}
