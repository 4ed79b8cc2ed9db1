#include "scene/cpLine.h"

#include "scene/cpSphere.h"

#include <algorithm>

cpLine::cpLine() : length(0.0f), directionKnown(false)
{
    SetShapeName("Line");
    movable = false;
    rotation = false;
}

void cpLine::SetEnd(const cVector3& p)
{
    end = p;
    shapeDirty = true;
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
    const cVector3& s = position;
    const cVector3& k = other->GetBodyPosition();
    float sphereRadius = static_cast<cpSphere*>(other)->GetRadius();
    float len;
    const cVector3& u = GetDirection(&len);
    float along = cVector3::Dot(u, k - s);
    cVector3 q = along < 0.0f  ? s
                 : along > len ? end
                               : cVector3(s.x + u.x * along, s.y + u.y * along, s.z + u.z * along);
    cVector3 normal = k - q;
    const float distance = normal.Length();
    float depth = sphereRadius - distance;
    if (!(depth >= 0.0f)) return false;
    if (distance != 0.0f) normal = normal * (1.0f / distance); // normalised
    float reach = sphereRadius - depth / 2.0f;
    contact.hit = true;
    contact.normal = normal;
    contact.depth = depth;
    contact.point = cVector3(q.x + normal.x * reach, q.y + normal.y * reach, q.z + normal.z * reach);
    return true;
}
