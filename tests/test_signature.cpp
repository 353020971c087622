// The signatures of well-known formats: each full signature is named, near misses are not (one
// byte short, one byte off, JPEG's unknown fourth byte, an implausible MP4 box size), and the
// first frame of a stream is packed so that it never begins with one.
#include "format/frame_pack.h"
#include "format/signature.h"
#include "format/stream.h"
#include "support/random_planes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::uint8_t* bytes_of(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

struct head_case {
    const char* name;
    std::string head;
    const char* what; // the kind named, or nullptr
};

const head_case head_cases[] = {
    {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\x0D"s, "a PNG picture"},
    {"PNG, nothing after it", "\x89PNG\r\n\x1A\n"s, "a PNG picture"},
    {"JPEG JFIF", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "a JPEG picture"},
    {"JPEG Exif", "\xFF\xD8\xFF\xE1\0\x18"s, "a JPEG picture"},
    {"JPEG without a header segment", "\xFF\xD8\xFF\xDB\0\x43"s, "a JPEG picture"},
    {"GIF87a", "GIF87a\x10\0"s, "a GIF picture"},
    {"GIF89a", "GIF89a"s, "a GIF picture"},
    {"WAV", "RIFF\x24\x08\0\0WAVEfmt "s, "a WAV sound file"},
    {"WebP", "RIFF\x24\x08\0\0WEBPVP8 "s, "a WebP picture"},
    {"AVI", "RIFF\0\x10\0\0AVI LIST"s, "an AVI video"},
    {"MP4",
     "\0\0\0\x20"
     "ftypisom"s,
     "an MP4 or MOV video"},
    {"MOV",
     "\0\0\0\x14"
     "ftypqt  "s,
     "an MP4 or MOV video"},
    {"MP4, the smallest ftyp box",
     "\0\0\0\x10"
     "ftypmp42"s,
     "an MP4 or MOV video"},
    {"WebM", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"s, "a Matroska or WebM video"},
    {"Ogg", "OggS\0\x02\0\0"s, "an Ogg sound or video file"},
    {"ZIP", "PK\x03\x04\x14\0"s, "a ZIP archive"},
    {"PDF", "%PDF-1.7\n"s, "a PDF document"},
    // Near misses.
    {"empty", ""s, nullptr},
    {"PNG one byte short", "\x89PNG\r\n\x1A"s, nullptr},
    {"PNG, last byte off", "\x89PNG\r\n\x1A\x0B\0\0\0\x0D"s, nullptr},
    {"PNG, first byte off", "\x88PNG\r\n\x1A\n\0\0\0\x0D"s, nullptr},
    {"PNG one byte late", "\0\x89PNG\r\n\x1A\n\0\0\0"s, nullptr},
    {"JPEG, unknown fourth byte", "\xFF\xD8\xFF\x00\0\x10JFIF"s, nullptr},
    {"JPEG, three bytes only", "\xFF\xD8\xFF"s, nullptr},
    {"GIF88a", "GIF88a\x10\0"s, nullptr},
    {"GIF89 one byte short", "GIF89"s, nullptr},
    {"RIFF of another form", "RIFF\x24\x08\0\0CDXAfmt "s, nullptr},
    {"WAV one byte short", "RIFF\x24\x08\0\0WAV"s, nullptr},
    {"ftyp, box too small",
     "\0\0\0\x0C"
     "ftypisom"s,
     nullptr},
    {"ftyp, box size not a multiple of 4",
     "\0\0\0\x22"
     "ftypisom"s,
     nullptr},
    {"ftyp, box too large",
     "\0\x01\0\0"
     "ftypisom"s,
     nullptr},
    {"ftyp one byte short",
     "\0\0\0\x20"
     "fty"s,
     nullptr},
    {"EBML one byte off", "\x1A\x45\xDF\xA2\x9F\x42"s, nullptr},
    {"Ogg, another version", "OggS\x01\x02\0\0"s, nullptr},
    {"ZIP, another record", "PK\x05\x06\0\0"s, nullptr},
    {"PDF without the dash", "%PDF1.7\n"s, nullptr},
};

TEST(Signature, FullSignaturesNamedNearMissesNot) {
    for (const head_case& c : head_cases) {
        const signature_kind* kind = signature_match(bytes_of(c.head), c.head.size());
        if (!c.what) {
            EXPECT_EQ(kind, nullptr) << c.name << ": taken for " << kind->what;
        } else {
            ASSERT_NE(kind, nullptr) << c.name;
            EXPECT_STREQ(kind->what, c.what) << c.name;
        }
    }
}

// Only the first n bytes are looked at: a signature cut short by n is none, whatever follows.
TEST(Signature, LooksNoFurtherThanItIsGiven) {
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\x0D"s;
    EXPECT_NE(signature_match(bytes_of(png), 8), nullptr);
    EXPECT_EQ(signature_match(bytes_of(png), 7), nullptr);
    const std::string riff = "RIFF\x24\x08\0\0WAVE"s;
    EXPECT_NE(signature_match(bytes_of(riff), signature_head_bytes), nullptr);
    EXPECT_EQ(signature_match(bytes_of(riff), signature_head_bytes - 1), nullptr);
}

// Every kind's signature as a stream's first frame: the packer changes one bit of one bitmap
// byte, so that the stream begins with none; a first frame without one is packed as it is.
TEST(Signature, FirstFrameNeverBeginsWithOne) {
    static stream_planes planes;
    static stream_frame wanted, packed;
    for (const head_case& c : head_cases) {
        random_planes(7, planes);
        frame_pack(planes, wanted);
        std::copy(c.head.begin(), c.head.end(), wanted.begin());
        stream_decode(wanted, planes); // packs back to `wanted`, signature and all
        const int changed = frame_pack_first(planes, packed);
        EXPECT_EQ(signature_match(packed.data(), packed.size()), nullptr) << c.name;
        int differ = 0;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if (packed[i] == wanted[i]) continue;
            ++differ;
            EXPECT_EQ(packed[i] ^ wanted[i], 1) << c.name << ", byte " << i;
            // Bytes 2 and 10 are samples (docs/format.md).
            EXPECT_TRUE(i != 2 && i != 10 && i < signature_head_bytes) << c.name << ", byte " << i;
        }
        EXPECT_EQ(differ, c.what ? 1 : 0) << c.name;
        EXPECT_EQ(changed, differ) << c.name;
    }
}

} // namespace
