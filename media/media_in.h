// Media input for the encoder: pictures of 152 x 88 rgb24 at 12.5 frames per second and 640
// sound samples (8000 Hz, u8 mono) per picture, from ffmpeg or from a folder of PNG pictures
// with a WAV file. Picture n and its sound come from the same instant of the source, n x 80 ms
// after its start (the start of its earliest stream; a stream that starts later is preceded by
// its first picture or by silence, and gaps are filled the same way). One source at a time.
// Failures come back as a message in the error argument.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct media_probe_result {
    bool video = false;
    int audio_tracks = 0;
    double seconds = 0; // 0 when unknown
};

// How a picture of another shape becomes 152 x 88, judged by its displayed shape (its pixel
// aspect included): keep pads with black when the shapes differ by more than media_fit_tolerance
// and stretches otherwise; pad always keeps the shape; crop fills the picture and cuts what is
// over; stretch fills it whatever the shape.
enum class media_fit { keep, pad, crop, stretch };

// The share by which a shape may differ from the picture's and still be stretched by keep (5 %:
// 16:9, 2.9 % wider than 152:88, is stretched, since no viewer sees that distortion, where
// padding would show two dark lines).
constexpr double media_fit_tolerance = 0.05;

struct media_options {
    double start = 0;                // seconds of the source left out at its start
    double duration = -1;            // seconds taken from there; < 0: to the end
    int audio_track = 0;             // the sound track, counted from 0
    media_fit fit = media_fit::keep; // ffmpeg only
    float gain = 1;                  // factor on the sound before it becomes 8-bit
    bool sound_only = false;         // no pictures: for media_read_sound
};

// Asks ffprobe what INPUT holds. 1, or 0 with a message in error (also when ffprobe is missing).
int media_probe(const char* input, media_probe_result& result, std::string& error);

// Starts ffmpeg on the given input options (e.g. {"-i", "file:clip.mp4"}); with sound from the
// input's sound track options.audio_track, or silence when 'audio' is false. 1, or 0 with a
// message in error. Without options: the whole input, pictures stretched, the first sound track.
int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio,
                      const media_options& options, std::string& error);
int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error);

// Lists the pictures of a folder (*.png, in natural name order; picture n is the instant
// n x 80 ms) and opens the sound of a WAV file (none: silence), read as far as the pictures
// carry it. Of the options, start, duration, gain and sound_only apply (a start is rounded to
// the nearest picture). 1, or 0 with a message in error.
int media_open_pictures(const char* folder, const char* wav, const media_options& options,
                        std::string& error);
int media_open_pictures(const char* folder, const char* wav, std::string& error);

// The picture files of a folder source, in the order they are read.
const std::vector<std::string>& media_picture_files();

// The next picture and its 640 samples (silence after the sound ends).
// 1: a frame; 0: the end (ffmpeg has ended well); -1: an error, with a message in error.
int media_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error);

// With options.sound_only: the largest magnitude of the sound (1 = full scale) before the gain,
// read to its end or as far as the pictures reach. 1, or 0 with a message in error.
int media_sound_peak(float& peak, std::string& error);

// Samples that the gain took beyond what 8 bits hold (clipped) since the source was opened.
long media_clipped_samples();

// Frames the source is expected to give: a folder's pictures; 0 for ffmpeg, whose length is
// known only from a probe.
long media_expected_frames();

// Stops the source (ffmpeg is ended if it still runs).
void media_close();
