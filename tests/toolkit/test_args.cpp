// The values the programs' options take: times, decimal numbers, track numbers and counts.
#include "encoder/args.h"

#include <gtest/gtest.h>

namespace {

// Each table row goes through one parser, which reports acceptance by its result and hands the
// value back through its second argument. Values are compared only for accepted texts, so the 0 in
// a refused row is just filler.
TEST(OptionValues, TimesNumbersTracksAndCounts) {
    struct time_case {
        const char* text;
        bool ok;
        double seconds;
    };
    // Fields weigh 3600, 60 and 1 from the left: "0:01:30.25" is 60 + 30.25 = 90.25. The leading
    // field may pass 59 ("90:00" is 5400) but a later one may not ("1:60"), and only the last may
    // carry a fraction.
    const time_case times[] = {
        {"0", true, 0},          {"90", true, 90},      {"1.5", true, 1.5},
        {".5", true, 0.5},       {"1:30", true, 90},    {"0:01:30.25", true, 90.25},
        {"2:00:00", true, 7200}, {"90:00", true, 5400}, {"", false, 0},
        {"-1", false, 0},        {"1:60", false, 0},    {"1:2:3:4", false, 0},
        {"1.5:00", false, 0},    {"1..5", false, 0},    {"1e3", false, 0},
        {"inf", false, 0},       {"1:", false, 0},      {":30", false, 0},
        {"1,5", false, 0},       {"0x10", false, 0},
    };
    for (const time_case& c : times) {
        double s = -1;
        EXPECT_EQ(args_seconds(c.text, s), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.text;
        }
    }
    struct decimal_case {
        const char* text;
        bool ok;
        double value;
    };
    // One leading sign is accepted here, unlike in times, but no unit after the number.
    const decimal_case decimals[] = {
        {"-6", true, -6}, {"+1.5", true, 1.5}, {"3", true, 3},    {"-", false, 0},
        {"", false, 0},   {"6dB", false, 0},   {"--6", false, 0}, {"nan", false, 0},
    };
    for (const decimal_case& c : decimals) {
        double v = 0;
        EXPECT_EQ(args_decimal(c.text, v), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    int track = -1;
    EXPECT_TRUE(args_index("0", track) && track == 0);
    EXPECT_TRUE(args_index("12", track) && track == 12);
    // Track numbers are digits alone: even the plus sign that args_decimal takes is refused, and
    // so is 10000.
    for (const char* bad : {"", "-1", "1.0", "a", "10000", "+1"})
        EXPECT_FALSE(args_index(bad, track)) << bad;
    int count = -1;
    EXPECT_TRUE(args_count("1", count) && count == 1);
    EXPECT_TRUE(args_count("999999999", count) && count == 999999999);
    // Counts start at 1, where track numbers start at 0, and end at nine digits, which still fit a
    // 32-bit int.
    for (const char* bad : {"", "0", "-3", "x", "2.5", "1000000000", "+1"})
        EXPECT_FALSE(args_count(bad, count)) << bad;
}

} // namespace
