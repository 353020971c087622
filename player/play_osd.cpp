// The on-screen display's timing and text for the play loop.
#include "play_osd.h"

#include "format/stream.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the last control's time and message into what the display shows. A touch stores a deadline
// and a line in the caller's play_osd; composing later checks that deadline against the time
// passed in and fills a screen_overlay with text and bar. Nothing is kept here, so play_osd must
// start with timed false.
constexpr char play_osd_live[] = "live";
constexpr std::size_t play_osd_clock_size = 24; // the m:ss of any long, with room to spare

// Cuts text that is too long to fit and ends it with a null; nullptr gives an empty string.
void play_osd_copy(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

} // namespace

void play_osd_touch(play_osd& osd, std::uint32_t now_ms, const char* line) {
    osd.timed = true;
    osd.until_ms = now_ms + play_osd_show_ms;
    play_osd_copy(osd.line, sizeof osd.line, line);
    // A line written for a terminal too ends with its newline, which the display does not draw.
    const std::size_t n = std::strlen(osd.line);
    if (n && osd.line[n - 1] == '\n') osd.line[n - 1] = '\0';
}

void play_osd_volume_line(char* out, std::size_t size, int percent, bool muted) {
    if (muted)
        play_osd_copy(out, size, play_osd_muted);
    else
        std::snprintf(out, size, "Volume %d%%", percent);
}

void play_osd_clock(char* out, std::size_t size, long frames) {
    // Widened first, so the product cannot overflow a 32-bit long; at 80 ms a frame, 1000 frames
    // give 80 seconds, "1:20".
    const long long seconds = static_cast<long long>(frames) * stream_frame_ms / 1000;
    std::snprintf(out, size, "%lld:%02lld", seconds / 60, seconds % 60);
}

namespace {

// The signed difference survives the millisecond counter's wrap: touched at 0xFFFFFF00, the
// deadline is 0x4DC, still 1500 ahead.
bool play_osd_recent(const play_osd& osd, std::uint32_t now_ms) {
    return osd.timed && static_cast<std::int32_t>(osd.until_ms - now_ms) > 0;
}

} // namespace

bool play_osd_shown(const play_osd& osd, std::uint32_t now_ms, bool paused) {
    return paused || play_osd_recent(osd, now_ms);
}

bool play_osd_compose(const play_osd& osd, std::uint32_t now_ms, bool paused, long position,
                      long length, screen_overlay& out) {
    const bool recent = play_osd_recent(osd, now_ms);
    if (!recent && !paused) return false;
    out.paused = paused;
    // A pause can outlast the deadline; the old line is then blanked.
    play_osd_copy(out.line, sizeof out.line, recent ? osd.line : nullptr);
    if (length < 0) {
        out.bar = screen_overlay_no_bar;
        play_osd_copy(out.time, sizeof out.time, play_osd_live);
        return true;
    }
    char at[play_osd_clock_size];
    char of[play_osd_clock_size];
    play_osd_clock(at, sizeof at, position);
    play_osd_clock(of, sizeof of, length);
    std::snprintf(out.time, sizeof out.time, "%s / %s", at, of);
    // A length of 0 gives an empty bar instead of a division by zero.
    out.bar =
        length > 0
            ? static_cast<int>(static_cast<long long>(position) * screen_overlay_bar_full / length)
            : 0;
    return true;
}
