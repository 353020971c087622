// The console on Windows: the command line read wide and held as UTF-8, UTF-8 output while the
// program runs, the progress line redrawn through the console calls (which need no escape
// sequences), and a message box for a program double-clicked in Explorer.
//
// Implemented:
// - UTF-8 arguments from CommandLineToArgvW; the console's output code page UTF-8, put back at exit
//   and by out_file's handler when Ctrl+C, Ctrl+Break or a closed console ends the program
// - standard input and output in binary mode
// - the console test (GetConsoleMode), its width (GetConsoleScreenBufferInfo), the line cleared to
// its end with FillConsoleOutputCharacterW
// - the message box when the console is the program's alone (GetConsoleProcessList)
// Missing:
// - the code page is not put back when the program is ended from outside (TerminateProcess)
#include "os/console.h"
#include "os/files_win32.h"

#include <windows.h>

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

struct {
    std::vector<std::string> args;
    std::vector<char*> argv;
    UINT output_code_page; // 0: not changed
} console;

} // namespace

void console_start(int& argc, char**& argv) {
    // Streams and sound go through standard input and output as bytes, never as text.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        console.args.clear();
        for (int i = 0; i < count; ++i)
            console.args.push_back(files_utf8(wide[i]));
        LocalFree(wide);
        console.argv.clear();
        for (std::string& a : console.args)
            console.argv.push_back(&a[0]);
        console.argv.push_back(nullptr);
        argc = count;
        argv = console.argv.data();
    }
    if (const UINT before = GetConsoleOutputCP()) {
        if (before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            console.output_code_page = before;
            std::atexit(console_end);
        }
    }
}

void console_end() {
    if (console.output_code_page) SetConsoleOutputCP(console.output_code_page);
}

bool console_is_terminal(std::FILE* file) {
    DWORD mode;
    return GetConsoleMode(files_handle(file), &mode) != 0;
}

int console_columns(std::FILE* file) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(files_handle(file), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void console_rewrite_line(const char* line) {
    std::fprintf(stderr, "\r%s", line);
    std::fflush(stderr);
    const HANDLE out = files_handle(stderr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    // What a longer line before left, from the cursor to the end of the row.
    const DWORD rest = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD written;
    FillConsoleOutputCharacterW(out, L' ', rest, info.dwCursorPosition, &written);
}

int console_box_alone(const char* title, const char* text) {
    DWORD processes[2];
    if (!console_is_terminal(stderr) || GetConsoleProcessList(processes, 2) != 1) return 0;
    MessageBoxW(nullptr, files_wide(text).c_str(), files_wide(title).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    return 1;
}
