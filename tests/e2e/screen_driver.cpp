// sorvel-screen-driver: the SDL screen alone, for the window tests. Opens the player's window
// (the title as CMake gives it), paints a flat picture every 10 ms and prints "key N" whenever
// last_key changes. Its output goes through stdio's full buffer, so a test sees what a close
// request had to flush.
//   --keys   prints line by line; on Escape: screen_close, print "closed", then wait for standard
//            input to end (the test looks at the X server while the process still runs)
#include "screen/screen.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const bool keys = argc > 1 && std::strcmp(argv[1], "--keys") == 0;
    if (keys) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int w = 608, h = 352;
    if (!screen_open(SORVEL_TITLE, w, h)) {
        std::puts("no display");
        return 1;
    }
    std::puts("open");
    const screen_colour colours[2] = {{0, 0, 0, 0}, {200, 100, 50, 0}};
    screen_set_colours(colours, 2);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, 1);
    int seen = last_key;
    for (;;) {
        screen_update(pixels.data());
        if (last_key != seen) {
            seen = last_key;
            std::printf("key %d\n", seen);
            if (seen == 27 && keys) break;
        }
        SDL_Delay(10);
    }
    screen_close();
    std::puts("closed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
