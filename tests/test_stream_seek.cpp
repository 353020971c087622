// Seeking by time: the frames of a step in seconds, and the frame a step leads to across the end
// (on from the start) and the start (stops at frame 0).
#include "format/stream_seek.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamSeek, FramesOfAStepRoundTheWayOfTravel) {
    struct Case {
        double seconds;
        long want;
    } cases[] = {
        {5, 63},    {-5, -63}, {60, 750},   {-60, -750},
        {0, 0},     {0.04, 1}, {-0.04, -1}, // half a frame: a whole one, either way
        {0.039, 0}, {0.12, 2},              // under half a frame: none; a frame and a half: two
    };
    for (const Case& c : cases)
        EXPECT_EQ(stream_seek_frames(c.seconds), c.want) << c.seconds;
}

TEST(StreamSeek, TargetWrapsForwardAndStopsAtTheStart) {
    struct Case {
        long at, step, frames, want;
    } cases[] = {
        {10, 63, 100, 73}, {50, 63, 100, 13}, // past the end: on from the start
        {99, 1, 100, 0},   {10, 750, 100, 60}, {0, 750, 750, 0},
        {10, -63, 100, 0}, {70, -63, 100, 7},  {0, -1, 100, 0}, // back: stops at 0
        {5, 63, 1, 0},     {5, 63, 0, 0},                       // one frame, none
        {120, 1, 100, 0}, // from past the end (the stream shrank): from its last frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(stream_seek_target(c.at, c.step, c.frames), c.want)
            << c.at << " + " << c.step << " of " << c.frames;
}

} // namespace
