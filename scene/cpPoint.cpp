#include "scene/cpPoint.h"

cpPoint::cpPoint()
{
    shapeName = "Point";
}

void cpPoint::ComputeBoundingSphere()
{
    boundingRadius = 0.0f;
}

void cpPoint::ComputeInertia()
{
    inertia.SetIdentity();
}
