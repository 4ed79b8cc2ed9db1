// Something that acts on a list of particle systems every time it is applied: the base of emitters and
// fields. It owns neither the systems nor their particles; the same system may be listed more than once.
#pragma once

#include "base/cArray.h"

class cParticleSystem;

class cParticleEffector
{
public:
    cParticleEffector() {}
    virtual ~cParticleEffector();
    cParticleEffector(const cParticleEffector&) = default;
    cParticleEffector& operator=(const cParticleEffector&) = default;

    virtual void Apply(float dt);                    // the base does nothing
    virtual void AddSystem(cParticleSystem* system); // appended; null is ignored, duplicates are not
    void ClearSystems() { targets.SetCount(0); }
    void RemoveSystem(cParticleSystem* system) { targets.RemoveValue(system); } // every listing of it

    const cArray<cParticleSystem*>& GetSystems() const { return targets; }

protected:
    cArray<cParticleSystem*> targets; // not owned
};
