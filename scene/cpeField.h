// A force field on particle systems of the moving kinds: every application adds its acceleration to the
// velocity of each live particle and pulls that velocity toward a wind velocity. Systems without motion
// records are passed over.
#pragma once

#include "base/cVector3.h"
#include "scene/cParticleEffector.h"

class cpeField : public cParticleEffector
{
public:
    cpeField() {}

    void Apply(float dt) override;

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
