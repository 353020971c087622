// Seeking by time: whole frames of a step, and the frame a step leads to.
#include "stream_seek.h"

#include "format/constants.h"

#include <cmath>

long stream_seek_frames(double seconds) {
    const double frames = seconds * stream_frames_per_second;
    // The half frame goes the way of travel (away from zero); 1e-9 absorbs rounding in decimal
    // times.
    return static_cast<long>(frames < 0 ? -std::floor(-frames + 0.5 + 1e-9)
                                        : std::floor(frames + 0.5 + 1e-9));
}

long stream_seek_target(long at, long step, long frames) {
    if (frames <= 0) return 0;
    if (at < 0) at = 0;
    if (at >= frames) at = frames - 1;
    if (step < 0) return at + step < 0 ? 0 : at + step;
    // Long of at least 32 bits: the sum of a frame and a step stays far from its limit.
    return (at + step) % frames;
}
