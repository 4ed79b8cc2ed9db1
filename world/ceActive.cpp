/*
 * Steers a sphere by its five values, which are open to scripts as properties and to derived
 * bodies as plain members. A physics step in mode 0 blends the heading toward the target, pushes
 * along the result, cuts the speed and then hands over to cpSphere. The order counts: the push and
 * the capped velocity must both be in place before the base step uses them.
 */
#include "world/ceActive.h"

#include "base/WholeNumber.h"
#include "core/cProperty.h"

namespace
{
enum ActiveProperty
{
    kAcceleration = ceActive::kFirstProperty,
    kDirectionFactor,
    kActiveMode,
    kTargetSpeed,
    kTargetDirection,
};

const float kMaxClimb = 0.25f; // the largest z of the target direction, either way
} // namespace

ceActive::ceActive()
    : activeMode(0), targetDirection(0, 1, 0), directionFactor(20), targetSpeed(0), acceleration(500)
{
    type = "ACTIVE";
    RegisterProperty("Acceleration", kAcceleration, 500.0f, 0);
    RegisterProperty("DirectionFactor", kDirectionFactor, 20.0f, 0);
    RegisterProperty("ActiveMode", kActiveMode, 0.0f, 0);
    RegisterProperty("TargetDirection", kTargetDirection, 0.0f, 0);
    RegisterProperty("TargetSpeed", kTargetSpeed, 0.0f, 0);
}

void ceActive::RegisterCommands()
{
    cBody::RegisterCommands(); // nothing when the type has its commands already
}

void ceActive::UpdateProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case kAcceleration:
        property->SetValue(acceleration, 0);
        break;
    case kDirectionFactor:
        property->SetValue(directionFactor, 0);
        break;
    case kActiveMode:
        property->SetValue(float(activeMode), 0);
        break;
    case kTargetSpeed:
        property->SetValue(targetSpeed, 0);
        break;
    case kTargetDirection:
        property->SetVector(targetDirection.x, targetDirection.y, targetDirection.z);
        break;
    default:
        cpSphere::UpdateProperty(property);
        break;
    }
}

void ceActive::CommitProperty(cProperty* property)
{
    // a property without values reads 0
    switch (property->GetId())
    {
    case kAcceleration:
        acceleration = property->GetValue(0);
        break;
    case kDirectionFactor:
        directionFactor = property->GetValue(0);
        break;
    case kActiveMode:
        activeMode = ToWhole(property->GetValue(0));
        break;
    case kTargetSpeed:
        targetSpeed = property->GetValue(0);
        break;
    case kTargetDirection:
        // Taken as written, without normalising or limiting; Update cuts a steep z when it next
        // steers.
        targetDirection = property->GetVector();
        break;
    default:
        cpSphere::CommitProperty(property);
        break;
    }
}

void ceActive::Update(float step, float dt)
{
    if (activeMode == 0 && step != 0)
    {
        // The share of the turn made in this step: a factor of 20 and a step of 0.01 give 0.2, a
        // fifth of the way. From a step of 0.05 upward the limit of 1 holds, or the heading would
        // swing past its target.
        float b = directionFactor * step;
        if (b > 1) b = 1;
        // a steering body never keeps a spin from its collisions
        SetAngularVelocity(cVector3());
        if (targetDirection.z > kMaxClimb)
        {
            targetDirection.z = kMaxClimb;
            targetDirection.Normalize();
        }
        else if (targetDirection.z < -kMaxClimb)
        {
            targetDirection.z = -kMaxClimb;
            targetDirection.Normalize();
        }
        cVector3 h = GetDirection();
        cVector3 t = targetDirection;
        SetDirection(cVector3(h.x * (1 - b) + t.x * b, h.y * (1 - b) + t.y * b, h.z * (1 - b) + t.z * b));
        // The push follows the heading just blended, not the target, so a body that has yet to
        // turn still drives along its old course.
        AddAcceleration(GetDirection() * acceleration);
        // the cap acts before the integration: this step's push may still carry the speed past it
        if (GetVelocity().Length() > targetSpeed)
        {
            // Only the length is cut and the direction of travel stays. A target speed of 0 takes
            // all speed away.
            cVector3 v = GetVelocity();
            v.SetLength(targetSpeed);
            SetVelocity(v);
        }
        SetLinearDamping(1.0f);
    }
    cpSphere::Update(step, dt);
}
