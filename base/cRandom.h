// A 32-bit linear congruential generator, seed = seed × 69069 + 1, one state per owner so that owners
// never disturb each other's sequences. Not for anything that needs unpredictability.
#pragma once

#include <cstdint>

class cRandom
{
public:
    cRandom(uint32_t seed = 0) : seed(seed) {}

    float Float(float scale);           // [0, scale)
    float FloatRange(float a, float b); // [a, b)
    int IntRange(int lo, int hi);       // lo to hi inclusive; lo == hi does not step
    int IntBelow(int n);                // 0 to n - 1
    int IntScaled(int lo, int hi);      // lo to hi inclusive from the high bits of one step; hi < lo gives lo

    uint32_t seed;

private:
    uint32_t Step() { return seed = seed * 69069u + 1u; }
};
