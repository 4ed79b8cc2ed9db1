/*
 * Takes each packed colour apart a byte at a time, computes on ints and shifts the results back
 * into place.
 */
#include "base/ColorHelpers.h"

namespace
{
inline int Channel(uint32_t colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xff);
}

inline int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
} // namespace

uint32_t LerpColor(uint32_t from, uint32_t to, float f)
{
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    // a NaN weight would convert to no integer at all; it counts as 0
    int w = f == f ? static_cast<int>(f * 255.0f) : 0;
    // The weights add up to 255 but the shift divides by 256, so 255 blended with 255 gives 65025
    // >> 8 = 254 at any weight, even 0 or 1.
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= static_cast<uint32_t>((Channel(from, shift) * (255 - w) + Channel(to, shift) * w) >> 8)
                  << shift;
    return result;
}

uint32_t DesaturateColor(uint32_t colour)
{
    int r = Channel(colour, 16), g = Channel(colour, 8), b = Channel(colour, 0);
    int average = (r + g + b) / 3;
    uint32_t result = colour & 0xff000000u;
    // About a quarter of the channel plus three quarters of the average: pure red has the average
    // 85, so red becomes (16065 + 16320) >> 8 = 126 and the other two 63.
    for (int shift = 0; shift < 24; shift += 8)
        result |= static_cast<uint32_t>((63 * Channel(colour, shift) + 192 * average) >> 8) << shift;
    return result;
}

uint32_t SetColorAlpha(int alpha, uint32_t colour)
{
    return (colour & 0x00ffffffu) | static_cast<uint32_t>(Clamp255(alpha)) << 24;
}

uint32_t ScaleColorAlpha(uint32_t colour, int factor)
{
    // Multiplied before the shift, so no fraction is lost early: alpha 255 with factor 128 gives
    // 32640 >> 8 = 127, and factor 256 keeps alpha exactly.
    int alpha = int(colour >> 24) * (factor < 0 ? 0 : factor > 256 ? 256 : factor) >> 8;
    return SetColorAlpha(alpha, colour);
}

uint32_t BrightenColor(uint32_t colour, int amount)
{
    uint32_t result = colour & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        // a huge amount must not overflow before the clamp
        long long v = static_cast<long long>(Channel(colour, shift)) + amount;
        result |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    }
    return result;
}
