// Frame renderer: every 2-bit pixel becomes a 4 x 4 block whose rows alternate between the
// cell's colour set A (even rows) and set B (odd rows).
#include "render.h"

#include "stream.h"

#include <cstring>

// On x86 with GCC or Clang the renderer uses AVX2 when the processor has it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) &&                             \
    !defined(SORVEL_RENDER_PORTABLE)
#define RENDER_AVX2 1
#include <immintrin.h>
#endif

alignas(64) std::array<std::uint8_t, framebuffer_bytes> framebuffer{};

namespace {

// The colours of the 2-bit values 0-3 in one cell: {background, high nibble, low nibble, 0}.
struct render_set {
    std::uint8_t index[4];
};

inline render_set render_make_set(std::uint8_t bg, std::uint8_t colours) {
    return {{bg, static_cast<std::uint8_t>(colours >> 4), static_cast<std::uint8_t>(colours & 0x0F),
             0}};
}

// The four screen rows of one pixel line across the 38 cells: per cell 16 bytes of set A on the
// even rows (dst and two rows below) and 16 of set B on the odd rows.
void render_line_portable(std::uint8_t* dst, const std::uint8_t* bitmap_row,
                          const render_set* sets_a, const render_set* sets_b) {
    constexpr std::uint32_t splat = 0x01010101u; // one index over the 4 bytes of a block row
    for (int c = 0; c < stream_columns; ++c, dst += 16) {
        const std::uint8_t v = bitmap_row[c * stream_column_bytes];
        const std::uint8_t* a = sets_a[c].index;
        const std::uint8_t* b = sets_b[c].index;
        const std::uint32_t row_a[4] = {a[v >> 6] * splat, a[(v >> 4) & 3] * splat,
                                        a[(v >> 2) & 3] * splat, a[v & 3] * splat};
        const std::uint32_t row_b[4] = {b[v >> 6] * splat, b[(v >> 4) & 3] * splat,
                                        b[(v >> 2) & 3] * splat, b[v & 3] * splat};
        std::memcpy(dst, row_a, 16);
        std::memcpy(dst + framebuffer_width, row_b, 16);
        std::memcpy(dst + 2 * framebuffer_width, row_a, 16);
        std::memcpy(dst + 3 * framebuffer_width, row_b, 16);
    }
}

#ifdef RENDER_AVX2
// With AVX2 a block row is one byte shuffle: a table spreads the four 2-bit values of a bitmap
// byte to one value per screen byte, and the shuffle looks each up in the cell's colours.
struct render_spread_table {
    alignas(16) std::uint8_t lanes[256][16];
};

constexpr render_spread_table render_make_spread() {
    render_spread_table t{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 16; ++i)
            t.lanes[v][i] = static_cast<std::uint8_t>((v >> (6 - 2 * (i / 4))) & 3);
    return t;
}

constexpr render_spread_table render_spread = render_make_spread();

// Two cells share one shuffle: each 128-bit lane holds one cell's colours and spread.
static_assert(stream_columns % 2 == 0, "cells are rendered in pairs");
__attribute__((target("avx2"))) void render_line_avx2(std::uint8_t* dst,
                                                      const std::uint8_t* bitmap_row,
                                                      const render_set* sets_a,
                                                      const render_set* sets_b) {
    for (int c = 0; c < stream_columns; c += 2, dst += 32) {
        const __m128i spread0 = _mm_load_si128(reinterpret_cast<const __m128i*>(
            render_spread.lanes[bitmap_row[c * stream_column_bytes]]));
        const __m128i spread1 = _mm_load_si128(reinterpret_cast<const __m128i*>(
            render_spread.lanes[bitmap_row[(c + 1) * stream_column_bytes]]));
        const __m256i spread = _mm256_setr_m128i(spread0, spread1);
        std::uint32_t a[2], b[2];
        std::memcpy(a, sets_a[c].index, 8);
        std::memcpy(b, sets_b[c].index, 8);
        const __m256i set_a = _mm256_setr_m128i(_mm_cvtsi32_si128(static_cast<int>(a[0])),
                                                _mm_cvtsi32_si128(static_cast<int>(a[1])));
        const __m256i set_b = _mm256_setr_m128i(_mm_cvtsi32_si128(static_cast<int>(b[0])),
                                                _mm_cvtsi32_si128(static_cast<int>(b[1])));
        const __m256i row_a = _mm256_shuffle_epi8(set_a, spread);
        const __m256i row_b = _mm256_shuffle_epi8(set_b, spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), row_a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + framebuffer_width), row_b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * framebuffer_width), row_a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 3 * framebuffer_width), row_b);
    }
}
#endif

using render_line_fn = void (*)(std::uint8_t*, const std::uint8_t*, const render_set*,
                                const render_set*);

render_line_fn render_pick_line() {
#ifdef RENDER_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return render_line_avx2;
#endif
    return render_line_portable;
}

} // namespace

void render_frame(const std::uint8_t* bitmap, const std::uint8_t* colour) {
    // Picked on first use, so that renders from other static initialisers are safe too.
    static const render_line_fn render_line = render_pick_line();
    const std::uint8_t bg_a = colour[stream_bg_a] & 0x0F;
    const std::uint8_t bg_b = colour[stream_bg_b] & 0x0F;
    render_set sets_a[stream_columns];
    render_set sets_b[stream_columns];
    std::uint8_t* dst = framebuffer.data();
    // Cell row by cell row, each pixel line in memory order.
    for (int r = 0; r < stream_cell_rows; ++r) {
        for (int c = 0; c < stream_columns; ++c) {
            sets_a[c] = render_make_set(bg_a, colour[r * stream_columns + c]);
            sets_b[c] = render_make_set(bg_b, colour[stream_colour_b + r * stream_columns + c]);
        }
        for (int l = 0; l < 4; ++l, dst += 4 * framebuffer_width) {
            render_line(dst, bitmap + r * 4 + l, sets_a, sets_b);
        }
    }
}
