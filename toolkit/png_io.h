// PNG pictures through libpng: loading any PNG as rgb24 and saving rgb24.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 1 with the picture in rgb, or 0 with a message in error.
int png_load_rgb(const char* path, std::vector<std::uint8_t>& rgb, int& width, int& height,
                 std::string& error);

// Writes an rgb24 picture to an open file. 1 or 0.
int png_save_rgb(std::FILE* file, const std::uint8_t* rgb, int width, int height);
