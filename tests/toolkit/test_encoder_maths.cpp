// The encoder's own maths (the linear-light table, the cube root, the gain), which stand in for
// the C library's so that every platform encodes the same bytes: each against the library's
// result in double precision, rounded to float.
#include "encoder/oklab.h"
#include "encoder/sound.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// How many floats lie between a and b (0: the same float).
long ulps(float a, float b) {
    std::int32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return std::labs(static_cast<long>(x) - static_cast<long>(y));
}

} // namespace

// The curve as the encoder computed it before the table, in float with glibc's powf (these tests
// run on Linux): the same values, so the table changed no stream made on Linux.
TEST(EncoderMaths, LinearTableFollowsTheSrgbCurve) {
    for (int v = 0; v < 256; ++v) {
        const float c = v / 255.0f;
        const float want = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        EXPECT_EQ(oklab_linear_table[v], want) << "value " << v;
    }
}

TEST(EncoderMaths, CubeRootIsTheFloatNearestTheTrueOne) {
    struct row {
        float x, want;
    };
    // Exact cubes, the ends of the float range, a denormal, and what is not above 0.
    const row rows[] = {{1, 1},
                        {8, 2},
                        {27, 3},
                        {0.125f, 0.5f},
                        {1e-30f, 1e-10f},
                        {FLT_MAX, static_cast<float>(std::cbrt(double(FLT_MAX)))},
                        {FLT_MIN, static_cast<float>(std::cbrt(double(FLT_MIN)))},
                        {1e-40f, static_cast<float>(std::cbrt(double(1e-40f)))},
                        {0, 0},
                        {-8, 0},
                        {NAN, 0}};
    for (const row& r : rows)
        EXPECT_EQ(oklab_cbrt(r.x), r.want) << "x = " << r.x;
    // The colours the encoder meets: mixes of linear light in 0..1.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    long off = 0;
    for (int i = 0; i < 200000; ++i) {
        const float x = unit(random);
        const long d = ulps(oklab_cbrt(x), static_cast<float>(std::cbrt(double(x))));
        ASSERT_LE(d, 1) << "x = " << x;
        off += d;
    }
    // Off by one only where the true root lies next to halfway between two floats.
    EXPECT_LE(off, 2);
}

TEST(EncoderMaths, GainInDecibels) {
    // Whole powers of ten come out exact; the others within a float's last bit.
    EXPECT_EQ(sound_gain(0), 1.0f);
    EXPECT_EQ(sound_gain(20), 10.0f);
    EXPECT_EQ(sound_gain(-20), 0.1f);
    EXPECT_EQ(sound_gain(60), 1000.0f);
    EXPECT_EQ(sound_gain(-60), 0.001f);
    for (const double db : {-59.9, -12.5, -6.0, -3.0, -0.1, 0.1, 3.0, 6.0, 12.5, 59.9})
        EXPECT_LE(ulps(sound_gain(db), static_cast<float>(std::pow(10.0, db / 20))), 1)
            << db << " dB";
}
