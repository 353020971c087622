// sorvel-player: plays a stream of 5658-byte picture-and-sound frames in a window, looping.
#include "run.h"

#include <cstdio>

int main(int argc, char** argv) {
    const int status = player_run(argc, argv);
    std::fflush(stdout);
    return status;
}
