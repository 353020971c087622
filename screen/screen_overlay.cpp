// The on-screen display's state and drawing. Sizes are in font pixels of `scale` device pixels
// each, a whole factor: one for every 176 rows of the height (and 104 columns of the width), at
// least 1, so 2 at 608 x 352 and 6 at 1920 x 1080, sharp at any size. The panel holds a margin,
// the message line, a gap and the time line with its bar; what does not fit in the lowest fifth
// at that scale is left out, the message line first.
#include "screen_overlay.h"

#include "screen_font.h"

#include <algorithm>
#include <cstring>

namespace {

struct {
    bool shown;
    screen_overlay overlay;
} screen_overlay_state;

constexpr int screen_overlay_margin = 3;          // around the panel's content, in font pixels
constexpr int screen_overlay_gap = 3;             // between the two lines and before the bar
constexpr int screen_overlay_rows_per_unit = 176; // device rows per font pixel, at least
constexpr int screen_overlay_columns_per_unit = 104;
constexpr int screen_overlay_pause_width = 5; // two bars of 2 with 1 between
constexpr int screen_overlay_bar_rows = 3;    // the bar's height, centred on the time line
constexpr int screen_overlay_bar_least = 10;  // the shortest bar worth drawing

// Panel height in font pixels, with or without the message line.
constexpr int screen_overlay_panel_units(bool line) {
    return 2 * screen_overlay_margin + screen_font_rows +
           (line ? screen_font_rows + screen_overlay_gap : 0);
}

struct screen_overlay_target {
    std::uint8_t* dst;
    int w, h, pitch;
};

void screen_overlay_fill(const screen_overlay_target& t, int x0, int y0, int x1, int y1,
                         std::uint32_t pixel) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.w);
    y1 = std::min(y1, t.h);
    if (x0 >= x1) return;
    for (int y = std::max(y0, 0); y < y1; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(t.dst + static_cast<std::ptrdiff_t>(y) * t.pitch);
        std::fill(row + x0, row + x1, pixel);
    }
}

// Draws text from (x, y) at scale; returns the x after it. Each run of lit pixels in a glyph's
// row is one rectangle.
int screen_overlay_text(const screen_overlay_target& t, int x, int y, int scale, const char* text,
                        std::uint32_t pixel) {
    for (const char* c = text; *c && x < t.w; ++c, x += screen_font_advance * scale) {
        const std::uint8_t* glyph = screen_font_glyph(*c);
        for (int r = 0; r < screen_font_rows; ++r) {
            for (int col = 0; col < screen_font_columns;) {
                const auto lit = [&](int k) {
                    return (glyph[r] >> (screen_font_columns - 1 - k)) & 1u;
                };
                if (!lit(col)) {
                    ++col;
                    continue;
                }
                int end = col;
                while (end < screen_font_columns && lit(end))
                    ++end;
                screen_overlay_fill(t, x + col * scale, y + r * scale, x + end * scale,
                                    y + (r + 1) * scale, pixel);
                col = end;
            }
        }
    }
    return x;
}

// The scale of the font and whether the line fits, at dst_w x dst_h; the panel's height in rows
// (0: no room for it).
struct screen_overlay_layout {
    int scale;
    bool line;
    int panel;
};

screen_overlay_layout screen_overlay_lay_out(const screen_overlay& overlay, int dst_w, int dst_h) {
    const int fifth = dst_h / 5;
    screen_overlay_layout l{};
    l.scale = std::max(
        1, std::min(dst_h / screen_overlay_rows_per_unit, dst_w / screen_overlay_columns_per_unit));
    l.line = overlay.line[0] != '\0' && screen_overlay_panel_units(true) * l.scale <= fifth;
    l.panel = screen_overlay_panel_units(l.line) * l.scale;
    if (l.panel > fifth) l.panel = 0;
    return l;
}

} // namespace

void screen_overlay_colours(screen_colour* table) {
    table[screen_overlay_panel] = {0x14, 0x14, 0x14, 0};
    table[screen_overlay_track] = {0x60, 0x60, 0x60, 0};
    table[screen_overlay_ink] = {0xF2, 0xF2, 0xF2, 0};
}

void screen_set_overlay(const screen_overlay* overlay) {
    screen_overlay_state.shown = overlay != nullptr;
    if (overlay) screen_overlay_state.overlay = *overlay;
}

const screen_overlay* screen_overlay_current() {
    return screen_overlay_state.shown ? &screen_overlay_state.overlay : nullptr;
}

int screen_overlay_top(const screen_overlay& overlay, int dst_w, int dst_h) {
    return dst_h - screen_overlay_lay_out(overlay, dst_w, dst_h).panel;
}

void screen_overlay_paint(const screen_overlay& overlay, const std::uint32_t* lut,
                          std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch) {
    const screen_overlay_layout l = screen_overlay_lay_out(overlay, dst_w, dst_h);
    if (l.panel == 0) return;
    const int scale = l.scale, panel = l.panel;
    const bool line = l.line;
    const screen_overlay_target t{dst, dst_w, dst_h, dst_pitch};
    const std::uint32_t ink = lut[screen_overlay_ink];
    // The panel: one row filled, copied to the others (a copy is several pixels a store).
    const std::ptrdiff_t top = dst_h - panel;
    screen_overlay_fill(t, 0, static_cast<int>(top), dst_w, static_cast<int>(top) + 1,
                        lut[screen_overlay_panel]);
    for (std::ptrdiff_t y = top + 1; y < dst_h; ++y)
        std::memcpy(dst + y * dst_pitch, dst + top * dst_pitch,
                    static_cast<std::size_t>(dst_w) * sizeof(std::uint32_t));

    const int margin = screen_overlay_margin * scale;
    const int time_y = dst_h - margin - screen_font_rows * scale;
    if (line)
        screen_overlay_text(t, margin, time_y - (screen_overlay_gap + screen_font_rows) * scale,
                            scale, overlay.line, ink);
    int x = margin;
    if (overlay.paused) {
        const int bar = 2 * scale;
        const int bottom = time_y + screen_font_rows * scale;
        screen_overlay_fill(t, x, time_y, x + bar, bottom, ink);
        screen_overlay_fill(t, x + bar + scale, time_y, x + 2 * bar + scale, bottom, ink);
        x += (screen_overlay_pause_width + screen_overlay_gap) * scale;
    }
    x = screen_overlay_text(t, x, time_y, scale, overlay.time, ink);
    if (overlay.bar == screen_overlay_no_bar) return;
    // The text's advance leaves a column after it: the gap is counted from there.
    const int bar_x0 = x + (screen_overlay_gap - 1) * scale;
    const int bar_x1 = dst_w - margin;
    if (bar_x1 - bar_x0 < screen_overlay_bar_least * scale) return;
    const int bar_y0 = time_y + (screen_font_rows - screen_overlay_bar_rows) / 2 * scale;
    const int bar_y1 = bar_y0 + screen_overlay_bar_rows * scale;
    const int at = std::clamp(overlay.bar, 0, screen_overlay_bar_full);
    const int split = bar_x0 + static_cast<int>(static_cast<long long>(bar_x1 - bar_x0) * at /
                                                screen_overlay_bar_full);
    screen_overlay_fill(t, bar_x0, bar_y0, split, bar_y1, ink);
    screen_overlay_fill(t, split, bar_y0, bar_x1, bar_y1, lut[screen_overlay_track]);
}
