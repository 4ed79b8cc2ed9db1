// A scene body carrying one light record for the world's render layer: a directional light along the body's
// local Y axis, a point light at its position, or a timed flash whose intensity and radius follow an envelope
// and which switches the light off at its end. The world keeps the record in its light list.
#pragma once

#include "render/cBody.h"
#include "render/cLight.h"

#include <cstdint>

class ceLight : public cBody
{
public:
    enum FlashMode
    {
        kFlashLinear = 0,  // full at once, fading to nothing
        kFlashQuick = 1,   // rises over the first 15 % of the time, falls over the rest
        kFlashTriangle = 2 // rises over the first half, falls over the second
    };

    ceLight();

    cBody* Spawn(const cString& newName) override;
    void Update(float step,
                float dt) override; // advances the flash by dt only; children and models are left alone

    cLight* GetLight() { return &light; }
    void Flash(int mode, uint32_t colour, float intensity, float radius, float seconds);
    float GetFlashTimeLeft() const { return flashTimeLeft; }
    bool IsFlashing() const { return flashTimeLeft != 0; }

private:
    cLight light;
    float flashTimeLeft; // 0: no flash
    float flashDuration;
    uint32_t flashColour;
    float flashIntensity; // at the peak
    float flashRadius;    // at the peak
    int flashMode;
};
