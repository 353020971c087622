// The media input's switch: which source is open, and what both sources share (the gain on the
// sound, the count of clipped samples, the frames expected).
#include "media/media_in.h"

#include "encoder/sound.h"
#include "format/constants.h"
#include "media/media_source.h"

namespace {

// Keeps the one open source and passes reads, the peak search and closing on to it. A source calls
// media_begin once it is open, then hands each frame's sound to media_sound_out, which applies the
// stored gain and adds up the clipped samples.
struct {
    media_source source;
    float gain;
    long clipped;
    long expected;
} media;

} // namespace

void media_begin(media_source source, float gain, long expected) {
    media.source = source;
    media.gain = gain;
    media.clipped = 0;
    media.expected = expected;
}

void media_sound_out(const float* sound, std::uint8_t* audio) {
    media.clipped += static_cast<long>(sound_to_u8(sound, audio, stream_audio_bytes, media.gain));
}

int media_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    switch (media.source) {
    case media_source::ffmpeg:
        return media_ffmpeg_read(rgb, audio, error);
    case media_source::folder:
        return media_folder_read(rgb, audio, error);
    // Before an open and after a close, reading looks like the end of a source, not an error.
    case media_source::none:
    default:
        return 0;
    }
}

int media_sound_peak(float& peak, std::string& error) {
    // The folder source raises this value frame by frame, so it must start from 0.
    peak = 0;
    switch (media.source) {
    case media_source::ffmpeg:
        return media_ffmpeg_sound_peak(peak, error);
    case media_source::folder:
        return media_folder_sound_peak(peak, error);
    case media_source::none:
    default:
        return 1;
    }
}

long media_clipped_samples() {
    return media.clipped;
}

long media_expected_frames() {
    return media.expected;
}

// Closes both sources whichever is open; the clipped and expected counts stay readable until the
// next media_begin.
void media_close() {
    media_ffmpeg_close();
    media_folder_close();
    media.source = media_source::none;
}
