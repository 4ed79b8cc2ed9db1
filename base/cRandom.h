// A 32-bit linear congruential generator, seed = seed × 69069 + 1, one state per owner so that owners
// never disturb each other's sequences. Not for anything that needs unpredictability.
#pragma once

#include <cmath>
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
    // one step takes the seed s to s × kTimes + kPlus (32-bit wrap)
    static constexpr uint32_t kTimes = 69069u, kPlus = 1u;

private:
    uint32_t Step() { return seed = seed * kTimes + kPlus; }
    static float Scaled(double u, float a, float b);
};

// inline: particle systems draw three of these for every grain of every frame
inline float cRandom::Float(float scale)
{
    return Scaled(Step() / 4294967296.0, 0.0f, scale);
}

inline float cRandom::FloatRange(float a, float b)
{
    return Scaled(Step() / 4294967296.0, a, b);
}

// u = seed / 2^32, exact in double; rounding the product to float could reach the open end, which stays out
inline float cRandom::Scaled(double u, float a, float b)
{
    float r = static_cast<float>(a + (static_cast<double>(b) - a) * u);
    if (a < b && r >= b)
        r = std::nextafter(b, a);
    else if (a > b && r <= b)
        r = std::nextafter(b, a);
    return r;
}
