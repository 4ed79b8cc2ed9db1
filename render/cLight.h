// A light as a layer sends it to the device: a plain record of type, place, direction, reach, colour and
// brightness. Light entities of the game world own these; a layer only points at a list of them.
#pragma once

#include "base/cVector3.h"

#include <cstdint>

class cLight
{
public:
    void SetPoint(float x, float y, float z, uint32_t colour, float intensity, float radius);
    void SetDirectional(float x, float y, float z, uint32_t colour, float intensity); // direction normalised
    float GetLambert(const cVector3& position,
                     const cVector3& normal) const; // 1.0 for anything not directional

    int32_t type = 0;       // 0 no light, 1 directional, 2 point
    cVector3 position;      // point light, world space
    cVector3 direction;     // directional light, unit length
    float radius = 0.0f;    // point light reach
    uint32_t colour = 0;    // ARGB
    float intensity = 0.0f; // brightness factor
};
