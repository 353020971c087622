// Reading a stream as the player plays it: rewind after the end, one read, decode; input that
// cannot seek read as its data comes, a frame decoded once it is whole.
#include "stream_reader.h"

#include "os/stream_input.h"

namespace {

// No new frame: the picture stays, the sound is silence.
void stream_reader_hold(stream_reader& reader) {
    reader.planes.audio.fill(stream_silence);
}

// Gathers one frame over as many calls as it takes: reader.pending counts the bytes already in
// reader.input, and nothing is decoded until the frame is full or the input ends.
std::size_t stream_reader_next_live(stream_reader& reader) {
    // Input that cannot seek has no rewind: after its end the next read simply tries again.
    const bool after_end = reader.at_end;
    reader.at_end = false;
    bool ended = false;
    // One read may bring only part of a frame, so reading goes on until the buffer is full,
    // nothing more has come, the input ends or a read fails.
    while (reader.pending < reader.input.size()) {
        const long got = stream_input_read_now(reader.file, reader.input.data() + reader.pending,
                                               reader.input.size() - reader.pending);
        if (got > 0) {
            reader.pending += static_cast<std::size_t>(got);
            continue;
        }
        ended = got == 0;
        // A failure is not taken for the end: the call returns as if still waiting, and the flag
        // stays set for stream_reader_close to report.
        if (got == stream_input_error) reader.failed = true;
        break;
    }
    const std::size_t got = reader.pending;
    if (got < reader.input.size() && !ended) {
        reader.waiting = true;
        stream_reader_hold(reader);
        return 0;
    }
    // Only the count is reset. The old bytes stay in the buffer, so a last frame cut short is
    // completed by those of the frame before.
    reader.pending = 0;
    reader.waiting = false;
    reader.at_end = ended;
    // The first empty end falls through and decodes the kept frame again; an end straight after an
    // end gives silence.
    if (got == 0 && after_end) {
        stream_reader_hold(reader);
        return 0;
    }
    stream_decode(reader.input, reader.planes);
    return got;
}

void stream_reader_begin(stream_reader& reader, std::FILE* file, bool live) {
    reader.file = file;
    reader.live = live;
    reader.pending = 0;
    reader.at_end = false;
    reader.waiting = false;
    reader.failed = false;
    // A first frame cut short is thus completed by blank picture and silence.
    stream_blank(reader.input);
    stream_decode(reader.input, reader.planes);
}

} // namespace

void stream_reader_start(stream_reader& reader, std::FILE* file) {
    stream_reader_begin(reader, file, false);
}

void stream_reader_start_live(stream_reader& reader, std::FILE* file) {
    stream_reader_begin(reader, file, stream_input_live(file));
}

std::size_t stream_reader_next(stream_reader& reader) {
    if (reader.live) return stream_reader_next_live(reader);
    bool rewound = false;
    if (std::feof(reader.file)) {
        // Cleared before the seek, so that the read is still tried when the seek fails.
        std::clearerr(reader.file);
        std::fseek(reader.file, 0, SEEK_SET);
        rewound = true;
    }
    const std::size_t got = std::fread(reader.input.data(), 1, reader.input.size(), reader.file);
    if (got == 0 && rewound) {
        stream_reader_hold(reader);
        return 0;
    }
    stream_decode(reader.input, reader.planes);
    return got;
}

long stream_reader_frames(stream_reader& reader) {
    if (reader.live) return -1;
    const long at = std::ftell(reader.file);
    if (at < 0 || std::fseek(reader.file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(reader.file);
    std::fseek(reader.file, at, SEEK_SET);
    if (size < 0) return -1;
    const long frame = static_cast<long>(stream_frame_bytes);
    // Rounds up: 11317 bytes, two frames of 5658 and one byte, count as 3.
    return (size + frame - 1) / frame;
}

long stream_reader_frame(stream_reader& reader) {
    if (reader.live) return -1;
    const long at = std::ftell(reader.file);
    const long frame = static_cast<long>(stream_frame_bytes);
    // The position is just past the frame read last: 11316 gives 2 - 1 = 1, and so does 5659,
    // inside a short second frame. At 0, or when ftell fails, the answer is 0.
    return at <= 0 ? 0 : (at + frame - 1) / frame - 1;
}

bool stream_reader_seek(stream_reader& reader, long frame) {
    if (reader.live || frame < 0) return false;
    // An end-of-file mark left standing would make stream_reader_next rewind to frame 0 and lose
    // the position set here.
    std::clearerr(reader.file);
    return std::fseek(reader.file, frame * static_cast<long>(stream_frame_bytes), SEEK_SET) == 0;
}

int stream_reader_close(stream_reader& reader) {
    // Taken before fclose, after which the file can no longer be asked; reader.failed adds the
    // live reads.
    const bool failed = std::ferror(reader.file) != 0 || reader.failed;
    std::fclose(reader.file);
    reader.file = nullptr;
    return failed ? 0 : 1;
}
