// A point at the body's position (the camera). It runs no test of its own: every pair goes to the
// other shape, so a sphere meets a point as the sphere's contact.
#pragma once

#include "scene/cPhysicsEntity.h"

class cpPoint : public cPhysicsEntity
{
public:
    cpPoint();

    void ComputeBoundingSphere() override; // 0
    void ComputeInertia() override;        // identity
};
