// Inputs kept for a second reading on Windows: a copy in the temporary folder of what could not be
// read twice (a pipe, a console). The copy read here is deleted when closed; the copy that other
// programs open by name is removed with the run (out_scratch).
//
// Implemented: the seek test (a disk file), both copies, an unnamed scratch file.
// Missing: a seekable standard input is copied too when other programs need it by name.
#include "os/files_win32.h"
#include "os/in_keep.h"
#include "os/out_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// A new file in the temporary folder, open for reading and writing; with 'named' it outlives
// its handle (and its name is in path), else it is deleted when closed.
HANDLE new_temp(bool named, std::wstring& path) {
    wchar_t folder[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder)) return INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = std::wstring(folder) + L"sorvel-input-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(GetTickCount64() + static_cast<unsigned>(attempt)) + L".tmp";
        const HANDLE file = CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | (named ? 0 : FILE_FLAG_DELETE_ON_CLOSE), nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Copies what 'in' holds from here to its end into 'copy'. 1, or 0 with a message in error.
int copy_rest(std::FILE* in, HANDLE copy, const std::string& name, std::string& error) {
    static char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
        if (got > 0) {
            DWORD put = 0;
            if (!WriteFile(copy, chunk, static_cast<DWORD>(got), &put, nullptr) || put != got) {
                errno = files_errno(GetLastError());
                error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
                return 0;
            }
        }
        if (got < sizeof chunk) break;
    }
    if (std::ferror(in)) {
        error = name + ": read error";
        return 0;
    }
    LARGE_INTEGER start{};
    SetFilePointerEx(copy, start, nullptr, FILE_BEGIN);
    return 1;
}

bool seekable(std::FILE* in) {
    return GetFileType(files_handle(in)) == FILE_TYPE_DISK;
}

} // namespace

std::FILE* in_keep_scratch(const std::string& name, std::string& error) {
    std::wstring path;
    const HANDLE file = new_temp(false, path);
    const int fd = file == INVALID_HANDLE_VALUE
                       ? -1
                       : _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    std::FILE* scratch = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (!scratch) {
        errno = file == INVALID_HANDLE_VALUE ? files_errno(GetLastError()) : errno;
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        if (fd >= 0)
            _close(fd);
        else if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return scratch;
}

std::FILE* in_keep(std::FILE* in, const std::string& name, std::string& error) {
    if (seekable(in)) {
        std::rewind(in);
        return in;
    }
    std::wstring path;
    const HANDLE copy = new_temp(false, path);
    if (copy == INVALID_HANDLE_VALUE) {
        errno = files_errno(GetLastError());
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!copy_rest(in, copy, name, error)) {
        CloseHandle(copy);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDWR | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (!file) {
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(copy);
    }
    return file;
}

std::string in_keep_named(std::FILE* in, const std::string& name, std::string& error) {
    std::wstring path;
    const HANDLE copy = new_temp(true, path);
    if (copy == INVALID_HANDLE_VALUE) {
        errno = files_errno(GetLastError());
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        return "";
    }
    const std::string utf8 = files_utf8(path);
    out_scratch(utf8.c_str());
    const int ok = copy_rest(in, copy, name, error);
    CloseHandle(copy);
    return ok ? utf8 : "";
}
