// Frame decoding and rendering against a memset of the framebuffer, the floor for any renderer.
#include "format/render.h"
#include "format/stream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

// The fixed seed gives the same bytes on every run, because the standard fixes the sequence of
// std::mt19937. Timings of two builds therefore compare work on the same data.
stream_frame random_frame() {
    stream_frame frame{};
    std::mt19937 rng(7);
    for (auto& b : frame)
        b = static_cast<std::uint8_t>(rng());
    return frame;
}

void BM_memset_framebuffer(benchmark::State& state) {
    int v = 0;
    for ([[maybe_unused]] auto _ : state) {
        // The fill value changes with each pass and stays within 0 to 15: it runs 1, 2, up to 15,
        // then 0.
        std::memset(framebuffer.data(), ++v & 15, framebuffer.size());
        benchmark::DoNotOptimize(framebuffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(framebuffer.size()));
}
BENCHMARK(BM_memset_framebuffer);

void BM_render_frame(benchmark::State& state) {
    static stream_planes planes;
    // Decoded once before the loop, so the timing covers render_frame alone.
    stream_decode(random_frame(), planes);
    for ([[maybe_unused]] auto _ : state) {
        render_frame(planes.bitmap.data(), planes.colour.data());
        benchmark::DoNotOptimize(framebuffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(framebuffer.size()));
}
BENCHMARK(BM_render_frame);

void BM_decode_frame(benchmark::State& state) {
    static stream_planes planes;
    const stream_frame frame = random_frame();
    for ([[maybe_unused]] auto _ : state) {
        stream_decode(frame, planes);
        benchmark::DoNotOptimize(planes.audio.data());
        benchmark::ClobberMemory();
    }
    // Counts encoded input bytes, while the two benchmarks above count framebuffer bytes, so the
    // rates don't compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_decode_frame);

} // namespace
