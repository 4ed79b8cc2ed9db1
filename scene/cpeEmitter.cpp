/*
 * Turns elapsed time into whole counts, giving every target the full count.
 */
#include "scene/cpeEmitter.h"

void cpeEmitter::Apply(float dt)
{
    accumulator += rate * dt;
    int n = int(accumulator);
    if (n == 0) return;
    for (int i = 0; i < targets.GetCount(); i++)
        Emit(targets[i], n);
    // Rate 50 over 0.05 s: 2.5 accumulated, 2 emitted, 0.5 kept.
    accumulator -= float(n);
}

void cpeEmitter::Emit(cParticleSystem*, int) {}

void cpeEmitter::EmitNow(int count)
{
    for (int i = 0; i < targets.GetCount(); i++)
        Emit(targets[i], count);
}
