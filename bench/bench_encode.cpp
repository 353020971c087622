// The picture encoder per frame on natural-looking pictures: items per second are frames per
// second; real time is 12.5.
#include "encoder/picture_encode.h"
#include "support/landscape.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds eight landscape frames, 6 time steps apart (t = 0, 6 up to 42), before the timed loop, so
// that drawing them is not part of the figure.
void encode_frames(benchmark::State& state, bool dither) {
    std::vector<std::vector<std::uint8_t>> frames(8, std::vector<std::uint8_t>(picture_rgb_bytes));
    for (std::size_t t = 0; t < frames.size(); ++t)
        landscape_frame(static_cast<int>(t) * 6, picture_width, picture_height, frames[t].data());
    // Static, so both benchmarks write into the same planes.
    static stream_planes planes;
    const picture_encode_owner encoder = picture_encode_create();
    // Counts on without a reset and wraps by the modulo: after t = 42 comes t = 0 again, one
    // larger jump in eight frames.
    std::size_t n = 0;
    for ([[maybe_unused]] auto _ : state) {
        picture_encode(*encoder, frames[n++ % frames.size()].data(), planes, {dither});
        benchmark::DoNotOptimize(planes.bitmap.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_picture_encode(benchmark::State& state) {
    encode_frames(state, false);
}
BENCHMARK(BM_picture_encode);

void BM_picture_encode_dithered(benchmark::State& state) {
    encode_frames(state, true);
}
BENCHMARK(BM_picture_encode_dithered);

} // namespace
