// The report: paint intervals from the watched ticker, and for every marker the time its flash was
// painted minus the time its tone began in the recording, both after the first paint plus a skip.
#include "marker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double frame_ms = 80;
constexpr double pair_within_us = 400000; // half the time between markers
constexpr double after_key_us = 2000000;  // a marker this soon after a key is reported apart
// A flash painted this soon before a key may lose its tone to the key (a seek flushes the sound
// queued): such markers are left out.
constexpr double before_key_us = 400000;

// One line of the watch: t in microseconds, the ticker's pixel colour, and flash as 1 for white.
struct paint {
    double t;
    unsigned long ticker;
    int flash;
};

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& v, double p) {
    // v must hold at least one value, since size() - 1 would wrap on an empty one. With 10 values,
    // p = 95 gives 8.55, rounded to index 9, the largest.
    const auto i =
        static_cast<std::size_t>(std::lround(p / 100 * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

// Takes a copy, so sorting leaves the caller's values in time order. Callers make sure it is not
// empty.
void print_distribution(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s p5 / p50 / p95: %.1f / %.1f / %.1f ms (min %.1f, max %.1f, spread p95-p5 "
                "%.1f)\n",
                what, percentile(v, 5), percentile(v, 50), percentile(v, 95), v.front(), v.back(),
                percentile(v, 95) - percentile(v, 5));
}

bool read_keys(const char* name, std::vector<double>& out) {
    std::FILE* f = std::fopen(name, "r");
    if (!f) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        out.push_back(std::atof(line));
    std::fclose(f);
    return true;
}

// Prints the markers painted in the 2 s after a key apart from the steady ones (those later, and
// not just before the next key): each one's offset less the steady median.
void print_after_keys(const std::vector<double>& keys, const std::vector<double>& flash_times,
                      const std::vector<double>& offsets) {
    std::vector<double> steady, after, after_since;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        double since = 1e300;
        bool before_key = false;
        for (double k : keys) {
            if (flash_times[i] >= k) since = std::min(since, flash_times[i] - k);
            if (flash_times[i] < k && k - flash_times[i] < before_key_us) before_key = true;
        }
        if (since < after_key_us) {
            after.push_back(offsets[i]);
            after_since.push_back(since / 1000);
        } else if (!before_key) {
            steady.push_back(offsets[i]);
        }
    }
    if (steady.empty() || after.empty()) {
        std::printf("after keys: %zu markers, steady %zu: nothing to compare\n", after.size(),
                    steady.size());
        return;
    }
    print_distribution("  steady picture - sound", steady);
    std::sort(steady.begin(), steady.end());
    const double median = percentile(steady, 50);
    std::printf("  in the 2 s after a key (%zu keys), less the steady median (ms after the key):",
                keys.size());
    std::vector<double> diffs;
    for (std::size_t i = 0; i < after.size(); ++i) {
        diffs.push_back(after[i] - median);
        std::printf(" %+.1f (%.0f)", after[i] - median, after_since[i]);
    }
    std::puts("");
    print_distribution("  after a key less the steady median", diffs);
    double worst = 0;
    for (double d : diffs)
        worst = std::max(worst, std::abs(d));
    std::printf("  after a key: %zu markers, the farthest %.1f ms from the steady median\n",
                diffs.size(), worst);
}

bool read_paints(const char* name, std::vector<paint>& out) {
    std::FILE* f = std::fopen(name, "r");
    if (!f) return false;
    long long t;
    unsigned long ticker;
    int flash;
    // The ticker is read as hexadecimal, as marker_watch writes it. The first line without three
    // readable fields ends the reading without an error.
    while (std::fscanf(f, "%lld %lx %d", &t, &ticker, &flash) == 3)
        out.push_back({static_cast<double>(t), ticker, flash});
    std::fclose(f);
    return true;
}

} // namespace

int marker_report(const char* paints_name, const char* raw_name, const char* log_name,
                  const marker_report_options& o) {
    std::vector<paint> seen;
    if (!read_paints(paints_name, seen)) return 2;
    // The first line is what the window showed when the watch began; the first paint follows.
    if (seen.size() < 3) {
        std::puts("paints: none seen");
        return o.need_share >= 0 ? 1 : 0;
    }
    const double from = seen[1].t + o.skip_s * 1e6, to = from + o.seconds * 1e6;
    std::vector<double> intervals, flashes, keys;
    if (o.keys_name && !read_keys(o.keys_name, keys)) return 2;
    double last = -1;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].t < from || seen[i].t > to) continue;
        if (seen[i].ticker != seen[i - 1].ticker) {
            if (last >= 0) intervals.push_back((seen[i].t - last) / 1000);
            last = seen[i].t;
        }
        if (seen[i].flash == 1 && seen[i - 1].flash == 0) flashes.push_back(seen[i].t);
    }
    if (intervals.empty()) {
        std::puts("paints: none in the measured time");
        return o.need_share >= 0 ? 1 : 0;
    }
    auto share = [&](double tol) {
        const auto k = std::count_if(intervals.begin(), intervals.end(), [&](double v) {
            return v >= frame_ms - tol && v <= frame_ms + tol;
        });
        return 100.0 * static_cast<double>(k) / static_cast<double>(intervals.size());
    };
    std::printf("paints: %zu intervals over %.1f s after the first %.1f s\n", intervals.size(),
                (last - from) / 1e6, o.skip_s);
    std::printf("  within 80 +- 8 ms: %.1f %%", share(8));
    if (o.within_ms != 8)
        std::printf(", within 80 +- %g ms: %.1f %%", o.within_ms, share(o.within_ms));
    std::puts("");
    print_distribution("  interval", intervals);

    if (raw_name) {
        std::vector<double> onsets, offsets, paired;
        if (!marker_onsets(raw_name, log_name, onsets)) return 2;
        for (double p : flashes) {
            double best = pair_within_us;
            for (double s : onsets)
                if (std::abs(p - s) < std::abs(best)) best = p - s;
            if (best < pair_within_us) {
                offsets.push_back(best / 1000);
                paired.push_back(p);
            }
        }
        std::printf("markers: %zu flashes, %zu paired with a tone onset\n", flashes.size(),
                    offsets.size());
        if (!offsets.empty()) {
            std::printf("  picture - sound each (ms):");
            for (double v : offsets)
                std::printf(" %.0f", v);
            std::puts("");
            print_distribution("  picture - sound", offsets);
            if (o.keys_name) print_after_keys(keys, paired, offsets);
        }
    }
    return o.need_share >= 0 && share(o.within_ms) < o.need_share ? 1 : 0;
}
