// Media input for the encoder: pictures of 152 x 88 rgb24 at 12.5 frames per second and 640
// sound samples (8000 Hz, u8 mono) per picture, from ffmpeg or from a folder of PNG pictures
// with a WAV file. One source at a time. Failures come back as a message in the error argument.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct media_probe_result {
    bool video = false, audio = false;
    double seconds = 0; // 0 when unknown
};

// Asks ffprobe what INPUT holds. 1, or 0 with a message in error (also when ffprobe is missing).
int media_probe(const char* input, media_probe_result& result, std::string& error);

// Starts ffmpeg on the given input options (e.g. {"-i", "file:clip.mp4"}); with sound from the
// input's first audio stream, or silence when 'audio' is false. 1, or 0 with a message in error.
int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error);

// Lists the pictures of a folder (*.png, in natural name order) and reads the sound of a WAV file
// (none: silence), as much of it as the pictures carry. 1, or 0 with a message in error.
int media_open_pictures(const char* folder, const char* wav, std::string& error);

// The picture files of a folder source, in the order they are read.
const std::vector<std::string>& media_picture_files();

// The next picture and its 640 samples (silence after the sound ends).
// 1: a frame; 0: the end (ffmpeg has ended well); -1: an error, with a message in error.
int media_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error);

// Frames the source is expected to give, 0 when unknown; the caller may set it from a probe.
long media_expected_frames();
void media_set_expected(long frames);

// Stops the source (ffmpeg is ended if it still runs).
void media_close();
