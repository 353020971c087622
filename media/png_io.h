// PNG pictures through libpng: loading a PNG of a known size as rgb24, and saving rgb24.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Loads a picture of exactly width x height into rgb (width * height * 3 bytes), whatever its
// colour type and depth. A picture of any other size is refused from its header, before any pixel
// is decoded. 1, or 0 with a message in error.
int png_load_rgb(const char* path, int width, int height, std::uint8_t* rgb, std::string& error);

// The same from an open file; 'name' is used in messages.
int png_read_rgb(std::FILE* file, const char* name, int width, int height, std::uint8_t* rgb,
                 std::string& error);

// Writes an rgb24 picture to an open file. 1, or 0 with the reason in *why when given (the write's
// error, such as "No space left on device", or libpng's word).
int png_save_rgb(std::FILE* file, const std::uint8_t* rgb, int width, int height,
                 std::string* why = nullptr);
