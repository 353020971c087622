// sorvel-wave-probe: the end-to-end sound tests' helper. Makes the numbered stream (support/
// numbered.h), whose frames can be told apart by ear and by eye, works out what the player must
// play from it, checks captured sound against that, and reads the frame number back from a
// window dump.
//
//   make OUT FRAMES [EXTRA]     FRAMES frames, then EXTRA bytes of one more (a short last read)
//   check-disk CAPTURE STREAM MIN_FRAMES
//   check-record RECORDING STREAM MIN_FRAMES EDGE_BYTES
//   check-run RECORDING STREAM MIN_FRAMES
//   drain PIPE STREAM PROGRESS  checks sound from a pipe as it comes, counting turns heard
//   check-heard CAPTURE STREAM FRAMES   the sound heard is exactly these frames of the stream,
//                                in this order: FRAMES is a list such as 0-9,9 (file order, no
//                                loop)
//   frame PICTURE                prints the frame number shown in a window dump (xwd) or a
//                                PPM screenshot (grim), or -1
//
// Every sample of the numbered stream differs from 128, so silence that the device plays while it
// waits for data (before the first buffer, or when the player falls behind) can be told from the
// stream's own sound.
#include "format/stream_reader.h"
#include "support/numbered.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint8_t silence = 128;

using bytes = std::vector<std::uint8_t>;

bool read_file(const char* name, bytes& out) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// The sound of the first `iterations` turns of the play loop.
bool probe_expect(const char* name, long iterations, bytes& out) {
    static stream_reader loop;
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    stream_reader_start(loop, file);
    for (long n = 0; n < iterations; ++n) {
        stream_reader_next(loop);
        out.insert(out.end(), loop.planes.audio.begin(), loop.planes.audio.end());
    }
    stream_reader_close(loop);
    return true;
}

long first_difference(const std::uint8_t* a, const std::uint8_t* b, long n) {
    for (long i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// The disk capture with the device's own silence taken out must be the expected sound with its
// silence taken out too (a frame that never received data is silent in part).
int probe_check_disk(const char* capture_name, const char* stream_name, long min_frames) {
    bytes capture, heard, want;
    if (!read_file(capture_name, capture)) return 2;
    for (std::uint8_t b : capture)
        if (b != silence) heard.push_back(b);
    bytes all;
    long frames = 0;
    while (want.size() < heard.size() && frames < 1000000) {
        all.clear();
        if (!probe_expect(stream_name, frames += 16, all)) return 2;
        want.clear();
        for (std::uint8_t b : all)
            if (b != silence) want.push_back(b);
    }
    const long n = static_cast<long>(heard.size());
    if (static_cast<long>(want.size()) < n) return 2;
    const long at = first_difference(heard.data(), want.data(), n);
    // Frames heard: the turns of the loop whose sound the capture covers.
    long covered = 0;
    for (long i = 0, sound = 0; i < static_cast<long>(all.size()) && sound < n; ++i)
        if (all[i] != silence && ++sound == n) covered = i / 640 + 1;
    std::printf("captured %zu bytes, %ld of sound (%ld frames), first difference at %ld\n",
                capture.size(), n, covered, at);
    if (at != n) {
        std::printf("sound byte %ld: heard %d, want %d\n", at, heard[at], want[at]);
        return 1;
    }
    return covered >= min_frames ? 0 : 1;
}

// The recording must hold silence, then the expected sound, then silence, with up to edge_bytes
// of other bytes where sound starts and stops.
int probe_check_record(const char* record_name, const char* stream_name, long min_frames,
                       long edge_bytes) {
    bytes rec, want;
    if (!read_file(record_name, rec)) return 2;
    const long size = static_cast<long>(rec.size());
    long start = 0;
    while (start < size && rec[start] == silence)
        ++start;
    const long max_frames = size / 640 + 1;
    if (!probe_expect(stream_name, max_frames, want)) return 2;
    // Where the stream's first 64 samples are found, at most edge_bytes past the first sound.
    long found = -1;
    for (long s = start; s <= start + edge_bytes && s + 64 <= size && found < 0; ++s)
        if (std::memcmp(&rec[s], want.data(), 64) == 0) found = s;
    if (found < 0) {
        std::printf("the stream's start is not in the recording (first sound at %ld of %ld)\n",
                    start, size);
        return 1;
    }
    // Silence the server plays when the player's side comes late for a moment (an underrun) is
    // stepped over: the made stream never holds 128, so every one of its samples must still be
    // there, exact and in order.
    long at = found, matched = 0, filled = 0;
    while (at < size) {
        if (rec[at] == want[matched]) {
            ++at;
            ++matched;
            continue;
        }
        long resume = at;
        while (resume < size && rec[resume] == silence)
            ++resume;
        if (resume == at || resume == size || rec[resume] != want[matched]) break;
        filled += resume - at;
        at = resume;
    }
    long stray = 0;
    for (long i = at; i < size; ++i)
        stray += rec[i] != silence;
    std::printf("recording %ld bytes: silence %ld, stream from %ld for %ld bytes (%.2f frames) "
                "with %ld bytes of underrun silence, %ld other bytes after it\n",
                size, start, found, matched, matched / 640.0, filled, stray);
    if (matched / 640 < min_frames) {
        std::printf("differs at stream byte %ld (frame %ld): %d, want %d\n", matched, matched / 640,
                    at < size ? rec[at] : -1, want[matched]);
        return 1;
    }
    return stray <= edge_bytes && found - start <= edge_bytes ? 0 : 1;
}

// The longest stretch of the recording that is the expected sound bit for bit, wherever in the
// stream it starts, must last at least min_frames (sound that resumed after an interruption).
int probe_check_run(const char* record_name, const char* stream_name, long min_frames) {
    bytes rec, want;
    if (!read_file(record_name, rec)) return 2;
    // One pass of the stream covers every sample once; a run may go on into the next pass.
    if (!probe_expect(stream_name, 2 * static_cast<long>(rec.size() / 640 + 2), want)) return 2;
    constexpr std::size_t key = 16; // long enough for a window to be unique in the made stream
    std::unordered_map<std::string, long> where;
    for (std::size_t i = 0; i + key <= want.size(); ++i)
        where.emplace(std::string(want.begin() + i, want.begin() + i + key), static_cast<long>(i));
    long best = 0, best_at = 0, best_from = 0;
    for (std::size_t i = 0; i + key <= rec.size();) {
        auto it = where.find(std::string(rec.begin() + i, rec.begin() + i + key));
        if (it == where.end()) {
            ++i;
            continue;
        }
        const long from = it->second;
        const long n = first_difference(
            &rec[i], &want[from],
            std::min(static_cast<long>(rec.size() - i), static_cast<long>(want.size()) - from));
        if (n > best) best = n, best_at = static_cast<long>(i), best_from = from;
        i += static_cast<std::size_t>(n);
    }
    std::printf("longest run: %ld bytes (%.2f frames) at recording byte %ld, stream frame %.2f\n",
                best, best / 640.0, best_at, best_from / 640.0);
    return best / 640 >= min_frames ? 0 : 1;
}

// Reads sound from a pipe until its writer closes it, compares what is not device silence with
// the expected sound as it comes, and keeps the number of turns heard in a progress file.
int probe_drain(const char* pipe_name, const char* stream_name, const char* progress_name) {
    static stream_reader loop;
    std::FILE* in = std::fopen(pipe_name, "rb");
    std::FILE* stream = std::fopen(stream_name, "rb");
    if (!in || !stream) return 2;
    stream_reader_start(loop, stream);
    const std::string temp = std::string(progress_name) + ".new";
    std::array<std::uint8_t, stream_audio_bytes> want{};
    std::size_t want_at = want.size();
    long turns = 0, sound = 0, reported = -1, mismatch = -1;
    static std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            if (buf[i] == silence) continue;
            // The next expected byte that is not silence (a turn may be silent in part).
            while (want_at == want.size() || want[want_at] == silence) {
                if (want_at == want.size()) {
                    stream_reader_next(loop);
                    want = loop.planes.audio;
                    want_at = 0;
                    ++turns;
                } else {
                    ++want_at;
                }
            }
            if (buf[i] != want[want_at] && mismatch < 0) mismatch = sound;
            ++want_at;
            ++sound;
        }
        if (turns / 100 != reported / 100) {
            reported = turns;
            std::FILE* p = std::fopen(temp.c_str(), "w");
            if (p) {
                std::fprintf(p, "%ld\n", turns);
                std::fclose(p);
                std::rename(temp.c_str(), progress_name);
            }
        }
    }
    std::fclose(in);
    stream_reader_close(loop);
    std::FILE* p = std::fopen(progress_name, "w");
    if (p) {
        std::fprintf(p, "%ld\n", turns);
        std::fclose(p);
    }
    std::printf("heard %ld bytes of sound over %ld turns; %s", sound, turns,
                mismatch < 0 ? "all as expected\n" : "");
    if (mismatch >= 0) std::printf("first difference at sound byte %ld\n", mismatch);
    return mismatch < 0 ? 0 : 1;
}

// The capture with the device's silence taken out must be exactly the listed frames' sound, in
// order: nothing missing, nothing more (a tone repeated while no frame came would be more).
int probe_check_heard(const char* capture_name, const char* stream_name, const char* list) {
    bytes capture, stream;
    if (!read_file(capture_name, capture) || !read_file(stream_name, stream)) return 2;
    bytes heard, want;
    for (std::uint8_t b : capture)
        if (b != silence) heard.push_back(b);
    for (const char* at = list; *at;) {
        char* end = nullptr;
        const long first = std::strtol(at, &end, 10);
        long last = first;
        if (*end == '-') last = std::strtol(end + 1, &end, 10);
        if (end == at || first < 0 || last < first || (*end != ',' && *end != '\0')) return 2;
        for (long f = first; f <= last; ++f) {
            if (static_cast<std::size_t>(f + 1) * stream_frame_bytes > stream.size()) return 2;
            static stream_frame frame;
            static stream_planes planes;
            std::memcpy(frame.data(), &stream[static_cast<std::size_t>(f) * stream_frame_bytes],
                        frame.size());
            stream_decode(frame, planes);
            for (std::uint8_t b : planes.audio)
                if (b != silence) want.push_back(b);
        }
        at = *end == ',' ? end + 1 : end;
    }
    const long n = static_cast<long>(std::min(heard.size(), want.size()));
    const long at = first_difference(heard.data(), want.data(), n);
    std::printf("captured %zu bytes: %zu of sound, want %zu (%s), first difference at %ld\n",
                capture.size(), heard.size(), want.size(), list, at);
    return heard == want ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "make" && (argc == 4 || argc == 5))
        return numbered_make(argv[2], std::atol(argv[3]), argc == 5 ? std::atol(argv[4]) : 0);
    if (cmd == "check-disk" && argc == 5)
        return probe_check_disk(argv[2], argv[3], std::atol(argv[4]));
    if (cmd == "check-record" && argc == 6)
        return probe_check_record(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (cmd == "check-run" && argc == 5)
        return probe_check_run(argv[2], argv[3], std::atol(argv[4]));
    if (cmd == "drain" && argc == 5) return probe_drain(argv[2], argv[3], argv[4]);
    if (cmd == "check-heard" && argc == 5) return probe_check_heard(argv[2], argv[3], argv[4]);
    if (cmd == "frame" && argc == 3) {
        const int number = numbered_read(argv[2]);
        if (number < -1) return 2;
        std::printf("%d\n", number);
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: sorvel-wave-probe make|check-disk|check-record|check-run|drain|check-heard|frame "
        "...\n");
    return 2;
}
