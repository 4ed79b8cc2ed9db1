/*
 * Keeps a ball's radius, derives bounds and inertia from it, and tests it against spheres and
 * points.
 */
#include "scene/cpSphere.h"

#include "scene/cpPoint.h"

cpSphere::cpSphere() : radius(1.0f)
{
    SetShapeName("Sphere");
    SetShapeDirty();
}

void cpSphere::SetRadius(float r)
{
    radius = r;
    SetShapeDirty();
}

void cpSphere::ComputeBoundingSphere()
{
    boundingRadius = radius;
}

void cpSphere::ComputeInertia()
{
    inertia.SetIdentity();
    float d = 0.4f * mass * radius * radius;
    inertia.m[0] = d;
    inertia.m[5] = d;
    inertia.m[10] = d;
}

bool cpSphere::Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse)
{
    if (other->GetShape() == SHAPE_SPHERE) return CollideSphere(contact, static_cast<cpSphere*>(other));
    if (other->GetShape() != SHAPE_POINT)
        return cPhysicsEntity::Collide(contact, other,
                                       tryReverse); // lines test spheres; planes meet no sphere
    // Touch writes nothing on a miss, so this has to come first.
    NoContact(contact, other);
    cVector3 d = other->GetBodyPosition() - position;
    float dist = d.Length();
    // A point adds no radius: radius 2 and distance 1.5 give depth 0.5, contact 1.75 from the
    // centre.
    return Touch(contact, position, radius, radius - dist, d, dist);
}
