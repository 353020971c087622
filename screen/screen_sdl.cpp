// Framebuffer window on SDL2 (Linux). Paints the caller's 8-bit indices straight into the window
// surface with our own nearest-neighbour scaler through a lookup built from the colour table (SDL
// cannot scale-blit from an 8-bit surface), and turns events into last_key. On Wayland, where SDL
// has no window surface but one emulated through a renderer, the picture goes into shared-memory
// buffers on the window's wl_surface instead (screen_sdl_wayland.cpp); where SDL has no window
// surface for the X visual (30 bits, 10 a channel) it goes through Xlib (screen_sdl_x11.cpp);
// where none can paint (8-bit visuals) the screen says why and does not open. A build without
// Xlib or wayland-client (SORVEL_X11, SORVEL_WAYLAND off) leaves that kind of window to SDL.
//
// Implemented:
// - centred resizable window with the title and client size asked for, and the icon's artwork as
//   its icon (_NET_WM_ICON on X11)
// - the whole picture stretched over the client area in physical pixels, nearest neighbour (on
//   Wayland sharp at scale 2, and at 1.5 where SDL sets a viewport); a repaint within the pump
//   after an expose or a resize
// - the colour table mapped to surface pixels when set or when the surface's format changes, each
//   channel rounded to the nearest level the window holds (16-bit windows through a 32-bit
//   staging surface whose colours SDL's conversion keeps exactly)
// - virtual-key codes in last_key: repeats store again, any key-up -1, F10 and Alt combinations
//   ignored, a tap within one pump kept; every key-down (repeats marked) and the mouse wheel's
//   notches in the key queue
// - a close request (close box, Alt+F4): the close hook, screen closed, standard output flushed,
//   exit status 0
// - the screen saver inhibited while open (on Wayland through SDL's idle inhibitor)
// - full screen (F, F11, Alt+Enter, a double-click through the player) on the window's display,
//   SDL's desktop full screen (on an X server without a window manager that does it, the window
//   made borderless over the display); the picture in its shape there, black around it
// - a file dropped on the window (SDL_DROPFILE, the last of a pump's) for screen_take_drop
// - on X11 the window opens at the desktop's scale (GDK_SCALE, else the X resources' Xft.dpi),
//   within the display's usable area; Wayland scales the window itself
// - screen_open fails without a real display (SDL's offscreen or dummy driver unless asked for),
//   and with "Display error: " and the reason when no path can paint the window
// - screen_message: SDL's message box when the player was started without a terminal (no
//   controlling terminal, no standard stream on one), unless only a driver without a display was
//   asked for; the box's forked helper holds none of the player's standard streams
// Missing:
// - a dialog to choose a stream (screen_choose_stream gives none)
// - the caller runs on while the user drags or resizes the window (no modal size loop on X11)
// - the screen saver is inhibited for this process only, not switched off system-wide (on X11
//   without a session bus SDL 2.26's SDL_EnableScreenSaver was seen not to lift the inhibition;
//   quitting the video subsystem, which screen_close does right after, lifts it)
#include "screen.h"
#include "screen_hook.h"

#include "message/message.h"
#include "screen_frame.h"
#include "screen_keys.h"
#include "screen_pixel.h"
#include "screen_sdl_rules.h"
#include "screen_sdl_wayland.h"
#include "screen_sdl_x11.h"
#include "sorvel_window_icon.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The painters this build has (SORVEL_X11, SORVEL_WAYLAND): without one, SDL paints that kind of
// window itself. The calls of a missing painter stand only in discarded branches.
#ifdef SORVEL_SCREEN_X11
constexpr bool screen_has_x11 = true;
#else
constexpr bool screen_has_x11 = false;
#endif
#ifdef SORVEL_SCREEN_WAYLAND
constexpr bool screen_has_wayland = true;
#else
constexpr bool screen_has_wayland = false;
#endif

// Who puts the picture in the window.
enum screen_painter {
    screen_painter_sdl,     // SDL's window surface
    screen_painter_x11,     // Xlib: SDL has no window surface for the X visual
    screen_painter_wayland, // wl_shm buffers on SDL's wl_surface
};

struct {
    bool video;         // the video subsystem is ours to quit
    SDL_Window* window; // none when closed
    int width;
    int height;
    const std::uint8_t* pixels; // the caller's buffer, none before the first update
    std::array<screen_colour, 256> colours;
    // The lookup from indices to the pixels painted, and the format of the window surface it was
    // built for; stale after the colours change.
    std::array<std::uint32_t, 256> lut;
    std::uint32_t lut_format;
    bool lut_stale;
    screen_painter painter;
    // A 32-bit surface to paint into when the window surface has another depth.
    SDL_Surface* staging;
    bool x11; // SDL's x11 driver
    // Full screen made by the window itself (an X server without a window manager that does it):
    // borderless over its display, the size and place before it kept for leaving.
    bool own_full_screen;
    SDL_Rect windowed;
    char drop[4096]; // the file dropped last and not yet taken, "" for none
    char taken[4096];
} screen;

// The lookup for painting into target, whose pixels end up in a window surface of format shown
// (the same surface, or a 32-bit staging one blitted into it): each channel is rounded to the
// nearest level that shown holds, and widened so that SDL's conversion, which drops low bits,
// keeps that level. For 8-bit channels this is SDL_MapRGB of the colours as they are.
void screen_build_lut(const SDL_PixelFormat* target, const SDL_PixelFormat* shown) {
    if (!screen.lut_stale && shown->format == screen.lut_format) return;
    const int red_bits = 8 - shown->Rloss, green_bits = 8 - shown->Gloss,
              blue_bits = 8 - shown->Bloss;
    for (int i = 0; i < 256; ++i) {
        const screen_colour& c = screen.colours[static_cast<std::size_t>(i)];
        screen.lut[static_cast<std::size_t>(i)] =
            SDL_MapRGB(target, screen_pixel_widen(screen_pixel_level(c.red, red_bits), red_bits),
                       screen_pixel_widen(screen_pixel_level(c.green, green_bits), green_bits),
                       screen_pixel_widen(screen_pixel_level(c.blue, blue_bits), blue_bits));
    }
    screen.lut_format = shown->format;
    screen.lut_stale = false;
}

// Whether the window is in full screen: its own, or SDL's as SDL last heard of it (the desktop
// may have ended it).
bool screen_in_full_screen() {
    if (screen.own_full_screen) return true;
    return screen.window && (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The surface to paint into: the window surface when it has 32-bit pixels, else the staging one.
SDL_Surface* screen_target(SDL_Surface* surface) {
    if (surface->format->BytesPerPixel == 4) return surface;
    if (!screen.staging || screen.staging->w != surface->w || screen.staging->h != surface->h) {
        SDL_FreeSurface(screen.staging);
        screen.staging =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    return screen.staging;
}

void screen_paint() {
    if (!screen.window || !screen.pixels) return;
    if constexpr (screen_has_x11) {
        if (screen.painter == screen_painter_x11) {
            if (screen.lut_stale) screen_sdl_x11_lut(screen.colours.data(), screen.lut.data());
            screen.lut_stale = false;
            screen_sdl_x11_paint(screen.pixels, screen.width, screen.height, screen.lut.data(),
                                 screen_in_full_screen());
            return;
        }
    }
    if constexpr (screen_has_wayland) {
        if (screen.painter == screen_painter_wayland) {
            if (screen.lut_stale) screen_sdl_wayland_lut(screen.colours.data(), screen.lut.data());
            screen.lut_stale = false;
            screen_sdl_wayland_paint(screen.pixels, screen.width, screen.height, screen.lut.data(),
                                     screen_in_full_screen());
            return;
        }
    }
    // Fetched at every paint: after a resize SDL hands out a new surface of the new size.
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    SDL_Surface* target = screen_target(surface);
    if (!target) return;
    screen_build_lut(target->format, surface->format);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    screen_frame_paint(screen.pixels, screen.width, screen.height, screen.lut.data(),
                       static_cast<std::uint8_t*>(target->pixels), target->w, target->h,
                       target->pitch, screen_in_full_screen(), SDL_MapRGB(target->format, 0, 0, 0));
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(screen.window);
}

// The close hook stops the player's sound before the process ends, as on Windows.
[[noreturn]] void screen_close_request() {
    screen_call_close_hook();
    screen_close();
    std::fflush(stdout);
    std::_Exit(0);
}

void screen_key(const SDL_KeyboardEvent& key) {
    const screen_sdl_key_action action = screen_sdl_key_event(
        key.type == SDL_KEYDOWN, key.keysym.sym, key.keysym.scancode, key.keysym.mod);
    switch (action.kind) {
    case screen_sdl_key_down:
        screen_keys_down(action.vk, key.repeat != 0);
        break;
    case screen_sdl_key_up:
        screen_keys_up();
        break;
    case screen_sdl_key_close:
        screen_close_request();
    case screen_sdl_key_full_screen:
        screen_keys_full_screen();
        break;
    case screen_sdl_key_ignore:
        break;
    }
}

void screen_pump() {
    screen_keys_pump_begin();
    bool repaint = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            screen_close_request();
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) screen_close_request();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                repaint = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            screen_key(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Every second click of a run: clicking on after a double-click toggles again.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks % 2 == 0)
                screen_keys_full_screen();
            break;
        case SDL_DROPFILE:
            if (event.drop.file)
                std::snprintf(screen.drop, sizeof screen.drop, "%s", event.drop.file);
            SDL_free(event.drop.file);
            break;
        case SDL_MOUSEWHEEL:
            screen_keys_wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                              : event.wheel.y);
            break;
        default:
            break;
        }
    }
    if (repaint) screen_paint();
}

// Sizes the hidden X11 window at the desktop's scale, within the usable area of its display, and
// centres it there. Where the desktop says none the size stays.
void screen_scale_window(int width, int height) {
    const char* resources = nullptr;
    if constexpr (screen_has_x11) resources = screen_sdl_x11_resources(screen.window);
    const double scale = screen_sdl_desktop_scale(resources, std::getenv("GDK_SCALE"));
    if (scale == 1) return;
    SDL_Rect room{};
    const int display = SDL_GetWindowDisplayIndex(screen.window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &room) != 0) room = {};
    int w = width, h = height;
    screen_sdl_scaled_size(width, height, scale, room.w, room.h, w, h);
    SDL_SetWindowSize(screen.window, w, h);
    SDL_SetWindowPosition(screen.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display));
}

// Whether the player was started without a terminal (from a file manager, a desktop entry): it
// has no controlling terminal and none of its standard streams is one. Output redirected in a
// terminal leaves the terminal on the other streams, and a script run from one keeps it as the
// controlling terminal.
bool screen_started_without_terminal() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (isatty(fd)) return false;
    const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) return true;
    close(tty);
    return false;
}

// SDL shows its X11 box in a forked child. The child's standard streams go to /dev/null, so that it
// holds none of the player's open: a reader of the player's output would wait on the box, even
// after the player had gone. Only async-signal-safe calls, as after any fork.
void screen_box_child() {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        dup2(null, fd);
    close(null);
}

} // namespace

int screen_open(const char* title, int width, int height) {
    // Ctrl+C ends a console program; SDL would turn it into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // On X11 SDL prefers DirectColor visuals and fills their colour maps with its own ramps,
    // uneven below 8 bits a channel (at 16 bits, red level 4 of 31 shows 40 of 255, not 33), so
    // that no rounding of the colours could be sure to give the nearest; a TrueColor visual
    // shows its levels evenly. A setting the user made stays.
    setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 0);
    // A Wayland desktop gets a native Wayland window (sharp at any output scale), not XWayland's.
    if (const char* drivers =
            screen_sdl_driver_request(SDL_GetHint(SDL_HINT_VIDEODRIVER), getenv("WAYLAND_DISPLAY")))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    screen.video = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!screen_sdl_driver_accepted(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        screen_close();
        return 0;
    }
    const bool x11 = std::strcmp(driver, "x11") == 0;
    const bool wayland = std::strcmp(driver, "wayland") == 0;
    // Without this X11 paints through software OpenGL: eight times the memory, six times the CPU.
    // Only there: on Wayland SDL has no window surface but the renderer's, and this hint takes it
    // away with an empty error. A setting in the environment stays.
    if (x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // On X11 the window is made hidden, to be sized at the desktop's scale before it is shown.
    screen.window = SDL_CreateWindow(
        title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (x11 ? SDL_WINDOW_HIDDEN : 0));
    if (!screen.window) {
        screen_close();
        return 0;
    }
    if (x11) {
        screen_scale_window(width, height);
        SDL_ShowWindow(screen.window);
    }
    // On Wayland the picture goes to the window's own wl_surface; elsewhere into SDL's window
    // surface, or through Xlib for an X visual that SDL has no surface for. A window that cannot
    // be painted is refused with the reason: never a black window.
    char why[256] = "";
    screen.painter = screen_painter_sdl;
    bool painted = false;
    if constexpr (screen_has_wayland) {
        if (wayland) {
            if (!screen_sdl_wayland_open(screen.window, why, sizeof why)) {
                message_out(why);
                screen_close();
                return 0;
            }
            screen.painter = screen_painter_wayland;
            painted = true;
        }
    }
    if (!painted) {
        SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
        if (!surface || SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) {
            if (!x11 || !screen_has_x11) {
                const char* error = SDL_GetError();
                std::snprintf(why, sizeof why, "Display error: %s\n",
                              surface  ? "SDL's window surface has indexed pixels"
                              : *error ? error
                                       : "SDL gives the window no surface");
            }
            bool taken = false;
            if constexpr (screen_has_x11)
                taken = x11 && screen_sdl_x11_open(screen.window, why, sizeof why);
            if (!taken) {
                message_out(why);
                screen_close();
                return 0;
            }
            screen.painter = screen_painter_x11;
        }
    }
    // The icon for window lists that do not match the window to its desktop entry.
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(screen_icon_rgba), screen_icon_width, screen_icon_height, 32,
            screen_icon_width * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(screen.window, icon);
        SDL_FreeSurface(icon);
    }
    // Keys are all we read; no input method is needed.
    SDL_StopTextInput();
    SDL_DisableScreenSaver();
    screen.width = width;
    screen.height = height;
    screen.pixels = nullptr;
    screen.colours = {};
    screen.lut_format = SDL_PIXELFORMAT_UNKNOWN;
    screen.lut_stale = true;
    screen.x11 = x11;
    screen.own_full_screen = false;
    screen.drop[0] = '\0';
    return 1;
}

int screen_update(const std::uint8_t* pixels) {
    screen.pixels = pixels;
    screen_paint();
    screen_pump();
    return 1;
}

void screen_close() {
    screen.pixels = nullptr;
    SDL_FreeSurface(screen.staging);
    screen.staging = nullptr;
    if constexpr (screen_has_x11)
        if (screen.painter == screen_painter_x11) screen_sdl_x11_close();
    if constexpr (screen_has_wayland)
        if (screen.painter == screen_painter_wayland) screen_sdl_wayland_close();
    screen.painter = screen_painter_sdl;
    if (screen.window) {
        SDL_EnableScreenSaver();
        SDL_DestroyWindow(screen.window);
        screen.window = nullptr;
    }
    if (screen.video) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        screen.video = false;
    }
}

void screen_toggle_full_screen() {
    SDL_Window* window = screen.window;
    if (!window) return;
    if (!screen_in_full_screen()) {
        bool own = false;
        if constexpr (screen_has_x11) own = screen.x11 && !screen_sdl_x11_wm_full_screen(window);
        SDL_Rect bounds{};
        if (own) {
            const int display = SDL_GetWindowDisplayIndex(window);
            if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
            SDL_GetWindowPosition(window, &screen.windowed.x, &screen.windowed.y);
            SDL_GetWindowSize(window, &screen.windowed.w, &screen.windowed.h);
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            SDL_RaiseWindow(window);
        } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return;
        }
        screen.own_full_screen = own;
    } else if (screen.own_full_screen) {
        screen.own_full_screen = false;
        SDL_SetWindowSize(window, screen.windowed.w, screen.windowed.h);
        SDL_SetWindowPosition(window, screen.windowed.x, screen.windowed.y);
        SDL_SetWindowBordered(window, SDL_TRUE);
    } else {
        // SDL kept the window's size and place and gives them back.
        SDL_SetWindowFullscreen(window, 0);
    }
    screen_paint();
}

const char* screen_take_drop() {
    if (!screen.drop[0]) return nullptr;
    std::memcpy(screen.taken, screen.drop, sizeof screen.taken);
    screen.drop[0] = '\0';
    return screen.taken;
}

void screen_set_colours(const screen_colour* colours, int count) {
    std::copy(colours, colours + count, screen.colours.begin());
    screen.lut_stale = true; // mapped again at the next paint
}

// The desktop's file choosers are not SDL's: a stream comes from the command line or the file
// manager.
const char* screen_choose_stream() {
    return nullptr;
}

void screen_message(const char* title, const char* text) {
    if (!screen_started_without_terminal()) return;
    if (!screen_sdl_box_possible(SDL_GetHint(SDL_HINT_VIDEODRIVER))) return;
    static bool child_handler = false;
    if (!child_handler) child_handler = pthread_atfork(nullptr, nullptr, screen_box_child) == 0;
    // Fails at once without a display; needs no initialised video subsystem.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
