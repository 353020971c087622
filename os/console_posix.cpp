// The terminal on POSIX systems: arguments as they come, isatty, the line rewritten with a
// carriage return and an erase to its end.
//
// Implemented: the terminal test, its width (TIOCGWINSZ), the rewritten line.
// Missing: a message box (a terminal program started from a file manager shows no usage).
#include "os/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

void console_start(int&, char**&) {}

void console_end() {}

bool console_is_terminal(std::FILE* file) {
    return isatty(fileno(file)) != 0;
}

int console_columns(std::FILE* file) {
    winsize size{};
    return ioctl(fileno(file), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void console_rewrite_line(const char* line) {
    // Clears what a longer line before left.
    std::fprintf(stderr, "\r%s\033[K", line);
}

int console_box_alone(const char*, const char*) {
    return 0;
}
