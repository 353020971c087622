// Child processes on Windows: the program found by its full path (beside this program first, then
// in PATH's folders, never the current folder), started with CreateProcessW on a command line
// quoted by the rules its C runtime reads it with, in a job object that ends it when this program
// ends. Its standard output and its sound come through two named pipes read with overlapped I/O,
// waited on together, so that it never blocks on one while this side waits on the other.
//
// Implemented:
// - the search beside the .exe and in PATH's absolute folders (SearchPathW)
// - quoting for spaces, tabs, quotes and backslashes before a quote or the end
// - the job object (kill on close), TerminateProcess, exit codes; Ctrl+C ends the job first
// - the sound channel as a named pipe the child opens by name ("file:\\.\pipe\...")
// Missing:
// - the sound pipe takes the first client that opens it (another process could come first)
#include "os/files_win32.h"
#include "os/process.h"

#include <windows.h>

#include <cstring>

namespace {

struct channel {
    HANDLE pipe = nullptr; // this side's end, overlapped
    HANDLE event = nullptr;
    OVERLAPPED overlapped;
    bool connecting; // ConnectNamedPipe still waits for the child
    bool pending;    // a ReadFile is under way into 'buffer'
    std::uint8_t buffer[65536];
    DWORD have, at; // bytes in buffer, bytes of them handed out
};

struct {
    HANDLE job;
    HANDLE process;
    channel channels[2];
    int next;                // the channel looked at first, taken in turn
    std::wstring sound_pipe; // the name the next child's sound channel takes
    unsigned serial;
} child;

std::string windows_error(const std::string& what, DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message = text ? files_utf8(text) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return what + ": " + message;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quoted when it holds a
// space, a tab or a quote (or is empty); inside the quotes a quote is escaped with a backslash,
// and backslashes are doubled where they come before a quote or the closing quote.
std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted.push_back(arg[i]);
    }
    quoted.push_back(L'"');
    return quoted;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// This program's full path.
std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The full path of 'program' (.exe added): beside this program, else in a folder of PATH. Only
// absolute folders of PATH count, so that the current folder is never searched.
std::wstring find_program(const std::wstring& program) {
    const std::wstring exe = program + L".exe";
    const std::wstring own = own_path();
    std::wstring beside = own.substr(0, own.find_last_of(L"\\/") + 1) + exe;
    if (is_file(beside)) return beside;
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return L"";
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], size));
    std::wstring folders;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        const bool drive =
            folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
        const bool unc = folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
        if (drive || unc) folders += (folders.empty() ? L"" : L";") + folder;
        start = end + 1;
    }
    if (folders.empty()) return L"";
    wchar_t found[MAX_PATH * 4];
    const DWORD n =
        SearchPathW(folders.c_str(), exe.c_str(), nullptr, MAX_PATH * 4, found, nullptr);
    if (n == 0 || n >= MAX_PATH * 4 || !is_file(found)) return L"";
    return found;
}

// The job every child runs in: ended (its processes with it) when this program's handle to it
// closes, which the end of this program does however it ends. Ctrl+C leaves the children to that
// end: ended any sooner, ffmpeg's closed pipe would reach the main thread as a failed run (a
// message and status 1) before the console handler's undo ends the program with Ctrl+C's status.
HANDLE the_job() {
    if (child.job) return child.job;
    child.job = CreateJobObjectW(nullptr, nullptr);
    if (!child.job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(child.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return child.job;
}

std::wstring new_pipe_name() {
    return L"\\\\.\\pipe\\sorvel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++child.serial) + L"-" + std::to_wstring(GetTickCount64());
}

// This side's end of a new pipe that the child writes to: inbound, overlapped, one instance, local
// clients only, and refused if the name is taken already. Waits for a client (ConnectNamedPipe).
int open_channel(channel& c, const std::wstring& name, std::string& error) {
    c.pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        sizeof c.buffer, 0, nullptr);
    if (c.pipe == INVALID_HANDLE_VALUE) {
        c.pipe = nullptr;
        error = windows_error("pipe", GetLastError());
        return 0;
    }
    c.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    c.overlapped = {};
    c.overlapped.hEvent = c.event;
    c.pending = false;
    c.have = c.at = 0;
    c.connecting = !ConnectNamedPipe(c.pipe, &c.overlapped) && GetLastError() == ERROR_IO_PENDING;
    return 1;
}

void close_channel(channel& c) {
    if (!c.pipe) return;
    if (c.pending || c.connecting) {
        DWORD n;
        CancelIoEx(c.pipe, &c.overlapped);
        GetOverlappedResult(c.pipe, &c.overlapped, &n, TRUE);
    }
    CloseHandle(c.pipe);
    CloseHandle(c.event);
    c.pipe = c.event = nullptr;
    c.pending = c.connecting = false;
}

void close_channels() {
    for (channel& c : child.channels)
        close_channel(c);
}

// An inheritable copy of 'handle' for the child (nullptr for none).
HANDLE inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle && handle != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    return copy;
}

// The channel whose read or connection has completed: its data taken, or its end noted. 1 with
// 'got' bytes (0: ended) for the caller, 0 when there is nothing for the caller yet, -1 with a
// message in error.
int complete(int index, channel& c, std::string& error) {
    DWORD n = 0;
    const BOOL done = GetOverlappedResult(c.pipe, &c.overlapped, &n, FALSE);
    const DWORD failure = done ? 0 : GetLastError();
    if (failure == ERROR_IO_INCOMPLETE) return 0;
    if (c.connecting) {
        c.connecting = false;
        if (!done && failure != ERROR_PIPE_CONNECTED && failure != ERROR_NO_DATA) {
            error = windows_error("pipe", failure);
            return -1;
        }
        return 0;
    }
    c.pending = false;
    if (done) {
        c.have = n;
        c.at = 0;
        return 0;
    }
    if (failure == ERROR_BROKEN_PIPE) return 1; // the child closed its end
    error = windows_error(index == process_out ? "standard output" : "sound", failure);
    return -1;
}

} // namespace

std::string process_sound_name() {
    if (child.sound_pipe.empty()) child.sound_pipe = new_pipe_name();
    return "file:" + files_utf8(child.sound_pipe);
}

int process_start(const std::vector<std::string>& args, bool sound, std::string& error) {
    process_stop();
    const std::wstring program = find_program(files_wide(args[0]));
    if (program.empty()) {
        const std::wstring own = own_path();
        error = args[0] + ".exe is neither beside " +
                files_utf8(own.substr(own.find_last_of(L"\\/") + 1)) + " nor in a folder on PATH";
        return -1;
    }
    // Standard output: a pipe of this side's own, whose other end the child inherits.
    const std::wstring out_name = new_pipe_name();
    if (!open_channel(child.channels[process_out], out_name, error)) return 0;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_w =
        CreateFileW(out_name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (out_w == INVALID_HANDLE_VALUE) {
        error = windows_error("pipe", GetLastError());
        close_channels();
        return 0;
    }
    if (sound) {
        const std::wstring name = child.sound_pipe.empty() ? new_pipe_name() : child.sound_pipe;
        child.sound_pipe.clear();
        if (!open_channel(child.channels[process_sound], name, error)) {
            CloseHandle(out_w);
            close_channels();
            return 0;
        }
    }
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE err = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    std::wstring line = quote(program);
    for (std::size_t i = 1; i < args.size(); ++i)
        line += L" " + quote(files_wide(args[i]));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in == INVALID_HANDLE_VALUE ? nullptr : in;
    startup.hStdOutput = out_w;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // Without a console of this program's own the child gets none either, rather than a window.
    const DWORD flags = CREATE_SUSPENDED | (GetConsoleWindow() ? 0 : CREATE_NO_WINDOW);
    const BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &startup, &info);
    const DWORD failure = GetLastError();
    CloseHandle(out_w);
    if (startup.hStdInput) CloseHandle(startup.hStdInput);
    if (err) CloseHandle(err);
    if (!started) {
        error = windows_error(args[0], failure);
        close_channels();
        return 0;
    }
    if (HANDLE job = the_job()) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    child.process = info.hProcess;
    child.next = 0;
    return 1;
}

int process_read(int& channel_index, std::uint8_t* to, std::size_t size, std::size_t& got,
                 std::string& error) {
    for (;;) {
        // Bytes already read are handed out first, each channel in turn.
        for (int i = 0; i < 2; ++i) {
            const int index = (child.next + i) % 2;
            channel& c = child.channels[index];
            if (!c.pipe || c.at >= c.have) continue;
            got = std::min<std::size_t>(size, c.have - c.at);
            std::memcpy(to, c.buffer + c.at, got);
            c.at += static_cast<DWORD>(got);
            channel_index = index;
            child.next = (index + 1) % 2;
            return 1;
        }
        HANDLE waits[3];
        int which[3]; // the channel of each wait, -1 for the process
        DWORD n = 0;
        bool connecting = false;
        for (int index = 0; index < 2; ++index) {
            channel& c = child.channels[index];
            if (!c.pipe) continue;
            if (!c.connecting && !c.pending) {
                ResetEvent(c.event);
                if (!ReadFile(c.pipe, c.buffer, sizeof c.buffer, nullptr, &c.overlapped) &&
                    GetLastError() != ERROR_IO_PENDING) {
                    const DWORD failure = GetLastError();
                    if (failure != ERROR_BROKEN_PIPE) {
                        error = windows_error(index == process_out ? "standard output" : "sound",
                                              failure);
                        return 0;
                    }
                    close_channel(c);
                    channel_index = index;
                    got = 0;
                    return 1;
                }
                c.pending = true;
            }
            connecting = connecting || c.connecting;
            waits[n] = c.event;
            which[n++] = index;
        }
        if (n == 0) return -1;
        // A child that ends without opening its sound channel: that channel has ended too.
        if (connecting && child.process) {
            waits[n] = child.process;
            which[n++] = -1;
        }
        const DWORD woke = WaitForMultipleObjects(n, waits, FALSE, INFINITE);
        if (woke >= WAIT_OBJECT_0 + n) {
            error = windows_error("wait", GetLastError());
            return 0;
        }
        const int index = which[woke - WAIT_OBJECT_0];
        if (index < 0) {
            for (int i = 0; i < 2; ++i) {
                channel& c = child.channels[i];
                if (!c.pipe || !c.connecting) continue;
                const int r = complete(i, c, error);
                if (r < 0) return 0;
                if (c.connecting) { // still waiting: it never will be opened
                    close_channel(c);
                    channel_index = i;
                    got = 0;
                    return 1;
                }
            }
            continue;
        }
        channel& c = child.channels[index];
        const int r = complete(index, c, error);
        if (r < 0) return 0;
        if (r > 0) {
            close_channel(c);
            channel_index = index;
            got = 0;
            return 1;
        }
    }
}

int process_wait() {
    close_channels();
    if (!child.process) return 0;
    WaitForSingleObject(child.process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child.process, &status);
    CloseHandle(child.process);
    child.process = nullptr;
    return static_cast<int>(status);
}

void process_end_now() {
    if (child.job) TerminateJobObject(child.job, 1);
}

void process_stop() {
    if (child.process) TerminateProcess(child.process, 1);
    process_wait();
}
