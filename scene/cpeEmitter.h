// An effector that turns a rate in particles per second into whole emissions, carrying the fractions over
// between calls, or emits a count at once. What an emitted particle looks like is the derived emitter's.
#pragma once

#include "scene/cParticleEffector.h"

#include <cstdint>

class cpeEmitter : public cParticleEffector
{
public:
    cpeEmitter() {}

    void Apply(float dt) override;
    virtual void Emit(cParticleSystem* system, int count); // the base emits nothing

    void EmitNow(int count); // into every target in order; the accumulator is untouched
    void SetRate(float particlesPerSecond) { rate = particlesPerSecond; }
    float GetRate() const { return rate; }
    void SetColor(uint32_t colour) { baseColour = colour; } // 0 lets a flow system's curve colour them
    uint32_t GetColor() const { return baseColour; }
    void SetScale(float value) { scale = value; }
    float GetScale() const { return scale; }
    float GetAccumulator() const { return accumulator; }

protected:
    float accumulator = 0;   // particles not yet emitted
    float rate = 0;          // particles per second
    uint32_t baseColour = 0; // base colour of each emitted particle
    float scale = 1.0f;      // scale of each emitted particle
};
