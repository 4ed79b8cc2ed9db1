// Ambient grains: a box filled with grains that drift, jitter and wrap around inside it, more transparent
// the higher they are. Grains never die; resetting a range places those grains anew from the system's own
// random sequence, so two systems with the same seed place the same grains. World-space by construction.
#pragma once

#include "scene/cpsDynamic.h"

class cpsGrains : public cpsDynamic
{
public:
    cpsGrains();

    void Animate(float dt) override;
    void ResetParticles(uint16_t first, uint16_t last) override;

    void SetAlphaMaximum(float alpha)
    {
        alphaMaximum = alpha;
    } // 0 to 255: the alpha at the bottom of the box
    float GetAlphaMaximum() const { return alphaMaximum; }

    // one coordinate brought into [lo, hi] by whole extents, as stepping an extent at a time would; an empty
    // or non-finite range, or an infinite coordinate, is clamped instead of stepped for ever
    static float Wrap(float value, float lo, float hi)
    {
        return value >= lo && value <= hi ? value : WrapOutside(value, lo, hi);
    }

protected:
    static float WrapOutside(float value, float lo, float hi);
    float alphaMaximum;

private:
    void AnimateLanes(float dt); // the live grains four at a time, their draws in slot order
};
