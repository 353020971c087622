// Other programs (ffmpeg, ffprobe) run by the toolkit, one at a time: found by their full path,
// started with an argument vector that no file name can change (never through a shell), standard
// input empty, standard error shared; this side reads the child's standard output and, if asked,
// a second output for its sound. A child still running when the program ends is ended with it.
// One implementation per platform (process_posix.cpp, process_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The channels read from the child.
enum process_channel { process_out = 0, process_sound = 1 };

// The name of the sound channel as the next child started with one opens it, in ffmpeg's terms:
// "pipe:3" (descriptor 3) on POSIX; on Windows "file:" and the path of a named pipe made for
// that child alone.
std::string process_sound_name();

// Starts args[0] with args[1...]: its standard output read as process_out and, with 'sound', its
// sound channel (process_sound_name) read as process_sound. 1; 0 with a message in error; -1
// when args[0] is not found, with error saying where it was looked for.
int process_start(const std::vector<std::string>& args, bool sound, std::string& error);

// Waits until a channel still open has bytes or has ended: 'channel' says which, 'got' how many
// bytes went to 'to' (up to 'size'; 0: that channel has ended). 1; 0 with a message in error;
// -1 when every channel has ended.
int process_read(int& channel, std::uint8_t* to, std::size_t size, std::size_t& got,
                 std::string& error);

// Closes the channels and waits for the child to end: its exit status (on POSIX 128 + the signal
// that ended it).
int process_wait();

// Ends the child at once, closes the channels and waits for it. Nothing when none runs.
void process_stop();

// Ends the child at once (SIGKILL; on Windows its job) without waiting for it: async-signal-safe,
// for a handler that ends the program, so that no child outlives it.
void process_end_now();

// Runs 'args' to its end with its standard output read into 'output': its exit status; -1 when it
// could not be started (error says why; not found: as process_start), -2 after another failure.
int process_run(const std::vector<std::string>& args, std::string& output, std::string& error);
