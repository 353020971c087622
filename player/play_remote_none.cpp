// The play loop's remote control where the platform has none: the window's keys are all.
#include "play_remote.h"

void play_remote_tell(const play_remote_state&) {}

void play_remote_wait(long) {}

long play_remote_seek(long, long) {
    return -1;
}
