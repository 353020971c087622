// The marker clip: every frame a new ticker colour on the left, a white flash on the right and a
// 1 kHz tone on every tenth frame. The tone starts at its peak, so its first sample marks its
// onset.
#include "format/frame_pack.h"
#include "marker.h"

#include <cmath>
#include <cstdio>

int marker_make(const char* out_name, long frames) {
    std::FILE* out = std::fopen(out_name, "wb");
    if (!out || frames < 1) return 1;
    static constexpr std::uint8_t ticker[] = {2, 5, 6, 7}; // neighbours always differ
    static stream_planes p;
    static stream_frame frame;
    const double pi = std::acos(-1.0);
    for (long f = 0; f < frames; ++f) {
        const bool marker = f % marker_every == 0;
        p.bitmap.fill(0x55); // every pixel takes the high nibble of its cell's colour byte
        for (int r = 0; r < stream_cell_rows; ++r)
            for (int c = 0; c < stream_columns; ++c) {
                const std::uint8_t colour =
                    c < marker_ticker_columns ? ticker[f % 4] : (marker ? 1 : 0);
                const std::size_t at = static_cast<std::size_t>(r) * stream_columns + c;
                p.colour[at] = p.colour[stream_colour_b + at] =
                    static_cast<std::uint8_t>(colour << 4);
            }
        p.colour[stream_bg_a] = p.colour[stream_bg_b] = 0;
        for (std::size_t i = 0; i < p.audio.size(); ++i) {
            const double tone =
                std::cos(2 * pi * marker_tone_hz * static_cast<double>(i) / marker_rate);
            p.audio[i] = static_cast<std::uint8_t>(
                marker ? std::lround(128 + marker_tone_amplitude * tone) : 128);
        }
        frame_pack(p, frame);
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
