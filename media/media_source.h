// The media input's inner parts: the switch between the sources (media_in.cpp) and the two
// sources, ffmpeg (media_ffmpeg.cpp) and a folder of pictures with a WAV file (media_folder.cpp).
// Only these three files include it.
#pragma once
#include "media/media_in.h"

enum class media_source { none, ffmpeg, folder };

// A source's open says, once it is open, which source reads now, with its gain and the frames it
// is expected to give (0: unknown).
void media_begin(media_source source, float gain, long expected);

// A frame's samples made 8-bit with the open source's gain, counting what the gain clipped.
void media_sound_out(const float* sound, std::uint8_t* audio);

// Each source's part of media_read, media_sound_peak and media_close.
int media_ffmpeg_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error);
int media_ffmpeg_sound_peak(float& peak, std::string& error);
void media_ffmpeg_close();
int media_folder_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error);
int media_folder_sound_peak(float& peak, std::string& error);
void media_folder_close();
