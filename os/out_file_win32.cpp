// Output files of one run on Windows. Every file the run makes or replaces is recorded, so that
// the run can be undone; a console control handler (Ctrl+C, Ctrl+Break, a closed console) runs on
// a thread of its own, so the record is changed only under a lock, which the handler takes and
// keeps while it undoes the run and ends the program.
//
// Implemented:
// - temporary file beside the target, put in place with MoveFileExW (replacing), the older file
//   kept aside until the run ends
// - inputs by volume and file index (hard links too); folders refused; devices (NUL, CON) and
//   pipes written directly; standard output
// - temporary files open with FILE_SHARE_DELETE, so that the handler can remove them while written
// Missing:
// - symbolic links are not followed: the link itself is replaced by the file
#include "os/console.h"
#include "os/files.h"
#include "os/files_win32.h"
#include "os/out_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace {

struct out_entry {
    std::FILE* file;     // open while being written
    std::wstring temp;   // the temporary file being written
    std::wstring path;   // where it is put in place
    std::wstring backup; // the file it replaced, kept aside until the run ends; empty: none
    bool placed;         // moved over 'path'
};

struct out_input_file {
    DWORD volume;
    DWORD index_high, index_low;
    std::string name;
};

struct {
    std::vector<out_entry> entries;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> scratch;
    std::vector<out_input_file> inputs;
    unsigned serial;
} outs;

SRWLOCK outs_lock = SRWLOCK_INIT;

struct held {
    held() { AcquireSRWLockExclusive(&outs_lock); }
    ~held() { ReleaseSRWLockExclusive(&outs_lock); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

// Removes a scratch file; one that a child (ffmpeg, being ended) still holds open is tried again
// for up to two seconds.
void remove_scratch(const std::wstring& path) {
    for (int i = 0; i < 40; ++i) {
        if (DeleteFileW(path.c_str()) || GetLastError() != ERROR_SHARING_VIOLATION) return;
        Sleep(50);
    }
}

// Newest first: temporary files deleted, older files moved back, folders removed when empty.
void undo_files() {
    for (std::size_t i = outs.entries.size(); i-- > 0;) {
        const out_entry& e = outs.entries[i];
        if (!e.placed)
            DeleteFileW(e.temp.c_str());
        else if (!e.backup.empty())
            MoveFileExW(e.backup.c_str(), e.path.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileW(e.path.c_str());
    }
    for (std::size_t i = outs.folders.size(); i-- > 0;)
        RemoveDirectoryW(outs.folders[i].c_str());
    for (const std::wstring& s : outs.scratch)
        remove_scratch(s);
}

void clear_record() {
    outs.entries.clear();
    outs.folders.clear();
    outs.scratch.clear();
    outs.inputs.clear();
}

// The console's interruptions undo the run and end the program with the status Ctrl+C gives.
// TerminateProcess, not ExitProcess: the main thread may hold the C runtime's locks, which an
// orderly exit would wait for.
BOOL WINAPI on_control(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    AcquireSRWLockExclusive(&outs_lock); // kept: nothing changes the record from here on
    undo_files();
    console_end();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

std::string failure(const std::string& target, int err) {
    return "cannot write " + target + ": " + std::strerror(err);
}

int windows_failure(const std::string& target, std::string& error) {
    error = failure(target, files_errno(GetLastError()));
    return 0;
}

// Volume and index of an open file, for telling the same file under two names.
bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
}

const out_input_file* input_at(const BY_HANDLE_FILE_INFORMATION& info) {
    for (const out_input_file& in : outs.inputs)
        if (in.volume == info.dwVolumeSerialNumber && in.index_high == info.nFileIndexHigh &&
            in.index_low == info.nFileIndexLow)
            return &in;
    return nullptr;
}

// A file, folder or device opened only to be looked at.
HANDLE look_at(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void record_input(HANDLE file, const char* name) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!identity(file, info)) return;
    held h;
    outs.inputs.push_back(
        {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, name});
}

// What out_open will write for 'target': 1 with 'direct' (standard output, a device, a pipe), or
// 0 with a message in error.
int examine(const char* target, bool& direct, std::string& error) {
    direct = std::strcmp(target, "-") == 0;
    HANDLE file = direct ? files_handle(stdout) : look_at(files_wide(target));
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (!direct && (e == ERROR_FILE_NOT_FOUND)) return 1; // a new name
        return windows_failure(target, error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = identity(file, info);
    if (!direct) CloseHandle(file);
    if (disk) {
        if (const out_input_file* in = input_at(info)) {
            error = "cannot write " + std::string(target) + ": it is the same file as the input " +
                    in->name;
            return 0;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = failure(target, EISDIR);
            return 0;
        }
    } else {
        direct = true;
    }
    return 1;
}

void note_seekable(out_file& out) {
    const long long at = _ftelli64(out.file);
    out.seekable = GetFileType(files_handle(out.file)) == FILE_TYPE_DISK && at >= 0;
    out.start = at;
}

std::wstring fresh_name(const std::wstring& path, const wchar_t* kind) {
    return path + kind + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++outs.serial);
}

} // namespace

void out_input(const char* path) {
    const HANDLE file = look_at(files_wide(path));
    if (file == INVALID_HANDLE_VALUE) return;
    record_input(file, path);
    CloseHandle(file);
}

void out_input_file(std::FILE* file, const char* name) {
    record_input(files_handle(file), name);
}

int out_check(const char* target, std::string& error) {
    bool direct;
    return examine(target, direct, error);
}

int out_open(out_file& out, const char* target, std::string& error) {
    out = {};
    out.target = target;
    bool direct;
    if (!examine(target, direct, error)) return 0;
    if (direct) {
        out.file = out.target == "-" ? stdout : files_open(target, "wb");
        if (!out.file) {
            error = failure(out.target, errno);
            return 0;
        }
        note_seekable(out);
        return 1;
    }
    const std::wstring path = files_wide(target);
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temp;
    {
        held h;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            temp = fresh_name(path, L".tmp-");
            file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file != INVALID_HANDLE_VALUE) {
            out.entry = static_cast<int>(outs.entries.size());
            outs.entries.push_back({nullptr, temp, path, {}, false});
        }
    }
    if (file == INVALID_HANDLE_VALUE) return windows_failure(out.target, error);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    out.file = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
    if (!out.file) {
        error = failure(out.target, errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        return 0;
    }
    out.path = files_utf8(path);
    out.temp = files_utf8(temp);
    {
        held h;
        outs.entries[static_cast<std::size_t>(out.entry)].file = out.file;
    }
    note_seekable(out);
    return 1;
}

int out_write(out_file& out, const void* data, std::size_t size, std::string& error) {
    errno = 0;
    if (std::fwrite(data, 1, size, out.file) == size) return 1;
    error = failure(out.target, errno ? errno : EIO);
    return 0;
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
    error = failure(out.target, errno ? errno : EIO);
    return 0;
}

int out_close(out_file& out, std::string& error) {
    errno = 0;
    int ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int err = errno ? errno : EIO;
    {
        held h;
        if (out.file != stdout && std::fclose(out.file) != 0 && ok)
            ok = 0, err = errno ? errno : EIO;
        out.file = nullptr;
        if (out.entry >= 0) outs.entries[static_cast<std::size_t>(out.entry)].file = nullptr;
    }
    if (ok && out.entry >= 0) {
        // The file of that name, if any, goes aside under a fresh name, then the new one takes
        // its place: two moves under the lock, so that an undo sees one state or the other.
        held h;
        out_entry& e = outs.entries[static_cast<std::size_t>(out.entry)];
        if (GetFileAttributesW(e.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            const std::wstring backup = fresh_name(e.path, L".old-");
            if (MoveFileExW(e.path.c_str(), backup.c_str(), 0))
                e.backup = backup;
            else
                ok = 0, err = files_errno(GetLastError());
        }
        if (ok && !MoveFileExW(e.temp.c_str(), e.path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ok = 0, err = files_errno(GetLastError());
            if (!e.backup.empty())
                MoveFileExW(e.backup.c_str(), e.path.c_str(), MOVEFILE_REPLACE_EXISTING);
            e.backup.clear();
        }
        e.placed = ok;
    }
    if (!ok) error = failure(out.target, err);
    return ok;
}

void out_made_folder(const char* path) {
    held h;
    outs.folders.push_back(files_wide(path));
}

void out_scratch(const char* path) {
    held h;
    outs.scratch.push_back(files_wide(path));
}

void out_keep() {
    held h;
    for (const out_entry& e : outs.entries)
        if (!e.backup.empty()) DeleteFileW(e.backup.c_str());
    for (const std::wstring& s : outs.scratch)
        remove_scratch(s);
    clear_record();
}

void out_undo() {
    held h;
    for (const out_entry& e : outs.entries)
        if (e.file) std::fclose(e.file);
    undo_files();
    clear_record();
}

void out_install_signal_handlers() {
    SetConsoleCtrlHandler(on_control, TRUE);
}
