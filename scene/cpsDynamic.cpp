/*
 * Keeps a motion record beside each particle slot and advances the live particles each frame. A
 * field's push may wait in pendingPush, so resizing, resetting and adding settle it before they
 * change anything. The resize and reset then handle the motion records here and leave the slots to
 * the base.
 */
#include "scene/cpsDynamic.h"

#include "scene/cpsLanes.h"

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
    Settle();
    SetCountZeroingNew(motion, ClampParticleCount(n));
    cParticleSystem::SetParticleCount(n);
}

void cpsDynamic::ResetParticles(uint16_t first, uint16_t last)
{
    Settle();
    int end = last < motion.GetCount() ? last : motion.GetCount();
    for (int i = first; i < end; i++)
    {
        motion[i].velocity = cVector3(0, 0, 0);
        motion[i].spin = 0;
    }
    cParticleSystem::ResetParticles(first, last);
}

void cpsDynamic::SettleSlots(unsigned parts)
{
    if (parts & kSettleMotion)
        cpeField::PushLive(pendingPush, particles.GetData(), motion.GetData(), GetMotionCount());
    cParticleSystem::SettleSlots(parts);
}

int cpsDynamic::AddParticle(const cParticle& particle, const cDynamicParticle& record)
{
    // A waiting push belongs to the particles alive when it was taken; settled after the store
    // below, it would also change the new record's velocity.
    Settle(kSettleMotion);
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
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
#if defined(__SSE2__)
    cpsLanes::ForLive(
        slots, n, [&](const cpsLanes::Group& g) __attribute__((always_inline)) {
            cpsLanes::Move(slots, records, g, dt);
        });
#else
    // With lifetime 2, age 1.99 and dt 0.02 the age becomes 2.01: the particle dies without
    // moving.
    for (int i = 0; i < n; i++)
        if (slots[i].alive) Advance(slots[i], records[i], dt);
#endif
    rebuild = true;
    cModel::Animate(dt);
}
