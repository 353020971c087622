// The reader on a pipe made here: a live reader never waits for the writer, decodes a frame once
// it is whole, holds the picture with silence while it waits, and after the writer has gone plays
// the end as a file's end and then silence. A blocking reader on the same pipe meets the failed
// rewind at the end.
#include "format/frame_pack.h"
#include "format/stream.h"
#include "format/stream_reader.h"
#include "support/random_planes.h"
#include "support/test_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int silence = -1;
constexpr int blank = 3;   // the blank frame the reader starts with
constexpr int mixed = 4;   // the first 100 bytes of frame 0 over frame 2
constexpr int closed = -1; // a step that closes the writer's end
constexpr std::size_t cut = 1000;

struct Frames {
    stream_planes planes[5];
    stream_frame bytes[5];
    Frames() {
        for (int i = 0; i < 3; ++i) {
            random_planes(70 + i, planes[i]);
            frame_pack(planes[i], bytes[i]);
        }
        stream_blank(bytes[blank]);
        bytes[mixed] = bytes[2];
        std::copy(bytes[0].begin(), bytes[0].begin() + 100, bytes[mixed].begin());
        for (int i = blank; i <= mixed; ++i)
            stream_decode(bytes[i], planes[i]);
    }
};

struct Step {
    int frame; // bytes [from, to) of this frame are written first, or `closed`
    std::size_t from, to;
    std::size_t got; // what stream_reader_next returns
    bool waiting;
    int picture; // the frame whose picture the planes hold
    int sound;   // the frame whose sound they hold, or silence
};

void run(const char* name, void (*start)(stream_reader&, std::FILE*), bool live,
         const std::initializer_list<Step>& steps) {
    static Frames f;
    std::array<std::uint8_t, stream_audio_bytes> silent;
    silent.fill(128);
    test_pipe p = test_pipe_open();
    ASSERT_NE(p.read, nullptr) << name;
    static stream_reader reader;
    start(reader, p.read);
    EXPECT_EQ(reader.live, live) << name;
    int n = 0;
    for (const Step& s : steps) {
        if (s.frame == closed) {
            test_pipe_close_writer(p);
        } else if (s.to > s.from) {
            ASSERT_TRUE(test_pipe_write(p, f.bytes[s.frame].data() + s.from, s.to - s.from))
                << name << ", step " << n;
        }
        ASSERT_EQ(stream_reader_next(reader), s.got) << name << ", step " << n;
        EXPECT_EQ(reader.waiting, s.waiting) << name << ", step " << n;
        EXPECT_EQ(reader.planes.bitmap, f.planes[s.picture].bitmap) << name << ", step " << n;
        EXPECT_EQ(reader.planes.colour, f.planes[s.picture].colour) << name << ", step " << n;
        EXPECT_EQ(reader.planes.audio, s.sound == silence ? silent : f.planes[s.sound].audio)
            << name << ", step " << n;
        ++n;
    }
    test_pipe_close_writer(p);
    EXPECT_EQ(stream_reader_close(reader), 1) << name;
}

constexpr std::size_t whole = stream_frame_bytes;

TEST(StreamReaderLive, PipeIsReadAsItsDataComes) {
    run("a stalled pipe, then its end after a whole frame", stream_reader_start_live, true,
        {
            {0, 0, 0, 0, true, blank, silence}, // nothing yet: blank and silent
            {0, 0, whole, whole, false, 0, 0},
            {1, 0, cut, 0, true, 0, silence}, // part of a frame: the picture before, silence
            {1, 0, 0, 0, true, 0, silence},
            {1, cut, whole, whole, false, 1, 1}, // whole now, from the bytes kept
            {2, 0, whole, whole, false, 2, 2},
            {0, 0, whole, whole, false, 0, 0},
            {closed, 0, 0, 0, false, 0, 0},  // the end: the last frame once more
            {0, 0, 0, 0, false, 0, silence}, // then silence with its picture, for good
            {0, 0, 0, 0, false, 0, silence},
        });
    run("two frames in one go, then the end in the middle of a frame", stream_reader_start_live,
        true,
        {
            {2, 0, whole, whole, false, 2, 2},
            {0, 0, 100, 0, true, 2, silence},
            {closed, 0, 0, 100, false, mixed, mixed}, // cut short: over the frame before
            {0, 0, 0, 0, false, mixed, silence},
            {0, 0, 0, 0, false, mixed, silence},
        });
    // The exporter's kind of reader waits for each frame; at the end the rewind fails.
    run("a blocking reader at the end of a pipe", stream_reader_start, false,
        {
            {1, 0, whole, whole, false, 1, 1},
            {closed, 0, 0, 0, false, 1, 1},
            {0, 0, 0, 0, false, 1, silence},
            {0, 0, 0, 0, false, 1, silence},
        });
}

} // namespace
