#include "scene/cpeSimplePointEmitter.h"

#include "scene/cpsDynamic.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265358979323846f;
}

cpeSimplePointEmitter::cpeSimplePointEmitter()
    : position(0, 0, 0), velocity(0, 0, 0), positionSpread(0), velocitySpread(0), random(0xEA38A250u),
      velocitySpreadMode(SPREAD_BALL), positionSpreadMode(SPREAD_BALL), firstFrame(-1), lastFrame(-1)
{
}

void cpeSimplePointEmitter::SetPosition(const cVector3& p, float spread)
{
    position = p;
    positionSpread = spread;
    positionSpreadMode = SPREAD_BALL;
}

void cpeSimplePointEmitter::SetVelocity(const cVector3& v, float spread, int mode)
{
    velocity = v;
    velocitySpread = spread;
    velocitySpreadMode = mode;
}

void cpeSimplePointEmitter::SetFrameRange(int first, int last)
{
    firstFrame = first;
    lastFrame = last;
}

namespace
{

// an offset of the spread mode and radius, drawn from random in the order position magnitude (but for a
// ring), elevation (a ball only) and azimuth
inline cVector3 SpreadFrom(cRandom& random, int mode, float radius)
{
    float rho = mode == cpeSimplePointEmitter::SPREAD_RING ? radius : random.Float(1.0f) * radius;
    float elevation = 0;
    if (mode == cpeSimplePointEmitter::SPREAD_BALL) elevation = random.Float(1.0f) * kPi - kPi / 2;
    float azimuth = random.Float(1.0f) * 2 * kPi - kPi;
    float ca = std::cos(azimuth), sa = std::sin(azimuth);
    if (mode == cpeSimplePointEmitter::SPREAD_BALL)
    {
        float ce = std::cos(elevation), se = std::sin(elevation);
        return cVector3(rho * ca * ce, rho * sa, -rho * ca * se);
    }
    return cVector3(rho * ca, rho * sa, 0);
}

} // namespace

void cpeSimplePointEmitter::Emit(cParticleSystem* system, int count)
{
    if (!system || count <= 0) return;
    cpsDynamic* dynamic = system->AsDynamic();
    cDynamicParticle none = {};
    const cDynamicParticle m = dynamic ? dynamic->GetMotionTemplate() : none;
    cDynamicParticle* motion = dynamic ? dynamic->GetMotionToWrite() : nullptr;
    const int motionCount = dynamic ? dynamic->GetMotionCount() : 0;
    cParticle* slots = system->GetSlotsToWrite();
    // what every particle of this call shares: the template with the emitter's colour and scale, and the
    // emitter's settings, in locals that the slot stores cannot change. The generator is a local copy,
    // put back when the call ends
    cParticle p = system->GetTemplate();
    p.baseColour = baseColour;
    p.scale = scale;
    p.alive = true;
    const int8_t templateFrame = p.frame;
    const cVector3 at = position, base = velocity;
    const float atSpread = positionSpread, baseSpread = velocitySpread;
    const int atMode = positionSpreadMode, baseMode = velocitySpreadMode;
    // a range that ends before it starts has no cell to choose: the template's frame stays. The cell is
    // taken from the high bits of the draw: its low bits come round in step with the other draws, and
    // would give every particle of an emitter the same few cells
    const bool ranged = firstFrame != -1 && lastFrame != -1 && lastFrame >= firstFrame;
    const bool drawsFrame = ranged && firstFrame != lastFrame;
    const int first = firstFrame, last = lastFrame;
    const float life = m.lifetime;
    cRandom draws = random;
    // the draws of one particle come in a fixed order (position spread, velocity spread, lifetime, frame):
    // the same start gives the same particles
    for (int i = 0; i < count; i++)
    {
        p.position = at;
        cVector3 u = base;
        if (atSpread != 0)
        {
            cVector3 offset = SpreadFrom(draws, atMode, atSpread);
            p.position = cVector3(at.x + offset.x, at.y + offset.y, at.z + offset.z);
        }
        if (baseSpread != 0)
        {
            cVector3 offset = SpreadFrom(draws, baseMode, baseSpread);
            u = cVector3(base.x + offset.x, base.y + offset.y, base.z + offset.z);
        }
        float lifetime = life / 2 + draws.Float(1.0f) * (life - life / 2);
        p.frame = !ranged ? templateFrame : int8_t(drawsFrame ? draws.IntScaled(first, last) : first);
        int slot = system->AllocParticle();
        if (slot < 0) break;
        slots[slot] = p;
        if (slot < motionCount) motion[slot] = cDynamicParticle{m.spin, u, m.age, lifetime};
    }
    random = draws;
}
