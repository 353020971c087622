// The player's messages: each goes to standard output at once, byte for byte, and a copy is kept
// so that the run can also show them together in a message box at its end.
#pragma once

// Writes text to standard output and keeps a copy (the first message_keep bytes of the run).
void message_out(const char* text);
// Everything kept since message_clear; "" when nothing was written.
const char* message_text();
void message_clear();

constexpr int message_keep = 4096;
