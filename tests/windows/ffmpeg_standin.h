// The known bytes that sorvel-ffmpeg-standin writes, for the tests that read them back.
#pragma once
#include <cstddef>

constexpr std::size_t standin_picture_bytes = 152 * 88 * 3; // one rgb24 picture
constexpr std::size_t standin_frame_samples = 640;          // one frame's sound

// Byte i of picture f.
inline unsigned char standin_picture(int f, std::size_t i) {
    return static_cast<unsigned char>(i * 31 + static_cast<std::size_t>(f) * 7 + i / 456);
}

// Sample k of the sound (f32), on the steps of 8-bit sound, so that it comes back exactly.
inline float standin_sample(std::size_t k) {
    return static_cast<float>(static_cast<int>(k * 37 % 256) - 128) / 128.0f;
}
