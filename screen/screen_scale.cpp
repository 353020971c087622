// Nearest-neighbour scaler with rows shared evenly between the colour sets (screen_scale_row):
// each distinct source row is expanded once; destination rows that show the same source row as
// the row above are copies of it, so upscaling costs about one memcpy.
// Rows at the source width take a byte-shuffle path on x86 when every index is below 16 (the
// player's palette), which keeps the unscaled paint near memcpy speed.
#include "screen_scale.h"

#include <cstddef>
#include <cstring>

// SORVEL_RENDER_PORTABLE builds (the sanitizer tests) take the plain path everywhere.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(SORVEL_RENDER_PORTABLE)
#define SCREEN_SCALE_X86 1
#include <immintrin.h>
#endif

namespace {

void scale_row_same_plain(const std::uint8_t* src, int w, const std::uint32_t* lut,
                          std::uint32_t* out) {
    for (int x = 0; x < w; ++x)
        out[x] = lut[src[x]];
}

#ifdef SCREEN_SCALE_X86
// Sixteen pixels at a time: the four bytes of lut[0..15] are four 16-byte shuffle tables; blocks
// holding an index of 16 or more fall back to the plain lookup.
__attribute__((target("ssse3"))) void
scale_row_same_ssse3(const std::uint8_t* src, int w, const std::uint32_t* lut, std::uint32_t* out) {
    alignas(16) std::uint8_t planes[4][16];
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 4; ++b)
            planes[b][i] = static_cast<std::uint8_t>(lut[i] >> (8 * b));
    const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i p3 = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(idx, high), zero)) != 0xFFFF) {
            scale_row_same_plain(src + x, 16, lut, out + x);
            continue;
        }
        const __m128i c0 = _mm_shuffle_epi8(p0, idx);
        const __m128i c1 = _mm_shuffle_epi8(p1, idx);
        const __m128i c2 = _mm_shuffle_epi8(p2, idx);
        const __m128i c3 = _mm_shuffle_epi8(p3, idx);
        const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
        const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
        auto* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(lo01, lo23));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo01, lo23));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi01, hi23));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi01, hi23));
    }
    scale_row_same_plain(src + x, w - x, lut, out + x);
}

#endif

// One destination row from one source row at the same width.
void scale_row_same(const std::uint8_t* src, int w, const std::uint32_t* lut, std::uint32_t* out) {
#ifdef SCREEN_SCALE_X86
    // Asked on first use, so that a paint from a static initialiser finds the CPU known.
    static const bool have_ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    if (have_ssse3) return scale_row_same_ssse3(src, w, lut, out);
#endif
    scale_row_same_plain(src, w, lut, out);
}

// Wider destination: source pixel sx fills destination pixels up to (not including)
// ceil((sx + 1) * dst_w / src_w), the first one that shows sx + 1. The quotient and remainder of
// (sx + 1) * dst_w / src_w are stepped, not divided.
void scale_row_up(const std::uint8_t* src, int src_w, const std::uint32_t* lut, std::uint32_t* out,
                  int dst_w) {
    const int step = dst_w / src_w;
    const int rest = dst_w % src_w;
    int quotient = 0, remainder = 0, x = 0;
    for (int sx = 0; sx < src_w; ++sx) {
        quotient += step;
        remainder += rest;
        if (remainder >= src_w) {
            remainder -= src_w;
            ++quotient;
        }
        const int end = quotient + (remainder > 0);
        const std::uint32_t c = lut[src[sx]];
#ifdef SCREEN_SCALE_X86
        // Four pixels per store; a store may run past this run's end into the next run, which
        // overwrites it, but never past the row.
        const int stores_end = x + ((end - x + 3) & ~3);
        if (stores_end <= dst_w) {
            const __m128i v = _mm_set1_epi32(static_cast<int>(c));
            for (; x < end; x += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
            x = end;
            continue;
        }
#endif
        for (; x < end; ++x)
            out[x] = c;
    }
}

// Narrower destination: step through the source with an exact remainder.
void scale_row_down(const std::uint8_t* src, int src_w, const std::uint32_t* lut,
                    std::uint32_t* out, int dst_w) {
    const int step = src_w / dst_w;
    const int rest = src_w % dst_w;
    int sx = 0, acc = 0;
    for (int x = 0; x < dst_w; ++x) {
        out[x] = lut[src[sx]];
        sx += step;
        acc += rest;
        if (acc >= dst_w) {
            acc -= dst_w;
            ++sx;
        }
    }
}

// One destination row from source row sy; a row that shows the same source row as the row above
// is a copy of it. previous_sy is the source row of the row above (-1 for none).
void scale_row(const std::uint8_t* src, int src_w, const std::uint32_t* lut, std::uint8_t* dst,
               int dst_w, int dst_pitch, int y, int sy, int& previous_sy) {
    std::uint8_t* row = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
    if (sy == previous_sy) {
        std::memcpy(row, row - dst_pitch, static_cast<std::size_t>(dst_w) * sizeof(std::uint32_t));
        return;
    }
    previous_sy = sy;
    const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(sy) * src_w;
    // Surface rows are 4-byte aligned, so a row is an array of 32-bit pixels.
    auto* out = reinterpret_cast<std::uint32_t*>(row);
    if (dst_w == src_w)
        scale_row_same(in, src_w, lut, out);
    else if (dst_w > src_w)
        scale_row_up(in, src_w, lut, out, dst_w);
    else
        scale_row_down(in, src_w, lut, out, dst_w);
}

} // namespace

void screen_scale_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch) {
    screen_scale_paint_rows(src, src_w, src_h, lut, dst, dst_w, dst_h, dst_pitch, dst_h);
}

void screen_scale_paint_rows(const std::uint8_t* src, int src_w, int src_h,
                             const std::uint32_t* lut, std::uint8_t* dst, int dst_w, int dst_h,
                             int dst_pitch, int rows) {
    // Rows as screen_scale_row maps them, block by block with one division a block.
    const bool in_blocks = src_h % framebuffer_block == 0;
    const int blocks = src_h / framebuffer_block;
    int previous_sy = -1, block = -1, start = 0, end = 0;
    for (int y = 0; y < rows; ++y) {
        int sy;
        if (in_blocks) {
            while (y == end) {
                ++block;
                start = end;
                end = screen_scale_block_start(block + 1, blocks, dst_h);
            }
            sy = block * framebuffer_block + screen_scale_block_row(y - start, start, end);
        } else {
            sy = screen_scale_source(y, src_h, dst_h);
        }
        scale_row(src, src_w, lut, dst, dst_w, dst_pitch, y, sy, previous_sy);
    }
}
