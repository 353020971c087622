// Run sequence of the player. Messages go to standard output as fixed lines; without a terminal
// to read them on, they are shown in a message box as well when the run ends.
#include "run.h"

#include "display.h"
#include "format/signature.h"
#include "message/message.h"
#include "os/stream_input.h"
#include "play.h"
#include "screen/screen.h"
#include "wave/wave.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr const char* run_box_title = "sorvel-player";

// Whether the player refuses input that begins with a well-known format's signature. The web page
// looks first, with the same table, and offers to play such a file anyway: its player plays what
// it is given (player/CMakeLists.txt sets SORVEL_PLAYER_LOOKS to 0 there).
#ifndef SORVEL_PLAYER_LOOKS
#define SORVEL_PLAYER_LOOKS 1
#endif
constexpr bool run_looks = SORVEL_PLAYER_LOOKS != 0;

// The first argument that does not begin with '-'; options are skipped wherever they stand.
const char* run_file_name(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

// Opens the stream, refusing anything that is not a readable file (a directory opens on some
// systems and then reads nothing forever). A FIFO without a writer opens at once: the window
// comes up and holds its picture in silence until a writer comes.
std::FILE* run_open_stream(const char* name) {
    std::FILE* stream = stream_input_open(name);
    if (!stream) return nullptr;
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

// The kind of well-known format that a regular file begins with, or nullptr; read before the
// window opens, then the file is back at its start. Other input is looked at as it comes, in the
// play loop: reading it here would wait for it.
const signature_kind* run_look(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::uint8_t head[signature_head_bytes];
    const std::size_t got = std::fread(head, 1, sizeof head, stream);
    std::clearerr(stream);
    std::fseek(stream, 0, SEEK_SET);
    return signature_match(head, got);
}

// "holiday.png: this looks like a PNG picture, not a stream; sorvel-encode makes streams from
// pictures and videos"
void run_say_not_a_stream(const char* name, const signature_kind& kind) {
    message_out(name);
    message_out(signature_looks_like);
    message_out(kind.what);
    message_out(signature_not_a_stream);
    message_out("\n");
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
    std::FILE* stream = run_open_stream(name);
    if (!stream) {
        message_out("File open error: ");
        message_out(name);
        message_out("\n");
        return 1;
    }
    if (const signature_kind* kind = run_looks ? run_look(stream) : nullptr) {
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
        if (const signature_kind* kind = play_stream(stream, audio, run_looks)) {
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
