// A named body that carries one particle system as its model, so that the system is drawn and animated
// with it and lives as long as it. The world's shared effects are found again by their holder's name.
#pragma once

#include "render/cBody.h"

class cParticleSystem;

class ceParticleHolder final : public cBody
{
public:
    ceParticleHolder();
    ~ceParticleHolder() override; // leaves "ParticleHolders"; the system goes with the body's models

    cBody* Spawn(const cString& newName) override; // the new holder joins "ParticleHolders" here

    void SetParticleSystem(cParticleSystem* system); // becomes one of the models; the holder owns it
    cParticleSystem* GetParticleSystem() const { return system; }

private:
    cParticleSystem* system; // in the model list
};
