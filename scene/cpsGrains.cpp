#include "scene/cpsGrains.h"

#include "scene/cpsLanes.h"

#include <cmath>

#if defined(__SSE2__)
namespace
{

using namespace cpsLanes;

// steps of the generator at once: after k steps from s it holds times[k] × s + plus[k]
struct Jumps
{
    uint32_t times[13], plus[13];
    Jumps()
    {
        times[0] = 1;
        plus[0] = 0;
        for (int k = 1; k < 13; k++)
        {
            times[k] = times[k - 1] * 69069u;
            plus[k] = plus[k - 1] * 69069u + 1u;
        }
    }
};
const Jumps kJumps;

// cRandom::Float(1) of four generator states: the state as a float (exactly rounded: its two halves are
// exact and their sum rounds once), times 2^-32, and never 1
__m128 Uniform(__m128i seed)
{
    __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(seed, 16)), _mm_set1_ps(65536.0f));
    __m128 low = _mm_cvtepi32_ps(_mm_and_si128(seed, _mm_set1_epi32(0xFFFF)));
    __m128 r = _mm_mul_ps(_mm_add_ps(high, low), _mm_set1_ps(1.0f / 4294967296.0f));
    return Select(_mm_cmpge_ps(r, _mm_set1_ps(1.0f)), _mm_set1_ps(std::nextafter(1.0f, 0.0f)), r);
}

// cpsGrains::Wrap for the lanes in live, each lane outside the range wrapped on its own
__m128 WrapLanes(__m128 value, float lo, float hi, int live)
{
    __m128 inside = _mm_and_ps(_mm_cmpge_ps(value, _mm_set1_ps(lo)), _mm_cmple_ps(value, _mm_set1_ps(hi)));
    int outside = ~_mm_movemask_ps(inside) & live;
    if (outside == 0) return value;
    Unpacked lanes(value);
    for (int j = 0; j < 4; j++)
        if (outside & (1 << j)) lanes.lane[j] = cpsGrains::Wrap(lanes.lane[j], lo, hi);
    return _mm_load_ps(lanes.lane);
}

} // namespace
#endif

cpsGrains::cpsGrains() : alphaMaximum(128.0f)
{
    SetBounds(cBox(cVector3(-70, -180, -60), cVector3(100, 100, 10)));
    worldSpace = true;
}

void cpsGrains::ResetParticles(uint16_t first, uint16_t last)
{
    const cVector3& lo = worldBounds.min;
    const cVector3& hi = worldBounds.max;
    int end = last < particles.GetCount() ? last : particles.GetCount();
    if (end > motion.GetCount()) end = motion.GetCount();
    // the order of the draws is part of the placement: the same seed gives the same grains
    for (int i = first; i < end; i++)
    {
        cParticle& p = particles[i];
        p = particleTemplate;
        p.position.z = lo.z + random.Float(1.0f) * (hi.z - lo.z);
        p.position.y = lo.y + random.Float(1.0f) * (hi.y - lo.y);
        p.position.x = lo.x + random.Float(1.0f) * (hi.x - lo.x);
        p.width = p.height = 6 + 9 * random.Float(1.0f);
        p.alive = true;
        p.colour = 0xCF788070u + uint32_t(random.IntBelow(0x40));
        p.rotation = 0;
        p.frame = random.IntBelow(100) < 50 ? 2 : 3;
        cDynamicParticle& m = motion[i];
        m.velocity.y = 8 * random.Float(1.0f) - 4;
        m.velocity.x = 8 * random.Float(1.0f) - 4;
        m.velocity.z = 4;
        m.spin = 0;
    }
    alphaMaximum = 128.0f;
    rebuild = true;
}

float cpsGrains::WrapOutside(float value, float lo, float hi)
{
    float extent = hi - lo;
    if (!(extent > 0) || !std::isfinite(extent) || std::isinf(value))
        return value > hi ? hi : value < lo ? lo : value;
    // a grain rarely leaves the box by more than an extent: step as the drift needs, then finish by the
    // remainder, which a far-off coordinate would otherwise take millions of steps to reach
    for (int step = 0; step < 4 && value > hi; step++)
        value -= extent;
    for (int step = 0; step < 4 && value < lo; step++)
        value += extent;
    if (value > hi)
    {
        // value - hi = whole extents + r: stepping ends r above the bottom, or on the top when r is 0
        float r = std::fmod(value - hi, extent);
        return r == 0 ? hi : hi - extent + r;
    }
    if (value < lo)
    {
        float r = std::fmod(lo - value, extent);
        return r == 0 ? lo : lo + extent - r;
    }
    return value;
}

void cpsGrains::Animate(float dt)
{
    // each grain is aged and moved, then wrapped, faded and jittered: one pass, four grains at a time in the
    // order of the slots, so the draws come in the order two passes would take them
    const cVector3& lo = worldBounds.min;
    const cVector3& hi = worldBounds.max;
    float height = hi.z - lo.z;
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
#if defined(__SSE2__)
    ForLive(slots, n,
            [&](const Group& g)
            {
                Motion s = LoadMotion(slots, records, g);
                cpsLanes::Advance(s, dt);
                // the grains that live on
                int live = _mm_movemask_ps(s.alive) & ((1 << g.count) - 1);
                s.x = WrapLanes(s.x, lo.x, hi.x, live);
                s.y = WrapLanes(s.y, lo.y, hi.y, live);
                s.z = WrapLanes(s.z, lo.z, hi.z, live);
                __m128 alpha = _mm_set1_ps(alphaMaximum);
                if (height > 0)
                    alpha = _mm_mul_ps(
                        _mm_sub_ps(_mm_set1_ps(1.0f),
                                   _mm_div_ps(_mm_sub_ps(s.z, _mm_set1_ps(lo.z)), _mm_set1_ps(height))),
                        alpha);
                Unpacked bytes(AlphaByte(alpha));
                // three draws for each of them in slot order, z, y then x
                alignas(16) uint32_t draws[3][4] = {};
                uint32_t seed = random.seed;
                int taken = 0;
                for (int j = 0; j < 4; j++)
                    if (live & (1 << j))
                    {
                        for (int d = 0; d < 3; d++)
                            draws[d][j] = kJumps.times[taken + d + 1] * seed + kJumps.plus[taken + d + 1];
                        taken += 3;
                    }
                random.seed = kJumps.times[taken] * seed + kJumps.plus[taken];
                auto jitter = [&](__m128 v, int d)
                {
                    __m128 r = Uniform(_mm_load_si128(reinterpret_cast<const __m128i*>(draws[d])));
                    __m128 step = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.8f), r), _mm_set1_ps(0.4f));
                    return Select(s.alive, _mm_add_ps(v, step), v);
                };
                s.vz = jitter(s.vz, 0);
                s.vy = jitter(s.vy, 1);
                s.vx = jitter(s.vx, 2);
                StoreMotion(slots, records, g, s);
                StoreRows(records, g, 0, s.spin, s.vx, s.vy, s.vz);
                for (int j = 0; j < g.count; j++)
                    if (live & (1 << j))
                    {
                        cParticle& p = slots[g.slot[j]];
                        p.colour = (bytes.Bits(j) << 24) | (p.colour & 0x00FFFFFFu);
                    }
            });
#else
    for (int i = 0; i < n; i++)
    {
        cParticle& p = slots[i];
        if (!p.alive) continue;
        cDynamicParticle& m = records[i];
        Advance(p, m, dt);
        if (!p.alive) continue;
        p.position.x = Wrap(p.position.x, lo.x, hi.x);
        p.position.y = Wrap(p.position.y, lo.y, hi.y);
        p.position.z = Wrap(p.position.z, lo.z, hi.z);
        float alpha = height > 0 ? (1 - (p.position.z - lo.z) / height) * alphaMaximum : alphaMaximum;
        uint32_t a = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
        p.colour = (a << 24) | (p.colour & 0x00FFFFFFu);
        m.velocity.z += 0.8f * random.Float(1.0f) - 0.4f;
        m.velocity.y += 0.8f * random.Float(1.0f) - 0.4f;
        m.velocity.x += 0.8f * random.Float(1.0f) - 0.4f;
    }
#endif
    rebuild = true;
    cModel::Animate(dt);
}
