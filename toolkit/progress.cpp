// The progress bar. The pace is measured from the first frame, so that the time before it (ffmpeg
// opening its input) does not count, and shown once a second has passed since then.
#include "toolkit/progress.h"

#include "os/console.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Shared by the three functions below; progress_start must run before the first progress_show, as
// it alone clears 'shown' and sets 'start'.
struct {
    bool shown;
    bool speed_known; // an estimate of the time left is shown only from then on
    std::chrono::steady_clock::time_point start, first, last;
} progress;

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60"; 3725 gives
// "1:02:05".
std::string clock_text(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

void progress_start() {
    progress = {};
    progress.start = std::chrono::steady_clock::now();
}

void progress_show(long done, long expected, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (done == 1 && !progress.shown) progress.first = now;
    if (!last && progress.shown && now - progress.last < std::chrono::milliseconds(200)) return;
    progress.last = now;
    progress.shown = true;
    const double encoding = std::chrono::duration<double>(now - progress.first).count();
    const double taken = std::chrono::duration<double>(now - progress.start).count();
    progress.speed_known = progress.speed_known || (done > 1 && encoding >= 1.0);
    const double fps =
        last ? (taken > 0 ? done / taken : 0) : (encoding > 0 ? (done - 1) / encoding : 0);
    std::string pace;
    char text[80];
    if (last) {
        std::snprintf(text, sizeof text, "  %.1f fps  %s taken", fps, clock_text(taken).c_str());
        pace = text;
    } else if (progress.speed_known) {
        std::snprintf(text, sizeof text, "  %.1f fps", fps);
        pace = text;
        if (expected > 0 && fps > 0) pace += "  " + clock_text((expected - done) / fps) + " left";
    }
    // The line stays below the terminal's width, so that it never wraps and is redrawn in place:
    // the bar narrows, goes, and at last the line is cut.
    const int columns = console_columns(stderr);
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns - 1) : 200;
    char text_line[200];
    std::string line;
    if (expected > 0) {
        const long shown_total = std::max(expected, done);
        std::snprintf(text_line, sizeof text_line, " %ld/%ld frames%s ", done, shown_total,
                      pace.c_str());
        line = text_line;
        const std::size_t around = line.size() + 2; // the brackets
        const long width = std::min<long>(30, static_cast<long>(room) - static_cast<long>(around));
        if (width >= 5) {
            std::string bar(static_cast<std::size_t>(width * done / shown_total), '#');
            bar.resize(static_cast<std::size_t>(width), '.');
            line = "[" + bar + "]" + line;
        } else {
            line.erase(0, 1);
        }
    } else {
        std::snprintf(text_line, sizeof text_line, "%ld frames%s ", done, pace.c_str());
        line = text_line;
    }
    if (line.size() > room) line.resize(room);
    console_rewrite_line(line.c_str());
    if (last) std::fputc('\n', stderr);
}

void progress_break() {
    // Before anything has been drawn there is no line to end, and a line feed would leave an empty
    // one.
    if (progress.shown) std::fputc('\n', stderr);
}
