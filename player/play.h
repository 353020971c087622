// Play loop: reads the stream frame by frame, queues each frame's sound, shows the pictures and
// loops the stream until Escape; a file dropped on the window replaces the stream.
#pragma once
#include "format/signature.h"

#include <cstdint>
#include <cstdio>

// Runs until Escape, then closes the stream. audio is the buffer wave_open handed out, or nullptr
// when there is no sound: the loop then paces itself at 80 ms a frame by the clock. With `look`,
// the first bytes are looked at once they have come (signature_head_bytes of them, or a whole first
// frame or the input's end if shorter): when they begin with a well-known format's signature the
// loop ends there, before any of them is heard, and returns the kind; else nullptr after Escape.
// The run sequence looks at a regular file before the window opens; this is for input that cannot
// seek, whose first bytes come while the window is open.
const signature_kind* play_stream(std::FILE* stream, std::uint8_t* audio, bool look);

// Why the file dropped last on the window was not played: "File open error: NAME\n" or the line
// that names its format, also written to standard error; "" when the last drop played or there
// was none. For the on-screen display.
const char* play_refused();
