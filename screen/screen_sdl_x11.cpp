// Painting the SDL window through Xlib where SDL has no window surface for the visual (SDL 2.26
// reports "Unknown window pixel format" for 30-bit visuals, leaving the window black). One
// XImage the size of the window, in the visual's 32-bit pixels, is made again only when the
// window's size changes; each paint scales into it and sends it with XPutImage.
#include "screen_sdl_x11.h"

#include "screen_frame.h"
#include "screen_pixel.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct {
    SDL_Window* sdl_window;
    Display* display; // SDL's connection, none when closed
    Window window;
    Visual* visual;
    int depth;
    GC gc;
    XImage* image; // the window's size at the last paint, none before it
    char* data;    // its pixels
} x11;

const char* screen_sdl_x11_class_name(int visual_class) {
    switch (visual_class) {
    case StaticGray:
        return "StaticGray";
    case GrayScale:
        return "GrayScale";
    case StaticColor:
        return "StaticColor";
    case PseudoColor:
        return "PseudoColor";
    case TrueColor:
        return "TrueColor";
    case DirectColor:
        return "DirectColor";
    default:
        return "unknown";
    }
}

// Bits per pixel of the server's images of this depth, 0 when it has none.
int screen_sdl_x11_pixel_bits(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

void screen_sdl_x11_free_image() {
    if (x11.image) {
        x11.image->data = nullptr; // ours, freed below
        XDestroyImage(x11.image);
    }
    x11.image = nullptr;
    std::free(x11.data);
    x11.data = nullptr;
}

// The image for a window of width x height, made again when the size has changed.
XImage* screen_sdl_x11_image(int width, int height) {
    if (x11.image && x11.image->width == width && x11.image->height == height) return x11.image;
    screen_sdl_x11_free_image();
    const int pitch = width * 4;
    x11.data = static_cast<char*>(std::malloc(static_cast<std::size_t>(pitch) * height));
    if (!x11.data) return nullptr;
    x11.image = XCreateImage(x11.display, x11.visual, static_cast<unsigned>(x11.depth), ZPixmap, 0,
                             x11.data, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             32, pitch);
    if (!x11.image) return nullptr;
    // The scaler writes pixels in the host's byte order; Xlib swaps them for a server of the
    // other order.
    const std::uint32_t one = 1;
    x11.image->byte_order = *reinterpret_cast<const std::uint8_t*>(&one) ? LSBFirst : MSBFirst;
    return x11.image;
}

} // namespace

int screen_sdl_x11_open(SDL_Window* window, char* why, std::size_t why_size) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::snprintf(why, why_size, "Display error: %s\n", SDL_GetError());
        return 0;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
        std::snprintf(why, why_size, "Display error: the window's visual cannot be read\n");
        return 0;
    }
    const int visual_class = attributes.visual->c_class;
    if (visual_class != TrueColor ||
        screen_sdl_x11_pixel_bits(info.info.x11.display, attributes.depth) != 32) {
        std::snprintf(why, why_size,
                      "Display error: %d-bit %s windows are not supported; the player needs a "
                      "display of 15 bits or more.\n",
                      attributes.depth, screen_sdl_x11_class_name(visual_class));
        return 0;
    }
    x11.sdl_window = window;
    x11.display = info.info.x11.display;
    x11.window = info.info.x11.window;
    x11.visual = attributes.visual;
    x11.depth = attributes.depth;
    x11.gc = XCreateGC(x11.display, x11.window, 0, nullptr);
    x11.image = nullptr;
    x11.data = nullptr;
    return 1;
}

void screen_sdl_x11_lut(const screen_colour* colours, std::uint32_t* lut) {
    for (int i = 0; i < 256; ++i)
        lut[i] =
            screen_pixel_from_masks(colours[i], static_cast<std::uint32_t>(x11.visual->red_mask),
                                    static_cast<std::uint32_t>(x11.visual->green_mask),
                                    static_cast<std::uint32_t>(x11.visual->blue_mask));
}

void screen_sdl_x11_paint(const std::uint8_t* pixels, int width, int height,
                          const std::uint32_t* lut, bool letterbox) {
    if (!x11.display) return;
    // SDL keeps the size from the server's configure events; on X11 it is in physical pixels.
    int w = 0, h = 0;
    SDL_GetWindowSize(x11.sdl_window, &w, &h);
    if (w <= 0 || h <= 0) return;
    XImage* image = screen_sdl_x11_image(w, h);
    if (!image) return;
    const std::uint32_t black =
        screen_pixel_from_masks({0, 0, 0, 0}, static_cast<std::uint32_t>(x11.visual->red_mask),
                                static_cast<std::uint32_t>(x11.visual->green_mask),
                                static_cast<std::uint32_t>(x11.visual->blue_mask));
    screen_frame_paint(pixels, width, height, lut, reinterpret_cast<std::uint8_t*>(image->data), w,
                       h, image->bytes_per_line, letterbox, black);
    XPutImage(x11.display, x11.window, x11.gc, image, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XFlush(x11.display);
}

const char* screen_sdl_x11_resources(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return XResourceManagerString(info.info.x11.display);
}

bool screen_sdl_x11_wm_full_screen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || full_screen == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success)
        return false;
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == full_screen;
    }
    if (data) XFree(data);
    return found;
}

void screen_sdl_x11_close() {
    if (!x11.display) return;
    screen_sdl_x11_free_image();
    XFreeGC(x11.display, x11.gc);
    x11.display = nullptr;
}
