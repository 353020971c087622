// Run sequence of the player. Messages go to standard output as fixed lines; without a terminal
// to read them on, they are shown in a message box as well when the run ends.
#include "run.h"

#include "display.h"
#include "format/signature.h"
#include "message/message.h"
#include "open.h"
#include "play.h"
#include "screen/screen.h"
#include "wave/wave.h"

#include <cstdio>

namespace {

constexpr const char* run_box_title = "sorvel-player";

// The first argument that does not begin with '-'; options are skipped wherever they stand.
const char* run_file_name(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

void run_say_not_a_stream(const char* name, const signature_kind& kind) {
    static char line[player_line_bytes];
    player_not_a_stream_line(name, kind, line, sizeof line);
    message_out(line);
}

// The messages are the player's fixed texts and are kept byte for byte, the spelling of
// "Filename requied!" included: scripts and tests compare them exactly.
int run_sequence(int argc, char** argv) {
    // With no file name, where the platform can ask (Windows, started from the Start menu).
    const char* name = run_file_name(argc, argv);
    if (!name) name = screen_choose_stream();
    if (!name) {
        message_out("Filename requied!\n");
        return 1;
    }
    std::FILE* stream = player_open_stream(name);
    if (!stream) {
        static char line[player_line_bytes];
        player_open_error_line(name, line, sizeof line);
        message_out(line);
        return 1;
    }
    if (const signature_kind* kind = player_looks ? player_look(stream) : nullptr) {
        run_say_not_a_stream(name, *kind);
        std::fclose(stream);
        return 1;
    }
    if (!player_open_display()) {
        message_out("Display open error!\n");
        std::fclose(stream);
        return 1;
    }
    wave_clear();
    std::uint8_t* audio = wave_open();
    // A close request ends the process from inside the play loop: it stops the sound first.
    screen_set_close_hook(wave_close);
    int status = 0;
    if (audio) {
        if (const signature_kind* kind = play_stream(stream, audio, player_looks)) {
            run_say_not_a_stream(name, *kind);
            status = 1;
        }
    } else {
        message_out("Audio open error!\n");
        std::fclose(stream);
        status = 1;
    }
    screen_set_close_hook(nullptr);
    wave_close();
    player_close_display();
    return status;
}

} // namespace

int player_run(int argc, char** argv) {
    message_clear();
    const int status = run_sequence(argc, argv);
    // Started from a file manager, the player has no terminal to print to: the screen shows
    // the run's lines in one box, after the window has gone, once they are on standard output.
    if (message_text()[0] != '\0') {
        std::fflush(stdout);
        screen_message(run_box_title, message_text());
    }
    return status;
}
