/*
 * Fills a light record as point or directional and computes the diffuse factor of a directional
 * one.
 */
#include "render/cLight.h"

void cLight::SetPoint(float x, float y, float z, uint32_t newColour, float newIntensity, float newRadius)
{
    type = 2;
    position = cVector3(x, y, z);
    colour = newColour;
    intensity = newIntensity;
    radius = newRadius;
}

void cLight::SetDirectional(float x, float y, float z, uint32_t newColour, float newIntensity)
{
    type = 1;
    direction = cVector3(x, y, z);
    direction.Normalize();
    colour = newColour;
    intensity = newIntensity;
}

float cLight::GetLambert(const cVector3&, const cVector3& normal) const
{
    if (type != 1) return 1.0f;
    // With intensity 2, a dot product of 0.5 gives 1.0 and one of -0.5 gives 0; nothing caps the
    // result above.
    float lambert = cVector3::Dot(direction, normal) * intensity;
    return lambert > 0.0f ? lambert : 0.0f;
}
