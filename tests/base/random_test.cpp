// The linear congruential generator: its sequence and the ranges of its draws.
#include "base/cRandom.h"

#include <gtest/gtest.h>

TEST(Random, SequenceFromZero)
{
    cRandom r(0);
    r.Float(1);
    EXPECT_EQ(r.seed, 1u);
    r.Float(1);
    EXPECT_EQ(r.seed, 69070u);
    r.Float(1);
    EXPECT_EQ(r.seed, 69070u * 69069u + 1u);
}

TEST(Random, DrawsFromTheSeed)
{
    cRandom r(0x80000000u); // the next seed is 0x80000001
    EXPECT_FLOAT_EQ(r.Float(10), 5.0f);
    r.seed = 0x7fffffffu; // next: 0x7fffffff × 69069 + 1 mod 2^32
    uint32_t next = 0x7fffffffu * 69069u + 1u;
    EXPECT_EQ(r.IntRange(3, 9), static_cast<int>(3 + next % 7));
    r.seed = 0x7fffffffu;
    EXPECT_EQ(r.IntBelow(1000), static_cast<int>((next >> 1) % 1000));
    r.seed = 0x7fffffffu;
    EXPECT_FLOAT_EQ(r.FloatRange(-1, 1), static_cast<float>(-1 + 2 * (next / 4294967296.0)));
}

TEST(Random, IntRangeOfOneValueDoesNotStep)
{
    cRandom r(1234);
    EXPECT_EQ(r.IntRange(5, 5), 5);
    EXPECT_EQ(r.seed, 1234u);
    EXPECT_EQ(r.IntRange(-10, -10), -10);
}

TEST(Random, RangesHold)
{
    cRandom r(99);
    for (int i = 0; i < 20000; i++)
    {
        float f = r.Float(3);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 3);
        float g = r.FloatRange(-2, 5);
        EXPECT_GE(g, -2);
        EXPECT_LT(g, 5);
        int below = r.IntBelow(7);
        EXPECT_GE(below, 0);
        EXPECT_LT(below, 7);
        int in = r.IntRange(-3, 3);
        EXPECT_GE(in, -3);
        EXPECT_LE(in, 3);
    }
    // the seed just below 2^32 must not round up to the open end
    cRandom top(0);
    top.seed = 0xb43ab1f6u; // steps to 0xffffffff
    float f = top.Float(1);
    EXPECT_EQ(top.seed, 0xffffffffu);
    EXPECT_LT(f, 1.0f);
    // over the whole 32-bit range the span wraps to 0: the draw is the new seed moved down by 2^31
    r.seed = 0x7fffffffu;
    uint32_t next = 0x7fffffffu * 69069u + 1u;
    EXPECT_EQ(r.IntRange(INT32_MIN, INT32_MAX), static_cast<int>(next + 0x80000000u));
    EXPECT_EQ(r.seed, next);
}

TEST(Random, IntScaledTakesTheHighBitsOfOneStep)
{
    struct Case
    {
        uint32_t next; // the seed after the step
        int lo, hi, expected;
    };
    const Case cases[] = {
        {0x00000000u, 0, 3, 0}, {0x3fffffffu, 0, 3, 0},  {0x40000000u, 0, 3, 1},
        {0xffffffffu, 0, 3, 3}, {0xffffffffu, -5, 5, 5}, {0x80000000u, INT32_MIN, INT32_MAX, 0},
        {0x12345678u, 7, 7, 7}, // one value still steps
        {0x12345678u, 9, 2, 9}, // a range that ends before it starts gives its start
    };
    for (const Case& c : cases)
    {
        cRandom r(0);
        r.seed = (c.next - 1u) * 0xa5e2a705u; // the inverse of 69069 modulo 2^32: the step lands on next
        EXPECT_EQ(r.IntScaled(c.lo, c.hi), c.expected) << std::hex << c.next;
        EXPECT_EQ(r.seed, c.next);
    }
    // the low bits of successive seeds cycle with period 4; the high bits do not, so every cell comes up
    // even when every other step is taken
    cRandom r(12345);
    bool seen[4] = {};
    for (int i = 0; i < 64; i++)
    {
        r.Float(1);
        seen[r.IntScaled(0, 3)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}
