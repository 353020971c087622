// Opening a stream to play, from the command line or dropped on the window: the file opened and
// its first bytes looked at, and the lines that say why one is not played.
#pragma once
#include "format/signature.h"

#include <cstddef>
#include <cstdio>

// Whether the player refuses input that begins with a well-known format's signature. The web page
// looks first, with the same table, and offers to play such a file anyway: its player plays what
// it is given (player/CMakeLists.txt sets SORVEL_PLAYER_LOOKS to 0 there).
#ifndef SORVEL_PLAYER_LOOKS
#define SORVEL_PLAYER_LOOKS 1
#endif
constexpr bool player_looks = SORVEL_PLAYER_LOOKS != 0;

// Room for either line below with a file name of any length a system allows.
constexpr std::size_t player_line_bytes = 4096 + 160;

// Opens the stream, refusing anything that is not a readable file (a directory opens on some
// systems and then reads nothing forever): nullptr then. A FIFO without a writer opens at once.
std::FILE* player_open_stream(const char* name);
// The kind of well-known format that a regular file begins with, or nullptr; the file is back at
// its start after it. Other input is not read here (it would wait for it): nullptr.
const signature_kind* player_look(std::FILE* stream);

// "File open error: NAME\n", in line (size bytes; cut short where it would not fit).
void player_open_error_line(const char* name, char* line, std::size_t size);
// "holiday.png: this looks like a PNG picture, not a stream; sorvel-encode makes streams from
// pictures and videos\n", in line (size bytes; cut short where it would not fit).
void player_not_a_stream_line(const char* name, const signature_kind& kind, char* line,
                              std::size_t size);
