// Marker particles turned by a mode per slot: 0 holds them still, 1 spins them once a second. Built at once
// in every Animate. Nothing in the game creates one; editing tools may.
#pragma once

#include "scene/cParticleSystem.h"

class cGizmos : public cParticleSystem
{
public:
    cGizmos();
    ~cGizmos() override;

    void Animate(float dt) override;
    void SetParticleCount(uint16_t n) override;
    void ResetParticles(uint16_t first, uint16_t last) override;

    cArray<int32_t>& GetModes() { return modes; }

protected:
    cArray<int32_t> modes; // one per slot: 0 still, 1 spinning
};
