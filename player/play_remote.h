// The play loop's remote control, where the platform has controls of its own beside the window's
// keys (the web page's seek bar and buttons): it is told what the loop shows after every pass and
// asked for a seek, and the loop waits for input that is still coming. Elsewhere
// (play_remote_none.cpp) nothing is told, no seek is asked for and nothing waited for.
#pragma once

struct play_remote_state {
    long frame;  // the frame on screen, or the target of a seek not yet painted; -1 for live input
    long frames; // the stream's frames when the loop started; -1 for live input
    bool paused;
};

// Called after every pass of the loop.
void play_remote_tell(const play_remote_state& state);
// Called before every read of input that can seek, with the read position: returns once the
// frame there can be read, where the input arrives while the loop plays (the web page's
// download); at once elsewhere.
void play_remote_wait(long position);
// The frame to go to that the controls asked for since the last call, from frame `at` of a stream
// of `frames` frames (input that can seek); -1 for none.
long play_remote_seek(long at, long frames);
