// sorvel-ctrl-c: presses Ctrl+C on a program's console, as a person at it would, for the tests of
// the undo under Wine.
//   sorvel-ctrl-c PATTERN PROGRAM [ARG...]
// Starts PROGRAM on this program's console, waits (up to 120 s) until a file matching PATTERN
// (FindFirstFileW) exists, sends CTRL_C_EVENT to every process of the console (this one ignores
// it) and waits for PROGRAM to end. Prints its exit status as 0x%08lx, followed by " code page
// left at N" when the console's output code page, set to 437 before the start, is no longer 437
// (a program that changes it must put it back); exits 0, or 1 when PROGRAM could not be started,
// the file never came, the event could not be sent, or PROGRAM did not end within 60 s. Wine sends
// console events only on a console of a terminal (run it under script) and to the whole console
// (group 0) only: CTRL_BREAK_EVENT to a process group is refused there.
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
        std::fputs("usage: sorvel-ctrl-c PATTERN PROGRAM [ARG...]\n", stderr);
        return 1;
    }
    constexpr UINT code_page = 437;
    if (!SetConsoleOutputCP(code_page)) {
        std::fprintf(stderr, "sorvel-ctrl-c: cannot set the code page (%lu)\n", GetLastError());
        return 1;
    }
    std::wstring line;
    for (int i = 2; i < argc; ++i)
        line += (i > 2 ? L" " : L"") + quote(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "sorvel-ctrl-c: cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    // Set after the start: a child would inherit it.
    SetConsoleCtrlHandler(nullptr, TRUE);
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
        std::fputs("sorvel-ctrl-c: the file never came\n", stderr);
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::fprintf(stderr, "sorvel-ctrl-c: GenerateConsoleCtrlEvent failed (%lu)\n",
                     GetLastError());
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fputs("sorvel-ctrl-c: the program did not end\n", stderr);
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(info.hProcess, &status);
    const UINT after = GetConsoleOutputCP();
    if (after == code_page)
        std::printf("0x%08lx\n", status);
    else
        std::printf("0x%08lx code page left at %u\n", status, after);
    return 0;
}
