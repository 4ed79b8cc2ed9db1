#include "scene/cpsDynamic.h"

cpsDynamic::cpsDynamic()
{
    motionTemplate.spin = 0;
    motionTemplate.velocity = cVector3(0, 0, 0);
    motionTemplate.age = 0;
    motionTemplate.lifetime = 0;
}

cpsDynamic::~cpsDynamic()
{
    motion.Clear();
}

void cpsDynamic::SetParticleCount(uint16_t n)
{
    SetCountZeroingNew(motion, ClampParticleCount(n));
    cParticleSystem::SetParticleCount(n);
}

void cpsDynamic::ResetParticles(uint16_t first, uint16_t last)
{
    int end = last < motion.GetCount() ? last : motion.GetCount();
    for (int i = first; i < end; i++)
    {
        motion[i].velocity = cVector3(0, 0, 0);
        motion[i].spin = 0;
    }
    cParticleSystem::ResetParticles(first, last);
}

int cpsDynamic::AddParticle(const cParticle& particle, const cDynamicParticle& record)
{
    int slot = AllocParticle();
    if (slot < 0 || slot >= motion.GetCount()) return -1;
    particles[slot] = particle;
    particles[slot].alive = true;
    motion[slot] = record;
    return slot;
}

void cpsDynamic::Animate(float dt)
{
    int n = GetMotionCount();
    for (int i = 0; i < n; i++)
    {
        cParticle& p = particles[i];
        if (!p.alive) continue;
        cDynamicParticle& m = motion[i];
        m.age += dt;
        if (m.lifetime <= 0 || m.age <= m.lifetime)
        {
            if (m.spin != 0) p.rotation += m.spin * dt;
            if (!m.velocity.IsZero())
            {
                p.position.x += m.velocity.x * dt;
                p.position.y += m.velocity.y * dt;
                p.position.z += m.velocity.z * dt;
            }
        }
        else
            p.alive = false;
    }
    rebuild = true;
    cModel::Animate(dt);
}
