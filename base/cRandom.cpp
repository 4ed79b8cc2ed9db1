#include "base/cRandom.h"

int cRandom::IntRange(int lo, int hi)
{
    if (hi == lo) return lo;
    uint32_t s = Step();
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    // the full 32-bit range wraps the span to 0
    uint32_t offset = span ? s % span : s;
    return static_cast<int>(static_cast<uint32_t>(lo) + offset);
}

int cRandom::IntBelow(int n)
{
    uint32_t s = Step();
    if (n <= 0) return 0;
    return static_cast<int>((s >> 1) % static_cast<uint32_t>(n));
}

int cRandom::IntScaled(int lo, int hi)
{
    uint32_t s = Step();
    if (hi <= lo) return lo;
    // the low bits of this generator repeat within a few steps: the span scales the whole state instead
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1u;
    return int(int64_t(lo) + int64_t((uint64_t(s) * span) >> 32));
}
