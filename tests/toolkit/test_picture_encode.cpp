// Pictures as a viewer sees them, against colour sets worked out here pixel by pixel; the picture
// encoder: pictures the format can show with calm rows come back exactly (this catches a wrong
// nibble, set or value mapping, since the check goes through the player's renderer); on a natural
// picture the encoder beats the naive encoder and goes at least half of the way to the bound
// without cell limits; a still source gives identical frames, a cut is chosen afresh, a zoom
// keeps its background, and a grey is not drawn as black rows over white ones; the steady choices
// follow local motion (a still patch in a zooming picture keeps its blends), entry 0 joins a dither
// mix only where it is the nearest choice, a smooth gradient shows no cell edges, and flat cells
// beside a cell with a feature show their colour as every other flat cell does.
#include "encoder/picture_encode.h"
#include "support/landscape.h"
#include "support/picture_quality.h"
#include "support/random_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::uint8_t> blend_of(const stream_planes& p) {
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    picture_blend(p, rgb.data());
    return rgb;
}

// The palette entries of fat pixel (x, y) in set A and set B, from its 2-bit value and its cell's
// colour bytes.
void reference_pair(const stream_planes& p, int x, int y, int& a, int& b) {
    const int c = x / 4, r = y / 4;
    const int v = (p.bitmap[c * 88 + y] >> (6 - 2 * (x % 4))) & 3;
    const int ca = p.colour[r * 38 + c], cb = p.colour[836 + r * 38 + c];
    const int set_a[4] = {p.colour[1672] & 15, ca >> 4, ca & 15, 0};
    const int set_b[4] = {p.colour[1673] & 15, cb >> 4, cb & 15, 0};
    a = set_a[v];
    b = set_b[v];
}

int channel(int entry, int ch) {
    static const int rgb[16][3] = {
        {31, 31, 31},    {253, 253, 253}, {147, 68, 68},   {117, 200, 192},
        {155, 76, 173},  {91, 176, 86},   {63, 66, 173},   {240, 236, 123},
        {155, 98, 50},   {108, 79, 0},    {197, 117, 117}, {92, 92, 92},
        {134, 134, 134}, {174, 255, 170}, {119, 122, 230}, {168, 168, 168}};
    return rgb[entry][ch];
}

TEST(Picture, ScreenAndBlendFollowTheColourSetsOfEveryPixel) {
    static stream_planes p;
    random_planes(11, p);
    std::vector<std::uint8_t> screen(picture_screen_rgb_bytes), blend(picture_rgb_bytes);
    picture_screen(p, screen.data());
    picture_blend(p, blend.data());
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            int a, b;
            reference_pair(p, x, y, a, b);
            for (int ch = 0; ch < 3; ++ch) {
                ASSERT_EQ(blend[(y * 152 + x) * 3 + ch], (channel(a, ch) + channel(b, ch) + 1) / 2)
                    << x << "," << y;
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 4; ++col) {
                        const int want = channel(row % 2 ? b : a, ch);
                        ASSERT_EQ(screen[((y * 4 + row) * 608 + x * 4 + col) * 3 + ch], want)
                            << x << "," << y << " row " << row;
                    }
            }
        }
}

struct exact_case {
    const char* name;
    unsigned seed;
    int background_a, background_b; // -1: random
    bool dither;
};

class PictureEncodeExact : public ::testing::TestWithParam<exact_case> {};

TEST_P(PictureEncodeExact, ShowablePictureComesBackExactly) {
    const picture_encode_owner encoder = picture_encode_create();
    const exact_case& tc = GetParam();
    static stream_planes source, encoded;
    calm_random_planes(tc.seed, source);
    // The two background entries: random ones or the case's.
    const int bg_a = tc.background_a < 0 ? source.colour[stream_bg_a] & 15 : tc.background_a;
    const int bg_b = tc.background_b < 0 ? source.colour[stream_bg_b] & 15 : tc.background_b;
    source.colour[stream_bg_a] = static_cast<std::uint8_t>(bg_a);
    source.colour[stream_bg_b] = static_cast<std::uint8_t>(bg_b);
    const std::vector<std::uint8_t> want = blend_of(source);
    encoded = {};
    picture_encode_start(*encoder);
    picture_encode(*encoder, want.data(), encoded, {tc.dither});
    EXPECT_EQ(blend_of(encoded), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureEncodeExact,
                         ::testing::Values(exact_case{"random", 1, -1, -1, false},
                                           exact_case{"background_differs_between_sets", 2, 3, 12,
                                                      false},
                                           exact_case{"background_is_entry_0", 3, 0, 0, false},
                                           exact_case{"background_is_white", 4, 1, 1, false},
                                           exact_case{"dithered", 5, 7, 13, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureEncode, ValueThreeIsEntryZeroInBothSets) {
    const picture_encode_owner encoder = picture_encode_create();
    // A dark grey picture (entry 0) must be drawn with value 3 or with colours that are entry 0.
    std::vector<std::uint8_t> grey(picture_rgb_bytes, 31);
    static stream_planes p;
    picture_encode(*encoder, grey.data(), p, {});
    EXPECT_EQ(blend_of(p), grey);
}

TEST(PictureEncode, NaturalPictureBeatsNaiveAndGoesHalfwayToTheBound) {
    const picture_encode_owner state = picture_encode_create();
    quality_sum naive, encoder, bound;
    std::vector<std::uint8_t> source(picture_rgb_bytes), shown(picture_rgb_bytes);
    static stream_planes p;
    for (int t = 0; t < 40; t += 8) {
        landscape_frame(t, picture_width, picture_height, source.data());
        quality_naive(source.data(), p);
        quality_add(naive, source.data(), blend_of(p).data());
        picture_encode(*state, source.data(), p, {});
        quality_add(encoder, source.data(), blend_of(p).data());
        quality_bound(source.data(), shown.data());
        quality_add(bound, source.data(), shown.data());
    }
    const double n = quality_psnr(naive.plain, naive.values);
    const double e = quality_psnr(encoder.plain, encoder.values);
    const double b = quality_psnr(bound.plain, bound.values);
    EXPECT_GT(b - n, 1.0) << "the clip no longer separates the references";
    EXPECT_GE(e, n + (b - n) / 2) << "naive " << n << " encoder " << e << " bound " << b;
    EXPECT_GE(quality_psnr(encoder.blurred, encoder.values),
              quality_psnr(naive.blurred, naive.values));
}

bool same_planes(const stream_planes& a, const stream_planes& b) {
    return a.bitmap == b.bitmap && a.colour == b.colour;
}

TEST(PictureEncode, StillSourceGivesIdenticalFrames) {
    const picture_encode_owner encoder = picture_encode_create();
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    landscape_frame(0, picture_width, picture_height, source.data());
    static stream_planes first, next;
    for (const bool dither : {false, true}) {
        picture_encode_start(*encoder);
        picture_encode(*encoder, source.data(), first, {dither});
        for (int t = 1; t < 5; ++t) {
            picture_encode(*encoder, source.data(), next, {dither});
            EXPECT_TRUE(same_planes(next, first)) << "dither " << dither << " frame " << t;
        }
    }
}

TEST(PictureEncode, FrameAfterACutIsChosenAfresh) {
    const picture_encode_owner encoder = picture_encode_create();
    std::vector<std::uint8_t> before(picture_rgb_bytes), after(picture_rgb_bytes);
    landscape_pan_frame(0, picture_width, picture_height, after.data());
    static stream_planes fresh, cut;
    picture_encode_start(*encoder);
    picture_encode(*encoder, after.data(), fresh, {});
    picture_encode_start(*encoder);
    for (int t = 60; t < 75; ++t) {
        landscape_zoom_frame(t, picture_width, picture_height, before.data(), 1);
        picture_encode(*encoder, before.data(), cut, {});
    }
    picture_encode(*encoder, after.data(), cut, {});
    EXPECT_TRUE(same_planes(cut, fresh));
}

// Background changes over frames first to last of the zoom (one sample a pixel, for speed).
int zoom_switches(const picture_options& options, int first, int last) {
    const picture_encode_owner encoder = picture_encode_create();
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    static stream_planes p;
    int switches = 0, background = -1;
    picture_encode_start(*encoder);
    for (int t = first; t <= last; ++t) {
        landscape_zoom_frame(t, picture_width, picture_height, source.data(), 1);
        picture_encode(*encoder, source.data(), p, options);
        const int now = (p.colour[stream_bg_a] & 15) << 4 | (p.colour[stream_bg_b] & 15);
        switches += background >= 0 && now != background;
        background = now;
    }
    return switches;
}

TEST(PictureEncode, ZoomKeepsItsBackground) {
    // Frame by frame, the zoom switches more often in its second second than it may in six.
    EXPECT_GT(zoom_switches({false, false}, 10, 24), 3) << "the zoom no longer tempts a switch";
    EXPECT_LE(zoom_switches({}, 0, landscape_shot_frames - 1), 3);
}

TEST(PictureEncode, FlatGreyIsNotDrawnAsBlackRowsOverWhite) {
    const picture_encode_owner encoder = picture_encode_create();
    // Grey 142 is exactly the blend of entries 0 and 1 (31 and 253), rows 222 luma levels apart.
    std::vector<std::uint8_t> grey(picture_rgb_bytes, 142), first(picture_width * picture_height),
        second(first.size());
    static stream_planes p;
    for (const bool steady : {false, true}) {
        picture_encode_start(*encoder);
        picture_encode(*encoder, grey.data(), p, {false, steady});
        quality_rows(p, first.data(), second.data());
        quality_stripes stripes;
        quality_add_stripes(stripes, first.data(), second.data());
        quality_sum sum;
        quality_add(sum, grey.data(), blend_of(p).data());
        if (!steady) {
            EXPECT_EQ(stripes.striped, stripes.pixels)
                << "the blend alone no longer picks 0 over 1";
            continue;
        }
        EXPECT_EQ(stripes.striped, 0);
        EXPECT_GE(quality_psnr(sum.plain, sum.values), 28.0); // within about 10 levels
    }
}

// A zoom (most pixels move) with a still patch of 4 x 2 cells: a soft colour ramp whose channels
// wander by up to 1 level from frame to frame (x 8..23, y 8..15).
void zoom_with_still_patch(int t, std::vector<std::uint8_t>& rgb) {
    landscape_zoom_frame(t, picture_width, picture_height, rgb.data(), 1);
    unsigned seed = 12345u + static_cast<unsigned>(t) * 7919u;
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 24; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * picture_width + x) * 3];
            const int base[3] = {90 + 5 * (x - 8), 120 + 3 * (y - 8), 170 - 2 * (x - 8)};
            for (int ch = 0; ch < 3; ++ch) {
                seed = seed * 1103515245u + 12345u;
                p[ch] = static_cast<std::uint8_t>(base[ch] + static_cast<int>(seed >> 16) % 3 - 1);
            }
        }
}

// Frames of the patch whose blend differs from the frame before, over 12 frames of the zoom.
int patch_changes(const picture_options& options) {
    const picture_encode_owner encoder = picture_encode_create();
    std::vector<std::uint8_t> source(picture_rgb_bytes), before, now;
    static stream_planes p;
    int changes = 0;
    picture_encode_start(*encoder);
    for (int t = 20; t < 32; ++t) {
        zoom_with_still_patch(t, source);
        picture_encode(*encoder, source.data(), p, options);
        now = blend_of(p);
        bool changed = false;
        for (int y = 8; y < 16; ++y)
            for (int x = 8 * 3; x < 24 * 3; ++x)
                changed =
                    changed || (!before.empty() && before[y * 152 * 3 + x] != now[y * 152 * 3 + x]);
        changes += changed;
        before = now;
    }
    return changes;
}

TEST(PictureEncode, StillPatchInAZoomKeepsItsBlends) {
    EXPECT_GT(patch_changes({false, false}), 3) << "the patch no longer tempts a change";
    EXPECT_EQ(patch_changes({}), 0);
    EXPECT_EQ(patch_changes({true}), 0) << "dithered";
}

TEST(PictureEncode, DitherShowsEntryZeroOnlyWhereItIsNearest) {
    const picture_encode_owner encoder = picture_encode_create();
    // Without steady choices both ways choose the same colours; the plain picture shows each
    // pixel's nearest, so entry 0's blend may show dithered only where it shows plain.
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    static stream_planes plain, dithered;
    int black = 0, wrong = 0;
    for (int t = 0; t < 40; t += 13) {
        landscape_frame(t, picture_width, picture_height, source.data());
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(source[i] * 3 / 5); // a darker evening
        picture_encode_start(*encoder);
        picture_encode(*encoder, source.data(), plain, {false, false});
        picture_encode_start(*encoder);
        picture_encode(*encoder, source.data(), dithered, {true, false});
        ASSERT_EQ(plain.colour, dithered.colour) << "frame " << t;
        const std::vector<std::uint8_t> a = blend_of(plain), b = blend_of(dithered);
        for (std::size_t i = 0; i < a.size(); i += 3) {
            const bool plain_black = a[i] == 31 && a[i + 1] == 31 && a[i + 2] == 31;
            const bool dithered_black = b[i] == 31 && b[i + 1] == 31 && b[i + 2] == 31;
            black += plain_black;
            wrong += dithered_black && !plain_black;
        }
    }
    EXPECT_GT(black, 100) << "the pictures no longer use entry 0";
    EXPECT_EQ(wrong, 0);
}

TEST(PictureEncode, MovingGradientShowsNoCellEdges) {
    const picture_encode_owner encoder = picture_encode_create();
    // A diagonal colour ramp that moves half a level a frame, where cells that each keep their
    // own choices show as blocks: over 16 frames the luma steps across cell borders stay within
    // 12 % of the source's ratio to the steps inside cells, both ways, plain and dithered.
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    static stream_planes p;
    for (const bool dither : {false, true}) {
        quality_edges original, shown;
        picture_encode_start(*encoder);
        for (int t = 0; t < 16; ++t) {
            for (int y = 0; y < picture_height; ++y)
                for (int x = 0; x < picture_width; ++x) {
                    std::uint8_t* q =
                        &source[(static_cast<std::size_t>(y) * picture_width + x) * 3];
                    const float u = (x * 0.7f + y * 0.51f + 0.5f * t) / 170;
                    q[0] = static_cast<std::uint8_t>(40 + 60 * u);
                    q[1] = static_cast<std::uint8_t>(30 + 210 * u);
                    q[2] = static_cast<std::uint8_t>(90 + 140 * u);
                }
            quality_add_edges(original, source.data());
            picture_encode(*encoder, source.data(), p, {dither});
            quality_add_edges(shown, blend_of(p).data());
        }
        for (int d = 0; d < 2; ++d)
            EXPECT_LE(quality_edge_ratio(shown, d) / quality_edge_ratio(original, d), 1.12)
                << (d ? "vertical" : "horizontal") << ", dither " << dither;
    }
}

TEST(PictureEncode, FlatCellsOfOneColourChooseTheSameBlend) {
    const picture_encode_owner encoder = picture_encode_create();
    // A flat colour with a small feature of two other colours in every third column of cells:
    // the flat cells beside a featured one (whose own choice is a compromise) must show the flat
    // colour as every other flat cell does, blend for blend, plain and dithered.
    struct flat_case {
        const char* name;
        int flat[3], feature[2][3];
    };
    const flat_case cases[] = {
        {"sky by a cyan and grey feature", {120, 150, 200}, {{40, 160, 200}, {113, 113, 113}}},
        {"skin by a dark red and yellow feature", {200, 150, 120}, {{150, 40, 40}, {230, 200, 60}}},
        {"grey by a green and blue feature", {113, 113, 113}, {{110, 160, 100}, {40, 160, 200}}},
        {"dusk by a yellow and skin feature", {70, 60, 90}, {{230, 200, 60}, {200, 150, 120}}},
    };
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    static stream_planes p;
    for (const flat_case& tc : cases) {
        for (int y = 0; y < picture_height; ++y)
            for (int x = 0; x < picture_width; ++x) {
                const bool featured =
                    x / 4 % 3 == 2 && x % 4 >= 1 && x % 4 <= 2 && y % 4 >= 1 && y % 4 <= 2;
                const int* rgb = featured ? tc.feature[x % 4 - 1] : tc.flat;
                for (int ch = 0; ch < 3; ++ch)
                    source[(static_cast<std::size_t>(y) * picture_width + x) * 3 + ch] =
                        static_cast<std::uint8_t>(rgb[ch]);
            }
        for (const bool dither : {false, true}) {
            picture_encode_start(*encoder);
            picture_encode(*encoder, source.data(), p, {dither});
            const std::vector<std::uint8_t> blend = blend_of(p);
            // Every flat cell against the first (cell column 0, row 0), pixel for pixel.
            int differing = 0;
            for (int r = 0; r < 22; ++r)
                for (int c = 0; c < 38; ++c) {
                    if (c % 3 == 2) continue;
                    bool same = true;
                    for (int i = 0; i < 16; ++i)
                        for (int ch = 0; ch < 3; ++ch)
                            same =
                                same && blend[((r * 4 + i / 4) * 152 + c * 4 + i % 4) * 3 + ch] ==
                                            blend[((i / 4) * 152 + i % 4) * 3 + ch];
                    differing += !same;
                }
            EXPECT_EQ(differing, 0) << tc.name << (dither ? ", dithered" : "");
        }
    }
}

} // namespace

// A slow fade: the landscape brightening by one level a frame, so that every pixel stays within
// the still range of the frame before all the way. A held blend must follow the drift: after 60
// frames the picture is as bright as the same encoder makes the last frame on its own, on
// average within 3 levels of luma dithered (a held source may lag by up to 2 levels); plain,
// where a nearly still picture's calm hold adds to the lag, within 6.
TEST(PictureEncode, SlowFadeDoesNotLeaveTheHeldPictureBehind) {
    const picture_encode_owner encoder = picture_encode_create();
    const auto mean_luma = [](const std::vector<std::uint8_t>& rgb) {
        double sum = 0;
        for (std::size_t p = 0; p < rgb.size(); p += 3)
            sum += 0.299 * rgb[p] + 0.587 * rgb[p + 1] + 0.114 * rgb[p + 2];
        return sum * 3 / static_cast<double>(rgb.size());
    };
    std::vector<std::uint8_t> scene(picture_rgb_bytes), source(picture_rgb_bytes);
    landscape_frame(0, picture_width, picture_height, scene.data());
    const auto fade = [&](int t) {
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(std::min(255, scene[i] / 2 + t));
    };
    for (const bool dither : {false, true}) {
        static stream_planes p;
        picture_encode_start(*encoder);
        for (int t = 0; t < 60; ++t) {
            fade(t);
            picture_encode(*encoder, source.data(), p, {dither});
        }
        const double held = mean_luma(blend_of(p));
        picture_encode_start(*encoder);
        picture_encode(*encoder, source.data(), p, {dither});
        EXPECT_NEAR(held, mean_luma(blend_of(p)), dither ? 3.0 : 6.0)
            << (dither ? "dithered" : "plain");
    }
}

// The same bytes on any number of threads: a zoom (every cell busy, the edge pass's wavefront
// waiting on its neighbours), plain and dithered, on one thread, two and every core.
TEST(PictureEncode, ThreadsGiveTheSameBytes) {
    const picture_encode_owner encoder = picture_encode_create();
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    for (const bool dither : {false, true}) {
        std::vector<std::vector<std::uint8_t>> first;
        for (const int threads : {1, 2, 0}) {
            static stream_planes p;
            picture_encode_start(*encoder);
            for (int t = 0; t < 12; ++t) {
                landscape_zoom_frame(t, picture_width, picture_height, source.data());
                picture_options options;
                options.dither = dither;
                options.threads = threads;
                picture_encode(*encoder, source.data(), p, options);
                std::vector<std::uint8_t> bytes(p.bitmap.begin(), p.bitmap.end());
                bytes.insert(bytes.end(), p.colour.begin(), p.colour.end());
                if (threads == 1)
                    first.push_back(bytes);
                else
                    EXPECT_EQ(bytes, first[t])
                        << threads << " threads, frame " << t << (dither ? ", dithered" : "");
            }
        }
    }
}

// States whose helper threads are kept between pictures: each one started on four threads and
// freed after two pictures (its helpers ended), over and over, gives the bytes of one thread.
TEST(PictureEncode, StatesFreedWithTheirThreads) {
    std::vector<std::uint8_t> source(picture_rgb_bytes);
    std::vector<std::vector<std::uint8_t>> first;
    for (int round = 0; round < 20; ++round) {
        const picture_encode_owner encoder = picture_encode_create();
        for (int t = 0; t < 2; ++t) {
            static stream_planes p;
            landscape_zoom_frame(t, picture_width, picture_height, source.data());
            picture_options options;
            options.threads = round == 0 ? 1 : 4;
            picture_encode(*encoder, source.data(), p, options);
            std::vector<std::uint8_t> bytes(p.bitmap.begin(), p.bitmap.end());
            bytes.insert(bytes.end(), p.colour.begin(), p.colour.end());
            if (round == 0)
                first.push_back(bytes);
            else
                EXPECT_EQ(bytes, first[t]) << "round " << round << ", frame " << t;
        }
    }
}
