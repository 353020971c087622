// The format's fixed values, written once: the frame's size, the sound's rate and the frame time
// that follow from it, the picture's sizes and the picture's lead over its sound.
#pragma once
#include <cmath>
#include <cstddef>

constexpr std::size_t stream_frame_bytes = 5658;
constexpr std::size_t stream_audio_bytes = 640; // samples a frame
constexpr int stream_sample_rate = 8000;        // unsigned 8-bit mono samples a second
constexpr unsigned char stream_silence = 128;   // the sample of silence
constexpr double stream_frames_per_second =
    static_cast<double>(stream_sample_rate) / static_cast<double>(stream_audio_bytes); // 12.5
constexpr int stream_frame_ms = static_cast<int>(stream_audio_bytes * 1000 / stream_sample_rate);

// The picture of frame n is painted while the sound of frame n - 2 is heard, so a stream carries
// each picture two frames after the sound that belongs with it.
constexpr int stream_picture_lead_frames = 2;

// The picture as 152 x 88 fat pixels (2-bit values, each two rows high in the blend) and as the
// 608 x 352 framebuffer that shows every fat pixel as a 4 x 4 block (its rows 0 and 2 in colour
// set A, rows 1 and 3 in set B).
constexpr int picture_width = 152;
constexpr int picture_height = 88;
constexpr int framebuffer_block = 4;
constexpr int framebuffer_width = picture_width * framebuffer_block;
constexpr int framebuffer_height = picture_height * framebuffer_block;

// Frames that cover the given seconds, a part frame counted whole (1e-9 absorbs rounding in
// decimal times such as 0.24 s).
inline long stream_frames_for_seconds(double seconds) {
    return static_cast<long>(std::ceil(seconds * stream_frames_per_second - 1e-9));
}
