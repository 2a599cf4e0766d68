#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/win32.h"

namespace {

TEST(Rand, StaysWithin0To32767AndCoversTheRange)
{
    static_assert(RAND_MAX == 32767);
    srand(12345);
    int lo = 32767, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_LT(lo, 16);
    EXPECT_GT(hi, 32750);
    // The game's index arithmetic: r * n / 32768 always a valid index.
    srand(7);
    for (int i = 0; i < 10000; ++i)
        ASSERT_LT(rand() * 5 / 32768, 5);
}

TEST(Rand, SameSeedSameSequence)
{
    srand(1);
    // Seed 1 is also the start-up state: the first values of the sequence
    // are fixed, so whatever the game draws before seeding is the same every run.
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    std::vector<int> a, b;
    srand(987654321u);
    for (int i = 0; i < 50; ++i)
        a.push_back(rand());
    srand(987654321u);
    for (int i = 0; i < 50; ++i)
        b.push_back(std::rand());
    EXPECT_EQ(a, b);
    srand(987654322u);
    EXPECT_NE(rand(), a[0]);
}

}  // namespace
