/*
 * Keeps a light record in step with its body and runs timed flashes on it. Flash stores the peak
 * values and the duration, and Update counts the time down, scales intensity and radius by the
 * envelope and finally switches the record off. The record's type steers it all: 1 is directional,
 * 2 a point light, 0 off.
 */
#include "world/ceLight.h"

#include "base/cMemoryPool.h"

namespace
{
// the envelope at f, the fraction of the flash still to run (1 at the start, 0 at the end)
float Envelope(int mode, float f)
{
    switch (mode)
    {
    case ceLight::kFlashQuick:
        // Both parts meet at 1 when f is 0.85; at 0.925, halfway up the rise, the result is 0.5.
        return f > 0.85f ? (1 - f) / 0.15f : f / 0.85f;
    case ceLight::kFlashTriangle:
        return f > 0.5f ? 2 * (1 - f) : 2 * f;
    default:
        return f;
    }
}
} // namespace

ceLight::ceLight()
    : flashTimeLeft(0), flashDuration(0), flashColour(0xFFFFFFFFu), flashIntensity(1), flashRadius(300),
      flashMode(kFlashLinear)
{
    type = "LIGHT";
    light.type = 1;
    light.direction = cVector3(0, 0, 1);
    light.colour = 0xFFFFFFFFu;
    light.intensity = 1;
    light.position = cVector3(0, 0, 0);
    light.radius = 0;
    SetPositionXYZ(0, 0, -1);
    SetVisible(false);
}

cBody* ceLight::Spawn(const cString& newName)
{
    ceLight* spawned = NEW ceLight();
    spawned->SetName(newName);
    return spawned;
}

void ceLight::Flash(int mode, uint32_t colour, float intensity, float radius, float seconds)
{
    flashIntensity = intensity;
    flashColour = colour;
    flashMode = mode;
    flashRadius = radius;
    flashDuration = flashTimeLeft = seconds;
    // This mode begins at its peak, so the record is filled at once; the other two begin at 0 and
    // can wait for Update.
    if (mode == kFlashLinear)
    {
        light.type = 2;
        light.position = GetPosition();
        light.intensity = intensity;
        light.radius = radius;
        light.colour = colour;
    }
}

void ceLight::Update(float step, float dt)
{
    (void)step;
    // dt is 0 in the repeated fixed steps of a frame, so a flash advances once per frame
    if (dt != 0 && flashTimeLeft != 0)
    {
        flashTimeLeft -= dt;
        if (flashTimeLeft <= 0)
        {
            // Type 0 matches neither branch below, so the light stays off until another flash or a
            // change through GetLight.
            light.type = 0;
            flashTimeLeft = 0;
        }
        else
        {
            float e = Envelope(flashMode, flashTimeLeft / flashDuration);
            light.type = 2;
            light.position = GetPosition();
            light.colour = flashColour;
            light.intensity = flashIntensity * e;
            light.radius = flashRadius * e;
        }
    }
    if (light.type == 1)
    {
        cVector3 direction = GetDirection();
        direction.Normalize();
        light.direction = direction;
    }
    else if (light.type == 2)
        light.position = GetPosition();
}
