// An emitter that creates particles at a point: positions and velocities spread at random in a ball, a
// disc or a ring, lifetimes between half and all of the system's template lifetime, and optionally a random
// atlas cell from a range. Its own random sequence makes the same start give the same particles.
#pragma once

#include "base/cRandom.h"
#include "base/cVector3.h"
#include "scene/cpeEmitter.h"

class cpeSimplePointEmitter : public cpeEmitter
{
public:
    enum SpreadMode
    {
        SPREAD_BALL = 0,
        SPREAD_DISC = 1, // in the x-y plane
        SPREAD_RING = 2, // in the x-y plane, at the full radius
    };

    cpeSimplePointEmitter();

    void Emit(cParticleSystem* system, int count) override;

    void SetPosition(const cVector3& p, float spread); // the position spread is a ball
    void SetVelocity(const cVector3& v, float spread, int mode);
    void SetFrameRange(int first, int last); // -1 in either keeps the template's frame
    int GetFirstFrame() const { return firstFrame; }
    int GetLastFrame() const { return lastFrame; }
    const cVector3& GetPosition() const { return position; }
    const cVector3& GetVelocity() const { return velocity; }
    cRandom& GetRandom() { return random; }

protected:
    cVector3 position;
    cVector3 velocity;
    float positionSpread; // radius; 0 none
    float velocitySpread;
    cRandom random; // seeded 0xEA38A250
    int32_t velocitySpreadMode;
    int32_t positionSpreadMode;
    int32_t firstFrame;
    int32_t lastFrame;
};
