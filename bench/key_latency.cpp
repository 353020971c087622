// sorvel-key-latency: how soon the player answers a key, as a person sees and hears it
// (bench/key_timing.sh runs it). Every time is CLOCK_MONOTONIC.
//   press OUT WINDOW KEYS COUNT GAP_MS [--watch [X]]
//       sends COUNT presses to the X window, the keys (X keysym names, comma-separated) taken in
//       turn, GAP_MS apart plus a random part of a frame time, so that the presses fall anywhere
//       in the player's cycle. OUT gets a line per press: its time in microseconds and, with
//       --watch, the milliseconds until the window's middle row changed (-1: not within 1 s),
//       looked at about every millisecond; then the distribution of those times. With X, only
//       the pixel of the middle row at X is looked at.
//   numbered OUT FRAMES   writes the numbered stream (support/numbered.h)
//   frame PICTURE         prints the frame number that a window dump or a PPM shows, or -1
//   column BIT WIDTH      prints the x of the stripe that shows the number's BIT, WIDTH wide
//   silence RAW LOG PRESSES
//       RAW and LOG are a recording of the sound and its reads' times (sorvel-marker listen); the
//       presses alternate pause and resume. For each pause, the milliseconds from the press to
//       the first 10 ms of silence (128) in the recording; for each resume, to the first sound.
#include "support/marker.h"
#include "support/numbered.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t look_every_us = 1000;
constexpr std::int64_t give_up_us = 1000000;
constexpr int frame_us = 80000;
constexpr int silence_run = marker_rate / 100; // 10 ms
constexpr int silence = 128;

void sleep_until_us(std::int64_t t) {
    timespec ts{static_cast<time_t>(t / 1000000), static_cast<long>(t % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& v, double p) {
    const auto i =
        static_cast<std::size_t>(std::lround(p / 100 * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

void print_distribution(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    std::printf("%s each (ms):", what);
    for (double x : v)
        std::printf(" %.1f", x);
    std::sort(v.begin(), v.end());
    std::printf("\n%s: %zu, median %.1f ms, p5 / p95 %.1f / %.1f, min %.1f, max %.1f\n", what,
                v.size(), percentile(v, 50), percentile(v, 5), percentile(v, 95), v.front(),
                v.back());
}

void send_key(Display* d, Window w, KeyCode code) {
    XKeyEvent e{};
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = code;
    e.type = KeyPress;
    XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XFlush(d);
}

// The window's middle row as the X server has it, or the one pixel of it at `only_x` (-1: the
// whole row); false when it cannot be read.
bool middle_row(Display* d, Window w, int only_x, std::vector<unsigned long>& out) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return false;
    const int x0 = only_x >= 0 ? std::min(only_x, a.width - 1) : 0;
    const int width = only_x >= 0 ? 1 : a.width;
    XImage* img =
        XGetImage(d, w, x0, a.height / 2, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (!img) return false;
    out.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        out[static_cast<std::size_t>(x)] = XGetPixel(img, x, 0);
    XDestroyImage(img);
    return true;
}

int press(const char* out_name, const char* window, const char* keys, long count, long gap_ms,
          bool watch, int only_x) {
    Display* d = XOpenDisplay(nullptr);
    std::FILE* out = std::fopen(out_name, "w");
    if (!d || !out) return 2;
    const Window w = std::strtoul(window, nullptr, 0);
    std::vector<KeyCode> codes;
    std::string list = keys;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const KeySym sym = XStringToKeysym(list.substr(at, end - at).c_str());
        if (sym == NoSymbol) return 2;
        codes.push_back(XKeysymToKeycode(d, sym));
        at = end + 1;
    }
    // Seeded from the clock: each run's presses fall at other places in the player's cycle.
    std::mt19937 random(static_cast<std::uint32_t>(marker_now_us()));
    std::uniform_int_distribution<int> jitter(0, frame_us - 1);
    std::vector<unsigned long> before, now;
    std::vector<double> seen;
    for (long i = 0; i < count; ++i) {
        if (watch && !middle_row(d, w, only_x, before)) return 2;
        send_key(d, w, codes[static_cast<std::size_t>(i) % codes.size()]);
        const std::int64_t t0 = marker_now_us();
        double ms = -1;
        for (std::int64_t next = t0; watch && marker_now_us() - t0 < give_up_us;) {
            if (!middle_row(d, w, only_x, now)) return 2;
            if (now != before) {
                ms = static_cast<double>(marker_now_us() - t0) / 1000;
                seen.push_back(ms);
                break;
            }
            sleep_until_us(next += look_every_us);
        }
        if (watch)
            std::fprintf(out, "%lld %.2f\n", static_cast<long long>(t0), ms);
        else
            std::fprintf(out, "%lld\n", static_cast<long long>(t0));
        std::fflush(out);
        sleep_until_us(marker_now_us() + gap_ms * 1000 + jitter(random));
    }
    XCloseDisplay(d);
    if (watch) {
        print_distribution("key to screen", seen);
        std::printf("key to screen: %ld presses without a change within 1 s\n",
                    count - static_cast<long>(seen.size()));
    }
    return std::fclose(out) == 0 ? 0 : 2;
}

// The time sample i of the recording was there, from the earliest reads around it: reads come
// late by a varying amount, never early.
struct recording {
    std::vector<unsigned char> samples;
    std::vector<std::pair<double, long long>> reads; // time, bytes so far
    double time_of(std::size_t i) const {
        double zero = 1e300;
        for (const auto& r : reads)
            if (std::llabs(r.second - static_cast<long long>(i)) <= marker_rate)
                zero = std::min(zero, r.first - static_cast<double>(r.second) * 1e6 / marker_rate);
        return zero + static_cast<double>(i) * 1e6 / marker_rate;
    }
};

int find_silence(const char* raw_name, const char* log_name, const char* presses_name) {
    recording rec;
    std::FILE* raw = std::fopen(raw_name, "rb");
    std::FILE* log = std::fopen(log_name, "r");
    std::FILE* presses = std::fopen(presses_name, "r");
    if (!raw || !log || !presses) return 2;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, raw)) > 0)
        rec.samples.insert(rec.samples.end(), buf, buf + n);
    long long t, total;
    while (std::fscanf(log, "%lld %lld", &t, &total) == 2)
        rec.reads.emplace_back(static_cast<double>(t), total);
    std::vector<double> press_times;
    char line[256];
    while (std::fgets(line, sizeof line, presses))
        press_times.push_back(std::atof(line));
    std::fclose(raw);
    std::fclose(log);
    std::fclose(presses);
    if (rec.reads.empty()) return 2;

    std::vector<double> to_silence, to_sound;
    std::size_t i = 0;
    for (std::size_t p = 0; p < press_times.size(); ++p) {
        const bool pause = p % 2 == 0;
        while (i < rec.samples.size() && rec.time_of(i) < press_times[p])
            ++i;
        // A pause is heard where 10 ms of silence begin; a resume at the first sound.
        std::size_t at = i;
        for (; at + silence_run < rec.samples.size(); ++at) {
            if (!pause && rec.samples[at] != silence) break;
            if (pause && std::all_of(&rec.samples[at], &rec.samples[at + silence_run],
                                     [](unsigned char s) { return s == silence; }))
                break;
        }
        if (at + silence_run >= rec.samples.size()) break;
        (pause ? to_silence : to_sound).push_back((rec.time_of(at) - press_times[p]) / 1000);
        i = at;
    }
    print_distribution("pause to silence", to_silence);
    print_distribution("resume to sound", to_sound);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    const bool watch = argc >= 8 && std::strcmp(argv[7], "--watch") == 0;
    if (cmd == "press" && (argc == 7 || (watch && argc <= 9)))
        return press(argv[2], argv[3], argv[4], std::atol(argv[5]), std::atol(argv[6]), watch,
                     argc == 9 ? std::atoi(argv[8]) : -1);
    if (cmd == "numbered" && argc == 4) return numbered_make(argv[2], std::atol(argv[3]), 0);
    if (cmd == "frame" && argc == 3) {
        const int number = numbered_read(argv[2]);
        std::printf("%d\n", number);
        return number < -1 ? 2 : 0;
    }
    if (cmd == "column" && argc == 4) {
        const int bit = std::atoi(argv[2]);
        if (bit < 0 || bit >= numbered_bits) return 2;
        std::printf("%u\n", numbered_stripe_x(bit, static_cast<std::uint32_t>(std::atol(argv[3]))));
        return 0;
    }
    if (cmd == "silence" && argc == 5) return find_silence(argv[2], argv[3], argv[4]);
    std::fputs(
        "usage: sorvel-key-latency press OUT WINDOW KEYS COUNT GAP_MS [--watch [X]] | silence "
        "RAW LOG PRESSES\n",
        stderr);
    return 2;
}
