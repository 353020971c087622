// Picture measures and the two reference encoders.
#include "picture_quality.h"

#include "format/palette.h"
#include "format/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Squared distance, meant only for comparing candidates. Its largest value is 3 * 255 * 255 =
// 195075, so it fits an int and lies below the 1 << 30 that the searches start from.
int rgb_distance2(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int ch = 0; ch < 3; ++ch)
        d += (a[ch] - b[ch]) * (a[ch] - b[ch]);
    return d;
}

// Blends entry i with itself, so single entries here and the pairs in quality_bound take their
// colours from the same function.
void palette_rgb(int i, std::uint8_t rgb[3]) {
    picture_blend_colour(i, i, rgb);
}

// Linear search that needs n of at least 1, since entries[0] is read before the loop. The strict
// comparison keeps the earlier of two equally near entries.
int nearest_entry(const std::uint8_t* p, const int* entries, int n) {
    int best = entries[0], best_d = 1 << 30;
    for (int i = 0; i < n; ++i) {
        std::uint8_t c[3];
        palette_rgb(entries[i], c);
        const int d = rgb_distance2(p, c);
        if (d < best_d) best_d = d, best = entries[i];
    }
    return best;
}

// 3 x 3 box mean of channel ch around (x, y), the edges repeated.
double box(const std::uint8_t* rgb, int x, int y, int ch) {
    double s = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Clamping repeats the border pixel: at x = 0 the columns read are 0, 0 and 1. Nine
            // values are thus summed everywhere and the fixed divisor of 9 holds.
            const int xx = std::clamp(x + dx, 0, picture_width - 1);
            const int yy = std::clamp(y + dy, 0, picture_height - 1);
            s += rgb[(static_cast<std::size_t>(yy) * picture_width + xx) * 3 + ch];
        }
    return s / 9;
}

// The three weights add up to 1, so the result stays on the 0 to 255 scale that the thresholds
// below are written for.
double luma_at(const std::uint8_t* rgb, int x, int y) {
    const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

} // namespace

// Accumulates over calls, so one sum can cover many pictures. Blurring takes the signed error's
// mean, so neighbouring errors of opposite sign cancel: a lone error of 9 away from the edges adds
// 81 to plain, but only nine times 1 to blurred.
void quality_add(quality_sum& sum, const std::uint8_t* source, const std::uint8_t* shown) {
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const std::size_t i = (static_cast<std::size_t>(y) * picture_width + x) * 3 + ch;
                const double d = source[i] - shown[i];
                const double db = box(source, x, y, ch) - box(shown, x, y, ch);
                sum.plain += d * d;
                sum.blurred += db * db;
            }
    // One count serves both sums, since each channel adds one term to each of them.
    sum.values += static_cast<long>(picture_rgb_bytes);
}

// Takes either sum of quality_sum together with its count. A mean squared error of 65.025 gives 10
// * log10(65025 / 65.025) = 30 dB. An empty sum also returns 99, which avoids dividing by zero,
// and tiny errors are capped there.
double quality_psnr(double squared_sum, long values) {
    if (values == 0 || squared_sum <= 0) return 99;
    return std::min(99.0, 10 * std::log10(255.0 * 255.0 * values / squared_sum));
}

void quality_add_flicker(quality_flicker& sum, const std::uint8_t* source_before,
                         const std::uint8_t* source, const std::uint8_t* shown_before,
                         const std::uint8_t* shown) {
    for (std::size_t p = 0; p < picture_rgb_bytes; p += 3) {
        bool still = true, flipped = false;
        for (std::size_t ch = p; ch < p + 3; ++ch) {
            // The tolerance holds for each channel by itself: changes of 2, 2 and 2 leave the
            // pixel still, a single change of 3 does not. On the shown side any difference counts,
            // even 1.
            still = still && std::abs(source[ch] - source_before[ch]) <= 2;
            flipped = flipped || shown[ch] != shown_before[ch];
        }
        sum.still += still;
        sum.flipped += still && flipped;
    }
}

void quality_add_stripes(quality_stripes& sum, const std::uint8_t* first,
                         const std::uint8_t* second) {
    const int pixels = picture_width * picture_height;
    for (int i = 0; i < pixels; ++i)
        sum.striped += std::abs(palette_luma(first[i]) - palette_luma(second[i])) > 64;
    sum.pixels += pixels;
}

int quality_dark_specks(const std::uint8_t* shown) {
    int count = 0;
    for (int y = 1; y + 1 < picture_height; ++y)
        for (int x = 1; x + 1 < picture_width; ++x) {
            const double l = luma_at(shown, x, y);
            // Each pixel adds 0 or 1. At a luma of 30, all four neighbours must be above 70.
            count += l < 50 && luma_at(shown, x - 1, y) > l + 40 &&
                     luma_at(shown, x + 1, y) > l + 40 && luma_at(shown, x, y - 1) > l + 40 &&
                     luma_at(shown, x, y + 1) > l + 40;
        }
    return count;
}

int quality_smooth_specks(const std::uint8_t* source, const std::uint8_t* shown) {
    int count = 0;
    for (int y = 1; y + 1 < picture_height; ++y)
        for (int x = 1; x + 1 < picture_width; ++x) {
            double low = 255, high = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const double l = luma_at(source, x + dx, y + dy);
                    low = std::min(low, l), high = std::max(high, l);
                }
            // The range covers the source pixel and its eight neighbours; a spread of exactly 6
            // already disqualifies it.
            if (high - low >= 6) continue;
            const double l = luma_at(shown, x, y);
            // The difference has no sign, so neighbours may lie on either side: with l = 100,
            // neighbours at 87 and 113 both count as apart.
            const auto apart = [&](int u, int v) {
                return std::fabs(luma_at(shown, u, v) - l) > 12;
            };
            count += apart(x - 1, y) && apart(x + 1, y) && apart(x, y - 1) && apart(x, y + 1);
        }
    return count;
}

// Each pair is visited once, from its left or upper pixel, and the last column and row start no
// pair in that direction.
void quality_add_edges(quality_edges& sum, const std::uint8_t* picture) {
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const double l = luma_at(picture, x, y);
            if (x + 1 < picture_width) {
                // Cells are 4 fat pixels wide, so the pair of columns 3 and 4 crosses a border. A
                // row of 152 pixels has 37 such pairs and 114 inside cells, which is why the pair
                // counts are kept apart.
                const bool across = (x + 1) % 4 == 0;
                (across ? sum.across : sum.inside)[0] += std::fabs(luma_at(picture, x + 1, y) - l);
                ++(across ? sum.across_pairs : sum.inside_pairs)[0];
            }
            if (y + 1 < picture_height) {
                const bool across = (y + 1) % 4 == 0;
                (across ? sum.across : sum.inside)[1] += std::fabs(luma_at(picture, x, y + 1) - l);
                ++(across ? sum.across_pairs : sum.inside_pairs)[1];
            }
        }
}

// Above 1, steps at cell borders are larger on average than those inside. Returns 1 when either
// kind has no pairs or the inside steps sum to zero, as there is then nothing to divide by.
double quality_edge_ratio(const quality_edges& sum, int d) {
    if (sum.across_pairs[d] == 0 || sum.inside_pairs[d] == 0 || sum.inside[d] <= 0) return 1;
    return (sum.across[d] / sum.across_pairs[d]) / (sum.inside[d] / sum.inside_pairs[d]);
}

// Overwrites the shared framebuffer, so a frame rendered there earlier is lost.
void quality_rows(const stream_planes& planes, std::uint8_t* first, std::uint8_t* second) {
    render_frame(planes.bitmap.data(), planes.colour.data());
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            // A fat pixel covers 4 x 4 framebuffer pixels. Its top left one gives the set A entry
            // and the one just below gives set B's.
            const std::size_t top = static_cast<std::size_t>(y) * 4 * framebuffer_width + x * 4;
            first[y * picture_width + x] = framebuffer[top] & 15;
            second[y * picture_width + x] = framebuffer[top + framebuffer_width] & 15;
        }
}

// Works in two passes, because the background must be known from the whole picture before any cell
// can choose its own entries. Only the bitmap and colour planes are written; out.audio keeps its
// contents.
void quality_naive(const std::uint8_t* rgb, stream_planes& out) {
    static int nearest[picture_height][picture_width];
    int all[16], count[16] = {};
    for (int i = 0; i < 16; ++i)
        all[i] = i;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            nearest[y][x] =
                nearest_entry(rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3, all, 16);
            ++count[nearest[y][x]];
        }
    // On a tie max_element returns the first maximum, so the lower entry wins.
    const int background = static_cast<int>(std::max_element(count, count + 16) - count);
    out.colour[stream_bg_a] = out.colour[stream_bg_b] = static_cast<std::uint8_t>(background);
    for (int r = 0; r < stream_cell_rows; ++r)
        for (int c = 0; c < stream_columns; ++c) {
            int n[16] = {};
            for (int y = r * 4; y < r * 4 + 4; ++y)
                for (int x = c * 4; x < c * 4 + 4; ++x)
                    ++n[nearest[y][x]];
            // Background and entry 0 are available to every cell anyway, so -1 keeps them from
            // using up one of its two free choices.
            n[background] = n[0] = -1;
            int first = static_cast<int>(std::max_element(n, n + 16) - n);
            // No other entry occurs in the cell, so the nibble repeats the background. In a cell
            // with entry 5 nine times, entry 2 four times and background 6 three times, first is
            // 5, second is 2 and the byte is 0x52.
            if (n[first] <= 0) first = background;
            n[first] = -1;
            int second = static_cast<int>(std::max_element(n, n + 16) - n);
            if (n[second] <= 0) second = first;
            const auto byte = static_cast<std::uint8_t>(first << 4 | second);
            out.colour[r * stream_columns + c] = byte;
            out.colour[stream_colour_b + r * stream_columns + c] = byte;
            // The position in this array is the two-bit value stored in the bitmap: 0 background,
            // 1 high nibble, 2 low nibble, 3 entry 0. Reordering it would change what the bits
            // mean.
            const int set[4] = {background, first, second, 0};
            for (int y = r * 4; y < r * 4 + 4; ++y) {
                std::uint8_t bits = 0;
                for (int x = c * 4; x < c * 4 + 4; ++x) {
                    const std::uint8_t* p =
                        rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3;
                    int value = 0, best_d = 1 << 30;
                    for (int v = 0; v < 4; ++v) {
                        std::uint8_t col[3];
                        palette_rgb(set[v], col);
                        const int d = rgb_distance2(p, col);
                        if (d < best_d) best_d = d, value = v;
                    }
                    // The leftmost pixel ends up in the top two bits: values 1, 0, 2, 3 become
                    // 0x4B.
                    bits = static_cast<std::uint8_t>(bits << 2 | value);
                }
                // The bitmap is laid out column by column, one byte per fat row, unlike the colour
                // plane, which runs row by row.
                out.bitmap[static_cast<std::size_t>(c) * stream_column_bytes + y] = bits;
            }
        }
}

// Tries every blend for every pixel. The blend table is built on the first call and kept for later
// ones.
void quality_bound(const std::uint8_t* rgb, std::uint8_t* shown, std::uint8_t* first,
                   std::uint8_t* second) {
    static std::uint8_t blend[136][3], entry[136][2];
    static bool ready = false;
    if (!ready) {
        int k = 0;
        for (int i = 0; i < 16; ++i)
            for (int j = i; j < 16; ++j, ++k) {
                picture_blend_colour(i, j, blend[k]);
                entry[k][0] = static_cast<std::uint8_t>(i);
                entry[k][1] = static_cast<std::uint8_t>(j);
            }
        ready = true;
    }
    for (std::size_t p = 0; p < picture_rgb_bytes; p += 3) {
        int best = 0, best_d = 1 << 30;
        for (int k = 0; k < 136; ++k) {
            const int d = rgb_distance2(rgb + p, blend[k]);
            if (d < best_d) best_d = d, best = k;
        }
        std::copy(blend[best], blend[best] + 3, shown + p);
        // p counts bytes, three to a pixel, so p / 3 is the pixel's index.
        if (first) first[p / 3] = entry[best][0];
        if (second) second[p / 3] = entry[best][1];
    }
}
