#include "scene/cpLine.h"

#include "scene/cPhysicsLanes.h"
#include "scene/cpSphere.h"

#include <algorithm>
#include <cmath>

namespace lanes = cPhysicsLanes;

cpLine::cpLine() : length(0.0f), directionKnown(false)
{
    SetShapeName("Line");
    baseBounds = false;
    SetMovable(false);
    SetRotation(false);
}

void cpLine::SetEnd(const cVector3& p)
{
    end = p;
    SetShapeDirty();
}

void cpLine::FindDirection() const
{
    directionFrom = position;
    directionTo = end;
    direction = end - position;
    length = direction.Length();
    direction.Normalize();
    directionKnown = true;
}

void cpLine::UpdateBounds() {}

void cpLine::ComputeBoundingSphere()
{
    boundingRadius = (end - position).Length();
}

void cpLine::ComputeBoundingBox()
{
    cVector3 lo(std::min(position.x, end.x), std::min(position.y, end.y), std::min(position.z, end.z));
    cVector3 hi(std::max(position.x, end.x), std::max(position.y, end.y), std::max(position.z, end.z));
    localBox = cBox(lo, hi);
    worldBox = localBox;
}

void cpLine::ComputeInertia()
{
    inertia.SetIdentity();
}

bool cpLine::Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse)
{
    eShape otherShape = other->GetShape();
    if (otherShape == SHAPE_POINT || otherShape == SHAPE_LINE) return NoContact(contact, other);
    if (otherShape != SHAPE_SPHERE)
        return cPhysicsEntity::Collide(contact, other, tryReverse); // planes test lines
    NoContact(contact, other);
    const __m128 s = lanes::Load(position);
    const __m128 k = lanes::Load(other->GetBodyPosition());
    float sphereRadius = static_cast<cpSphere*>(other)->GetRadius();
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
