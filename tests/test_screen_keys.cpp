// last_key bookkeeping across message pumps, including a tap within one pump and an Escape
// followed by other keys within one pump.
#include "screen/screen.h"
#include "screen/screen_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each pump is a string of events: a letter is a key-down of that code, '^' a key-up of any key.
// The result is last_key after every pump.
std::vector<int> run(const std::vector<std::string>& pumps) {
    screen_keys_reset();
    std::vector<int> seen;
    for (const std::string& pump : pumps) {
        screen_keys_pump_begin();
        for (char e : pump) {
            if (e == '^')
                screen_keys_up();
            else
                screen_keys_down(e);
        }
        seen.push_back(last_key);
    }
    return seen;
}

TEST(Keys, LastKeyAcrossPumps) {
    struct Case {
        const char* name;
        std::vector<std::string> pumps;
        std::vector<int> want;
    } cases[] = {
        {"nothing", {"", ""}, {-1, -1}},
        {"held key keeps its code, repeats store it again", {"A", "", "AA", ""}, {65, 65, 65, 65}},
        {"release in a later pump", {"A", "^", ""}, {65, -1, -1}},
        {"tap within one pump is seen once", {"A^", "", ""}, {65, -1, -1}},
        {"tap then a new key in the next pump", {"A^", "B"}, {65, 66}},
        {"any release clears, even with another key down", {"A", "B", "^"}, {65, 66, -1}},
        {"two taps in one pump leave the last", {"A^B^", ""}, {66, -1}},
        {"press after release in one pump", {"A", "^B"}, {65, 66}},
        // "\033" is Escape (27).
        {"escape tap then a tap in one pump: escape first, the key next",
         {"\033^A^", "", ""},
         {27, 65, -1}},
        {"escape then a key held down in one pump", {"\033A", ""}, {27, 65}},
        {"escape then taps of two keys in one pump: the last one next",
         {"\033A^B^", "", ""},
         {27, 66, -1}},
        {"escape then a release in one pump", {"A", "\033^", ""}, {65, 27, -1}},
        {"keys held back from one pump, then a key in the next",
         {"\033^A^", "B", ""},
         {27, 66, 66}},
        {"keys before escape in its pump change nothing", {"A^\033^", ""}, {27, -1}},
        {"escape again in the keys held back", {"\033^A^\033", "B", ""}, {27, 27, 66}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.pumps), c.want) << c.name;
}

} // namespace

namespace {

// The queue: every key-down in the order it came, within a pump and across pumps, Escape's held
// back keys included, each with its repeat flag; full, it drops the newest until it is read.
TEST(Keys, QueueKeepsEveryPressInOrder) {
    struct Event {
        int vk; // 0: a key-up; -1: the start of a pump
        bool repeat = false;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Event> want; // the presses read after the events
    } cases[] = {
        {"two taps in one pump", {{-1}, {'A'}, {0}, {'B'}, {0}}, {{'A'}, {'B'}}},
        {"across pumps, repeats marked",
         {{-1}, {'A'}, {-1}, {'A', true}, {-1}, {'A', true}, {0}},
         {{'A'}, {'A', true}, {'A', true}}},
        {"escape and the keys after it in one pump, at once",
         {{-1}, {27}, {0}, {'A'}, {0}},
         {{27}, {'A'}}},
        {"nothing", {{-1}, {0}, {-1}}, {}},
    };
    for (const Case& c : cases) {
        screen_keys_reset();
        for (const Event& e : c.events) {
            if (e.vk == -1)
                screen_keys_pump_begin();
            else if (e.vk == 0)
                screen_keys_up();
            else
                screen_keys_down(e.vk, e.repeat);
        }
        screen_key_event got{};
        std::size_t n = 0;
        while (screen_next_key(got)) {
            ASSERT_LT(n, c.want.size()) << c.name;
            EXPECT_EQ(got.vk, c.want[n].vk) << c.name << ", press " << n;
            EXPECT_EQ(got.repeat, c.want[n].repeat) << c.name << ", press " << n;
            ++n;
        }
        EXPECT_EQ(n, c.want.size()) << c.name;
    }
}

TEST(Keys, QueueFullDropsTheNewestAndResetEmptiesIt) {
    screen_keys_reset();
    for (int i = 0; i < screen_key_queue_size + 5; ++i)
        screen_keys_down(1000 + i);
    screen_key_event got{};
    ASSERT_EQ(screen_next_key(got), 1);
    EXPECT_EQ(got.vk, 1000);
    screen_keys_down(2000); // room for one again
    int last = 0, count = 1;
    while (screen_next_key(got)) {
        last = got.vk;
        ++count;
    }
    EXPECT_EQ(count, screen_key_queue_size + 1);
    EXPECT_EQ(last, 2000);
    screen_keys_down('A');
    screen_keys_reset();
    EXPECT_EQ(screen_next_key(got), 0);
}

} // namespace
