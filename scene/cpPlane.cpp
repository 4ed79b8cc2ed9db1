/*
 * Finds where a line crosses the plane by projecting onto the normal, and answers other shapes
 * with no contact or through the base class.
 */
#include "scene/cpPlane.h"

#include "scene/cpLine.h"

cpPlane::cpPlane()
{
    SetShapeName("Plane");
    SetMovable(false);
    SetRotation(false);
    isStatic = true;
}

void cpPlane::ComputeBoundingSphere()
{
    boundingRadius = 0.0f;
}

void cpPlane::ComputeInertia()
{
    inertia.SetIdentity();
}

cVector3 cpPlane::GetNormal() const
{
    const float* m = GetWorldMatrix().m;
    return cVector3(-m[8], -m[9], -m[10]);
}

bool cpPlane::Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse)
{
    eShape otherShape = other->GetShape();
    if (otherShape == SHAPE_POINT || otherShape == SHAPE_PLANE) return NoContact(contact, other);
    if (otherShape != SHAPE_LINE)
        return cPhysicsEntity::Collide(contact, other, tryReverse); // a sphere answers no plane
    NoContact(contact, other);
    cpLine* line = static_cast<cpLine*>(other);
    cVector3 n = GetNormal();
    const float* m = GetWorldMatrix().m;
    cVector3 origin(m[12], m[13], m[14]);
    const cVector3& s = line->GetBodyPosition();
    const cVector3& u = line->GetDirection();
    float den = cVector3::Dot(u, n);
    // Zero for a line parallel to the plane and for a segment of no length, whose direction is
    // zero; the division below needs both ruled out.
    if (den == 0.0f) return false;
    // Signed distance from the start along u; the length of n cancels out. With origin (0,0,0), n
    // (0,0,-1), s (0,0,-5) and u (0,0,1) it is -5 / -1 = 5, so the point is (0,0,0).
    float along = cVector3::Dot(origin - s, n) / den;
    contact.hit = true;
    contact.point = cVector3(s.x + u.x * along, s.y + u.y * along, s.z + u.z * along);
    contact.normal = n;
    contact.depth = 0.0f;
    return true;
}
