#include "scene/cpsGrains.h"

#include <cmath>

namespace
{

// the generator's state after k steps from s is times[k] × s + plus[k] (32-bit wrap)
struct Jumps
{
    uint32_t times[4], plus[4];
    constexpr Jumps() : times{1}, plus{0}
    {
        for (int k = 1; k < 4; k++)
        {
            times[k] = times[k - 1] * cRandom::kTimes;
            plus[k] = plus[k - 1] * cRandom::kTimes + cRandom::kPlus;
        }
    }
};
constexpr Jumps kJumps;

} // namespace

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
    // each grain is aged and moved, then wrapped, faded and jittered: one pass, particle by particle, in the
    // order of the slots, so the draws come in the order two passes would take them
    const cVector3& lo = worldBounds.min;
    const cVector3& hi = worldBounds.max;
    float height = hi.z - lo.z;
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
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
        // the three draws, z, y then x, each from the state before this grain: the next grain waits for
        // one jump of the generator, not for three steps in a row
        uint32_t seed = random.seed;
        cRandom z(seed), y(kJumps.times[1] * seed + kJumps.plus[1]),
            x(kJumps.times[2] * seed + kJumps.plus[2]);
        random.seed = kJumps.times[3] * seed + kJumps.plus[3];
        m.velocity.z += 0.8f * z.Float(1.0f) - 0.4f;
        m.velocity.y += 0.8f * y.Float(1.0f) - 0.4f;
        m.velocity.x += 0.8f * x.Float(1.0f) - 0.4f;
    }
    rebuild = true;
    cModel::Animate(dt);
}
