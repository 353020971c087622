// The toolkit programs' terminal: their command line, whether standard error is a terminal a
// person reads, the progress line rewritten in place, and the usage shown to a person who started
// a program without a terminal. One implementation per platform (console_posix.cpp,
// console_win32.cpp).
#pragma once
#include <cstdio>

// The program's start: on Windows the arguments become UTF-8 (from the wide command line), the
// console shows UTF-8 text while the program runs, and standard input and output carry bytes
// (binary mode). Elsewhere nothing changes.
void console_start(int& argc, char**& argv);

// Puts back what console_start changed (on Windows the console's output code page, which the
// console keeps after the program). Runs at exit; a console control handler that ends the program
// calls it first. Safe to call more than once.
void console_end();

// Whether 'file' (stdin, stdout, stderr) is a terminal or console.
bool console_is_terminal(std::FILE* file);

// The width in columns of the terminal or console that 'file' is, or 0 when it is none or unknown.
int console_columns(std::FILE* file);

// Replaces the line the cursor is on (on standard error) with 'line'; the cursor stays on it.
void console_rewrite_line(const char* line);

// Shows 'text' in a message box titled 'title' when the program runs in a console made for it
// alone, as when it is double-clicked in Explorer: that console closes with it before anyone has
// read a line. 1 when the box was shown (after it is dismissed), 0 elsewhere.
int console_box_alone(const char* title, const char* text);
