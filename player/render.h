// Frame renderer and palette: turns decoded planes into the 608 x 352 framebuffer of palette
// indices, and connects the framebuffer and the palette to the screen.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int player_width = 608;
constexpr int player_height = 352;
constexpr const char* player_title = "-= [Sorvel by Kalvex] - player v0.99 =-";

constexpr std::size_t framebuffer_bytes = static_cast<std::size_t>(player_width) * player_height;

// One palette index (0-15) per pixel, row-major, top row first.
extern std::array<std::uint8_t, framebuffer_bytes> framebuffer;

// The 16 colours as 0xAARRGGBB words.
extern const std::array<std::uint32_t, 16> player_palette;

// Rewrites the whole framebuffer from one frame's bitmap plane (3344 bytes) and colour plane
// (1674 bytes). Even screen rows come from colour set A, odd rows from set B.
void render_frame(const std::uint8_t* bitmap, const std::uint8_t* colour);

// Opens the screen with the player's title and size and loads the palette. 1 or 0.
int player_open_display();
// Paints the framebuffer and handles pending window messages.
void player_present();
void player_close_display();
