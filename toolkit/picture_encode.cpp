// Picture encoder. Every pixel shows one of 136 blends (an unordered pair of palette entries).
// Per cell four are available: the frame's background blend (value 0), two free blends (values
// 1 and 2) and palette entry 0 in both sets (value 3). The encoder:
//  1. measures every pixel against every blend, once per frame;
//  2. picks each cell's two blends without a background: an exhaustive search over the pairs of
//     a short list (the blends nearest to some pixel and the best blends on their own);
//  3. rates every background by what it would save in each cell, where it may also take the
//     place of one of the three blends the cell wants most; tries the best two (and the previous
//     frame's, which keeps still pictures still) by redoing step 2 in the cells where it saves
//     anything, and keeps the cheapest frame;
//  4. gives every pixel the nearest of its cell's four blends, optionally with error diffusion.
// The distance is the squared OKLab distance plus the squared RGB distance (channels scaled to
// 0..1). OKLab alone strays from the source's RGB values on colours far outside the palette's
// range (saturated primaries); the RGB term keeps those choices close while OKLab still decides
// between the many blends of similar RGB distance.
#include "picture_encode.h"

#include "oklab.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int blends = 136;
constexpr int cells = stream_columns * stream_cell_rows;
constexpr int shortlist_best = 6;   // blends kept for their cost on their own
constexpr int background_tries = 2; // backgrounds tried in full besides the previous one
constexpr float dither_strength = 0.8f;

// OKLab L, a, b, then red, green, blue in 0..1.
struct colour6 {
    float v[6];
};

colour6 make_colour(const std::uint8_t* rgb, const float* linear) {
    const oklab_colour c = oklab_from_linear(linear[rgb[0]], linear[rgb[1]], linear[rgb[2]]);
    return {{c.l, c.a, c.b, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f}};
}

inline float distance2(const colour6& x, const colour6& y) {
    float s = 0;
    for (int i = 0; i < 6; ++i)
        s += (x.v[i] - y.v[i]) * (x.v[i] - y.v[i]);
    return s;
}

struct cell_choice {
    std::uint8_t one, two; // blends of values 1 and 2
};

struct {
    bool ready;
    colour6 blend[blends];
    float blend_length2[blends];
    std::uint8_t first[blends], second[blends]; // palette entries shown on set A and set B rows
    int black;                                  // the blend of entry 0 with itself: value 3
    float linear[256];
    int previous_background;
    colour6 source[cells][16];       // pixel i of a cell: line i / 4, column i % 4
    float error[cells][blends][16];  // distance of every pixel to every blend
    std::uint8_t nearest[cells][16]; // the distinct blends nearest to some pixel of the cell
    int nearest_count[cells];
    cell_choice bare[cells]; // step 2's choice without a background
    float bare_cost[cells];
    float gain[cells][blends]; // what each background saves in each cell
    cell_choice trial[cells], best[cells];
} enc;

void encode_setup() {
    for (int v = 0; v < 256; ++v)
        enc.linear[v] = oklab_linear(v / 255.0f);
    int k = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i; j < 16; ++j, ++k) {
            std::uint8_t rgb[3];
            picture_blend_colour(i, j, rgb);
            enc.blend[k] = make_colour(rgb, enc.linear);
            enc.blend_length2[k] = distance2(enc.blend[k], colour6{});
            enc.first[k] = static_cast<std::uint8_t>(i);
            enc.second[k] = static_cast<std::uint8_t>(j);
            if (i == 0 && j == 0) enc.black = k;
        }
    enc.previous_background = enc.black;
    enc.ready = true;
}

void measure(const std::uint8_t* rgb) {
    for (int cell = 0; cell < cells; ++cell) {
        const int r = cell / stream_columns, c = cell % stream_columns;
        float channel[6][16]; // the cell's pixels channel by channel, so that loops run over pixels
        for (int i = 0; i < 16; ++i) {
            const int x = c * 4 + i % 4, y = r * 4 + i / 4;
            const colour6 s = make_colour(
                rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3, enc.linear);
            enc.source[cell][i] = s;
            for (int ch = 0; ch < 6; ++ch)
                channel[ch][i] = s.v[ch];
        }
        // |s - b|^2 = |s|^2 + |b|^2 - 2 s.b: one multiply-add per channel.
        float length2[16];
        for (int i = 0; i < 16; ++i) {
            float d = 0;
            for (int ch = 0; ch < 6; ++ch)
                d += channel[ch][i] * channel[ch][i];
            length2[i] = d;
        }
        float nearest_error[16];
        int nearest[16] = {};
        std::fill(nearest_error, nearest_error + 16, 1e30f);
        for (int k = 0; k < blends; ++k) {
            const float* b = enc.blend[k].v;
            const float b2 = enc.blend_length2[k];
            float* e = enc.error[cell][k];
            for (int i = 0; i < 16; ++i) {
                float dot = 0;
                for (int ch = 0; ch < 6; ++ch)
                    dot += channel[ch][i] * b[ch];
                e[i] = std::max(0.0f, length2[i] + b2 - 2 * dot);
            }
            for (int i = 0; i < 16; ++i) {
                const bool closer = e[i] < nearest_error[i];
                nearest_error[i] = closer ? e[i] : nearest_error[i];
                nearest[i] = closer ? k : nearest[i];
            }
        }
        int n = 0;
        for (int i = 0; i < 16; ++i)
            if (std::find(enc.nearest[cell], enc.nearest[cell] + n, nearest[i]) ==
                enc.nearest[cell] + n)
                enc.nearest[cell][n++] = static_cast<std::uint8_t>(nearest[i]);
        enc.nearest_count[cell] = n;
    }
}

// Sum over the 16 pixels of the smaller error; four lanes so that the compiler vectorises it.
inline float sum_min(const float* a, const float* b) {
    float lane[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; i += 4)
        for (int j = 0; j < 4; ++j)
            lane[j] += std::min(a[i + j], b[i + j]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// The best pair of blends for one cell whose fixed blends leave per-pixel errors 'fixed'.
float choose_pair(int cell, const float* fixed, cell_choice& out) {
    const float(*error)[16] = enc.error[cell];
    float alone[blends];
    for (int k = 0; k < blends; ++k)
        alone[k] = sum_min(fixed, error[k]);

    // The shortlist_best cheapest blends, by insertion into a short sorted list.
    int list[shortlist_best + 16];
    int n = 0;
    for (int k = 0; k < blends; ++k) {
        if (n == shortlist_best && alone[k] >= alone[list[n - 1]]) continue;
        int at = n < shortlist_best ? n++ : n - 1;
        for (; at > 0 && alone[list[at - 1]] > alone[k]; --at)
            list[at] = list[at - 1];
        list[at] = k;
    }
    for (int i = 0; i < enc.nearest_count[cell]; ++i)
        if (std::find(list, list + shortlist_best, enc.nearest[cell][i]) == list + shortlist_best)
            list[n++] = enc.nearest[cell][i];

    float best = alone[list[0]];
    out = {static_cast<std::uint8_t>(list[0]), static_cast<std::uint8_t>(list[0])};
    for (int a = 0; a < n; ++a) {
        float with_a[16];
        for (int i = 0; i < 16; ++i)
            with_a[i] = std::min(fixed[i], error[list[a]][i]);
        for (int b = a + 1; b < n; ++b) {
            const float cost = sum_min(with_a, error[list[b]]);
            if (cost < best) {
                best = cost;
                out = {static_cast<std::uint8_t>(list[a]), static_cast<std::uint8_t>(list[b])};
            }
        }
    }
    return best;
}

// Step 2 without a background, and what each background would save in each cell. A background
// may replace one of the cell's blends, so the saving is rated against the three blends the cell
// wants most: its pair and the blend that best completes it.
void choose_bare() {
    for (int cell = 0; cell < cells; ++cell) {
        const float(*error)[16] = enc.error[cell];
        const float cost = choose_pair(cell, error[enc.black], enc.bare[cell]);
        enc.bare_cost[cell] = cost;
        float with_one[16], with_two[16], with_both[16];
        for (int i = 0; i < 16; ++i) {
            with_one[i] = std::min(error[enc.black][i], error[enc.bare[cell].one][i]);
            with_two[i] = std::min(error[enc.black][i], error[enc.bare[cell].two][i]);
            with_both[i] = std::min(with_one[i], error[enc.bare[cell].two][i]);
        }
        int third = enc.black;
        float third_cost = cost;
        for (int k = 0; k < blends; ++k) {
            const float c = sum_min(with_both, error[k]);
            if (c < third_cost) third_cost = c, third = k;
        }
        float with_one_third[16], with_two_third[16];
        for (int i = 0; i < 16; ++i) {
            with_one_third[i] = std::min(with_one[i], error[third][i]);
            with_two_third[i] = std::min(with_two[i], error[third][i]);
        }
        for (int k = 0; k < blends; ++k) {
            const float best =
                std::min({sum_min(with_both, error[k]), sum_min(with_one_third, error[k]),
                          sum_min(with_two_third, error[k])});
            enc.gain[cell][k] = cost - best;
        }
    }
}

// Step 2 with a background, redone only in the cells where it can save anything.
double choose_with(int background, cell_choice* choice) {
    double total = 0;
    for (int cell = 0; cell < cells; ++cell) {
        if (enc.gain[cell][background] <= 0) {
            choice[cell] = enc.bare[cell];
            total += enc.bare_cost[cell];
            continue;
        }
        const float(*error)[16] = enc.error[cell];
        float fixed[16];
        for (int i = 0; i < 16; ++i)
            fixed[i] = std::min(error[enc.black][i], error[background][i]);
        total += choose_pair(cell, fixed, choice[cell]);
    }
    return total;
}

int choose_background() {
    choose_bare();
    double total_gain[blends] = {};
    for (int cell = 0; cell < cells; ++cell)
        for (int k = 0; k < blends; ++k)
            total_gain[k] += enc.gain[cell][k];
    int order[blends];
    for (int k = 0; k < blends; ++k)
        order[k] = k;
    std::partial_sort(order, order + background_tries, order + blends,
                      [&](int a, int b) { return total_gain[a] > total_gain[b]; });
    int tries[background_tries + 1];
    int n = 0;
    for (int i = 0; i < background_tries; ++i)
        tries[n++] = order[i];
    if (std::find(tries, tries + n, enc.previous_background) == tries + n)
        tries[n++] = enc.previous_background;
    double best = -1;
    int background = enc.black;
    for (int i = 0; i < n; ++i) {
        const double cost = choose_with(tries[i], enc.trial);
        if (best < 0 || cost < best) {
            best = cost;
            background = tries[i];
            std::memcpy(enc.best, enc.trial, sizeof enc.best);
        }
    }
    return background;
}

inline void set_value(stream_planes& out, int x, int y, int value) {
    std::uint8_t& b = out.bitmap[static_cast<std::size_t>(x / 4) * stream_column_bytes + y];
    const int shift = 6 - 2 * (x % 4);
    b = static_cast<std::uint8_t>((b & ~(3 << shift)) | value << shift);
}

// The cell's four blends in value order.
inline void cell_blends(int background, const cell_choice& ch, int out[4]) {
    out[0] = background;
    out[1] = ch.one;
    out[2] = ch.two;
    out[3] = enc.black;
}

void assign_values(int background, stream_planes& out) {
    for (int cell = 0; cell < cells; ++cell) {
        const int r = cell / stream_columns, c = cell % stream_columns;
        int set[4];
        cell_blends(background, enc.best[cell], set);
        for (int i = 0; i < 16; ++i) {
            int value = 0;
            for (int v = 1; v < 4; ++v)
                if (enc.error[cell][set[v]][i] < enc.error[cell][set[value]][i]) value = v;
            set_value(out, c * 4 + i % 4, r * 4 + i / 4, value);
        }
    }
}

// Floyd-Steinberg, serpentine, each pixel limited to its cell's four blends.
void assign_values_dithered(int background, stream_planes& out) {
    static colour6 carry[2][picture_width + 2];
    std::memset(carry, 0, sizeof carry);
    for (int y = 0; y < picture_height; ++y) {
        colour6* here = carry[y & 1] + 1;
        colour6* below = carry[(y + 1) & 1] + 1;
        std::memset(below - 1, 0, sizeof carry[0]);
        const bool leftwards = y & 1;
        const int ahead = leftwards ? -1 : 1;
        for (int n = 0; n < picture_width; ++n) {
            const int x = leftwards ? picture_width - 1 - n : n;
            const int cell = (y / 4) * stream_columns + x / 4;
            const colour6& s = enc.source[cell][(y % 4) * 4 + x % 4];
            colour6 want;
            for (int i = 0; i < 6; ++i)
                want.v[i] = s.v[i] + here[x].v[i];
            int set[4];
            cell_blends(background, enc.best[cell], set);
            int value = 0;
            float best = distance2(want, enc.blend[set[0]]);
            for (int v = 1; v < 4; ++v) {
                const float d = distance2(want, enc.blend[set[v]]);
                if (d < best) best = d, value = v;
            }
            set_value(out, x, y, value);
            const colour6& got = enc.blend[set[value]];
            for (int i = 0; i < 6; ++i) {
                const float e = (want.v[i] - got.v[i]) * dither_strength;
                here[x + ahead].v[i] += e * (7 / 16.0f);
                below[x - ahead].v[i] += e * (3 / 16.0f);
                below[x].v[i] += e * (5 / 16.0f);
                below[x + ahead].v[i] += e * (1 / 16.0f);
            }
        }
    }
}

} // namespace

void picture_encode(const std::uint8_t* rgb, stream_planes& out, const picture_options& options) {
    if (!enc.ready) encode_setup();
    measure(rgb);
    const int background = choose_background();
    enc.previous_background = background;
    if (options.dither)
        assign_values_dithered(background, out);
    else
        assign_values(background, out);
    for (int cell = 0; cell < cells; ++cell) {
        const cell_choice& ch = enc.best[cell];
        out.colour[cell] = static_cast<std::uint8_t>(enc.first[ch.one] << 4 | enc.first[ch.two]);
        out.colour[stream_colour_b + cell] =
            static_cast<std::uint8_t>(enc.second[ch.one] << 4 | enc.second[ch.two]);
    }
    out.colour[stream_bg_a] = enc.first[background];
    out.colour[stream_bg_b] = enc.second[background];
}
