// sorvel-export: turns a stream back into pictures and sound with the player's own decoding and
// rendering, so that every picture is what the player shows. Frame by frame, or with --in-sync
// as the player shows them together: the picture of frame n + 2 with the sound of frame n. The
// sound is written first and whole, the pictures after it, so that a reader of the pictures may
// open the sound file. Outputs are all or nothing for the whole run: a failure undoes the sound
// already written too.
#include "encoder/picture.h"
#include "format/constants.h"
#include "format/signature.h"
#include "format/stream_reader.h"
#include "media/png_io.h"
#include "media/wav_io.h"
#include "os/console.h"
#include "os/files.h"
#include "os/in_keep.h"
#include "os/out_file.h"
#include "toolkit/program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::string usage() {
    return program_text(
        "usage: sorvel-export [options] STREAM\n"
        "  --png DIR         every frame as DIR/frame-00000.png, ... (%d x %d, as the player shows "
        "it)\n"
        "  --blend           pictures as the %d x %d blend of both colour sets instead\n"
        "  --wav FILE        the sound as a WAV file (%d Hz, unsigned 8-bit, mono)\n"
        "  --raw-video FILE  rgb24 frames at %g per second, no header (- : standard output)\n"
        "  --raw-audio FILE  unsigned 8-bit mono samples at %d Hz, no header (- : standard "
        "output)\n"
        "  --in-sync         picture and sound as the player shows them together: the picture of\n"
        "                    frame n + %d with the sound of frame n (for a movie in sync)\n"
        "  --version         the version\n"
        "At least one of --png, --wav, --raw-video and --raw-audio.\n",
        framebuffer_width, framebuffer_height, picture_width, picture_height, stream_sample_rate,
        stream_frames_per_second, stream_sample_rate, stream_picture_lead_frames);
}

struct {
    const char* stream;
    bool blend;
    bool in_sync; // the picture of frame n + 2 with the sound of frame n
    bool warned;
} job;

// Frames by which the player shows a picture ahead of its sound (the encoder's picture delay).
constexpr long lead = stream_picture_lead_frames;

// The stream, opened once for every pass over it.
std::FILE* stream_file;

// Opens the stream for 'passes' passes; one needed twice, or whose length is needed first, is kept
// (in_keep) when it cannot be read again from its start (a pipe, a FIFO). 1, or 0 with a message
// in error.
int open_stream(int passes, std::string& error) {
    // A device (a terminal, /dev/zero) is no stream, and some never end.
    if (files_device_name(job.stream)) {
        error = std::string(job.stream) + ": a device, not a stream";
        return 0;
    }
    std::FILE* file = files_open(job.stream, "rb");
    if (!file) {
        error = std::string(job.stream) + ": " + std::strerror(errno);
        return 0;
    }
    stream_file = passes < 2 ? file : in_keep(file, job.stream, error);
    if (stream_file != file) std::fclose(file);
    return stream_file != nullptr;
}

// Calls 'each(planes, index)' for every frame of one pass through the stream as the player reads
// it: a short last frame over the bytes of the frame before, and not the frame the player repeats
// after a whole last frame. 0 with a message in error when the stream cannot be read or has no
// frame; 0 when 'each' fails (it says why).
template <class Each> int for_each_frame(std::string& error, Each each) {
    std::rewind(stream_file);
    static stream_reader reader;
    stream_reader_start(reader, stream_file);
    long index = 0;
    int ok = 1;
    for (std::size_t got; ok && (got = stream_reader_next(reader)) > 0;) {
        // A picture, a video or an archive given by mistake would export as noise.
        const signature_kind* kind = nullptr;
        if (index == 0 && (kind = signature_match(reader.input.data(), got))) {
            error = job.stream + std::string(signature_looks_like) + kind->what +
                    signature_not_a_stream;
            return 0;
        }
        if (got < stream_frame_bytes && !job.warned) {
            std::fprintf(stderr,
                         "sorvel-export: warning: the last frame is short (%zu of %zu bytes); it "
                         "is exported as the player plays it, over the bytes of the frame "
                         "before\n",
                         got, stream_frame_bytes);
            job.warned = true;
        }
        ok = each(reader.planes, index++);
        if (got < stream_frame_bytes) break; // the end of the pass
    }
    if (ok && std::ferror(stream_file)) {
        error = std::string(job.stream) + ": read error";
        return 0;
    }
    if (ok && index == 0) {
        error = std::string(job.stream) + ": no frames (the file is empty)";
        return 0;
    }
    return ok;
}

// With --in-sync a stream of at most two frames has no picture with sound: 0 with a message.
int long_enough(long frames, std::string& error) {
    if (!job.in_sync || frames > lead) return 1;
    error = std::string(job.stream) + ": " + std::to_string(frames) +
            (frames == 1 ? " frame" : " frames") + "; --in-sync needs at least " +
            std::to_string(lead + 1);
    return 0;
}

// The sound to a WAV file, raw samples, or both. The WAV header goes first with its sizes unknown
// (as a pipe keeps it) and is rewritten with them at the end where the output can seek.
int export_sound(const char* wav, const char* raw, std::string& error) {
    out_file outs[2];
    const char* names[2] = {wav, raw};
    for (int i = 0; i < 2; ++i)
        if (names[i] && !out_open(outs[i], names[i], error)) return 0;
    std::uint8_t header[wav_header_bytes];
    if (wav) {
        wav_header(wav_samples_unknown, header);
        if (!out_write(outs[0], header, sizeof header, error)) return 0;
    }
    std::uint64_t samples = 0;
    long frames = 0;
    // In sync, the sound of each frame is written when the frame whose picture goes with it is
    // read, two frames on; the sound of the last two frames has no picture and is left out.
    static std::array<std::uint8_t, stream_audio_bytes> held[lead];
    auto write = [&](const std::uint8_t* sound) {
        for (int i = 0; i < 2; ++i)
            if (names[i] && !out_write(outs[i], sound, stream_audio_bytes, error)) return 0;
        samples += stream_audio_bytes;
        return 1;
    };
    const int ok = for_each_frame(error, [&](const stream_planes& p, long index) {
        ++frames;
        if (!job.in_sync) return write(p.audio.data());
        auto& slot = held[index % lead]; // the sound of frame index - lead, once there is one
        if (index >= lead && !write(slot.data())) return 0;
        slot = p.audio;
        return 1;
    });
    if (!ok || !long_enough(frames, error)) return 0;
    if (wav && outs[0].seekable) {
        wav_header(samples, header);
        if (!out_patch(outs[0], 0, header, sizeof header, error)) return 0;
    }
    for (int i = 0; i < 2; ++i)
        if (names[i] && !out_close(outs[i], error)) return 0;
    return 1;
}

// The name of picture index in a --png folder.
std::string frame_name(long index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05ld.png", index);
    return name;
}

int export_pictures(const char* png_dir, const char* raw, std::string& error) {
    const int width = job.blend ? picture_width : framebuffer_width;
    const int height = job.blend ? picture_height : framebuffer_height;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    if (png_dir) {
        const int made = files_make_folder(png_dir);
        if (made == 1) {
            out_made_folder(png_dir);
        } else if (made == 0) {
            error = std::string(png_dir) + ": " + std::strerror(errno);
            return 0;
        }
    }
    out_file video;
    if (raw && !out_open(video, raw, error)) return 0;
    long frames = 0;
    const int ok = for_each_frame(error, [&](const stream_planes& p, long index) {
        ++frames;
        if (job.in_sync) index -= lead; // the first two pictures go with no sound of the stream
        if (index < 0) return 1;
        if (job.blend)
            picture_blend(p, rgb.data());
        else
            picture_screen(p, rgb.data());
        if (raw && !out_write(video, rgb.data(), rgb.size(), error)) return 0;
        if (!png_dir) return 1;
        out_file png;
        if (!out_open(png, (std::string(png_dir) + "/" + frame_name(index)).c_str(), error))
            return 0;
        std::string why;
        if (!png_save_rgb(png.file, rgb.data(), width, height, &why)) {
            error = "cannot write " + png.target + ": " + why;
            return 0;
        }
        return out_close(png, error);
    });
    if (!ok || !long_enough(frames, error)) return 0;
    return raw ? out_close(video, error) : 1;
}

// The number of pictures the export writes: one a frame (a short last frame too), less the first
// two in sync. From the length of the open stream, a file.
long picture_count() {
    const long long size = files_size(stream_file);
    if (size < 0) return 0;
    const long frames = static_cast<long>((size + static_cast<long long>(stream_frame_bytes) - 1) /
                                          stream_frame_bytes);
    return job.in_sync ? std::max(frames - lead, 0L) : frames;
}

// The number of a file named as --png names its pictures ("frame-00042.png": 42), or -1.
long frame_number(const std::string& entry) {
    const char* name = entry.c_str();
    const std::size_t length = entry.size();
    if (std::strncmp(name, "frame-", 6) != 0 || length < 15 || length > 19 ||
        std::strcmp(name + length - 4, ".png") != 0)
        return -1;
    long number = 0;
    for (const char* c = name + 6; c < name + length - 4; ++c) {
        if (*c < '0' || *c > '9') return -1;
        number = number * 10 + (*c - '0');
    }
    return number;
}

// A --png folder that already holds frames numbered from 'count' on (a longer export's) would mix
// them with this export's: refused, naming the lowest such file. Nothing is removed by its name.
// 1, or 0 with a message in error.
int png_folder_free(const char* png_dir, long count, std::string& error) {
    std::vector<std::string> names;
    if (!files_list(png_dir, names)) return 1; // a folder that does not exist yet holds nothing
    long first = -1;
    for (const std::string& entry : names) {
        const long number = frame_number(entry);
        if (number >= count && (first < 0 || number < first)) first = number;
    }
    if (first < 0) return 1;
    const std::string name = frame_name(first);
    error = std::string(png_dir) + "/" + name + " is left from a longer export (this one writes " +
            std::to_string(count) + (count == 1 ? " picture" : " pictures") +
            "): remove the folder's frames from " + name + " on, or choose another folder";
    return 0;
}

// One of the 'count' pictures of --png that would be the stream or another output: refused before
// anything is written. 1, or 0 with a message in error.
int png_names_free(const char* png_dir, long count, const char* wav, const char* raw_video,
                   const char* raw_audio, std::string& error) {
    const char* roles[] = {"the input", "--wav", "--raw-video", "--raw-audio"};
    const char* names[] = {job.stream, wav, raw_video, raw_audio};
    for (int i = 0; i < 4; ++i) {
        if (!names[i]) continue;
        const std::string name = names[i];
        const std::size_t slash = name.find_last_of("/\\");
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        const long number = frame_number(base);
        const std::string picture = std::string(png_dir) + "/" + base;
        if (number < 0 || number >= count || !out_same_file(names[i], picture.c_str())) continue;
        error = "cannot write " + picture + ": it is the same file as ";
        error += std::string(roles[i]) + " " + name;
        return 0;
    }
    return 1;
}

int run(const char* png_dir, const char* wav, const char* raw_video, const char* raw_audio) {
    std::string error;
    // Every output named on the command line is checked before any is written.
    out_input(job.stream);
    const char* roles[] = {"--wav", "--raw-audio", "--raw-video"};
    const char* names[] = {wav, raw_audio, raw_video};
    for (int i = 0; i < 3; ++i)
        if (names[i] && !out_claim(names[i], roles[i], error)) return program_fail(error);
    const bool sound = wav || raw_audio, pictures = png_dir || raw_video;
    if (!open_stream((sound && pictures) || png_dir ? 2 : 1, error)) return program_fail(error);
    if (png_dir && (!png_folder_free(png_dir, picture_count(), error) ||
                    !png_names_free(png_dir, picture_count(), wav, raw_video, raw_audio, error)))
        return program_fail(error);
    if (sound && !export_sound(wav, raw_audio, error)) return program_fail(error);
    if (pictures && !export_pictures(png_dir, raw_video, error)) return program_fail(error);
    out_keep();
    return 0;
}

// Where a user who asked for an MP4 is pointed.
constexpr const char mp4_recipe[] = "for an MP4 see EXAMPLES in sorvel-export(1)";

// Whether a name is a movie's, which the export does not write.
bool movie_name(const char* name) {
    return program_name_ends(name, ".mp4");
}

} // namespace

int main(int argc, char** argv) {
    program_open("sorvel-export", usage(), out_undo);
    const char* names[2] = {nullptr, nullptr};
    const char* png_dir = nullptr;
    const char* wav = nullptr;
    const char* raw_video = nullptr;
    const char* raw_audio = nullptr;
    const int status = program_args(argc, argv,
                                    {{"--png", &png_dir, nullptr},
                                     {"--wav", &wav, nullptr},
                                     {"--raw-video", &raw_video, nullptr},
                                     {"--raw-audio", &raw_audio, nullptr},
                                     {"--blend", nullptr, &job.blend},
                                     {"--in-sync", nullptr, &job.in_sync}},
                                    names, 2);
    if (status >= 0) return status;
    job.stream = names[0];
    if (names[1]) {
        // An output name where only the stream goes: a movie is made with ffmpeg from the export.
        std::string extra = names[1];
        extra += ": one name too many (sorvel-export reads one STREAM";
        extra += movie_name(names[1]) ? std::string("; ") + mp4_recipe + ")" : ")";
        return program_refuse(extra);
    }
    if (!job.stream) return program_missing("the stream is missing");
    if (!(png_dir || wav || raw_video || raw_audio))
        return program_missing("nothing to write: give --png, --wav, --raw-video or --raw-audio");
    int to_stdout = 0;
    const char* on_stdout = nullptr;
    const char* options[] = {"--wav", "--raw-video", "--raw-audio"};
    const char* outputs[] = {wav, raw_video, raw_audio};
    const char* kinds[] = {"a WAV file", "raw rgb24 frames", "raw 8-bit samples"};
    for (int i = 0; i < 3; ++i) {
        if (outputs[i] && std::strcmp(outputs[i], "-") == 0) ++to_stdout, on_stdout = options[i];
        if (outputs[i] && movie_name(outputs[i]))
            std::fprintf(stderr, "sorvel-export: note: %s %s is written as %s, not as an MP4; %s\n",
                         options[i], outputs[i], kinds[i], mp4_recipe);
    }
    if (to_stdout > 1)
        return program_fail(
            "only one of --wav, --raw-video and --raw-audio can go to standard output");
    // Binary data would only garble a terminal.
    if (on_stdout && console_is_terminal(stdout))
        return program_refuse(std::string(on_stdout) +
                              " -: standard output is a terminal; give a file name or a pipe");
    out_install_signal_handlers();
    return program_run([&] { return run(png_dir, wav, raw_video, raw_audio); });
}
