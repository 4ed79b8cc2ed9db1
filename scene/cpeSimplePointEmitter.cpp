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

cVector3 cpeSimplePointEmitter::Spread(int mode, float radius)
{
    float rho = mode == SPREAD_RING ? radius : random.Float(1.0f) * radius;
    float elevation = 0;
    if (mode == SPREAD_BALL) elevation = random.Float(1.0f) * kPi - kPi / 2;
    float azimuth = random.Float(1.0f) * 2 * kPi - kPi;
    float ca = std::cos(azimuth), sa = std::sin(azimuth);
    if (mode == SPREAD_BALL)
    {
        float ce = std::cos(elevation), se = std::sin(elevation);
        return cVector3(rho * ca * ce, rho * sa, -rho * ca * se);
    }
    return cVector3(rho * ca, rho * sa, 0);
}

void cpeSimplePointEmitter::Emit(cParticleSystem* system, int count)
{
    if (!system) return;
    cpsDynamic* dynamic = dynamic_cast<cpsDynamic*>(system);
    cDynamicParticle none = {};
    const cDynamicParticle& motionTemplate = dynamic ? dynamic->GetMotionTemplate() : none;
    // the draws of one particle come in a fixed order (position spread, velocity spread, lifetime, frame):
    // the same start gives the same particles
    for (int i = 0; i < count; i++)
    {
        cParticle p = system->GetTemplate();
        cDynamicParticle m = motionTemplate;
        p.position = position;
        cVector3 u = velocity;
        if (positionSpread != 0)
        {
            cVector3 offset = Spread(positionSpreadMode, positionSpread);
            p.position = cVector3(p.position.x + offset.x, p.position.y + offset.y, p.position.z + offset.z);
        }
        if (velocitySpread != 0)
        {
            cVector3 offset = Spread(velocitySpreadMode, velocitySpread);
            u = cVector3(u.x + offset.x, u.y + offset.y, u.z + offset.z);
        }
        float life = m.lifetime;
        float lifetime = life / 2 + random.Float(1.0f) * (life - life / 2);
        p.baseColour = baseColour;
        p.scale = scale;
        // a range that ends before it starts has no cell to choose: the template's frame stays. The cell is
        // taken from the high bits of the draw: its low bits come round in step with the other draws, and
        // would give every particle of an emitter the same few cells
        if (firstFrame != -1 && lastFrame != -1 && lastFrame >= firstFrame)
            p.frame = int8_t(firstFrame == lastFrame ? firstFrame : random.IntScaled(firstFrame, lastFrame));
        int slot = system->AllocParticle();
        if (slot < 0) return;
        p.alive = true;
        system->GetParticles()[slot] = p;
        if (dynamic && slot < dynamic->GetMotion().GetCount())
            dynamic->GetMotion()[slot] = cDynamicParticle{m.spin, u, m.age, lifetime};
    }
}
