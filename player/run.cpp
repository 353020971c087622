// Run sequence of the player. Messages go to standard output as fixed lines.
#include "run.h"

#include "display.h"
#include "play.h"
#include "wave/wave.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

// The first argument that does not begin with '-'; options are skipped wherever they stand.
const char* run_file_name(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

// Opens the stream, refusing anything that is not a readable file (a directory opens on some
// systems and then reads nothing forever).
std::FILE* run_open_stream(const char* name) {
    std::FILE* stream = std::fopen(name, "rb");
    if (!stream) return nullptr;
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

} // namespace

// The messages are the player's fixed texts and are kept byte for byte, the spelling of
// "Filename requied!" included: scripts and tests compare them exactly.
int player_run(int argc, char** argv) {
    const char* name = run_file_name(argc, argv);
    if (!name) {
        std::fputs("Filename requied!\n", stdout);
        return 1;
    }
    std::FILE* stream = run_open_stream(name);
    if (!stream) {
        std::printf("File open error: %s\n", name);
        return 1;
    }
    if (!player_open_display()) {
        std::fputs("Display open error!\n", stdout);
        std::fclose(stream);
        return 1;
    }
    wave_clear();
    std::uint8_t* audio = wave_open();
    int status = 0;
    if (audio) {
        play_stream(stream, audio);
    } else {
        std::fputs("Audio open error!\n", stdout);
        std::fclose(stream);
        status = 1;
    }
    wave_close();
    player_close_display();
    return status;
}
