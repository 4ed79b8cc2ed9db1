// A ball of the given radius around the body's position: jars, items, flowers, collectibles, bees and
// the mouse detectors. It tests itself against spheres and points; lines test themselves against it.
#pragma once

#include "scene/cPhysicsEntity.h"

class cpSphere : public cPhysicsEntity
{
public:
    cpSphere();

    void ComputeBoundingSphere() override;
    void ComputeInertia() override; // 0.4 m r² on the diagonal
    bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) override;

    float GetRadius() const { return radius; }
    void SetRadius(float r); // the bounds follow at the next integration step

protected:
    float radius;
};
