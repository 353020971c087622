// The encoder's progress bar on standard error: frames done of those expected, and once the pace
// is known the frames per second and the time left; the last line gives the time taken.
#pragma once

// Starts the clock of the run (the time taken counts from here).
void progress_start();

// Frames done of 'expected' (0: unknown, no bar); redrawn at most five times a second. The last
// call (last: true) ends the line.
void progress_show(long done, long expected, bool last);

// Ends a line that progress_show left open, so that a message can follow on its own line.
void progress_break();
