// sorvel-encode: makes a stream from a video (read through ffmpeg, from a file or standard input)
// or from a folder of 152 x 88 PNG pictures and a WAV file. Frame n carries the sound of source
// time n x 80 ms and the picture of time (n - 2) x 80 ms, which the player shows while that
// sound plays (frame_delay.h); the sound is cut or padded with silence to the pictures' length.
#include "encoder/frame_delay.h"
#include "encoder/frame_encode.h"
#include "encoder/sound.h"
#include "format/constants.h"
#include "media/media_ahead.h"
#include "media/media_in.h"
#include "os/console.h"
#include "os/files.h"
#include "os/in_keep.h"
#include "os/out_file.h"
#include "toolkit/program.h"
#include "toolkit/progress.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string usage() {
    return program_text(
        "usage: sorvel-encode [options] INPUT OUTPUT\n"
        "  INPUT              a video (read through ffmpeg; - : standard input), or a folder of\n"
        "                     %d x %d PNG pictures\n"
        "  OUTPUT             the stream to write (- : standard output)\n"
        "  --wav FILE         the sound for a folder of pictures (integer PCM WAV of any rate)\n"
        "  --fit pad|crop|stretch\n"
        "                     a video of another shape: pad with black, crop, or stretch "
        "(default:\n"
        "                     pad when the shapes differ by more than %g %%, else stretch)\n"
        "  --start TIME       leave out the source's first TIME (seconds, or [hh:]mm:ss)\n"
        "  --duration TIME    take TIME of the source (seconds, or [hh:]mm:ss)\n"
        "  --audio-track N    the video's sound track N, counting from 0 (default 0)\n"
        "  --gain DB          the sound louder (or, below 0, softer) by DB decibels\n"
        "  --normalize        the sound as loud as 8 bits hold it, by its peak (reads the sound\n"
        "                     twice; standard input is first kept in an unnamed temporary file)\n"
        "  --dither           an ordered pattern of each cell's colours (smoother gradients, more\n"
        "                     grain)\n"
        "  --threads N        the picture encoder on N threads (default 0: every core; the same\n"
        "                     stream for any N)\n"
        "  --quiet            no progress bar and no summary\n"
        "  --version          the version\n",
        picture_width, picture_height, media_fit_tolerance * 100);
}

// What a failure undoes: ffmpeg is ended, and the run's outputs are undone.
void undo_run() {
    media_close();
    out_undo();
}

// The options as parsed. program_args sets normalize, quiet and picture.dither directly;
// read_values fills in the rest. fit_given and track_given record that the option was typed, which
// the values alone cannot tell, so that encode can refuse it where it does not apply.
struct job_options {
    media_options media;
    picture_options picture;
    double gain_db = 0;
    bool normalize = false;
    bool quiet = false;
    bool fit_given = false, track_given = false;
};

// Opens the source as asked (sound only for a first pass). 1, or 0 with a message in error.
int open_source(const char* folder, const char* wav, const std::string& video, bool audio,
                const media_options& options, std::string& error) {
    if (folder) return media_open_pictures(folder, wav, options, error);
    // The file: prefix makes ffmpeg take the name as a local file, even when it holds a colon that
    // would otherwise read as a protocol.
    return media_open_ffmpeg({"-i", "file:" + video}, audio, options, error);
}

// One frame of the stream, made and written. 1, or 0 with a message in error.
int write_frame(out_file& out, frame_encode_state& encoding, const frame_delay_frame& f,
                const picture_options& options, std::string& error) {
    static stream_frame frame;
    frame_encode(encoding, f.rgb, f.audio, options, frame);
    return out_write(out, frame.data(), frame.size(), error);
}

// A --start at or past the end of a source 'seconds' long: status 2 with a line that says so.
int past_end(double start, const char* input, double seconds, const std::string& more) {
    return program_refuse(
        program_text("--start %g: %s is %.2f s long%s", start, input, seconds, more.c_str()));
}

// 'error' with the name a kept input is read by put back as the name it was given.
std::string as_given(std::string error, const std::string& kept, const char* given) {
    if (!kept.empty() && error.compare(0, kept.size(), kept) == 0)
        error.replace(0, kept.size(), given);
    return error;
}

int encode(const char* input, const char* output, const char* wav, job_options& job) {
    std::string error;
    const bool from_stdin = std::strcmp(input, "-") == 0;
    bool is_folder = false;
    if (!from_stdin && !files_exists(input, is_folder))
        return program_fail(std::string(input) + ": " + std::strerror(errno));
    const char* folder = is_folder ? input : nullptr;
    std::string video;
    std::string kept_wav;       // the name a kept --wav is read by
    const char* wav_read = wav; // the name the WAV file is read by
    bool audio = wav != nullptr;
    long expected = 0;
    if (folder) {
        if (job.fit_given)
            return program_refuse(program_text("--fit goes with a video (the pictures are %d x %d)",
                                               picture_width, picture_height));
        if (job.track_given)
            return program_refuse("--audio-track goes with a video; give --wav FILE");
        // A WAV file that can be read only once (a FIFO, a pipe) is kept: it is opened for each
        // pass, and once here.
        bool wav_folder = false;
        if (wav && !files_regular_name(wav) && files_exists(wav, wav_folder) && !wav_folder) {
            if (files_device_name(wav))
                return program_fail(std::string(wav) + ": a device, not a WAV file");
            std::FILE* f = files_open(wav, "rb");
            if (!f) return program_fail(std::string(wav) + ": " + std::strerror(errno));
            out_input_file(f, wav);
            kept_wav = in_keep_named(f, wav, error);
            std::fclose(f);
            if (kept_wav.empty()) return program_fail(error);
        } else if (wav) {
            out_input(wav);
        }
        if (!kept_wav.empty()) wav_read = kept_wav.c_str();
        // Listed once to learn the inputs, which no output may be.
        if (!media_open_pictures(folder, wav_read, job.media, error))
            return program_fail(as_given(error, kept_wav, wav));
        for (const std::string& picture : media_picture_files())
            out_input(picture.c_str());
        expected = media_expected_frames();
        const long pictures = static_cast<long>(media_picture_files().size());
        media_close();
        if (expected == 0 && job.media.start > 0)
            return past_end(job.media.start, input, pictures / stream_frames_per_second,
                            " (" + std::to_string(pictures) + " pictures)");
    } else {
        if (wav)
            return program_fail(
                "--wav goes with a folder of pictures; a video brings its own sound");
        if (from_stdin) {
            if (console_is_terminal(stdin))
                return program_refuse("standard input is a terminal, not a video");
            out_input_file(stdin, "/dev/stdin");
            // Kept in a file that ffprobe and ffmpeg can each open from its start.
            video = in_keep_named(stdin, "standard input", error);
            if (video.empty()) return program_fail(error);
        } else {
            if (files_device_name(input))
                return program_fail(std::string(input) +
                                    ": a device, not a video or a folder of pictures");
            std::FILE* f = files_open(input, "rb");
            if (!f) return program_fail(std::string(input) + ": " + std::strerror(errno));
            if (files_regular(f)) {
                out_input(input);
                video = input;
            } else {
                // A FIFO or a pipe (process substitution) can be read once: kept as standard
                // input is.
                out_input_file(f, input);
                video = in_keep_named(f, input, error);
            }
            std::fclose(f);
            if (video.empty()) return program_fail(error);
        }
        media_probe_result probe;
        if (!media_probe(video.c_str(), probe, error)) {
            // A kept input is named as given, not by the descriptor it is read through.
            return program_fail(
                video == input ? error
                               : as_given(error, video, from_stdin ? "standard input" : input));
        }
        const int track = job.media.audio_track;
        if (job.track_given && track >= probe.audio_tracks)
            return program_refuse(
                "--audio-track " + std::to_string(track) + ": " + input + " has " +
                (probe.audio_tracks == 0 ? std::string("no sound track")
                                         : std::to_string(probe.audio_tracks) + " sound track" +
                                               (probe.audio_tracks > 1 ? "s (0 to " : " (") +
                                               std::to_string(probe.audio_tracks - 1) + ")"));
        audio = track < probe.audio_tracks;
        if (probe.seconds > 0 && job.media.start >= probe.seconds)
            return past_end(job.media.start, input, probe.seconds, "");
        if (probe.seconds > 0) {
            double seconds = std::max(0.0, probe.seconds - job.media.start);
            if (job.media.duration >= 0) seconds = std::min(seconds, job.media.duration);
            expected = stream_frames_for_seconds(seconds);
        }
    }

    if (!audio && !job.quiet)
        std::fprintf(stderr, "sorvel-encode: note: %s: the stream is silent\n",
                     folder ? "no --wav FILE with the pictures"
                            : (std::string(input) + " has no sound track").c_str());

    // --normalize: a first pass over the sound alone finds its peak.
    job.media.gain = sound_gain(job.gain_db);
    if (job.normalize && audio) {
        media_options first = job.media;
        first.sound_only = true;
        float peak = 0;
        if (!open_source(folder, wav_read, video, true, first, error) ||
            !media_sound_peak(peak, error)) {
            media_close();
            return program_fail(as_given(error, kept_wav, wav));
        }
        media_close();
        if (peak > 0) job.media.gain *= sound_full_scale / peak;
        if (!job.quiet)
            std::fprintf(stderr, "sorvel-encode: sound peak %.1f dB, gain %+.1f dB\n",
                         peak > 0 ? 20 * std::log10(peak) : -INFINITY,
                         20 * std::log10(job.media.gain));
    }

    out_file out;
    if (!out_open(out, output, error)) return program_fail(error);
    if (!open_source(folder, wav_read, video, audio, job.media, error))
        return program_fail(as_given(error, kept_wav, wav));
    const long expected_frames = frame_delay_stream_frames(expected);
    const bool show = !job.quiet && console_is_terminal(stderr);
    static std::uint8_t rgb[picture_rgb_bytes];
    static std::uint8_t sound[stream_audio_bytes];
    long frames = 0;
    int got;
    frame_delay_open();
    static frame_encode_state encoding;
    frame_encode_start(encoding);
    // ffmpeg's pictures are read ahead while each picture is encoded.
    static media_ahead_state ahead;
    media_ahead_start(ahead, folder == nullptr);
    while ((got = media_ahead_read(ahead, rgb, sound, error)) == 1) {
        if (!write_frame(out, encoding, frame_delay_push(rgb, sound), job.picture, error)) break;
        ++frames;
        if (show) progress_show(frames, expected_frames, false);
    }
    media_ahead_stop(ahead);
    const long clipped = media_clipped_samples();
    media_close();
    if (got != 0 || !error.empty()) {
        if (show) progress_break();
        return program_fail(error);
    }
    if (frames == 0) return program_fail(std::string(input) + ": no pictures");
    for (frame_delay_frame closing; frame_delay_drain(closing); ++frames)
        if (!write_frame(out, encoding, closing, job.picture, error)) return program_fail(error);
    if (!out_close(out, error)) return program_fail(error);
    out_keep();
    if (show) progress_show(frames, frames, true);
    if (!job.quiet) {
        if (clipped > 0)
            std::fprintf(stderr, "sorvel-encode: %ld samples clipped (lower --gain)\n", clipped);
        std::fprintf(stderr, "sorvel-encode: %ld frames (%.1f s) written to %s\n", frames,
                     frames / stream_frames_per_second, output);
    }
    return 0;
}

// The options' values into the job; -1 to go on, or status 2 with a message.
int read_values(const char* fit, const char* start, const char* duration, const char* track,
                const char* gain, const char* threads, job_options& job) {
    if (fit) {
        const std::string f = fit;
        if (f == "pad")
            job.media.fit = media_fit::pad;
        else if (f == "crop")
            job.media.fit = media_fit::crop;
        else if (f == "stretch")
            job.media.fit = media_fit::stretch;
        else
            return program_refuse("--fit " + f + ": say pad, crop or stretch");
        job.fit_given = true;
    }
    if (start && !args_seconds(start, job.media.start))
        return program_refuse(std::string("--start ") + start +
                              ": give seconds (90, 1.5) or [hh:]mm:ss (1:30)");
    if (duration && !args_seconds(duration, job.media.duration))
        return program_refuse(std::string("--duration ") + duration +
                              ": give seconds (90, 1.5) or [hh:]mm:ss (1:30)");
    if (duration && job.media.duration <= 0)
        return program_refuse(std::string("--duration ") + duration + ": give more than 0 seconds");
    if (track && !args_index(track, job.media.audio_track))
        return program_refuse(std::string("--audio-track ") + track +
                              ": give a track number from 0 (the first)");
    job.track_given = track != nullptr;
    if (threads && !args_index(threads, job.picture.threads))
        return program_refuse(std::string("--threads ") + threads +
                              ": give a number of threads (0: every core)");
    if (gain && (!args_decimal(gain, job.gain_db) || std::fabs(job.gain_db) > 60))
        return program_refuse(std::string("--gain ") + gain +
                              ": give decibels from -60 to 60 (-6, 3.5)");
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    progress_start();
    program_open("sorvel-encode", usage(), undo_run);
    const char* names[2] = {nullptr, nullptr};
    const char *wav = nullptr, *fit = nullptr, *start = nullptr, *duration = nullptr,
               *track = nullptr, *gain = nullptr, *threads = nullptr;
    job_options job;
    job.picture.threads = 0; // every core unless asked
    const int status = program_args(argc, argv,
                                    {{"--wav", &wav, nullptr},
                                     {"--fit", &fit, nullptr},
                                     {"--start", &start, nullptr},
                                     {"--duration", &duration, nullptr},
                                     {"--audio-track", &track, nullptr},
                                     {"--gain", &gain, nullptr},
                                     {"--threads", &threads, nullptr},
                                     {"--normalize", nullptr, &job.normalize},
                                     {"--dither", nullptr, &job.picture.dither},
                                     {"--quiet", nullptr, &job.quiet}},
                                    names, 2);
    if (status >= 0) return status;
    const int bad = read_values(fit, start, duration, track, gain, threads, job);
    if (bad >= 0) return bad;
    if (!names[0]) return program_missing("the input and the output are missing");
    if (!names[1])
        return program_missing("the output is missing (after the input, " + std::string(names[0]) +
                               ")");
    // A stream would only garble a terminal.
    if (std::strcmp(names[1], "-") == 0 && console_is_terminal(stdout))
        return program_refuse("standard output is a terminal; give a file name or a pipe");
    out_install_signal_handlers();
    return program_run([&] { return encode(names[0], names[1], wav, job); });
}
