// The play loop's remote control, where the platform has controls of its own beside the window's
// keys (the web page's seek bar and buttons): it is told what the loop shows after every pass and
// asked for a seek. Elsewhere (play_remote_none.cpp) nothing is told and no seek is asked for.
#pragma once

struct play_remote_state {
    long frame;  // the frame on screen, or the target of a seek not yet painted; -1 for live input
    long frames; // the stream's frames when the loop started; -1 for live input
    bool paused;
};

// Called after every pass of the loop.
void play_remote_tell(const play_remote_state& state);
// The frame to go to that the controls asked for since the last call, from frame `at` of a stream
// of `frames` frames (input that can seek); -1 for none.
long play_remote_seek(long at, long frames);
