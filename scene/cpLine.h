// A segment from the body's position to an end point in world coordinates (the mouse ray). Its boxes
// span the two ends and change only when the shape is dirty, as after SetEnd, at the next integration.
// It meets spheres along the segment and planes along the whole line through it.
#pragma once

#include "scene/cPhysicsEntity.h"
#include "scene/cPhysicsLanes.h"
#include "scene/cpSphere.h"

#include <cmath>
#include <cstring>

class cpLine : public cPhysicsEntity
{
public:
    cpLine();

    void UpdateBounds() override;          // nothing: the boxes follow SetEnd only
    void ComputeBoundingSphere() override; // the segment's length
    void ComputeBoundingBox() override;    // local and world box both span start and end
    void ComputeInertia() override;        // identity
    // final: the contact search makes the line's test of a sphere itself, through CollideSphere
    bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) final;
    bool CollideSphere(cContact& contact, cpSphere* other) // what Collide makes of a sphere
    {
        namespace lanes = cPhysicsLanes;
        NoContact(contact, other);
        const __m128 s = lanes::Load(position);
        const __m128 k = lanes::Load(other->GetBodyPosition());
        float sphereRadius = other->GetRadius();
        float len;
        const __m128 u = lanes::Load(GetDirection(&len));
        float along = lanes::First(lanes::Dot(u, lanes::Sub(k, s)));
        const __m128 q = along < 0.0f  ? s
                         : along > len ? lanes::Load(end)
                                       : lanes::Add(s, lanes::Scale(u, along));
        __m128 normal = lanes::Sub(k, q);
        const float distance = std::sqrt(lanes::First(lanes::Dot(normal, normal)));
        float depth = sphereRadius - distance;
        if (!(depth >= 0.0f)) return false;
        if (distance != 0.0f) normal = lanes::Scale(normal, 1.0f / distance); // normalised
        float reach = sphereRadius - depth / 2.0f;
        contact.hit = true;
        contact.normal = lanes::Vector(normal);
        contact.depth = depth;
        contact.point = lanes::Vector(lanes::Add(q, lanes::Scale(normal, reach)));
        return true;
    }

    const cVector3& GetEnd() const { return end; }
    void SetEnd(const cVector3& p);
    // the unit vector from start to end (zero for a segment of no length) and the segment's length
    const cVector3& GetDirection(float* lengthOut = nullptr) const
    {
        // the same ends to the bit give the same answer, whatever they hold
        if (!directionKnown || std::memcmp(&directionFrom, &position, sizeof position) != 0 ||
            std::memcmp(&directionTo, &end, sizeof end) != 0)
            FindDirection();
        if (lengthOut) *lengthOut = length;
        return direction;
    }

protected:
    cVector3 end;

private:
    void FindDirection() const;
    // GetDirection's answer, kept for the ends it was found from: every pair test of a step asks it
    mutable cVector3 directionFrom;
    mutable cVector3 directionTo;
    mutable cVector3 direction;
    mutable float length;
    mutable bool directionKnown;
};
