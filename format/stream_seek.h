// Seeking in a stream by time, written once for every player (the desktop's play loop and, later,
// the web page): a step in seconds becomes whole frames, and a frame plus a step becomes the frame
// to go to in a stream of a given length.
#pragma once

// The frames of a step of `seconds` (negative: back), rounded to the nearest whole frame in the
// direction of travel: 5 s is 62.5 frames, so 63; -5 s is -63; 60 s is 750.
long stream_seek_frames(double seconds);

// The frame to go to from frame `at` by `step` frames in a stream of `frames` frames (a last frame
// cut short counted): forward past the end goes on from the start, as the looping play does;
// back before the start stops at frame 0. 0 for a stream of no frames.
long stream_seek_target(long at, long step, long frames);
