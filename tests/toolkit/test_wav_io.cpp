// WAV files: reading integer PCM of any rate and channel count (mixed, resampled, cut where the
// file or the caller stops) and refusing what is not, and the header written for 8-bit mono.
#include "media/wav_io.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same file in the extensible format: a 40-byte format chunk whose sub-format begins with
// 'sub' (1: integer PCM, 3: float).
std::vector<std::uint8_t> wav_extensible(unsigned sub, unsigned bits,
                                         const std::vector<std::uint8_t>& pcm) {
    std::vector<std::uint8_t> w = wav_bytes(0xFFFE, 1, 8000, bits, pcm);
    std::vector<std::uint8_t> extra(24, 0);
    extra[0] = 22;                              // extra size
    extra[2] = static_cast<std::uint8_t>(bits); // valid bits
    extra[4] = 4;                               // channel mask: front centre
    extra[8] = static_cast<std::uint8_t>(sub);  // sub-format
    w.insert(w.begin() + 36, extra.begin(), extra.end());
    w[16] = 40;
    w[4] = static_cast<std::uint8_t>(w.size() - 8);
    return w;
}

TEST(Wav, HeaderWrittenIsReadBackSampleForSample) {
    std::vector<std::uint8_t> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> file(wav_header_bytes);
    wav_header(static_cast<std::uint32_t>(samples.size()), file.data());
    file.insert(file.end(), samples.begin(), samples.end());
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    EXPECT_EQ(got, samples);
}

TEST(Wav, StereoSixteenBitAtTwiceTheRateIsMixedAndHalved) {
    // Left +0.5, right -0.25 of full scale at 16000 Hz: mono +0.125, that is 128 + 16 = 144,
    // away from the ends, where the anti-alias filter meets the step from and to silence.
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < 160; ++i)
        for (std::int16_t v : {std::int16_t(16384), std::int16_t(-8192)}) {
            pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
            pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    const auto file = wav_bytes(1, 2, 16000, 16, pcm);
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    ASSERT_EQ(got.size(), 80u);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 10, got.end() - 10),
              std::vector<std::uint8_t>(60, 144));
}

TEST(Wav, ExtensibleIntegerPcmIsRead) {
    const std::vector<std::uint8_t> pcm = {10, 20, 30, 40};
    const auto file = wav_extensible(1, 8, pcm);
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    EXPECT_EQ(got, pcm);
}

// A chunk that claims more than the file holds gives what the file holds; the sound stops at the
// samples asked for, however low the source rate.
TEST(Wav, ReadsStayInsideTheFileAndStopAtTheSamplesAsked) {
    auto cut = wav_bytes(1, 1, 8000, 8, std::vector<std::uint8_t>(20, 99));
    cut[40] = 0xE8, cut[41] = 0x03; // the data chunk claims 1000 bytes
    const auto one_hertz = wav_bytes(1, 1, 1, 8, {200, 60});
    struct read_case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t most, want;
    };
    const read_case cases[] = {
        {"data chunk cut off", cut, SIZE_MAX, 20},
        {"1 Hz, two seconds", one_hertz, SIZE_MAX, 16000},
        {"1 Hz, cut at 640", one_hertz, 640, 640},
        {"8000 Hz, cut at 5", cut, 5, 5},
    };
    for (const read_case& c : cases) {
        std::vector<std::uint8_t> got;
        std::string error;
        ASSERT_TRUE(wav_parse(c.bytes.data(), c.bytes.size(), "t.wav", c.most, got, error))
            << c.name << ": " << error;
        EXPECT_EQ(got.size(), c.want) << c.name;
    }
}

TEST(Wav, HeaderSizesAreUnknownWhereTheyCannotBeCounted) {
    struct header_case {
        std::uint64_t samples;
        std::uint32_t riff, data;
    };
    const header_case cases[] = {
        {1000, 1036, 1000},
        {0xFFFFFFFFu - 36, 0xFFFFFFFFu, 0xFFFFFFFFu - 36},
        {0xFFFFFFFFu - 35, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {wav_samples_unknown, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const header_case& c : cases) {
        std::uint8_t h[wav_header_bytes];
        wav_header(c.samples, h);
        std::uint32_t riff, data;
        std::memcpy(&riff, h + 4, 4); // little-endian host
        std::memcpy(&data, h + 40, 4);
        EXPECT_EQ(riff, c.riff) << c.samples;
        EXPECT_EQ(data, c.data) << c.samples;
    }
}

TEST(Wav, UnsupportedFilesAreRefusedWithAReason) {
    struct bad_case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<std::uint8_t> no_data = wav_bytes(1, 1, 8000, 8, {});
    std::memcpy(no_data.data() + 36, "junk", 4);
    std::vector<std::uint8_t> fmt_cut = wav_bytes(1, 1, 8000, 8, {});
    fmt_cut.resize(30); // the file ends inside the format chunk
    const bad_case cases[] = {
        {"not RIFF", std::vector<std::uint8_t>(64, 'x'), "not a WAV file"},
        {"too short", {'R', 'I', 'F', 'F'}, "not a WAV file"},
        {"no data chunk", no_data, "without a format or data chunk"},
        {"float samples", wav_bytes(3, 1, 8000, 32, std::vector<std::uint8_t>(8)), "unsupported"},
        {"12-bit samples", wav_bytes(1, 1, 8000, 12, std::vector<std::uint8_t>(8)), "unsupported"},
        {"no channels", wav_bytes(1, 0, 8000, 8, std::vector<std::uint8_t>(8)), "unsupported"},
        {"format chunk cut off", fmt_cut, "without a format or data chunk"},
        // The extensible format with only the 16 common bytes, and the file ending after them.
        {"extensible without its sub-format", wav_bytes(0xFFFE, 1, 8000, 16, {}), "unsupported"},
        {"extensible float", wav_extensible(3, 32, std::vector<std::uint8_t>(8)), "unsupported"},
    };
    for (const bad_case& c : cases) {
        std::vector<std::uint8_t> got;
        std::string error;
        EXPECT_FALSE(wav_parse(c.bytes.data(), c.bytes.size(), "t.wav", SIZE_MAX, got, error))
            << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
