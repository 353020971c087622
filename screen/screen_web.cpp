// Framebuffer window in a web page. The player runs in a Web Worker: each paint turns the caller's
// 8-bit indices into RGBA through the colour table and puts them on the page's own canvas, which
// the page handed to the worker (an OffscreenCanvas). At the size the page asks for (web/
// page_fit.js): the source size, which the browser shows scaled nearest-neighbour by a whole
// number of device pixels, or the canvas's size in device pixels, painted here by the portable
// scaler (screen_scale_paint: both colour sets on equal rows at any scale) and shown 1:1. Keys
// come from the page as messages and are taken in at every update, through the same bookkeeping
// as the desktop layers.
//
// Implemented:
// - the page's title set to the window title
// - every paint with the colour table as last set, at the size the page asks for (the source
//   size where the heap has no room for a picture that large); none while the page is hidden
//   (nobody sees it; the sound goes on regardless), nor while the loop is paused and the picture is
//   the one painted last (a paused loop paints it again at every look for the keys)
// - virtual-key codes in last_key: repeats store again, any key-up -1, a tap within one pump kept;
//   every key-down (repeats marked) in the key queue
//   (the page leaves out F10 and keys with Alt, as system keys, and Escape, with which it ends
//   the worker itself at any moment)
// - the screen kept awake while open (the page asks for a wake lock)
// - screen_message does nothing: the page shows every line the player prints as it comes
// Missing:
// - the mouse wheel (the page sends no wheel events)
// - a close request (closing the tab ends the worker with the page)
// - full screen and dropped files: the page has its own, around the canvas
#include "screen.h"

#include "screen_keys.h"
#include "screen_scale.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The worker's side of the page (web/worker.js) keeps the canvas and the key queue.
EM_JS(void, web_screen_open, (const char* title, void* rgba, int width, int height),
      { sorvelWorker.screenOpen(UTF8ToString(title), rgba, width, height); });
EM_JS(int, web_screen_visible, (), { return sorvelWorker.visible ? 1 : 0; });
EM_JS(int, web_screen_paused, (), { return sorvelWorker.paused ? 1 : 0; });
// The size the page asks the picture to be painted at, in pixels of the canvas.
EM_JS(void, web_screen_paint_size, (int* width, int* height), {
    HEAP32[width >> 2] = sorvelWorker.paintWidth;
    HEAP32[height >> 2] = sorvelWorker.paintHeight;
});
EM_JS(void, web_screen_paint, (const void* rgba, int width, int height),
      { sorvelWorker.screenPaint(rgba, width, height); });
// The next key event from the page: its virtual-key code, -1 for a release, 0 for none; *repeat
// set for a press that is the keyboard's auto-repeat.
EM_JS(int, web_screen_next_key, (int* repeat), {
    var k = sorvelWorker.keys.shift();
    if (!k) return 0;
    HEAP32[repeat >> 2] = k.repeat ? 1 : 0;
    return k.down ? k.vk : -1;
});
EM_JS(void, web_screen_close, (), { sorvelWorker.screenClose(); });

namespace {

struct {
    bool open;
    int width;
    int height;
    std::uint32_t* rgba; // width x height, the picture handed to the canvas
    std::uint8_t* shown; // width x height, the indices painted last
    bool painted;        // shown holds a picture
    int painted_width;   // the size it was painted at
    int painted_height;
    std::uint32_t* scaled; // scaled_width x scaled_height, the picture at the page's size
    int scaled_width;
    int scaled_height;
    std::array<screen_colour, 256> colours;
    std::array<std::uint32_t, 256> lut; // index to RGBA bytes in memory order
} screen;

// The buffer for a picture painted at width x height: true, or false when the heap has no room
// for it (the picture is then painted at the source size, which the browser scales).
bool screen_scaled_buffer(int width, int height) {
    if (screen.scaled && screen.scaled_width == width && screen.scaled_height == height)
        return true;
    std::free(screen.scaled);
    screen.scaled = static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
    screen.scaled_width = screen.scaled ? width : 0;
    screen.scaled_height = screen.scaled ? height : 0;
    return screen.scaled != nullptr;
}

void screen_paint(const std::uint8_t* pixels) {
    int width = screen.width;
    int height = screen.height;
    web_screen_paint_size(&width, &height);
    const bool scaled = (width != screen.width || height != screen.height) && width > 0 &&
                        height > 0 && screen_scaled_buffer(width, height);
    if (!scaled) {
        width = screen.width;
        height = screen.height;
    }
    const std::size_t count = static_cast<std::size_t>(screen.width) * screen.height;
    // Paused, the loop paints the same picture again at every look: only a change reaches the
    // canvas (another picture, a step, a seek, another size).
    if (screen.painted && width == screen.painted_width && height == screen.painted_height &&
        web_screen_paused() && std::memcmp(pixels, screen.shown, count) == 0)
        return;
    std::memcpy(screen.shown, pixels, count);
    screen.painted = true;
    screen.painted_width = width;
    screen.painted_height = height;
    if (scaled) {
        screen_scale_paint(pixels, screen.width, screen.height, screen.lut.data(),
                           reinterpret_cast<std::uint8_t*>(screen.scaled), width, height,
                           width * 4);
        web_screen_paint(screen.scaled, width, height);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        screen.rgba[i] = screen.lut[pixels[i]];
    web_screen_paint(screen.rgba, width, height);
}

void screen_build_lut() {
    for (std::size_t i = 0; i < screen.lut.size(); ++i) {
        const screen_colour& c = screen.colours[i];
        screen.lut[i] = 0xFF000000u | std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 |
                        std::uint32_t{c.red};
    }
}

void screen_pump() {
    screen_keys_pump_begin();
    int repeat = 0;
    for (int key = web_screen_next_key(&repeat); key != 0; key = web_screen_next_key(&repeat)) {
        if (key > 0)
            screen_keys_down(key, repeat != 0);
        else
            screen_keys_up();
    }
}

} // namespace

int screen_open(const char* title, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    screen.rgba = static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
    screen.shown = static_cast<std::uint8_t*>(
        std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
    if (!screen.rgba || !screen.shown) {
        std::free(screen.rgba);
        std::free(screen.shown);
        screen.rgba = nullptr;
        screen.shown = nullptr;
        return 0;
    }
    screen.painted = false;
    screen.open = true;
    screen.width = width;
    screen.height = height;
    screen.colours = {};
    screen_build_lut();
    screen_keys_reset();
    web_screen_open(title, screen.rgba, width, height);
    return 1;
}

int screen_update(const std::uint8_t* pixels) {
    if (screen.open && web_screen_visible()) screen_paint(pixels);
    screen_pump();
    return 1;
}

void screen_close() {
    if (!screen.open) return;
    screen.open = false;
    web_screen_close();
    std::free(screen.rgba);
    std::free(screen.shown);
    std::free(screen.scaled);
    screen.rgba = nullptr;
    screen.shown = nullptr;
    screen.scaled = nullptr;
    screen.scaled_width = screen.scaled_height = 0;
}

// The page puts its canvas in full screen and takes dropped files itself.
void screen_toggle_full_screen() {}

const char* screen_take_drop() {
    return nullptr;
}

void screen_set_colours(const screen_colour* colours, int count) {
    std::copy(colours, colours + count, screen.colours.begin());
    screen_build_lut();
}

// The page already shows every line the player prints, so there is no box to add.
// The page chooses the stream before the player starts.
const char* screen_choose_stream() {
    return nullptr;
}

void screen_message(const char*, const char*) {}
