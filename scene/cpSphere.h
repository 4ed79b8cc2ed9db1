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
    // final: the contact search makes the sphere pairs' test itself, through CollideSphere
    bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) final;
    bool CollideSphere(cContact& contact, cpSphere* other) // what Collide makes of another sphere
    {
        NoContact(contact, other);
        const cVector3 d = other->GetBodyPosition() - position;
        const float dist = d.Length();
        return Touch(contact, position, radius, other->radius + radius - dist, d, dist);
    }

    float GetRadius() const { return radius; }
    void SetRadius(float r); // the bounds follow at the next integration step

protected:
    float radius;

private:
    // a hit when depth is at least 0 (a depth that is not a number never is); the normal is d over its
    // length dist, as normalising it gives
    static bool Touch(cContact& contact, const cVector3& centre, float ownRadius, float depth,
                      const cVector3& d, float dist)
    {
        if (!(depth >= 0.0f)) return false;
        const cVector3 normal = dist == 0.0f ? d : d * (1.0f / dist);
        contact.hit = true;
        contact.normal = normal;
        contact.depth = depth;
        float reach = ownRadius - depth / 2.0f;
        contact.point =
            cVector3(centre.x + normal.x * reach, centre.y + normal.y * reach, centre.z + normal.z * reach);
        return true;
    }
};
