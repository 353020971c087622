// Watching the paints: one row of the window is read back from the X server about every
// millisecond, and a change of the ticker's or the flash's pixel is logged with its time.
#include "marker.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::int64_t look_every_us = 1000;

int ignore_x_error(Display*, XErrorEvent*) {
    return 0; // a window that goes away ends the watch through a failed read
}

bool white(unsigned long pixel) {
    return (pixel & 0xC0C0C0) == 0xC0C0C0;
}

void sleep_until_us(std::int64_t t) {
    timespec ts{static_cast<time_t>(t / 1000000), static_cast<long>(t % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

} // namespace

int marker_watch(const char* out_name, double seconds, int windows, char** window_ids) {
    Display* d = XOpenDisplay(nullptr);
    std::FILE* out = std::fopen(out_name, "w");
    if (!d || !out) return 2;
    XSetErrorHandler(ignore_x_error);
    // The largest viewable window among those given: the picture.
    Window win = 0;
    int w = 0, h = 0;
    for (int i = 0; i < windows; ++i) {
        const Window id = std::strtoul(window_ids[i], nullptr, 0);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, id, &a) || a.map_state != IsViewable) continue;
        if (a.width * a.height > w * h) win = id, w = a.width, h = a.height;
    }
    if (!win) {
        std::fputs("sorvel-marker: no viewable window\n", stderr);
        return 2;
    }
    const int ticker_x = w / 4, flash_x = 3 * w / 4, y = h / 2;
    const std::int64_t start = marker_now_us();
    const auto end = start + static_cast<std::int64_t>(seconds * 1e6);
    unsigned long ticker = 0;
    int flash = -1;
    std::int64_t last_look = start, next = start;
    while (marker_now_us() < end) {
        const std::int64_t t0 = marker_now_us();
        XImage* img = XGetImage(d, win, ticker_x, y, static_cast<unsigned>(flash_x - ticker_x + 1),
                                1, AllPlanes, ZPixmap);
        const std::int64_t look = (t0 + marker_now_us()) / 2;
        if (!img) break;
        const unsigned long t = XGetPixel(img, 0, 0) & 0xFFFFFF;
        const int f = white(XGetPixel(img, flash_x - ticker_x, 0)) ? 1 : 0;
        XDestroyImage(img);
        if (t != ticker || f != flash) {
            std::fprintf(out, "%lld %06lx %d\n", static_cast<long long>((last_look + look) / 2), t,
                         f);
            ticker = t;
            flash = f;
        }
        last_look = look;
        next += look_every_us;
        if (next < t0) next = t0 + look_every_us; // late: no burst of catching up
        sleep_until_us(next);
    }
    XCloseDisplay(d);
    return std::fclose(out) == 0 ? 0 : 2;
}
