// A force field on particle systems of the moving kinds: every application adds its acceleration to the
// velocity of each live particle and pulls that velocity toward a wind velocity. Systems without motion
// records are passed over.
#pragma once

#include "base/cVector3.h"
#include "scene/cParticleEffector.h"

struct cParticle;
struct cDynamicParticle;

// what one application of a field does to the velocity v of each live slot: v += add, then, when pulled,
// v += (wind - v) × pull, each axis on its own
struct cFieldPush
{
    cVector3 add;  // the acceleration over the application's time
    cVector3 wind; // the velocity pulled toward
    float pull;    // the strength over the application's time
    bool pulled;   // the strength is not 0
};

class cpeField : public cParticleEffector
{
public:
    cpeField() {}

    // a kind whose pass takes the push keeps it for that pass (cpsDynamic::TakePush); others are pushed now
    void Apply(float dt) override;
    cFieldPush GetPush(float dt) const;
    // the push on each live slot of 0 to n - 1
    static void PushLive(const cFieldPush& push, const cParticle* slots, cDynamicParticle* records, int n);

    void SetAcceleration(const cVector3& a) { acceleration = a; }
    void SetWind(const cVector3& w, float pull)
    {
        wind = w;
        strength = pull;
    }
    const cVector3& GetAcceleration() const { return acceleration; }
    const cVector3& GetWind() const { return wind; }
    float GetStrength() const { return strength; }

protected:
    cVector3 acceleration = cVector3(0, 0, 15); // units per second squared
    cVector3 wind = cVector3(0, 0, 0);          // velocity the particles are pulled toward
    float strength = 0.5f;                      // pull per second; 0 none
};
