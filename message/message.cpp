// Message lines: standard output plus a fixed-size copy for the message box. No allocation, as
// the wave output may write from inside the play loop.
#include "message.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct {
    std::array<char, message_keep + 1> text; // always ends with a zero byte
    std::size_t used;
} message;

} // namespace

void message_out(const char* text) {
    std::fputs(text, stdout);
    // A copy past the limit is cut; standard output has the whole text.
    const std::size_t room = message_keep - message.used;
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(message.text.data() + message.used, text, n);
    message.used += n;
    message.text[message.used] = '\0';
}

const char* message_text() {
    return message.text.data();
}

void message_clear() {
    message.used = 0;
    message.text[0] = '\0';
}
