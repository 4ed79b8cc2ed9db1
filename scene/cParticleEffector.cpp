/*
 * Fills and empties the list of target systems, dropping pointers without deleting the systems.
 */
#include "scene/cParticleEffector.h"

cParticleEffector::~cParticleEffector()
{
    targets.Clear();
}

void cParticleEffector::Apply(float) {}

void cParticleEffector::AddSystem(cParticleSystem* system)
{
    if (system) targets.Add(system);
}
