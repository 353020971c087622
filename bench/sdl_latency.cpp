// sorvel-sdl-latency: how long SDL's sound driver holds what it is handed before it is heard, the
// figure that wave_clock_latency_estimate_us keeps per driver. Run by bench/sdl_latency.sh.
//   play LOG SECONDS       opens the default output as the player does (8000 Hz, unsigned 8-bit,
//                          mono, 512-sample callbacks) and plays silence with a 64-sample tone
//                          at the start of every 25th callback from the 40th; logs "time handed
//                          bytes marked" per callback
//   report LOG RAW RECLOG  for each mark: when its tone arrived in the recording (sorvel-marker
//                          listen's files) minus when the device asked for it on time, that is on
//                          the line of the earliest of the 16 callbacks up to it (wave_clock.h)
#include "support/marker.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int window = 16;
constexpr int first_mark = 40, mark_every = 25, mark_samples = 64;
constexpr int max_calls = 8192;

struct call {
    std::int64_t t;
    std::int64_t handed;
    int bytes;
    int marked;
};

struct {
    call calls[max_calls];
    std::atomic<int> count;
    std::int64_t handed;
} probe;

void SDLCALL probe_callback(void*, Uint8* out, int len) {
    const int k = probe.count.load();
    std::memset(out, 128, static_cast<std::size_t>(len));
    const bool mark = k >= first_mark && k % mark_every == 0;
    if (mark)
        for (int i = 0; i < std::min(len, mark_samples); ++i)
            out[i] = static_cast<Uint8>(
                std::lround(128 + marker_tone_amplitude *
                                      std::cos(2 * M_PI * marker_tone_hz * i / marker_rate)));
    if (k < max_calls) {
        probe.calls[k] = {marker_now_us(), probe.handed, len, mark ? 1 : 0};
        probe.count.store(k + 1);
    }
    probe.handed += len;
}

int play(const char* log_name, int seconds) {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 2;
    SDL_AudioSpec want{};
    want.freq = marker_rate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 512;
    want.callback = probe_callback;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id == 0) {
        std::fprintf(stderr, "sorvel-sdl-latency: %s\n", SDL_GetError());
        return 2;
    }
    std::printf("driver %s\n", SDL_GetCurrentAudioDriver());
    SDL_PauseAudioDevice(id, 0);
    SDL_Delay(static_cast<Uint32>(seconds) * 1000);
    // The calls logged before the close: a mark that the close cuts short is left out.
    const int n = probe.count.load();
    SDL_CloseAudioDevice(id);
    SDL_Quit();
    std::FILE* log = std::fopen(log_name, "w");
    if (!log) return 2;
    for (int k = 0; k + 1 < n; ++k)
        std::fprintf(log, "%lld %lld %d %d\n", static_cast<long long>(probe.calls[k].t),
                     static_cast<long long>(probe.calls[k].handed), probe.calls[k].bytes,
                     probe.calls[k].marked);
    return std::fclose(log) == 0 ? 0 : 2;
}

int report(const char* log_name, const char* raw_name, const char* rec_log_name) {
    std::FILE* log = std::fopen(log_name, "r");
    if (!log) return 2;
    std::vector<call> calls;
    call c{};
    long long t, handed;
    while (std::fscanf(log, "%lld %lld %d %d", &t, &handed, &c.bytes, &c.marked) == 4) {
        c.t = t, c.handed = handed;
        calls.push_back(c);
    }
    std::fclose(log);
    std::vector<double> onsets;
    if (!marker_onsets(raw_name, rec_log_name, onsets)) return 2;
    std::vector<double> intervals, latencies;
    for (std::size_t k = 1; k < calls.size(); ++k)
        intervals.push_back(static_cast<double>(calls[k].t - calls[k - 1].t) / 1000);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        // A mark in the last second may be cut short or hurried by the close.
        if (!calls[k].marked || calls[k].t > calls.back().t - 1000000) continue;
        double line = 1e300; // when the device would have asked for byte 0, on time
        for (std::size_t j = k + 1 > window ? k + 1 - window : 0; j <= k; ++j)
            line = std::min(line, static_cast<double>(calls[j].t) -
                                      static_cast<double>(calls[j].handed) * 1e6 / marker_rate);
        const double asked = line + static_cast<double>(calls[k].handed) * 1e6 / marker_rate;
        // Its tone: the first onset from 100 ms before it was asked for to a second after.
        for (double onset : onsets)
            if (onset > asked - 100000 && onset < asked + 1000000) {
                latencies.push_back((onset - asked) / 1000);
                break;
            }
    }
    std::sort(intervals.begin(), intervals.end());
    if (!intervals.empty())
        std::printf("callback intervals: min %.1f, median %.1f, max %.1f ms over %zu\n",
                    intervals.front(), intervals[intervals.size() / 2], intervals.back(),
                    intervals.size());
    std::printf("latency of each mark (ms):");
    for (double v : latencies)
        std::printf(" %.1f", v);
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        std::puts(" none heard");
        return 1;
    }
    std::printf("\nlatency: median %.1f ms, min %.1f, max %.1f over %zu marks\n",
                latencies[latencies.size() / 2], latencies.front(), latencies.back(),
                latencies.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "play" && argc == 4) return play(argv[2], std::atoi(argv[3]));
    if (cmd == "report" && argc == 5) return report(argv[2], argv[3], argv[4]);
    std::fputs("usage: sorvel-sdl-latency play LOG SECONDS | report LOG RAW RECLOG\n", stderr);
    return 2;
}
