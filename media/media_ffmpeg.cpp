// The ffmpeg source: ffprobe says what an input holds; ffmpeg writes the pictures to its standard
// output and the sound to a second channel (process_sound_name), made by its filters into the
// stream's picture size, frame rate and sample rate. Both are read together through the process
// seam, so that ffmpeg never blocks on one while this side waits on the other. What one channel
// brings ahead of the other (every picture before a sound track that starts late) waits in memory
// up to a bound, and beyond it in a temporary file, so that memory stays bounded.
#include "encoder/picture.h"
#include "encoder/sound.h"
#include "format/constants.h"
#include "media/media_source.h"
#include "os/files.h"
#include "os/in_keep.h"
#include "os/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of one channel held in memory at most; more wait in the channel's temporary file.
constexpr std::size_t held_most = std::size_t{8} << 20;

struct channel_buffer {
    bool ended = false;
    std::vector<std::uint8_t> data;
    std::size_t used = 0;       // bytes already handed out from the front
    std::FILE* spill = nullptr; // the bytes after those in memory, once they passed held_most
    long long spilled = 0;      // bytes written to the spill file
    long long spill_read = 0;   // of them, bytes back in memory

    std::size_t available() const { return data.size() - used; }
    void take(std::uint8_t* out, std::size_t n) {
        std::memcpy(out, data.data() + used, n);
        used += n;
        if (used > (1u << 20)) {
            data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(used));
            used = 0;
        }
    }
};

// The bytes that came after those in memory, waiting in the spill file.
long long channel_waiting(const channel_buffer& b) {
    return b.spilled - b.spill_read;
}

// A chunk from the channel: to memory, or to the spill file behind what already waits there.
// 1, or 0 with a message in error.
int channel_put(channel_buffer& b, const std::uint8_t* chunk, std::size_t n, std::string& error) {
    if (channel_waiting(b) == 0 && b.available() + n <= held_most) {
        b.data.insert(b.data.end(), chunk, chunk + n);
        return 1;
    }
    if (!b.spill && !(b.spill = in_keep_scratch("what ffmpeg gave ahead", error))) return 0;
    if (!files_seek(b.spill, b.spilled) || std::fwrite(chunk, 1, n, b.spill) != n) {
        error = std::string("cannot keep what ffmpeg gave ahead: ") + std::strerror(errno);
        return 0;
    }
    b.spilled += static_cast<long long>(n);
    return 1;
}

// Brings waiting bytes back into memory once fewer than 'need' are there. 1, or 0 with a message
// in error.
int channel_refill(channel_buffer& b, std::size_t need, std::string& error) {
    if (b.available() >= need || channel_waiting(b) == 0) return 1;
    const std::size_t n =
        static_cast<std::size_t>(std::min<long long>(channel_waiting(b), held_most / 2));
    const std::size_t at = b.data.size();
    b.data.resize(at + n);
    if (std::fflush(b.spill) != 0 || !files_seek(b.spill, b.spill_read) ||
        std::fread(b.data.data() + at, 1, n, b.spill) != n) {
        error = std::string("cannot read back what ffmpeg gave ahead: ") + std::strerror(errno);
        return 0;
    }
    b.spill_read += static_cast<long long>(n);
    if (channel_waiting(b) == 0) b.spilled = b.spill_read = 0; // the file is used again from 0
    return 1;
}

void channel_clear(channel_buffer& b) {
    if (b.spill) std::fclose(b.spill);
    b = {};
}

struct {
    bool running;
    channel_buffer video, audio;
    bool audio_on;
    long limit; // frames to give at most, -1: no limit
    long given; // frames given
} ffmpeg;

constexpr std::size_t sound_bytes = stream_audio_bytes * sizeof(float); // one frame's f32le

// A number as ffmpeg reads it in an option or a filter.
std::string number_text(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The message for ffmpeg or ffprobe not found ('where': where it was looked for).
std::string missing_error(const std::string& where) {
    return "ffmpeg is not installed (" + where + "); without it, give a folder of " +
           std::to_string(picture_width) + " x " + std::to_string(picture_height) +
           " PNG pictures and --wav FILE";
}

// The filter that makes a picture of any shape the stream's (see media_fit). In ffmpeg's scale
// expressions dar is the displayed shape, the pixel aspect included.
std::string fit_filter(media_fit fit) {
    const std::string w = std::to_string(picture_width), h = std::to_string(picture_height);
    const std::string wide = "gt(dar," + w + "/" + h + ")";
    // The size that fits inside the picture, and the one that covers it, keeping the shape.
    const std::string inside_w = "if(" + wide + "," + w + ",max(1,round(" + h + "*dar)))";
    const std::string inside_h = "if(" + wide + ",max(1,round(" + w + "/dar))," + h + ")";
    const std::string cover_w = "if(" + wide + ",round(" + h + "*dar)," + w + ")";
    const std::string cover_h = "if(" + wide + "," + h + ",round(" + w + "/dar))";
    const std::string near =
        "lte(abs(dar*" + h + "/" + w + "-1)," + number_text("%g", media_fit_tolerance) + ")";
    const std::string size = w + ":" + h;
    const std::string pad = ",setsar=1,format=rgb24,pad=" + size + ":(ow-iw)/2:(oh-ih)/2:black";
    switch (fit) {
    case media_fit::stretch:
        return "scale=" + size + ":flags=area";
    case media_fit::pad:
        return "scale=w='" + inside_w + "':h='" + inside_h + "':flags=area" + pad;
    case media_fit::crop:
        return "scale=w='" + cover_w + "':h='" + cover_h + "':flags=area,setsar=1,crop=" + size;
    case media_fit::keep:
    default:
        return "scale=w='if(" + near + "," + w + "," + inside_w + ")':h='if(" + near + "," + h +
               "," + inside_h + ")':flags=area" + pad;
    }
}

// Closes the channels and waits for ffmpeg; 0 with a message in error when it failed.
int ffmpeg_finish(std::string& error) {
    if (!ffmpeg.running) return 1;
    const int status = process_wait();
    ffmpeg.running = false;
    if (status != 0) {
        error = "ffmpeg ended with status " + std::to_string(status);
        return 0;
    }
    return 1;
}

// Waits for what a channel offers and takes it. 1, or 0 with a message in error.
int ffmpeg_pump(std::string& error) {
    static std::uint8_t chunk[65536];
    int channel;
    std::size_t got;
    const int r = process_read(channel, chunk, sizeof chunk, got, error);
    if (r < 0) { // every channel has ended
        ffmpeg.video.ended = ffmpeg.audio.ended = true;
        return 1;
    }
    if (r == 0) return 0;
    channel_buffer& b = channel == process_out ? ffmpeg.video : ffmpeg.audio;
    if (got == 0) b.ended = true;
    return got == 0 || channel_put(b, chunk, got, error);
}

} // namespace

int media_probe(const char* input, media_probe_result& result, std::string& error) {
    const std::vector<std::string> args = {"ffprobe",
                                           "-v",
                                           "error",
                                           "-show_entries",
                                           "stream=codec_type:format=duration",
                                           "-of",
                                           "default=noprint_wrappers=1",
                                           std::string("file:") + input};
    std::string text;
    const int status = process_run(args, text, error);
    if (status < 0) {
        if (status == -1) error = missing_error(error);
        return 0;
    }
    if (status != 0) {
        error = std::string(input) + ": cannot read this input";
        return 0;
    }
    result = {};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a text-mode ffprobe's CRLF
        if (line == "codec_type=video") result.video = true;
        if (line == "codec_type=audio") ++result.audio_tracks;
        if (line.rfind("duration=", 0) == 0) result.seconds = std::atof(line.c_str() + 9);
        pos = end + 1;
    }
    if (!result.video) {
        error = std::string(input) + ": no video stream";
        return 0;
    }
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio,
                      const media_options& options, std::string& error) {
    media_close();
    const bool pictures = !options.sound_only;
    // -y: the sound goes to a named pipe on Windows, which ffmpeg would not overwrite otherwise.
    std::vector<std::string> args = {"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
    // Seeking before the input makes the start the zero of both outputs' timelines.
    if (options.start > 0) args.insert(args.end(), {"-ss", number_text("%.6f", options.start)});
    args.insert(args.end(), input_args.begin(), input_args.end());
    std::vector<std::string> length;
    if (options.duration >= 0) length = {"-t", number_text("%.6f", options.duration)};
    // Both outputs keep the input's timeline, whose zero is the start of its earliest stream:
    // the pictures begin there (fps pads with the first picture, and fills gaps), and so does
    // the sound (aresample pads with silence before a late start and over gaps). The sound is
    // then mixed to mono (see sound_mix_side: a source of more than two channels is mixed to two
    // by ffmpeg's downmix, which is the usual one, and the two averaged; a mono source passes as
    // it is, its channel being the front centre; with the sample format named too, ffmpeg's
    // choice between mono and stereo follows the source's channels) and resampled by soxr behind
    // its anti-alias filter.
    if (pictures) {
        args.insert(args.end(), {"-map", "0:v:0"});
        args.insert(args.end(), length.begin(), length.end());
        const std::string fps = "fps=" + number_text("%g", stream_frames_per_second);
        args.insert(args.end(), {"-vf", fps + ":start_time=0," + fit_filter(options.fit),
                                 "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
    }
    if (audio) {
        args.insert(args.end(), {"-map", "0:a:" + std::to_string(options.audio_track)});
        args.insert(args.end(), length.begin(), length.end());
        const std::string side = number_text("%g", sound_mix_side);
        const std::string sound = "aresample=async=1:first_pts=0,"
                                  "aformat=sample_fmts=fltp:channel_layouts=mono|stereo,"
                                  "pan=mono|c0=" +
                                  side + "*FL+" + side +
                                  "*FR+FC,aresample=" + std::to_string(stream_sample_rate) +
                                  ":resampler=soxr,aformat=sample_fmts=flt";
        args.insert(args.end(), {"-af", sound, "-f", "f32le", process_sound_name()});
    }
    const int started = process_start(args, audio, error);
    ffmpeg.running = started > 0;
    channel_clear(ffmpeg.video);
    channel_clear(ffmpeg.audio);
    ffmpeg.video.ended = !pictures; // standard output brings nothing then, and ends
    ffmpeg.audio.ended = !audio;
    ffmpeg.audio_on = audio;
    ffmpeg.limit = options.duration >= 0 ? stream_frames_for_seconds(options.duration) : -1;
    ffmpeg.given = 0;
    if (started <= 0) {
        if (started < 0) error = missing_error(error);
        return 0;
    }
    media_begin(media_source::ffmpeg, options.gain, 0);
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error) {
    media_options options;
    options.fit = media_fit::stretch;
    return media_open_ffmpeg(input_args, audio, options, error);
}

// Reads what the pipes offer until the next frame is complete or the pictures end.
int media_ffmpeg_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (ffmpeg.limit >= 0 && ffmpeg.given >= ffmpeg.limit) {
        media_ffmpeg_close(); // as long as asked: the rest of the input is not wanted
        return 0;
    }
    for (;;) {
        if (!channel_refill(ffmpeg.video, picture_rgb_bytes, error) ||
            !channel_refill(ffmpeg.audio, sound_bytes, error))
            return -1;
        const bool picture = ffmpeg.video.available() >= picture_rgb_bytes;
        const bool sound =
            !ffmpeg.audio_on || ffmpeg.audio.ended || ffmpeg.audio.available() >= sound_bytes;
        if (picture && sound) {
            ffmpeg.video.take(rgb, picture_rgb_bytes);
            float samples[stream_audio_bytes] = {}; // silence after the sound ends
            if (ffmpeg.audio_on) {
                const std::size_t n = std::min(sound_bytes, ffmpeg.audio.available());
                ffmpeg.audio.take(reinterpret_cast<std::uint8_t*>(samples), n - n % sizeof(float));
            }
            media_sound_out(samples, audio);
            ++ffmpeg.given;
            return 1;
        }
        if (!picture && ffmpeg.video.ended) {
            // The rest of a longer sound is read and dropped, so that ffmpeg ends well.
            while (!ffmpeg.audio.ended) {
                channel_clear(ffmpeg.audio);
                if (!ffmpeg_pump(error)) return -1;
            }
            return ffmpeg_finish(error) ? 0 : -1;
        }
        if (!ffmpeg_pump(error)) return -1;
    }
}

int media_ffmpeg_sound_peak(float& peak, std::string& error) {
    float sound[stream_audio_bytes];
    while (ffmpeg.audio_on) {
        if (!channel_refill(ffmpeg.audio, sizeof sound, error)) return 0;
        const std::size_t n = std::min(sizeof sound, ffmpeg.audio.available());
        if (n >= sizeof(float)) {
            ffmpeg.audio.take(reinterpret_cast<std::uint8_t*>(sound), n - n % sizeof(float));
            peak = sound_peak(sound, n / sizeof(float), peak);
        } else if (ffmpeg.audio.ended) {
            break;
        } else if (!ffmpeg_pump(error)) {
            return 0;
        }
    }
    return ffmpeg_finish(error);
}

void media_ffmpeg_close() {
    if (ffmpeg.running) {
        // Abandoned half way: ended at once, so that it does not report the closed pipes.
        process_stop();
        ffmpeg.running = false;
    }
    channel_clear(ffmpeg.video);
    channel_clear(ffmpeg.audio);
}
