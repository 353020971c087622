// Frame decoding: sample positions, nibble exchange, and a random frame against an encoder
// written here from the byte layout alone. The reader: the bytes of every read against the file's.
#include "format/frame_pack.h"
#include "format/stream.h"
#include "format/stream_reader.h"
#include "support/random_planes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Byte offsets within a frame, worked out from the layout: a 101-byte record per column with a
// sample after bitmap bytes 1, 8, 15, ..., 85; the colour bytes with a sample after every 12th.
std::size_t bitmap_pos(int column, int k) {
    return column * 101 + k + (k + 5) / 7;
}
std::size_t column_sample_pos(int column, int i) {
    return column * 101 + 8 * i + 2;
}
std::size_t colour_pos(int j) {
    return 3838 + j + j / 12;
}
std::size_t colour_sample_pos(int i) {
    return 3838 + 13 * i + 12;
}

std::size_t sample_pos(int s) {
    if (s < 494) return column_sample_pos(s / 13, s % 13);
    if (s < 633) return colour_sample_pos(s - 494);
    return 5651 + (s - 633);
}

stream_frame encode_by_layout(const stream_planes& p) {
    stream_frame f{};
    for (int c = 0; c < 38; ++c)
        for (int k = 0; k < 88; ++k)
            f[bitmap_pos(c, k)] = p.bitmap[c * 88 + k];
    for (int j = 0; j < 1674; ++j)
        f[colour_pos(j)] = p.colour[j];
    for (int s = 0; s < 640; ++s)
        f[sample_pos(s)] = static_cast<std::uint8_t>((p.audio[s] >> 4) | (p.audio[s] << 4));
    return f;
}

TEST(StreamDecode, UniformFramesGiveUniformPlanes) {
    struct Case {
        std::uint8_t fill;
        std::uint8_t sample_fill;
        std::uint8_t sample;
    } cases[] = {{0x00, 0x00, 0x00}, {0x00, 0x08, 0x80}, {0x3C, 0x21, 0x12}};
    for (const Case& c : cases) {
        stream_frame f;
        f.fill(c.fill);
        for (int s = 0; s < 640; ++s)
            f[sample_pos(s)] = c.sample_fill;
        static stream_planes p;
        stream_decode(f, p);
        for (auto b : p.bitmap)
            ASSERT_EQ(b, c.fill);
        for (auto b : p.colour)
            ASSERT_EQ(b, c.fill);
        for (auto b : p.audio)
            ASSERT_EQ(b, c.sample);
    }
}

TEST(StreamDecode, SampleBoundaries) {
    stream_frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + 3);
    static stream_planes p;
    stream_decode(f, p);
    const auto swapped = [&](std::size_t pos) { return stream_swap_nibbles(f[pos]); };
    // The 13th sample of column 0 follows bitmap byte 85; bytes 86 and 87 follow it directly and
    // column 1 starts right after.
    EXPECT_EQ(p.audio[12], swapped(98));
    EXPECT_EQ(p.bitmap[85], f[97]);
    EXPECT_EQ(p.bitmap[86], f[99]);
    EXPECT_EQ(p.bitmap[87], f[100]);
    EXPECT_EQ(p.bitmap[88], f[101]);
    EXPECT_EQ(p.audio[13], swapped(103));
    // The colour part: first sample after colour byte 11, none after 1668-1673.
    EXPECT_EQ(p.colour[0], f[3838]);
    EXPECT_EQ(p.audio[494], swapped(3850));
    EXPECT_EQ(p.colour[1673], f[5650]);
    // The last seven samples, the 640th from the frame's last byte.
    EXPECT_EQ(p.audio[633], swapped(5651));
    EXPECT_EQ(p.audio[639], swapped(5657));
}

TEST(StreamDecode, RandomFramesMatchTheLayout) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        static stream_planes want;
        random_planes(seed, want);
        const stream_frame f = encode_by_layout(want);
        static stream_planes got;
        stream_decode(f, got);
        ASSERT_EQ(got.bitmap, want.bitmap) << seed;
        ASSERT_EQ(got.colour, want.colour) << seed;
        ASSERT_EQ(got.audio, want.audio) << seed;

        // The format's packer writes the same bytes.
        static stream_frame packed;
        frame_pack(want, packed);
        ASSERT_EQ(packed, f) << seed;
    }
}

TEST(StreamDecode, BlankFrameIsSilentAndEmpty) {
    static stream_frame f;
    stream_blank(f);
    static stream_planes p;
    stream_decode(f, p);
    for (auto b : p.bitmap)
        ASSERT_EQ(b, 0);
    for (auto b : p.colour)
        ASSERT_EQ(b, 0);
    for (auto b : p.audio)
        ASSERT_EQ(b, 128);
}

using start_fn = void (*)(stream_reader&, std::FILE*);

// The two ways to start a reader; a regular file is read the same way by both.
const struct {
    const char* name;
    start_fn start;
} starts[] = {{"blocking", stream_reader_start}, {"live", stream_reader_start_live}};

// Two whole frames, with or without a short third: each read and what the buffer then holds,
// against the file's bytes. The pass ends with the empty read after a whole last frame (the
// buffer keeps that frame) or with the short read; the read after it starts again at frame 0.
TEST(StreamReader, ReadsThePassesAsThePlayerDoes) {
    for (const auto& how : starts) {
        struct Case {
            const char* name;
            std::size_t tail; // bytes of the short third frame, 0 for none
        } cases[] = {{"whole frames", 0}, {"short last frame", 100}};
        for (const Case& c : cases) {
            std::vector<std::uint8_t> bytes(2 * stream_frame_bytes + c.tail);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i % 251);
            std::FILE* f = std::tmpfile();
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::rewind(f);
            // The buffer as it must be after each read: file offsets of its bytes.
            const auto frame_at = [](std::size_t offset) {
                std::vector<std::size_t> at(stream_frame_bytes);
                for (std::size_t i = 0; i < at.size(); ++i)
                    at[i] = offset + i;
                return at;
            };
            std::vector<std::size_t> last = frame_at(stream_frame_bytes);
            for (std::size_t i = 0; i < c.tail; ++i)
                last[i] = 2 * stream_frame_bytes + i;
            const struct {
                std::size_t got;
                std::vector<std::size_t> buffer;
            } reads[] = {{stream_frame_bytes, frame_at(0)},
                         {stream_frame_bytes, frame_at(stream_frame_bytes)},
                         {c.tail, last},
                         {stream_frame_bytes, frame_at(0)},
                         {stream_frame_bytes, frame_at(stream_frame_bytes)}};
            static stream_reader reader;
            how.start(reader, f);
            EXPECT_FALSE(reader.live) << how.name;
            for (std::size_t n = 0; n < sizeof reads / sizeof reads[0]; ++n) {
                ASSERT_EQ(stream_reader_next(reader), reads[n].got)
                    << how.name << ", " << c.name << ", read " << n;
                for (std::size_t i = 0; i < stream_frame_bytes; ++i)
                    ASSERT_EQ(reader.input[i], bytes[reads[n].buffer[i]])
                        << how.name << ", " << c.name << ", read " << n << ", byte " << i;
            }
            EXPECT_EQ(stream_reader_close(reader), 1) << c.name;
        }
    }
}

// A file that shrinks to nothing while it is read, then grows again. The empty read after the
// whole last frame repeats that frame once; the empty read after the rewind is silence with the
// picture kept (not the frame's 80 ms once more, for ever); the rewind after that finds the new
// frame.
TEST(StreamReader, RewindThatBringsNothingIsSilence) {
    constexpr int silence = -1;
    std::array<std::uint8_t, stream_audio_bytes> silent;
    silent.fill(128);
    static stream_planes frames[3];
    static stream_frame bytes[3];
    for (int i = 0; i < 3; ++i) {
        random_planes(60 + i, frames[i]);
        frame_pack(frames[i], bytes[i]);
    }
    struct Step {
        const char* contents; // the file is rewritten with these frames first; nullptr: as it is
        std::size_t got;
        int picture;
        int sound; // a frame, or silence
    } steps[] = {
        {"01", stream_frame_bytes, 0, 0},
        {nullptr, stream_frame_bytes, 1, 1},
        {nullptr, 0, 1, 1}, // the last frame once more
        {"", 0, 1, silence},
        {nullptr, 0, 1, silence},
        {"2", stream_frame_bytes, 2, 2},
        {nullptr, 0, 2, 2},
        {nullptr, stream_frame_bytes, 2, 2},
    };
    const std::string path = testing::TempDir() + "sorvel-shrinking.sorvel";
    for (const auto& how : starts) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
        static stream_reader reader;
        how.start(reader, std::fopen(path.c_str(), "rb"));
        ASSERT_NE(reader.file, nullptr);
        for (std::size_t n = 0; n < sizeof steps / sizeof steps[0]; ++n) {
            const Step& s = steps[n];
            if (s.contents) {
                out = std::fopen(path.c_str(), "wb");
                ASSERT_NE(out, nullptr);
                for (const char* c = s.contents; *c; ++c)
                    std::fwrite(bytes[*c - '0'].data(), 1, stream_frame_bytes, out);
                std::fclose(out);
            }
            ASSERT_EQ(stream_reader_next(reader), s.got) << how.name << ", read " << n;
            EXPECT_EQ(reader.planes.bitmap, frames[s.picture].bitmap) << how.name << ", " << n;
            EXPECT_EQ(reader.planes.colour, frames[s.picture].colour) << how.name << ", " << n;
            EXPECT_EQ(reader.planes.audio, s.sound == silence ? silent : frames[s.sound].audio)
                << how.name << ", " << n;
        }
        EXPECT_EQ(stream_reader_close(reader), 1);
    }
    std::remove(path.c_str());
}

TEST(StreamReader, EmptyStreamStaysBlankAndSilent) {
    static stream_reader reader;
    stream_reader_start(reader, std::tmpfile());
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(stream_reader_next(reader), 0u);
        for (auto b : reader.planes.bitmap)
            ASSERT_EQ(b, 0);
        for (auto b : reader.planes.colour)
            ASSERT_EQ(b, 0);
        for (auto b : reader.planes.audio)
            ASSERT_EQ(b, 128);
    }
    EXPECT_EQ(stream_reader_close(reader), 1);
}

} // namespace
