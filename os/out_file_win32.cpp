// Output files of one run on Windows: the calls beneath out_file.cpp's bookkeeping. A console
// control handler (Ctrl+C, Ctrl+Break, a closed console) runs on a thread of its own, so the
// record is held by a lock, which the handler takes and keeps while it undoes the run and ends
// the program.
//
// Implemented:
// - temporary file beside the target, put in place with MoveFileExW (replacing), the older file
//   kept aside until the run ends; the attributes of the file replaced kept
// - inputs by volume and file index (hard links too); folders refused; devices (NUL, CON) and
//   pipes written directly; standard output
// - a deadline: a thread that undoes the run as the handler does
// - temporary files open with FILE_SHARE_DELETE, so that the handler can remove them while written
// Missing:
// - symbolic links are not followed: the link itself is replaced by the file
#include "os/console.h"
#include "os/files_win32.h"
#include "os/out_file_platform.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

SRWLOCK outs_lock = SRWLOCK_INIT;
unsigned fresh_serial; // the last fresh name's number, with the record held

// The console's interruptions undo the run and end the program with the status Ctrl+C gives.
// TerminateProcess, not ExitProcess: the main thread may hold the C runtime's locks, which an
// orderly exit would wait for.
BOOL WINAPI on_control(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    AcquireSRWLockExclusive(&outs_lock); // kept: nothing changes the record from here on
    out_undo_files();
    console_end();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

struct {
    DWORD milliseconds;
    const char* message;
} deadline;

// The deadline's thread: once the time is up, as a console interruption, with status 1.
DWORD WINAPI on_deadline(void*) {
    Sleep(deadline.milliseconds);
    AcquireSRWLockExclusive(&outs_lock);
    out_undo_files();
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), deadline.message,
              static_cast<DWORD>(std::strlen(deadline.message)), &written, nullptr);
    console_end();
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

int windows_failure(const std::string& target, std::string& error) {
    error = out_failure(target, files_errno(GetLastError()));
    return 0;
}

// Volume and index of an open file, for telling the same file under two names.
bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
}

out_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// A file, folder or device opened only to be looked at.
HANDLE look_at(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring fresh_name(const std::wstring& path, const wchar_t* kind) {
    return path + kind + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++fresh_serial);
}

} // namespace

void out_platform_hold() {
    AcquireSRWLockExclusive(&outs_lock);
}

void out_platform_release() {
    ReleaseSRWLockExclusive(&outs_lock);
}

bool out_platform_identity(const char* path, out_identity& id) {
    const HANDLE file = look_at(files_wide(path));
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = identity(file, info);
    CloseHandle(file);
    if (known) id = identity_of(info);
    return known;
}

bool out_platform_identity(std::FILE* file, out_identity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!identity(files_handle(file), info)) return false;
    id = identity_of(info);
    return true;
}

int out_platform_look(const char* target, out_target& t, std::string& error) {
    t.direct = std::strcmp(target, "-") == 0;
    HANDLE file = t.direct ? files_handle(stdout) : look_at(files_wide(target));
    if (file == INVALID_HANDLE_VALUE) {
        if (!t.direct && GetLastError() == ERROR_FILE_NOT_FOUND) return 1; // a new name
        return windows_failure(target, error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    t.known = identity(file, info);
    if (!t.direct) CloseHandle(file);
    if (t.known) {
        t.id = identity_of(info);
        t.folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    } else {
        t.direct = true;
    }
    return 1;
}

// The full path, in one case: Windows' names do not tell case apart.
out_name out_platform_place_key(const char* target) {
    if (std::strcmp(target, "-") == 0) return L"";
    const std::wstring name = files_wide(target);
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return L"";
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
    if (got == 0 || got >= size) return L"";
    full.resize(got);
    CharLowerBuffW(&full[0], got);
    return full;
}

int out_platform_place(const char* target, out_target& t, std::string&) {
    t.path = files_wide(target);
    return 1;
}

std::FILE* out_platform_temp(const out_name& path, out_name& temp, int& err) {
    // A file replaced keeps its attributes (hidden, system, archive, not indexed); read-only is
    // left out, since the run removes the older file at its end.
    constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD older = GetFileAttributesW(path.c_str());
    const DWORD attributes =
        older == INVALID_FILE_ATTRIBUTES || (older & FILE_ATTRIBUTE_DIRECTORY)
            ? FILE_ATTRIBUTE_NORMAL
            : (older & kept_attributes ? older & kept_attributes : FILE_ATTRIBUTE_NORMAL);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = fresh_name(path, L".tmp-");
        file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        err = files_errno(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    std::FILE* out = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (!out) {
        err = errno;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        DeleteFileW(temp.c_str());
    }
    return out;
}

void out_platform_note_seekable(out_file& out) {
    const long long at = _ftelli64(out.file);
    out.seekable = GetFileType(files_handle(out.file)) == FILE_TYPE_DISK && at >= 0;
    out.start = at;
}

int out_patch(out_file& out, std::size_t offset, const void* data, std::size_t size,
              std::string& error) {
    errno = 0;
    const long long at = std::fflush(out.file) == 0 ? _ftelli64(out.file) : -1;
    const bool ok =
        at >= 0 && _fseeki64(out.file, out.start + static_cast<long long>(offset), SEEK_SET) == 0 &&
        std::fwrite(data, 1, size, out.file) == size && std::fflush(out.file) == 0 &&
        _fseeki64(out.file, at, SEEK_SET) == 0;
    if (ok) return 1;
    error = out_failure(out.target, errno ? errno : EIO);
    return 0;
}

bool out_platform_exists(const out_name& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool out_platform_set_aside(const out_name& path, out_name& backup, int& err) {
    const std::wstring name = fresh_name(path, L".old-");
    if (!MoveFileExW(path.c_str(), name.c_str(), 0)) {
        err = files_errno(GetLastError());
        return false;
    }
    backup = name;
    return true;
}

bool out_platform_move(const out_name& from, const out_name& to, int& err) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    err = files_errno(GetLastError());
    return false;
}

// A scratch file that a child (ffmpeg, being ended) still holds open is tried again for up to two
// seconds.
void out_platform_remove(const out_name& path, out_removal what) {
    if (what == out_remove_folder) {
        RemoveDirectoryW(path.c_str());
        return;
    }
    for (int i = 0; i < 40; ++i) {
        if (DeleteFileW(path.c_str()) || what != out_remove_scratch ||
            GetLastError() != ERROR_SHARING_VIOLATION)
            return;
        Sleep(50);
    }
}

out_name out_platform_name(const char* path) {
    return files_wide(path);
}

std::string out_platform_utf8(const out_name& name) {
    return files_utf8(name);
}

void out_install_signal_handlers() {
    SetConsoleCtrlHandler(on_control, TRUE);
}

void out_deadline(int seconds, const char* message) {
    deadline = {static_cast<DWORD>(seconds) * 1000, message};
    const HANDLE thread = CreateThread(nullptr, 0, on_deadline, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}
