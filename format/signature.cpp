// The table of well-known signatures, strict where a format's own is short (JPEG's three bytes
// with the common fourth, an MP4 box size that is plausible), and the match over it.
#include "format/signature.h"

namespace {

constexpr signature_part signature_at(std::size_t at, const char* bytes, std::size_t count) {
    return {signature_rule::bytes, at, bytes, count, 0, 0, 0};
}

// A string literal's bytes without its closing zero; zeros inside it count.
template <std::size_t N> constexpr signature_part signature_at(std::size_t at, const char (&s)[N]) {
    return signature_at(at, s, N - 1);
}

template <std::size_t N>
constexpr signature_part signature_one_of(std::size_t at, const char (&s)[N]) {
    return {signature_rule::one_of, at, s, N - 1, 0, 0, 0};
}

// An ISO media file's first box (ftyp): 8 bytes of box head, the major brand and its version,
// then the compatible brands, 4 bytes each.
constexpr signature_part signature_ftyp_size = {
    signature_rule::box_size, 0, nullptr, 4, 16, 4096, 4};

constexpr signature_kind signature_kinds[] = {
    {"a PNG picture", false, 1, {signature_at(0, "\x89PNG\r\n\x1A\n")}},
    // JFIF, Exif, ICC profile, SPIFF, Photoshop, Adobe, a comment, or the quantisation table of a
    // file without a header segment.
    {"a JPEG picture",
     false,
     2,
     {signature_at(0, "\xFF\xD8\xFF"), signature_one_of(3, "\xE0\xE1\xE2\xE8\xED\xEE\xFE\xDB")}},
    {"a GIF picture",
     false,
     3,
     {signature_at(0, "GIF8"), signature_one_of(4, "79"), signature_at(5, "a")}},
    {"a WebP picture", false, 2, {signature_at(0, "RIFF"), signature_at(8, "WEBP")}},
    {"a WAV sound file", false, 2, {signature_at(0, "RIFF"), signature_at(8, "WAVE")}},
    {"an AVI video", true, 2, {signature_at(0, "RIFF"), signature_at(8, "AVI ")}},
    {"an MP4 or MOV video", true, 2, {signature_ftyp_size, signature_at(4, "ftyp")}},
    {"a Matroska or WebM video", true, 1, {signature_at(0, "\x1A\x45\xDF\xA3")}},
    // The version byte of the first page: 0 in every Ogg file.
    {"an Ogg sound or video file", true, 1, {signature_at(0, "OggS\0")}},
    {"a ZIP archive", false, 1, {signature_at(0, "PK\x03\x04")}},
    {"a PDF document", false, 1, {signature_at(0, "%PDF-")}},
};

constexpr bool signature_fits_head() {
    for (const signature_kind& kind : signature_kinds)
        for (std::size_t i = 0; i < kind.part_count; ++i) {
            const signature_part& p = kind.parts[i];
            if (p.at + (p.rule == signature_rule::one_of ? 1 : p.count) > signature_head_bytes)
                return false;
        }
    return true;
}
static_assert(signature_fits_head(), "every signature fits in the head that is read");

bool signature_holds(const signature_part& p, const std::uint8_t* bytes, std::size_t n) {
    switch (p.rule) {
    case signature_rule::bytes:
        if (p.at + p.count > n) return false;
        for (std::size_t i = 0; i < p.count; ++i)
            if (bytes[p.at + i] != static_cast<std::uint8_t>(p.bytes[i])) return false;
        return true;
    case signature_rule::one_of:
        if (p.at >= n) return false;
        for (std::size_t i = 0; i < p.count; ++i)
            if (bytes[p.at] == static_cast<std::uint8_t>(p.bytes[i])) return true;
        return false;
    case signature_rule::box_size: {
        if (p.at + 4 > n) return false;
        std::uint32_t size = 0;
        for (std::size_t i = 0; i < 4; ++i)
            size = (size << 8) | bytes[p.at + i];
        return size >= p.least && size <= p.most && size % p.step == 0;
    }
    }
    return false;
}

} // namespace

std::size_t signature_kind_count() {
    return sizeof signature_kinds / sizeof signature_kinds[0];
}

const signature_kind& signature_kind_at(std::size_t i) {
    return signature_kinds[i];
}

const signature_kind* signature_match(const std::uint8_t* bytes, std::size_t n) {
    for (const signature_kind& kind : signature_kinds) {
        bool all = true;
        for (std::size_t i = 0; i < kind.part_count && all; ++i)
            all = signature_holds(kind.parts[i], bytes, n);
        if (all) return &kind;
    }
    return nullptr;
}
