/*
 * Gives the segment its bounds and picks the contact test by the other body's shape, with the
 * direction worked out on request and kept until an end changes.
 */
#include "scene/cpLine.h"

#include <algorithm>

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
    // Taken before Normalize, which changes the vector the length is measured from.
    length = direction.Length();
    direction.Normalize();
    directionKnown = true;
}

void cpLine::UpdateBounds() {}

void cpLine::ComputeBoundingSphere()
{
    // Measured from the start, where the body sits, so the radius is the whole length: (0,0,0) to
    // (3,4,0) gives 5.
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
    return CollideSphere(contact, static_cast<cpSphere*>(other));
}
