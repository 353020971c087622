// The signatures of well-known formats: a stream has no header, so a picture, a video or an
// archive given by mistake would play as full-scale noise. The table is written once, here and in
// signature.cpp: the player refuses a file that begins with one, the encoder never writes a
// stream that does, and the web page's table is generated from it at build time
// (web/page_signatures_web.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

enum class signature_rule {
    bytes,   // the `count` bytes of `bytes` stand at `at`
    one_of,  // the byte at `at` is one of the `count` bytes of `bytes`
    box_size // the big-endian 32-bit number at `at` is in [least, most] and a multiple of `step`
};

struct signature_part {
    signature_rule rule;
    std::size_t at;
    const char* bytes; // bytes, one_of: the bytes (they may hold zeros)
    std::size_t count;
    std::uint32_t least, most, step; // box_size
};

constexpr std::size_t signature_parts_max = 3;

struct signature_kind {
    const char* what; // "a PNG picture": what such a file is, for the messages
    bool video; // a video or sound file that sorvel-encode makes a stream of (the page says so)
    std::size_t part_count;
    signature_part parts[signature_parts_max];
};

// The first bytes that every signature fits in.
constexpr std::size_t signature_head_bytes = 12;

// The table, in the order it is tried: its size, and kind i of it.
std::size_t signature_kind_count();
const signature_kind& signature_kind_at(std::size_t i);

// The words around a kind's name in the line that refuses such a file: "NAME" + looks_like + what
// + not_a_stream ("holiday.png: this looks like a PNG picture, not a stream; ...").
constexpr const char signature_looks_like[] = ": this looks like ";
constexpr const char signature_not_a_stream[] =
    ", not a stream; sorvel-encode makes streams from pictures and videos";

// The kind whose whole signature the first n bytes hold, or nullptr (also when n is too short for
// it).
const signature_kind* signature_match(const std::uint8_t* bytes, std::size_t n);
