// The play loop's on-screen display: when it shows (for a while after each control, and all the
// time while paused) and what it says (position and length, a line after a volume key or where a
// key can do nothing), composed into the screen's display state. No allocation, no platform calls.
#pragma once
#include "screen/screen_overlay.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t play_osd_show_ms = 1500; // how long a control keeps the display up

// The messages of the display's line.
inline constexpr char play_osd_cannot_seek[] = "This input cannot seek";
inline constexpr char play_osd_muted[] = "Muted";

struct play_osd {
    std::uint32_t until_ms; // shown (with its line) until then since the last control
    bool timed;             // a control has been made
    char line[screen_overlay_text_size];
};

// A control at now_ms: the display shows for play_osd_show_ms from now, with line (nullptr or
// empty: none) until then.
void play_osd_touch(play_osd& osd, std::uint32_t now_ms, const char* line);
// The line after a volume key: "Volume 70%", or play_osd_muted.
void play_osd_volume_line(char* out, std::size_t size, int percent, bool muted);
// frames' time as m:ss, the seconds cut to whole ones; minutes as many as they are.
void play_osd_clock(char* out, std::size_t size, long frames);

// Whether the display shows at now_ms: within play_osd_show_ms of the last control, or paused.
bool play_osd_shown(const play_osd& osd, std::uint32_t now_ms, bool paused);
// What the display shows at now_ms: false when nothing. position and length are frames (length
// -1: input that cannot seek, shown as "live" with no bar).
bool play_osd_compose(const play_osd& osd, std::uint32_t now_ms, bool paused, long position,
                      long length, screen_overlay& out);
