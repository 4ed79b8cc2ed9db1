#include "scene/cPhysicsEntity.h"

#include "core/cConsole.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"

#include <cmath>

namespace
{
cVector3 Add(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

bool IsFinite(const cVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const cMatrix4& m)
{
    for (float e : m.m)
        if (!std::isfinite(e)) return false;
    return true;
}
} // namespace

cPhysicsEntity::cPhysicsEntity()
    : linearDamping(0.0f), angularDamping(0.0f), friction(0.0f), restitution(0.1f), mass(0.0f),
      inertiaDirty(true), shapeDirty(true), movable(true), rotation(false), collides(true),
      keepsOwnContacts(false), canBeHit(true), filtered(false), shape(SHAPE_OTHER)
{
    SetShapeName("None");
    RegisterProperty("Mass", PROPERTY_MASS, 0.0f, 0);
    RegisterProperty("LinearMomentum", PROPERTY_LINEAR_MOMENTUM, 0.0f, 0);
    RegisterProperty("AngularMomentum", PROPERTY_ANGULAR_MOMENTUM, 0.0f, 0);
}

cPhysicsEntity::~cPhysicsEntity()
{
    if (IsInGroup("PhysicsEntities")) LeaveGroup("PhysicsEntities");
    shapeName = "";
    collisionGroups.RemoveAll();
    contacts.Clear();
}

void cPhysicsEntity::UpdateProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case PROPERTY_MASS:
        property->SetValue(mass, 0);
        break;
    case PROPERTY_LINEAR_MOMENTUM:
        property->SetVector(linearMomentum.x, linearMomentum.y, linearMomentum.z);
        break;
    case PROPERTY_ANGULAR_MOMENTUM:
        property->SetVector(angularMomentum.x, angularMomentum.y, angularMomentum.z);
        break;
    default:
        cBoundedObject::UpdateProperty(property);
    }
}

void cPhysicsEntity::CommitProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case PROPERTY_MASS:
        mass = property->GetValue(0);
        inertiaDirty = true;
        break;
    case PROPERTY_LINEAR_MOMENTUM:
        linearMomentum = property->GetVector();
        break;
    case PROPERTY_ANGULAR_MOMENTUM:
        angularMomentum = property->GetVector();
        break;
    default:
        cBoundedObject::CommitProperty(property);
    }
}

void cPhysicsEntity::SetShapeName(const cString& name)
{
    shapeName = name;
    shape = name == "Sphere"  ? SHAPE_SPHERE
            : name == "Point" ? SHAPE_POINT
            : name == "Line"  ? SHAPE_LINE
            : name == "Plane" ? SHAPE_PLANE
                              : SHAPE_OTHER;
}

void cPhysicsEntity::Init()
{
    JoinGroup("PhysicsEntities");
}

void cPhysicsEntity::Kill()
{
    collides = false;
    cBoundedObject::Kill();
}

void cPhysicsEntity::ComputeInertia()
{
    ::Log("ComputeInertia function is not implemented.", 3, "", "PhysicsEntity");
}

bool cPhysicsEntity::Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse)
{
    if (tryReverse) return other->Collide(contact, this, false);
    return NoContact(contact, other);
}

void cPhysicsEntity::Update(float step, float dt)
{
    if (shapeDirty || inertiaDirty)
    {
        ComputeInertia();
        inverseInertia = cMatrix4::Inverse(inertia);
        // a body without inertia (a sphere of mass 0, like the mouse detectors) does not turn; the
        // non-finite inverse of its singular tensor would make its angular velocity, and with it every
        // point velocity in its contacts, not a number
        if (!IsFinite(inverseInertia))
        {
            inverseInertia.SetIdentity();
            for (int row = 0; row < 3; row++)
                for (int col = 0; col < 3; col++)
                    inverseInertia.m[4 * row + col] = 0.0f;
        }
        inertiaDirty = false;
    }
    if (shapeDirty)
    {
        ComputeBoundingSphere();
        ComputeBoundingBox();
        shapeDirty = false;
    }
    angularVelocity = angularMomentum * inverseInertia;
    position = Add(position, velocity * step);
    if (rotation)
    {
        for (int row = 0; row < 3; row++)
        {
            float* a = orientation.m + 3 * row;
            cVector3 axis(a[0], a[1], a[2]);
            cVector3 change = cVector3::Cross(axis, angularVelocity) * step;
            a[0] += change.x;
            a[1] += change.y;
            a[2] += change.z;
        }
        orientation.Orthonormalize();
        SetLocalMatrix(cMatrix4::FromRotationPosition(orientation, position));
    }
    else
        cBoundedObject::SetPosition(position);
    UpdateBounds();
    if (linearDamping != 0.0f)
    {
        float k = 1.0f - linearDamping * step;
        linearMomentum = linearMomentum * (k > 0.0f ? k : 0.0f);
    }
    if (angularDamping != 0.0f)
    {
        float k = 1.0f - angularDamping * step;
        angularMomentum = angularMomentum * (k > 0.0f ? k : 0.0f);
    }
    linearMomentum = Add(linearMomentum, force * step);
    angularMomentum = Add(angularMomentum, torque * step);
    force = cVector3();
    torque = cVector3();
    if (rotation)
    {
        if (!IsFinite(linearMomentum)) linearMomentum = cVector3();
        if (!IsFinite(angularMomentum)) angularMomentum = cVector3();
    }
    else
        angularMomentum = cVector3();
    velocity = mass != 0.0f
                   ? cVector3(linearMomentum.x / mass, linearMomentum.y / mass, linearMomentum.z / mass)
                   : cVector3();
    cBoundedObject::Update(step, dt);
}

void cPhysicsEntity::SetMass(float m)
{
    mass = m;
    inertiaDirty = true;
}

void cPhysicsEntity::AddForce(const cVector3& f)
{
    force = Add(force, f);
}

void cPhysicsEntity::AddTorque(const cVector3& t)
{
    torque = Add(torque, t);
}

void cPhysicsEntity::AddAcceleration(const cVector3& a)
{
    force = Add(force, a * mass);
}

void cPhysicsEntity::SetVelocity(const cVector3& u)
{
    velocity = u;
    linearMomentum = u * mass;
}

void cPhysicsEntity::SetAngularVelocity(const cVector3& w)
{
    angularVelocity = w;
    angularMomentum = w * inertia;
}

cVector3 cPhysicsEntity::PointVelocity(const cVector3& p) const
{
    return GetPointVelocity(p - position);
}

void cPhysicsEntity::ApplyImpulseAtPoint(const cVector3& j, const cVector3& p)
{
    ApplyImpulse(j, p - position);
}

void cPhysicsEntity::AddCollisionGroup(const cString& name)
{
    if (collisionGroups.Find(name)) return;
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter)
    {
        Log(cString("Cannot add collision group '") + name + "'. No interpreter.", 3);
        return;
    }
    collisionGroups.AddUnique(interpreter->GetGroup(name));
    filtered = true;
}
