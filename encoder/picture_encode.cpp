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
//  4. gives every pixel the nearest of its cell's four blends, or with dithering a fixed ordered
//     pattern of the two of them that best mix to its colour (entry 0's blend only where it is
//     the pixel's nearest: mixed into brighter colours it shows as dark specks).
// The distance is the squared OKLab distance plus the squared RGB distance (channels scaled to
// 0..1). OKLab alone strays from the source's RGB values on colours far outside the palette's
// range (saturated primaries); the RGB term keeps those choices close while OKLab still decides
// between the many blends of similar RGB distance.
// Steady choices (the default) add what a viewer sees and the blend alone does not:
//  - rows: a blend whose two entries lie far apart in luma shows as stripes at 1:1 (black over
//    white blends to much the same grey as two greys). Past about 52 levels of difference a blend
//    costs more, the full row_weight from about 76 levels on, where rows read as stripes, and more
//    again as the difference grows; among blends nearly as close the calmer one wins;
//  - time: the previous frame's background stays unless another saves more than a share of the
//    frame's cost. The rest follows each pixel's own source. A pixel is held when its source
//    stays within a few levels of the frame before and of the source its blend was chosen for
//    (so a slow drift is chosen afresh once it has gone that far). A held pixel keeps its blend
//    unless another is closer by a margin; a cell keeps its previous pair, or one blend of it,
//    unless a change saves more than a share of its cost times its share of held pixels. So in a
//    zoom or a pan what did not move stays, whatever the rest of the frame does. Where the source
//    is smooth around a pixel, a held blend must stay near the one the pixel would take afresh
//    in luma, so that it does not stand out as a speck, or a cell of them, once the source has
//    moved on. A cut (the picture's colours change as a whole) and picture_encode_start forget
//    the previous frame, so the new scene is chosen afresh;
//  - cell edges: cells choose their blends one after another in reading order, and where the
//    source is smooth across a cell's left or top border a blend pays for a luma step against
//    the pixel already shown beside it that the source does not have, so smooth areas do not
//    break into cell-shaped blocks.
#include "encoder/picture_encode.h"

#include "encoder/oklab.h"
#include "format/palette.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int blends = 136;
constexpr int cells = stream_columns * stream_cell_rows;
constexpr int shortlist_best = 6;   // blends kept for their cost on their own
constexpr int background_tries = 2; // backgrounds tried in full besides the previous one

// Steady choices. What a new background must save, as a share of the frame's cost:
constexpr double background_margin = 0.03;
// A pixel stays put when no channel of its source moved by more than this many levels since the
// previous frame.
constexpr int still_levels = 2;
// What a change must save where pixels are held (a pixel whose source stays within still_levels
// of the frame before and of the source its blend was chosen for): a cell's new pair, this share
// of the cell's cost times its share of held pixels; a held pixel's new blend or mix, a fixed
// amount (a grey about 16 levels off in every channel costs that much).
constexpr float pair_margin = 0.2f;
constexpr float blend_margin = 0.016f;
// Where the source's luma varies by less than smooth_range levels over a pixel's 3 x 3
// neighbourhood, a held blend may differ from the pixel's fresh choice by at most smooth_levels
// of luma.
constexpr int smooth_range = 6;
constexpr float smooth_levels = 20;
// In a picture whose share of still pixels passes calm_from, changing a still pixel's blend
// costs calm_cost, all of it when every pixel is still, in the cells' choice of pairs as in the
// pixels' values: a slow pan or a still with noise, where nothing else moves and a change shows.
constexpr float calm_cost = 0.004f;
constexpr float calm_from = 0.9f;
// Cells that agree at their edges: a pixel on a cell's left or top border pays edge_weight times
// the square of how far the luma step (0..1) from its neighbour in the cell already chosen there
// strays from the source's step; cells choose their pairs and values in reading order.
constexpr float edge_weight = 0.5f;
// Only where the source is smooth across the border: a luma step up to this (0..1).
constexpr float edge_smooth = 0.06f;
// The rows' cost: row_weight, ramping in from row_from to row_full levels of luma difference
// (rows 64 levels apart pay half), plus row_tail * (difference past row_full, in 0..1)^2.
constexpr float row_from = 52, row_full = 76;
constexpr float row_weight = 0.003f, row_tail = 0.01f;
// A cut: the share of pixels whose colour (3 bits a channel) would have to change to turn one
// picture's colour histogram into the other's. Pans and zooms stay under 0.03.
constexpr double cut_share = 0.3;
constexpr int histogram_bins = 512;
// Dithering: a mix of two blends also pays this share of its spread (the grain it shows).
constexpr float mix_spread = 0.25f;
// The ordered pattern's thresholds over a cell, (n + 0.5) / 16.
constexpr std::uint8_t bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// OKLab L, a, b, then red, green, blue in 0..1.
struct colour6 {
    float v[6];
};

colour6 make_colour(const std::uint8_t* rgb, const float* linear) {
    const oklab_colour c = oklab_from_linear(linear[rgb[0]], linear[rgb[1]], linear[rgb[2]]);
    return {{c.l, c.a, c.b, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f}};
}

inline float luma(const colour6& c) {
    return 0.299f * c.v[3] + 0.587f * c.v[4] + 0.114f * c.v[5];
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

// The helper threads of a state: started at the first picture that asks for them, kept until
// the state is freed. Each pass of a picture's work is handed to all of them by a new
// generation; the caller waits until 'remaining' helpers have reported.
struct encode_pool {
    std::vector<std::thread> helpers; // helpers[i] takes part i + 1 of a pass
    int asked = 0;                    // helpers asked for so far; INT_MAX once one was refused
    std::mutex lock;
    std::condition_variable wake, done;
    std::atomic<unsigned> generation{0};
    std::atomic<int> remaining{0};
    // Written under 'lock' before generation moves on, read by the helpers after it has.
    void (*call)(const void* job, int t, int n) = nullptr;
    const void* job = nullptr;
    int count = 1; // threads taking part in the pass, the caller's included
    bool stop = false;
};

} // namespace

// What the encoder keeps from one picture to the next, its tables and the work of a picture.
struct picture_encode_state {
    encode_pool pool;
    colour6 blend[blends];
    float blend_length2[blends];
    float blend_luma[blends];                   // 0..1, from the blend's RGB
    float row_cost[blends];                     // the rows' extra cost with steady choices
    std::uint8_t first[blends], second[blends]; // palette entries shown on set A and set B rows
    int black;                                  // the blend of entry 0 with itself: value 3
    float linear[256];
    const float* extra;      // this frame's extra cost per blend: row_cost, or none
    float no_extra[blends];  // zeros
    bool continuing;         // this frame follows the previous one in the same scene
    bool edges;              // cells agree at their edges (steady choices)
    bool has_previous;       // a previous frame of this sequence exists
    int previous_background; // also tried without steady choices, which keeps stills still
    cell_choice previous_pair[cells];
    std::uint8_t previous_blend[cells][16];
    std::uint8_t previous_rgb[picture_rgb_bytes];
    std::uint8_t chosen_rgb[picture_rgb_bytes]; // each pixel's source when its blend was chosen
    bool still[cells][16];                      // the pixel's source stays put
    bool kept[cells][16];                       // and within still_levels of chosen_rgb: held
    bool smooth[cells][16];                     // the source is smooth around the pixel
    float hold[cells][16];                      // what changing the pixel's blend costs this frame
    int histogram[histogram_bins], previous_histogram[histogram_bins];
    std::uint8_t shown_blend[cells][16]; // this frame's blend of every pixel
    std::uint8_t shown_value[cells][16], previous_value[cells][16]; // and its value
    colour6 source[cells][16];       // pixel i of a cell: line i / 4, column i % 4
    float error[cells][blends][16];  // distance of every pixel to every blend
    std::uint8_t nearest[cells][16]; // the distinct blends nearest to some pixel of the cell
    int nearest_count[cells];
    cell_choice bare[cells]; // step 2's choice without a background
    float bare_cost[cells];
    float gain[cells][blends];                      // what each background saves in each cell
    cell_choice trial[background_tries + 1][cells]; // each background tried
    float trial_cost[background_tries + 1][cells];
    int held_try; // the try of the previous background
    cell_choice best[cells];
};

namespace {

// The threads a frame's work runs on: 'asked', at most one a cell row; with 0 every core, at
// most most_threads (past that, waiting at the wavefront costs more than it gives: 30 s of
// 640 x 360 took 2.2 s on one thread, 1.1 on four, 1.0 on eight and 3.4 on fifteen of a 15-core
// machine, when every pass still started its own threads).
constexpr int most_threads = 8;
int thread_count(int asked) {
    // Asked once: the count is read from the system's files on every call.
    static const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int n = asked > 0 ? asked : std::min(most_threads, cores);
    return std::clamp(n, 1, static_cast<int>(stream_cell_rows));
}

// How long a thread waiting for the next pass or for the helpers to finish one checks before it
// sleeps: the passes of a picture follow each other within microseconds, the pictures not.
constexpr std::chrono::microseconds pool_spin{200};

// A moment's pause in a loop that waits for another thread, easing the core's load.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until ready() holds: checking, pausing between checks, for pool_spin, then asleep on
// 'cv' (whoever makes ready() hold notifies it after taking the pool's lock).
template <class F> void pool_wait(encode_pool& pool, std::condition_variable& cv, const F& ready) {
    const auto until = std::chrono::steady_clock::now() + pool_spin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) {
            std::unique_lock<std::mutex> hold(pool.lock);
            cv.wait(hold, ready);
            return;
        }
        pause_briefly();
    }
}

// Helper t: takes part t of every pass that runs on more than t threads and reports every pass;
// ends when the state is freed.
void pool_helper(encode_pool& pool, int t, unsigned seen) {
    for (;;) {
        pool_wait(pool, pool.wake,
                  [&] { return pool.generation.load(std::memory_order_acquire) != seen; });
        seen = pool.generation.load(std::memory_order_acquire);
        if (pool.stop) return;
        if (t < pool.count) pool.call(pool.job, t, pool.count);
        if (pool.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            { const std::lock_guard<std::mutex> hold(pool.lock); }
            pool.done.notify_one();
        }
    }
}

// Starts helpers until there are 'wanted'; once one cannot be started (a memory limit may refuse
// a thread's stack) the state goes on with those it has and asks for no more.
void pool_grow(encode_pool& pool, int wanted) {
    while (pool.asked < wanted) {
        ++pool.asked;
        try {
            pool.helpers.emplace_back(pool_helper, std::ref(pool),
                                      static_cast<int>(pool.helpers.size()) + 1,
                                      pool.generation.load(std::memory_order_relaxed));
        } catch (const std::system_error&) {
            pool.asked = INT_MAX;
        } catch (const std::bad_alloc&) {
            pool.asked = INT_MAX;
        }
    }
}

// Ends the helpers.
void pool_end(encode_pool& pool) {
    {
        const std::lock_guard<std::mutex> hold(pool.lock);
        pool.stop = true;
        pool.generation.fetch_add(1, std::memory_order_release);
    }
    pool.wake.notify_all();
    for (std::thread& h : pool.helpers)
        h.join();
    pool.helpers.clear();
}

// run(t, n) for t = 0 .. n - 1, each on a thread of its own: n is 'threads', or fewer when the
// state has fewer helpers; the caller takes t = 0.
template <class F> void run_threads(picture_encode_state& enc, int threads, const F& run) {
    encode_pool& pool = enc.pool;
    pool_grow(pool, threads - 1);
    const int n = std::min(threads, static_cast<int>(pool.helpers.size()) + 1);
    if (n == 1) {
        run(0, 1);
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(pool.lock);
        pool.call = [](const void* job, int t, int count) {
            (*static_cast<const F*>(job))(t, count);
        };
        pool.job = &run;
        pool.count = n;
        pool.remaining.store(static_cast<int>(pool.helpers.size()), std::memory_order_relaxed);
        pool.generation.fetch_add(1, std::memory_order_release);
    }
    pool.wake.notify_all();
    run(0, n);
    pool_wait(pool, pool.done, [&] { return pool.remaining.load(std::memory_order_acquire) == 0; });
}

// f(cell) for every cell, each thread taking the next run of cell_run cells until none is left
// (a cell's work varies with its picture, so fixed shares would leave threads waiting): for work
// where every cell reads and writes only its own.
constexpr int cell_run = 8;
template <class F> void run_cells(picture_encode_state& enc, int threads, const F& f) {
    std::atomic<int> next{0};
    run_threads(enc, threads, [&](int, int) {
        for (int from; (from = next.fetch_add(cell_run, std::memory_order_relaxed)) < cells;)
            for (int cell = from; cell < std::min(cells, from + cell_run); ++cell)
                f(cell);
    });
}

// Checks a wavefront's wait makes before it yields between them: some microseconds, about a
// cell's work.
constexpr int wavefront_spins = 4000;

// f(cell) for every cell, each after its left and top neighbours: a wavefront, the cell rows
// taken in turn by the threads, a row going on as far as the row above has gone.
template <class F> void run_wavefront(picture_encode_state& enc, int threads, const F& f) {
    std::atomic<int> done[stream_cell_rows]; // cells done in each row
    for (std::atomic<int>& d : done)
        d.store(0, std::memory_order_relaxed);
    run_threads(enc, threads, [&](int t, int n) {
        for (int r = t; r < stream_cell_rows; r += n)
            for (int c = 0; c < stream_columns; ++c) {
                // The row above is a cell's work ahead at most: spin, then yield.
                for (int spin = 0; r > 0 && done[r - 1].load(std::memory_order_acquire) <= c;
                     ++spin)
                    spin < wavefront_spins ? pause_briefly() : std::this_thread::yield();
                f(r * stream_columns + c);
                done[r].store(c + 1, std::memory_order_release);
            }
    });
}

void encode_setup(picture_encode_state& enc) {
    for (int v = 0; v < 256; ++v)
        enc.linear[v] = oklab_linear_table[v];
    int k = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i; j < 16; ++j, ++k) {
            std::uint8_t rgb[3];
            picture_blend_colour(i, j, rgb);
            enc.blend[k] = make_colour(rgb, enc.linear);
            enc.blend_length2[k] = distance2(enc.blend[k], colour6{});
            enc.blend_luma[k] = luma(enc.blend[k]);
            enc.first[k] = static_cast<std::uint8_t>(i);
            enc.second[k] = static_cast<std::uint8_t>(j);
            if (i == 0 && j == 0) enc.black = k;
            const float rows = static_cast<float>(std::fabs(palette_luma(i) - palette_luma(j)));
            const float tail = std::max(0.0f, rows - row_full) / 255;
            enc.row_cost[k] =
                row_weight * std::clamp((rows - row_from) / (row_full - row_from), 0.0f, 1.0f) +
                row_tail * tail * tail;
            enc.no_extra[k] = 0;
        }
    enc.previous_background = enc.black;
    enc.has_previous = false;
}

// A cut: the colour histograms of this picture and the previous one differ by more than
// cut_share of the pixels. Keeps this picture's histogram for the next frame.
bool is_cut(picture_encode_state& enc, const std::uint8_t* rgb) {
    std::memcpy(enc.previous_histogram, enc.histogram, sizeof enc.histogram);
    std::memset(enc.histogram, 0, sizeof enc.histogram);
    for (std::size_t p = 0; p < picture_rgb_bytes; p += 3)
        ++enc.histogram[(rgb[p] >> 5) << 6 | (rgb[p + 1] >> 5) << 3 | rgb[p + 2] >> 5];
    long moved = 0;
    for (int i = 0; i < histogram_bins; ++i)
        moved += std::abs(enc.histogram[i] - enc.previous_histogram[i]);
    return moved / 2.0 > cut_share * picture_width * picture_height;
}

// Step 1 for one cell.
void measure_cell(picture_encode_state& enc, const std::uint8_t* rgb, int cell) {
    {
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
        // What leaving each pixel's previous blend costs; most frames have none, and the distance
        // loop below stays a plain multiply-add loop without it.
        float hold[16];
        int was[16];
        bool holding = false;
        for (int i = 0; i < 16; ++i) {
            hold[i] = enc.hold[cell][i];
            was[i] = enc.previous_blend[cell][i];
            holding = holding || hold[i] != 0;
        }
        float nearest_error[16];
        int nearest[16] = {};
        std::fill(nearest_error, nearest_error + 16, 1e30f);
        for (int k = 0; k < blends; ++k) {
            const float* b = enc.blend[k].v;
            const float b2 = enc.blend_length2[k];
            const float extra = enc.extra[k];
            float* e = enc.error[cell][k];
            for (int i = 0; i < 16; ++i) {
                float dot = 0;
                for (int ch = 0; ch < 6; ++ch)
                    dot += channel[ch][i] * b[ch];
                e[i] = std::max(0.0f, length2[i] + b2 - 2 * dot) + extra;
            }
            if (holding)
                for (int i = 0; i < 16; ++i)
                    e[i] += was[i] == k ? 0.0f : hold[i];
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
float choose_pair(picture_encode_state& enc, int cell, const float* fixed, cell_choice& out) {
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
void choose_bare(picture_encode_state& enc, int cell) {
    {
        const float(*error)[16] = enc.error[cell];
        const float cost = choose_pair(enc, cell, error[enc.black], enc.bare[cell]);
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

// Step 2 with a background for one cell, redone only where it can save anything: the cost.
float choose_with(picture_encode_state& enc, int background, int cell, cell_choice& choice) {
    if (enc.gain[cell][background] <= 0) {
        choice = enc.bare[cell];
        return enc.bare_cost[cell];
    }
    const float(*error)[16] = enc.error[cell];
    float fixed[16];
    for (int i = 0; i < 16; ++i)
        fixed[i] = std::min(error[enc.black][i], error[background][i]);
    return choose_pair(enc, cell, fixed, choice);
}

// The byte offset of pixel i of a cell in an rgb24 picture.
inline std::size_t pixel_offset(int cell, int i) {
    const int r = cell / stream_columns, c = cell % stream_columns;
    return (static_cast<std::size_t>(r * 4 + i / 4) * picture_width + c * 4 + i % 4) * 3;
}

inline bool within(const std::uint8_t* a, const std::uint8_t* b) {
    bool near = true;
    for (int ch = 0; ch < 3; ++ch)
        near = near && std::abs(a[ch] - b[ch]) <= still_levels;
    return near;
}

// Luma in levels (0..255) of an rgb24 pixel, in integers: the same on every platform.
inline int luma_levels(const std::uint8_t* p) {
    return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
}

// Whether the source's luma varies by less than smooth_range over the 3 x 3 pixels around
// (x, y), those inside the picture.
bool smooth_at(const std::uint8_t* rgb, int x, int y) {
    int low = 255, high = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = std::clamp(x + dx, 0, picture_width - 1);
            const int v = std::clamp(y + dy, 0, picture_height - 1);
            const int l = luma_levels(rgb + (static_cast<std::size_t>(v) * picture_width + u) * 3);
            low = std::min(low, l), high = std::max(high, l);
        }
    return high - low < smooth_range;
}

// Which pixels stay put since the previous frame, which are held, where the source is smooth,
// and what changing each one's blend costs.
void find_still(picture_encode_state& enc, const std::uint8_t* rgb) {
    long still_pixels = 0;
    for (int cell = 0; cell < cells; ++cell) {
        const int r = cell / stream_columns, c = cell % stream_columns;
        for (int i = 0; i < 16; ++i) {
            const std::size_t p = pixel_offset(cell, i);
            enc.still[cell][i] = enc.continuing && within(rgb + p, enc.previous_rgb + p);
            enc.kept[cell][i] = enc.still[cell][i] && within(rgb + p, enc.chosen_rgb + p);
            enc.smooth[cell][i] =
                enc.still[cell][i] && smooth_at(rgb, c * 4 + i % 4, r * 4 + i / 4);
            still_pixels += enc.still[cell][i];
        }
    }
    const float share = static_cast<float>(still_pixels) / (cells * 16);
    const float calm = calm_cost * std::clamp((share - calm_from) / (1 - calm_from), 0.0f, 1.0f);
    for (int cell = 0; cell < cells; ++cell)
        for (int i = 0; i < 16; ++i)
            enc.hold[cell][i] = enc.still[cell][i] ? calm : 0;
}

// The pixels of a cell that hold its pair: held, and not where the source is smooth (there a
// held pair would leave a stale cell standing out from its neighbours).
inline int held_count(picture_encode_state& enc, int cell) {
    int n = 0;
    for (int i = 0; i < 16; ++i)
        n += enc.kept[cell][i] && !enc.smooth[cell][i];
    return n;
}

// Sum over the 16 pixels of the smallest of three errors.
inline float sum_min3(const float* a, const float* b, const float* c) {
    float lane[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; i += 4)
        for (int j = 0; j < 4; ++j)
            lane[j] += std::min({a[i + j], b[i + j], c[i + j]});
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// A cell keeps its previous pair, or else one blend of it, unless the new pair saves more than
// its allowance: pair_margin of the cost, times the share of its pixels that are held.
void keep_pair(picture_encode_state& enc, int background, int cell) {
    {
        const cell_choice& was = enc.previous_pair[cell];
        cell_choice& now = enc.best[cell];
        if ((was.one == now.one && was.two == now.two) ||
            (was.one == now.two && was.two == now.one)) {
            now = was;
            return;
        }
        const int held = held_count(enc, cell);
        if (held == 0) return;
        const float(*error)[16] = enc.error[cell];
        float fixed[16];
        for (int i = 0; i < 16; ++i)
            fixed[i] = std::min(error[enc.black][i], error[background][i]);
        float allowed =
            sum_min3(fixed, error[now.one], error[now.two]) * (1 + pair_margin * held / 16);
        if (sum_min3(fixed, error[was.one], error[was.two]) <= allowed) {
            now = was;
            return;
        }
        // The pixels that show the blend kept keep their colour.
        for (int k = 0; k < blends; ++k) {
            const float with_one = sum_min3(fixed, error[was.one], error[k]);
            if (with_one <= allowed)
                allowed = with_one, now = {was.one, static_cast<std::uint8_t>(k)};
            const float with_two = sum_min3(fixed, error[k], error[was.two]);
            if (with_two <= allowed)
                allowed = with_two, now = {static_cast<std::uint8_t>(k), was.two};
        }
    }
}

// The background and every cell's pair (steps 2 and 3 after step 1 and choose_bare); with a
// previous frame of the same scene its background stays unless a change saves more than
// background_margin. The cells' costs are summed in cell order whatever the threads.
int choose_background(picture_encode_state& enc, int threads) {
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
    run_cells(enc, threads, [&](int cell) {
        for (int i = 0; i < n; ++i)
            enc.trial_cost[i][cell] = choose_with(enc, tries[i], cell, enc.trial[i][cell]);
    });
    double best = -1, held = -1;
    int background = enc.black;
    for (int i = 0; i < n; ++i) {
        double cost = 0;
        for (int cell = 0; cell < cells; ++cell)
            cost += enc.trial_cost[i][cell];
        if (best < 0 || cost < best) {
            best = cost;
            background = tries[i];
            std::memcpy(enc.best, enc.trial[i], sizeof enc.best);
        }
        if (tries[i] == enc.previous_background) held = cost, enc.held_try = i;
    }
    if (enc.continuing && held <= best * (1 + background_margin)) {
        background = enc.previous_background;
        std::memcpy(enc.best, enc.trial[enc.held_try], sizeof enc.best);
    }
    return background;
}

inline void set_value(stream_planes& out, int x, int y, int value) {
    std::uint8_t& b = out.bitmap[static_cast<std::size_t>(x / 4) * stream_column_bytes + y];
    const int shift = 6 - 2 * (x % 4);
    b = static_cast<std::uint8_t>((b & ~(3 << shift)) | value << shift);
}

// The cell's four blends in value order.
inline void cell_blends(picture_encode_state& enc, int background, const cell_choice& ch,
                        int out[4]) {
    out[0] = background;
    out[1] = ch.one;
    out[2] = ch.two;
    out[3] = enc.black;
}

// Where the pixel's source stays put and the cell still offers its previous blend, its value;
// otherwise -1. Where the source is smooth around it, only if that blend is within smooth_levels
// of luma of 'fresh', the blend the pixel would take afresh.
inline int offered_value(picture_encode_state& enc, int cell, int i, const int set[4], int fresh) {
    if (!enc.continuing || !enc.still[cell][i]) return -1;
    if (enc.smooth[cell][i] &&
        std::fabs(enc.blend_luma[enc.previous_blend[cell][i]] - enc.blend_luma[fresh]) * 255 >
            smooth_levels)
        return -1;
    const int was = enc.previous_blend[cell][i];
    if (set[enc.previous_value[cell][i]] == was) return enc.previous_value[cell][i];
    for (int v = 0; v < 4; ++v)
        if (set[v] == was) return v;
    return -1;
}

// The same where the pixel is also held (its source within still_levels of the one its blend
// was chosen for).
inline int kept_value(picture_encode_state& enc, int cell, int i, const int set[4], int fresh) {
    return enc.kept[cell][i] ? offered_value(enc, cell, i, set, fresh) : -1;
}

// The border term for one cell whose left and top neighbours are chosen: added to the errors of
// its border pixels; then the cell takes the cheapest pair with it among its own blends, its
// previous frame's and the blends its neighbours show at the border, the previous pair keeping
// its allowance.
void agree_edges(picture_encode_state& enc, int cell, int background) {
    const int r = cell / stream_columns, c = cell % stream_columns;
    float(*error)[16] = enc.error[cell];
    int candidates[4 + 8];
    int n = 0;
    const auto add = [&](int k) {
        if (std::find(candidates, candidates + n, k) == candidates + n) candidates[n++] = k;
    };
    add(enc.best[cell].one);
    add(enc.best[cell].two);
    const cell_choice was = enc.previous_pair[cell];
    if (enc.continuing) add(was.one), add(was.two);
    const int own = n;
    bool bordered = false;
    const auto border = [&](int i, int other, int j) {
        const int shown = enc.shown_blend[other][j];
        const float step = luma(enc.source[cell][i]) - luma(enc.source[other][j]);
        // Not where it would move a still pixel because its neighbour moves.
        if (std::fabs(step) > edge_smooth ||
            (enc.continuing && enc.still[cell][i] && !enc.still[other][j]))
            return;
        const float from = enc.blend_luma[shown];
        for (int k = 0; k < blends; ++k) {
            const float miss = enc.blend_luma[k] - from - step;
            error[k][i] += edge_weight * miss * miss;
        }
        add(shown);
        bordered = true;
    };
    if (c > 0)
        for (int line = 0; line < 4; ++line)
            border(line * 4, cell - 1, line * 4 + 3);
    if (r > 0)
        for (int column = 0; column < 4; ++column)
            border(column, cell - stream_columns, 12 + column);
    if (!bordered) return;
    float fixed[16];
    for (int i = 0; i < 16; ++i)
        fixed[i] = std::min(error[enc.black][i], error[background][i]);
    float best = sum_min3(fixed, error[enc.best[cell].one], error[enc.best[cell].two]);
    for (int a = 0; a < n; ++a)
        for (int b = std::max(a + 1, own); b < n; ++b) {
            const float cost = sum_min3(fixed, error[candidates[a]], error[candidates[b]]);
            if (cost < best)
                best = cost, enc.best[cell] = {static_cast<std::uint8_t>(candidates[a]),
                                               static_cast<std::uint8_t>(candidates[b])};
        }
    if (!enc.continuing) return;
    const int held = held_count(enc, cell);
    if (held > 0 &&
        sum_min3(fixed, error[was.one], error[was.two]) <= best * (1 + pair_margin * held / 16))
        enc.best[cell] = was;
}

// A cell none of whose pixels moved keeps its pair, so a still picture gives identical frames.
void keep_still_pair(picture_encode_state& enc, int cell) {
    if (enc.continuing &&
        std::all_of(enc.kept[cell], enc.kept[cell] + 16, [](bool kept) { return kept; }))
        enc.best[cell] = enc.previous_pair[cell];
}

// Step 4 for one cell whose left and top neighbours are done: its pair's holds and edges, then
// its pixels' values.
void assign_cell(picture_encode_state& enc, int background, int cell, stream_planes& out) {
    {
        const int r = cell / stream_columns, c = cell % stream_columns;
        if (enc.continuing) keep_pair(enc, background, cell);
        if (enc.edges) agree_edges(enc, cell, background);
        keep_still_pair(enc, cell);
        int set[4];
        cell_blends(enc, background, enc.best[cell], set);
        for (int i = 0; i < 16; ++i) {
            int value = 0;
            for (int v = 1; v < 4; ++v)
                if (enc.error[cell][set[v]][i] < enc.error[cell][set[value]][i]) value = v;
            // A held pixel keeps its blend unless another is closer by blend_margin.
            const int kept = kept_value(enc, cell, i, set, set[value]);
            if (kept >= 0 &&
                enc.error[cell][set[kept]][i] <= enc.error[cell][set[value]][i] + blend_margin)
                value = kept;
            set_value(out, c * 4 + i % 4, r * 4 + i / 4, value);
            enc.shown_blend[cell][i] = static_cast<std::uint8_t>(set[value]);
            enc.shown_value[cell][i] = static_cast<std::uint8_t>(value);
        }
    }
}

// Ordered dithering: each pixel takes the mix of one or two of its cell's blends that comes
// closest to its colour, counting the mix's grain (mix_spread of its spread), and shows the
// second blend where the mix's share of it passes the pattern's threshold. A pixel whose mix and
// source do not change shows the same value in every frame.
void assign_cell_dithered(picture_encode_state& enc, int background, int cell, stream_planes& out) {
    {
        const int r = cell / stream_columns, c = cell % stream_columns;
        if (enc.continuing) keep_pair(enc, background, cell);
        if (enc.edges) agree_edges(enc, cell, background);
        keep_still_pair(enc, cell);
        int set[4];
        cell_blends(enc, background, enc.best[cell], set);
        for (int i = 0; i < 16; ++i) {
            const colour6& s = enc.source[cell][i];
            int value = 0;
            for (int v = 1; v < 4; ++v)
                if (enc.error[cell][set[v]][i] < enc.error[cell][set[value]][i]) value = v;
            // A pixel whose source stays put favours its blend: a choice that shows it is cheaper
            // by the allowance; a held one shows it wherever its mix has it.
            const int offered = offered_value(enc, cell, i, set, set[value]);
            const int kept = enc.kept[cell][i] ? offered : -1;
            const auto bonus = [&](int u, int v) {
                return u == offered || v == offered ? blend_margin : 0;
            };
            int low = value, high = value;
            float best = enc.error[cell][set[value]][i] - bonus(value, value);
            if (offered >= 0 && enc.error[cell][set[offered]][i] - blend_margin < best)
                best = enc.error[cell][set[offered]][i] - blend_margin, low = high = offered;
            float share = 0;
            // Entry 0's blend, far darker than most of what it would mix with, shows as dark
            // specks in a pattern: it joins a mix only where it is the pixel's nearest.
            const bool black_mixes = set[value] == enc.black;
            for (int u = 0; u < 4; ++u)
                for (int v = u + 1; v < 4; ++v) {
                    if (!black_mixes && (set[u] == enc.black || set[v] == enc.black)) continue;
                    const colour6 &a = enc.blend[set[u]], &b = enc.blend[set[v]];
                    float along = 0, spread = 0;
                    for (int ch = 0; ch < 6; ++ch) {
                        const float d = b.v[ch] - a.v[ch];
                        along += (s.v[ch] - a.v[ch]) * d;
                        spread += d * d;
                    }
                    if (spread <= 0) continue;
                    const float t = std::clamp(along / spread, 0.0f, 1.0f);
                    float miss = 0;
                    for (int ch = 0; ch < 6; ++ch) {
                        const float m = a.v[ch] + t * (b.v[ch] - a.v[ch]) - s.v[ch];
                        miss += m * m;
                    }
                    const float cost = miss + mix_spread * t * (1 - t) * spread +
                                       (1 - t) * enc.extra[set[u]] + t * enc.extra[set[v]] -
                                       bonus(u, v);
                    if (cost < best) best = cost, low = u, high = v, share = t;
                }
            const int line = i / 4, column = i % 4;
            value = share * 16 > bayer[line][column] + 0.5f ? high : low;
            if (kept == low || kept == high) value = kept;
            set_value(out, c * 4 + i % 4, r * 4 + i / 4, value);
            enc.shown_blend[cell][i] = static_cast<std::uint8_t>(set[value]);
            enc.shown_value[cell][i] = static_cast<std::uint8_t>(value);
        }
    }
}

} // namespace

picture_encode_owner picture_encode_create() {
    picture_encode_owner s(new picture_encode_state(), picture_encode_free);
    s->pool.helpers.reserve(stream_cell_rows);
    encode_setup(*s);
    return s;
}

void picture_encode_free(picture_encode_state* s) {
    if (s) pool_end(s->pool);
    delete s;
}

void picture_encode_start(picture_encode_state& enc) {
    enc.has_previous = false;
    enc.previous_background = enc.black;
}

void picture_encode(picture_encode_state& enc, const std::uint8_t* rgb, stream_planes& out,
                    const picture_options& options) {
    const bool cut = is_cut(enc, rgb);
    enc.continuing = options.steady && enc.has_previous && !cut;
    enc.extra = options.steady ? enc.row_cost : enc.no_extra;
    enc.edges = options.steady;
    if (options.steady && cut) enc.previous_background = enc.black;
    const int threads = thread_count(options.threads);
    find_still(enc, rgb);
    run_cells(enc, threads, [&](int cell) {
        measure_cell(enc, rgb, cell);
        choose_bare(enc, cell);
    });
    const int background = choose_background(enc, threads);
    if (options.dither)
        run_wavefront(enc, threads,
                      [&](int cell) { assign_cell_dithered(enc, background, cell, out); });
    else
        run_wavefront(enc, threads, [&](int cell) { assign_cell(enc, background, cell, out); });
    for (int cell = 0; cell < cells; ++cell) {
        const cell_choice& ch = enc.best[cell];
        out.colour[cell] = static_cast<std::uint8_t>(enc.first[ch.one] << 4 | enc.first[ch.two]);
        out.colour[stream_colour_b + cell] =
            static_cast<std::uint8_t>(enc.second[ch.one] << 4 | enc.second[ch.two]);
    }
    out.colour[stream_bg_a] = enc.first[background];
    out.colour[stream_bg_b] = enc.second[background];
    enc.previous_background = background;
    // A pixel's blend counts as chosen for this source where it changed or was free to.
    for (int cell = 0; cell < cells; ++cell)
        for (int i = 0; i < 16; ++i)
            if (!enc.kept[cell][i] || enc.shown_blend[cell][i] != enc.previous_blend[cell][i])
                std::memcpy(enc.chosen_rgb + pixel_offset(cell, i), rgb + pixel_offset(cell, i), 3);
    std::memcpy(enc.previous_pair, enc.best, sizeof enc.previous_pair);
    std::memcpy(enc.previous_blend, enc.shown_blend, sizeof enc.previous_blend);
    std::memcpy(enc.previous_value, enc.shown_value, sizeof enc.previous_value);
    std::memcpy(enc.previous_rgb, rgb, picture_rgb_bytes);
    enc.has_previous = true;
}
