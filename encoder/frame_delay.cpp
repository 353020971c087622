// The encoder's picture delay: the last three source pictures in a ring, frame n taking the one
// pushed two calls before (the first picture while fewer were pushed).
#include "encoder/frame_delay.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int slots = stream_picture_lead_frames + 1;

struct {
    std::uint8_t rgb[slots][picture_rgb_bytes];
    std::uint8_t silence[stream_audio_bytes];
    long pushed;  // source instants taken
    long drained; // closing frames given
} delay;

// The picture of stream frame n: source picture n - 2, or the first one before it.
const std::uint8_t* picture_of_frame(long n) {
    return delay.rgb[std::max(0L, n - stream_picture_lead_frames) % slots];
}

} // namespace

void frame_delay_open() {
    delay.pushed = 0;
    delay.drained = 0;
    std::memset(delay.silence, 128, sizeof delay.silence);
}

frame_delay_frame frame_delay_push(const std::uint8_t* rgb, const std::uint8_t* audio) {
    const long n = delay.pushed++;
    std::memcpy(delay.rgb[n % slots], rgb, picture_rgb_bytes);
    return {picture_of_frame(n), audio};
}

int frame_delay_drain(frame_delay_frame& frame) {
    if (delay.pushed == 0 || delay.drained == stream_picture_lead_frames) return 0;
    frame = {picture_of_frame(delay.pushed + delay.drained++), delay.silence};
    return 1;
}

long frame_delay_stream_frames(long pictures) {
    return pictures > 0 ? pictures + stream_picture_lead_frames : 0;
}
