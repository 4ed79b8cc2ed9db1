// An infinite plane through the body's world position, facing against its world Z axis (the editor's
// grids). It is static, so it never enters the hash, and it meets only lines.
#pragma once

#include "scene/cPhysicsEntity.h"

class cpPlane : public cPhysicsEntity
{
public:
    cpPlane();

    void ComputeBoundingSphere() override; // 0
    void ComputeInertia() override;        // identity
    bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) override;

    cVector3 GetNormal() const; // the world Z axis reversed
};
