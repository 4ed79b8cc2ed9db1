#include "scene/cPhysicsEntity.h"

#include "core/cConsole.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"

#include <array>
#include <bit>
#include <cmath>

namespace
{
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

// a vector in the three low lanes; the fourth holds the float after it (a vector of the body followed by
// another member), which no lane of the result depends on and Store does not write
__m128 Lanes(const cVector3& v)
{
    return _mm_loadu_ps(&v.x);
}

void Store(cVector3& v, __m128 lanes)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), lanes);
    _mm_store_ss(&v.z, _mm_movehl_ps(lanes, lanes));
}
} // namespace

cPhysicsEntity::cPhysicsEntity()
    : inverseKnown(false), motion(), restingSpin(), linearDamping(0.0f), angularDamping(0.0f), friction(0.0f),
      restitution(0.1f), mass(0.0f), marks{true, true, false, true}, collides(true), keepsOwnContacts(false),
      canBeHit(true), filtered(false), shape(SHAPE_OTHER), collisionStamp(0), filterAskedBy(nullptr),
      filterAskedAt(0), filterAnswer(false)
{
    restingMomentum = cVector3() * inertia;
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
        property->SetVector(motion.linearMomentum.x, motion.linearMomentum.y, motion.linearMomentum.z);
        break;
    case PROPERTY_ANGULAR_MOMENTUM:
        property->SetVector(motion.angularMomentum.x, motion.angularMomentum.y, motion.angularMomentum.z);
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
        SetMass(property->GetValue(0));
        break;
    case PROPERTY_LINEAR_MOMENTUM:
        motion.linearMomentum = property->GetVector();
        break;
    case PROPERTY_ANGULAR_MOMENTUM:
        motion.angularMomentum = property->GetVector();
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

void cPhysicsEntity::Reshape()
{
    ComputeInertia();
    // the inverse and the resting momentum are functions of the inertia's bits alone: a shape set again to
    // what it was (the mouse ray's end, every step) keeps them
    if (!inverseKnown || !cMatrix4::SameBits(inertia, invertedInertia))
    {
        restingMomentum = cVector3() * inertia;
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
        invertedInertia = inertia;
        inverseKnown = true;
        restingSpin = cVector3() * inverseInertia;
    }
    marks.inertiaDirty = false;
    if (marks.shapeDirty)
    {
        ComputeBoundingSphere();
        ComputeBoundingBox();
        marks.shapeDirty = false;
    }
}

// the momentum without rotation, in lanes: damped, pushed by the force, and the velocity it gives; the
// accumulators and the angular momentum are cleared
inline void cPhysicsEntity::IntegrateMomentum(float step, __m128 steps)
{
    __m128 p = Lanes(motion.linearMomentum);
    if (linearDamping != 0.0f)
    {
        float k = 1.0f - linearDamping * step;
        p = _mm_mul_ps(p, _mm_set1_ps(k > 0.0f ? k : 0.0f));
    }
    p = _mm_add_ps(p, _mm_mul_ps(Lanes(motion.force), steps));
    // four lanes wide: the fourth of the momentum lands on the angular momentum's x, and the fourth of the
    // angular momentum's zeros on the velocity's x, each written again right after
    _mm_storeu_ps(&motion.linearMomentum.x, p);
    motion.force = cVector3();
    motion.torque = cVector3();
    _mm_storeu_ps(&motion.angularMomentum.x, _mm_setzero_ps());
    if (mass != 0.0f)
        Store(motion.velocity, _mm_div_ps(p, _mm_set1_ps(mass)));
    else
        motion.velocity = cVector3();
}

// at rest the momentum stays +0 (+0 × a finite damping factor + +0 × a finite step) and so does the velocity
// (+0 over a mass of at least 0, or none)
inline bool cPhysicsEntity::StaysAtRest(float step) const
{
    if (!std::isfinite(step)) return false;
    return mass >= 0.0f && (linearDamping == 0.0f || 1.0f - linearDamping * step < INFINITY);
}

void cPhysicsEntity::Update(float step, float dt)
{
    // the short path: a clean body without rotation, with the base's bounds, no angular momentum and a step
    // that leaves it where it is placed, which is most bodies on most steps. It calls nothing but the
    // body's own update at the end; any other body takes the whole step, before anything is written
    constexpr uint32_t offPath = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x00});
    static_assert(sizeof(cMarks) == sizeof(uint32_t));
    if ((std::bit_cast<uint32_t>(marks) & offPath) != 0 || !baseBounds) return UpdateMarked(step, dt);
    // the five vectors of the motion block, 15 floats, are read as four overlapping quarters
    const float* block = &motion.force.x;
    static_assert(sizeof(cMotion) == 15 * sizeof(float));
    const __m128i zero = _mm_setzero_si128();
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 4))),
                     _mm_or_si128(third, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 11))));
    // no force, torque, momentum or velocity: each is +0, bit for bit
    const bool resting = _mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF;
    // angular momentum (floats 9 to 11, the upper lanes of the third quarter) turns by more than the
    // resting spin
    if (!resting && (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(third, zero))) & 0xE) != 0xE)
        return UpdateMoving(step, dt);
    const __m128 steps = _mm_set1_ps(step);
    const __m128 moved = _mm_add_ps(Lanes(position), _mm_mul_ps(Lanes(motion.velocity), steps));
    if (!IsPlacedAt(moved)) return UpdateMoving(step, dt);
    angularVelocity = restingSpin;
    Store(position, moved);
    MoveLocalBoxToPosition();
    if (!resting || !StaysAtRest(step)) IntegrateMomentum(step, steps);
    cBoundedObject::Update(step, dt);
}

void cPhysicsEntity::UpdateMarked(float step, float dt)
{
    if (marks.shapeDirty || marks.inertiaDirty) Reshape();
    if (marks.rotation)
    {
        IntegrateTurning(step);
        cBoundedObject::Update(step, dt);
        return;
    }
    UpdateMoving(step, dt);
}

void cPhysicsEntity::UpdateMoving(float step, float dt)
{
    // the step without rotation, worked in lanes, each lane rounded as its own element; the angular
    // momentum ends at 0 every step, so the torque and the angular damping change nothing that stays
    const float* block = &motion.force.x;
    const __m128i zero = _mm_setzero_si128();
    const __m128i quarters[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 4)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 11))};
    const __m128i any =
        _mm_or_si128(_mm_or_si128(quarters[0], quarters[1]), _mm_or_si128(quarters[2], quarters[3]));
    const bool resting = _mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF;
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(quarters[2], zero))) & 0xE) == 0xE)
        angularVelocity = restingSpin;
    else
    {
        // ω = L × inverse inertia, summed as the vector product sums
        const cVector3& l = motion.angularMomentum;
        const float* m = inverseInertia.m;
        const __m128 turn =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.x), _mm_loadu_ps(m)),
                                             _mm_mul_ps(_mm_set1_ps(l.y), _mm_loadu_ps(m + 4))),
                                  _mm_mul_ps(_mm_set1_ps(l.z), _mm_loadu_ps(m + 8))),
                       _mm_loadu_ps(m + 12));
        Store(angularVelocity, turn);
    }
    const __m128 steps = _mm_set1_ps(step);
    const __m128 moved = _mm_add_ps(Lanes(position), _mm_mul_ps(Lanes(motion.velocity), steps));
    Store(position, moved);
    PlaceLanes(moved);
    RefreshBounds();
    if (!resting || !StaysAtRest(step)) IntegrateMomentum(step, steps);
    cBoundedObject::Update(step, dt);
}

void cPhysicsEntity::IntegrateTurning(float step)
{
    angularVelocity = motion.angularMomentum * inverseInertia;
    position = Add(position, motion.velocity * step);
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
    RefreshBounds();
    if (linearDamping != 0.0f)
    {
        float k = 1.0f - linearDamping * step;
        motion.linearMomentum = motion.linearMomentum * (k > 0.0f ? k : 0.0f);
    }
    if (angularDamping != 0.0f)
    {
        float k = 1.0f - angularDamping * step;
        motion.angularMomentum = motion.angularMomentum * (k > 0.0f ? k : 0.0f);
    }
    motion.linearMomentum = Add(motion.linearMomentum, motion.force * step);
    motion.angularMomentum = Add(motion.angularMomentum, motion.torque * step);
    motion.force = cVector3();
    motion.torque = cVector3();
    if (!IsFinite(motion.linearMomentum)) motion.linearMomentum = cVector3();
    if (!IsFinite(motion.angularMomentum)) motion.angularMomentum = cVector3();
    motion.velocity = mass != 0.0f ? cVector3(motion.linearMomentum.x / mass, motion.linearMomentum.y / mass,
                                              motion.linearMomentum.z / mass)
                                   : cVector3();
}

void cPhysicsEntity::SetMass(float m)
{
    mass = m;
    marks.inertiaDirty = true;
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
    collisionStamp = NewGroupsStamp();
}
