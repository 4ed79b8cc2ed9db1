/*
 * Sets up a shape without extent: zero bounding radius, identity inertia.
 */
#include "scene/cpPoint.h"

cpPoint::cpPoint()
{
    SetShapeName("Point");
}

void cpPoint::ComputeBoundingSphere()
{
    boundingRadius = 0.0f;
}

void cpPoint::ComputeInertia()
{
    inertia.SetIdentity();
}
