// Time-stamping the sound: raw samples from a recorder on standard input are kept, and the time
// of every read is logged with the number of bytes read so far. Reads come late by a varying
// amount, never early, so the earliest reads place the samples on the clock; the tone onsets are
// found in the samples and placed that way.
#include "marker.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int tone_threshold = marker_tone_amplitude / 2;
constexpr long quiet_before_onset = marker_rate / 4; // samples of silence before a tone
constexpr long envelope_samples = marker_rate;       // reads within 1 s place a sample

struct read_mark {
    double t;
    long long total;
};

} // namespace

std::int64_t marker_now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int marker_listen(const char* raw_name, const char* log_name) {
    std::FILE* raw = std::fopen(raw_name, "wb");
    std::FILE* log = std::fopen(log_name, "w");
    if (!raw || !log) return 2;
    static unsigned char buf[65536];
    long long total = 0;
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        const std::int64_t t = marker_now_us();
        if (std::fwrite(buf, 1, static_cast<std::size_t>(n), raw) != static_cast<std::size_t>(n))
            return 2;
        total += n;
        std::fprintf(log, "%lld %lld\n", static_cast<long long>(t), total);
    }
    const bool ok = std::fclose(raw) == 0;
    return std::fclose(log) == 0 && ok ? 0 : 2;
}

bool marker_onsets(const char* raw_name, const char* log_name, std::vector<double>& out) {
    std::FILE* raw = std::fopen(raw_name, "rb");
    std::FILE* log = std::fopen(log_name, "r");
    if (!raw || !log) return false;
    std::vector<unsigned char> s;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, raw)) > 0)
        s.insert(s.end(), buf, buf + n);
    std::fclose(raw);
    std::vector<read_mark> reads;
    long long t, total;
    while (std::fscanf(log, "%lld %lld", &t, &total) == 2)
        reads.push_back({static_cast<double>(t), total});
    std::fclose(log);
    long quiet = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(static_cast<int>(s[i]) - 128) <= tone_threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= quiet_before_onset) {
            double zero = 1e300; // the time sample 0 arrived, from the earliest read
            for (const read_mark& r : reads)
                if (std::llabs(r.total - static_cast<long long>(i)) <= envelope_samples)
                    zero = std::min(zero, r.t - static_cast<double>(r.total) * 1e6 / marker_rate);
            if (zero < 1e300) out.push_back(zero + static_cast<double>(i) * 1e6 / marker_rate);
        }
        quiet = 0;
    }
    return true;
}
