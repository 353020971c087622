// The SDL window's picture painted through Xlib, for X visuals that SDL gives no window surface
// for (a 30-bit visual, 10 bits a channel): the scaler writes the visual's own 32-bit
// pixels into an XImage, which XPutImage sends to the window.
#pragma once
#include "screen.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Takes the window for painting: 1 when it is an X11 window whose visual is TrueColor with
// 32-bit pixels; otherwise 0, with a line saying why in `why` (why_size bytes, ending "\n").
int screen_sdl_x11_open(SDL_Window* window, char* why, std::size_t why_size);
// The 256 pixels that show the colours, each channel rounded to the visual's width.
void screen_sdl_x11_lut(const screen_colour* colours, std::uint32_t* lut);
// Paints pixels (width x height indices) scaled to the whole window through lut; with letterbox
// (full screen) in their shape, black around them.
void screen_sdl_x11_paint(const std::uint8_t* pixels, int width, int height,
                          const std::uint32_t* lut, bool letterbox);
// The X resources of the window's display (XResourceManagerString: "name:\tvalue" lines), as
// the server held them when SDL connected; nullptr where there are none or it is no X11 window.
const char* screen_sdl_x11_resources(SDL_Window* window);
// Whether a window manager runs on the window's display that puts windows in full screen (its
// _NET_SUPPORTED names _NET_WM_STATE_FULLSCREEN): without one, SDL's full screen does nothing.
bool screen_sdl_x11_wm_full_screen(SDL_Window* window);
// Releases the image and the graphics context; the window stays SDL's.
void screen_sdl_x11_close();
