/*
 * Keeps a mode array beside the base class's particles and turns each live particle by its mode
 * before Build runs, so resizing and resetting go through both.
 */
#include "scene/cGizmos.h"

namespace
{
const float kTurn = 6.28318530717958647692f;
}

cGizmos::cGizmos() {}

cGizmos::~cGizmos()
{
    modes.Clear();
}

void cGizmos::SetParticleCount(uint16_t n)
{
    SetCountZeroingNew(modes, ClampParticleCount(n));
    cParticleSystem::SetParticleCount(n);
}

void cGizmos::ResetParticles(uint16_t first, uint16_t last)
{
    int end = last < modes.GetCount() ? last : modes.GetCount();
    for (int i = first; i < end; i++)
        modes[i] = 0;
    cParticleSystem::ResetParticles(first, last);
}

void cGizmos::Animate(float dt)
{
    int n = particles.GetCount() < modes.GetCount() ? particles.GetCount() : modes.GetCount();
    for (int i = 0; i < n; i++)
    {
        cParticle& p = particles[i];
        if (!p.alive) continue;
        // At dt 0.25 a spinning particle gains about 1.57 radians; modes other than 0 and 1 leave
        // the rotation as it was.
        if (modes[i] == 0)
            p.rotation = 0;
        else if (modes[i] == 1)
            p.rotation += kTurn * dt;
    }
    Build();
    cModel::Animate(dt);
}
