// sorvel-marker: the timing measurement's helper. The marker clip's layout, and the four jobs:
// making the clip, watching the window's paints, time-stamping the recorded sound, and the report.
// Every time is CLOCK_MONOTONIC in microseconds.
#pragma once
#include <cstdint>
#include <vector>

// The clip: the left half of the picture (the ticker) changes colour with every frame, the right
// half flashes white on every tenth frame, whose sound is a 1 kHz tone; otherwise dark and silent.
constexpr int marker_every = 10;
constexpr int marker_ticker_columns = 19; // character columns of the ticker, from the left
constexpr int marker_tone_hz = 1000;
constexpr int marker_tone_amplitude = 96;
constexpr int marker_rate = 8000;

std::int64_t marker_now_us();

// Writes FRAMES frames of the clip; 0 on success.
int marker_make(const char* out_name, long frames);
// Watches the largest of the given X windows for SECONDS: one line "time ticker flash" per seen
// change of the ticker's colour or the flash (1 = white), the time halfway between the last look
// that did not see it and the first that did. 0 on success.
int marker_watch(const char* out_name, double seconds, int windows, char** window_ids);
// Copies raw 8-bit sound from standard input to RAW and logs "time total_bytes" after every read,
// until the input ends. 0 on success.
int marker_listen(const char* raw_name, const char* log_name);
// The times of the tone onsets (a sample off silence by half the tone's amplitude after 250 ms
// of silence) in what marker_listen kept; false when the files cannot be read.
bool marker_onsets(const char* raw_name, const char* log_name, std::vector<double>& out);

struct marker_report_options {
    double skip_s = 2;      // from the first paint seen
    double seconds = 1e9;   // measured after the skip
    double within_ms = 8;   // the tolerance around 80 ms that is reported
    double need_share = -1; // exit status 1 when fewer intervals are within the tolerance
    // Times of keys pressed (a file of one time a line): the markers painted in the 2 s after a
    // key are reported apart from the steady ones, each against the steady median.
    const char* keys_name = nullptr;
};
// Prints the paint intervals and, given the recording, the picture-minus-sound offset of every
// marker. 0, or 1 when the share asked for is missed, 2 when the input cannot be read.
int marker_report(const char* paints_name, const char* raw_name, const char* log_name,
                  const marker_report_options& options);
