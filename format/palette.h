// The picture's 16 colours: player_palette as 0xAARRGGBB words (the top byte is not used), and
// the same colours split once into red, green and blue bytes for whoever shows them (the screen's
// colour table, the toolkit's pictures).
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::array<std::uint32_t, 16> player_palette = {
    0xFF1F1F1F, 0xFFFDFDFD, 0xFF934444, 0xFF75C8C0, 0xFF9B4CAD, 0xFF5BB056, 0xFF3F42AD, 0xFFF0EC7B,
    0xFF9B6232, 0xFF6C4F00, 0xFFC57575, 0xFF5C5C5C, 0xFF868686, 0xFFAEFFAA, 0xFF777AE6, 0xFFA8A8A8,
};

struct palette_colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

constexpr std::array<palette_colour, 16> palette_split(const std::array<std::uint32_t, 16>& words) {
    std::array<palette_colour, 16> out{};
    for (std::size_t i = 0; i < words.size(); ++i)
        out[i] = {static_cast<std::uint8_t>((words[i] >> 16) & 0xFF),
                  static_cast<std::uint8_t>((words[i] >> 8) & 0xFF),
                  static_cast<std::uint8_t>(words[i] & 0xFF)};
    return out;
}

inline constexpr std::array<palette_colour, 16> palette_colours = palette_split(player_palette);

// Luma of a palette entry, 0.299 R + 0.587 G + 0.114 B, in levels 0..255.
constexpr double palette_luma(int entry) {
    const palette_colour& c = palette_colours[static_cast<std::size_t>(entry)];
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

// A palette entry other than e whose luma lies within 48 levels of e's, picked by n among them in
// entry order. A pixel whose set A and set B entries are such partners shows calm rows (no
// stripes), and the picture encoder gives such pictures back exactly: the demo's test stream and
// the tests' fixtures are drawn with them.
inline int calm_partner(int e, unsigned n) {
    int partners[16], count = 0;
    for (int i = 0; i < 16; ++i) {
        const double apart = palette_luma(i) - palette_luma(e);
        if (i != e && apart <= 48 && apart >= -48) partners[count++] = i;
    }
    return partners[n % static_cast<unsigned>(count)];
}
