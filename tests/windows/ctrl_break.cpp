// sorvel-ctrl-break: interrupts a program with Ctrl+Break, as a person at its console would, for
// the tests of the undo under Wine.
//   sorvel-ctrl-break PATTERN PROGRAM [ARG...]
// Starts PROGRAM in a process group of its own on this program's console (made if there is none),
// waits (up to 120 s) until a file matching PATTERN (FindFirstFileW) exists, sends CTRL_BREAK_EVENT
// to the group and waits for PROGRAM to end. Prints its exit status as 0x%08lx; exits 0, or 1 when
// PROGRAM could not be started, the file never came, or PROGRAM did not end within 60 s.
#include <windows.h>

#include <cstdio>
#include <shellapi.h>
#include <string>

namespace {

std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') q += L'\\';
        q += c;
    }
    return q + L"\"";
}

} // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3) {
        std::fputs("usage: sorvel-ctrl-break PATTERN PROGRAM [ARG...]\n", stderr);
        return 1;
    }
    if (!GetConsoleWindow()) AllocConsole();
    std::wstring line;
    for (int i = 2; i < argc; ++i)
        line += (i > 2 ? L" " : L"") + quote(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "sorvel-ctrl-break: cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    bool seen = false;
    for (int i = 0; i < 1200 && !seen; ++i) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW(argv[1], &found);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            seen = true;
        } else if (WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) {
            break;
        }
    }
    if (!seen) {
        std::fputs("sorvel-ctrl-break: the file never came\n", stderr);
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, info.dwProcessId)) {
        std::fprintf(stderr, "sorvel-ctrl-break: GenerateConsoleCtrlEvent failed (%lu)\n",
                     GetLastError());
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fputs("sorvel-ctrl-break: the program did not end\n", stderr);
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(info.hProcess, &status);
    std::printf("0x%08lx\n", status);
    return 0;
}
