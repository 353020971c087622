// Painting the 608 x 352 framebuffer into a 32-bit window surface at common window sizes, each
// against a memcpy of the same number of destination bytes: the floor for any painter; the
// client area's paint with and without the on-screen display (its fullest: a line, the pause
// mark, the time and the bar), whose cost is set against the paint without it; and the whole
// client area in full screen (the picture in its shape, black bars around it).
#include "screen/screen_frame.h"
#include "screen/screen_overlay.h"
#include "screen/screen_scale.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int src_w = 608;
constexpr int src_h = 352;

struct bench_surface {
    std::vector<std::uint8_t> pixels; // destination, pitch = width * 4 as on the X11 surface
    std::vector<std::uint8_t> copy;   // a second buffer of the same size for the memcpy floor
};

bench_surface& surface_for(int w, int h) {
    static bench_surface s;
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    s.pixels.assign(bytes, 1);
    s.copy.assign(bytes, 2);
    return s;
}

const std::uint8_t* source_picture() {
    static std::vector<std::uint8_t> src;
    if (src.empty()) {
        std::mt19937 rng(3);
        src.resize(static_cast<std::size_t>(src_w) * src_h);
        for (auto& p : src)
            p = static_cast<std::uint8_t>(rng() & 15);
    }
    return src.data();
}

void BM_memcpy_surface(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bench_surface& s = surface_for(w, h);
    for ([[maybe_unused]] auto _ : state) {
        std::memcpy(s.pixels.data(), s.copy.data(), s.pixels.size());
        benchmark::DoNotOptimize(s.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.pixels.size()));
}

void BM_scale_paint(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bench_surface& s = surface_for(w, h);
    std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = i * 0x00010101u;
    const std::uint8_t* src = source_picture();
    for ([[maybe_unused]] auto _ : state) {
        screen_scale_paint(src, src_w, src_h, lut, s.pixels.data(), w, h, w * 4);
        benchmark::DoNotOptimize(s.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.pixels.size()));
}

void BM_frame_full_screen(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bench_surface& s = surface_for(w, h);
    std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = i * 0x00010101u;
    const std::uint8_t* src = source_picture();
    for ([[maybe_unused]] auto _ : state) {
        screen_frame_paint(src, src_w, src_h, lut, s.pixels.data(), w, h, w * 4, true, 0);
        benchmark::DoNotOptimize(s.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.pixels.size()));
}

void window_sizes(benchmark::internal::Benchmark* b) {
    b->Args({608, 352})
        ->Args({912, 528})
        ->Args({1216, 704})
        ->Args({1920, 1080})
        ->Args({3840, 2160});
}

// Args: width, height, and 1 with the on-screen display shown.
void BM_frame_paint(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bench_surface& s = surface_for(w, h);
    std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = i * 0x00010101u;
    screen_overlay overlay{};
    overlay.paused = true;
    overlay.bar = screen_overlay_bar_full / 3;
    std::snprintf(overlay.time, sizeof overlay.time, "%s", "1:23 / 4:56");
    std::snprintf(overlay.line, sizeof overlay.line, "%s", "Volume 70%");
    screen_set_overlay(state.range(2) != 0 ? &overlay : nullptr);
    const std::uint8_t* src = source_picture();
    for ([[maybe_unused]] auto _ : state) {
        screen_frame_paint(src, src_w, src_h, lut, s.pixels.data(), w, h, w * 4, false, 0);
        benchmark::DoNotOptimize(s.pixels.data());
        benchmark::ClobberMemory();
    }
    screen_set_overlay(nullptr);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.pixels.size()));
}

BENCHMARK(BM_memcpy_surface)->Apply(window_sizes);
BENCHMARK(BM_scale_paint)->Apply(window_sizes);
BENCHMARK(BM_frame_paint)
    ->ArgsProduct({{608}, {352}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}});
BENCHMARK(BM_frame_full_screen)->Args({1920, 1080})->Args({1920, 1200})->Args({3840, 2160});

} // namespace
