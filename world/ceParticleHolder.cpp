/*
 * Adds a particle system to the body's models and keeps a direct pointer to it; the group is
 * joined on spawning, not in Init.
 */
#include "world/ceParticleHolder.h"

#include "base/cMemoryPool.h"
#include "scene/cParticleSystem.h"

ceParticleHolder::ceParticleHolder() : system(nullptr)
{
    type = "PARTICLEHOLDER";
}

ceParticleHolder::~ceParticleHolder()
{
    // A holder constructed without Spawn has not joined the group.
    if (IsInGroup("ParticleHolders")) LeaveGroup("ParticleHolders");
}

cBody* ceParticleHolder::Spawn(const cString& newName)
{
    ceParticleHolder* holder = NEW ceParticleHolder();
    holder->SetName(newName);
    holder->JoinGroup("ParticleHolders");
    return holder;
}

void ceParticleHolder::SetParticleSystem(cParticleSystem* newSystem)
{
    system = newSystem;
    if (system) AddModel(system);
}
