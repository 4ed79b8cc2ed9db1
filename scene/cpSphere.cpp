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

namespace
{
// a hit when depth is at least 0 (a depth that is not a number never is); the normal is d over its length
// dist, as normalising it gives
bool BallContact(cContact& contact, const cVector3& centre, float ownRadius, float depth, const cVector3& d,
                 float dist)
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
} // namespace

bool cpSphere::Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse)
{
    bool sphere = other->GetShape() == SHAPE_SPHERE;
    if (!sphere && other->GetShape() != SHAPE_POINT)
        return cPhysicsEntity::Collide(contact, other,
                                       tryReverse); // lines test spheres; planes meet no sphere
    NoContact(contact, other);
    cVector3 d = other->GetBodyPosition() - position;
    float dist = d.Length();
    float depth = sphere ? static_cast<cpSphere*>(other)->radius + radius - dist : radius - dist;
    return BallContact(contact, position, radius, depth, d, dist);
}
