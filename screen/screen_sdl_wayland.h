// The SDL window's picture painted straight into shared-memory buffers (wl_shm) attached to the
// window's own wl_surface: on Wayland SDL 2.26 has no window surface of its own and emulates one
// through a renderer, which without a GPU draws through software OpenGL at several times the cost.
#pragma once
#include "screen.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Takes the window for painting and shows it black: 1 when it is a Wayland window and a first
// shared-memory buffer of its size can be made; otherwise 0, with a line saying why in `why`
// (why_size bytes, ending "\n").
int screen_sdl_wayland_open(SDL_Window* window, char* why, std::size_t why_size);
// The 256 pixels that show the colours (XRGB8888).
void screen_sdl_wayland_lut(const screen_colour* colours, std::uint32_t* lut);
// Paints pixels (width x height indices) scaled to the whole window, in physical pixels, through
// lut; with letterbox (full screen) in their shape, black around them. A paint for which no
// buffer is free or can be made is left out.
void screen_sdl_wayland_paint(const std::uint8_t* pixels, int width, int height,
                              const std::uint32_t* lut, bool letterbox);
// Releases the buffers and the connection's queue; the window stays SDL's.
void screen_sdl_wayland_close();
