#include "world/ceCamera.h"

#include "base/cMatrix4.h"
#include "base/cMemoryPool.h"
#include "platform/time.h"

#include <cmath>

namespace
{
const float kHalfPi = 1.57079632679489661923f;

cVector3 Add(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

// from + (to - from) x elapsed / duration while the transition runs; at its end the target is the end point
// and the transition is over. The step that comes within half a step of the end ends it: summed steps of
// 0.01 s fall a little short (two hundred make 1.9999985), and a 2 s move ends with its 200th step.
void Advance(cVector3& target, const cVector3& from, const cVector3& to, float& duration, float& elapsed,
             float step)
{
    if (duration == 0.0f) return;
    elapsed += step;
    if (elapsed + 0.5f * step < duration)
        target = Add(from, (to - from) * (elapsed / duration));
    else
    {
        target = to;
        duration = 0.0f;
        elapsed = 0.0f;
    }
}
} // namespace

ceCamera::ceCamera()
    : cameraMode(kStill), cameraTarget(0, 0, -25), orbitDistance(0), shakeTime(0), shakeDuration(0),
      shakeStrength(0), followGain(1), wobbleAmplitude(0), wobbleRate(0), wobbleMinInterval(0),
      wobbleMaxInterval(0), wobbleTimer(0), moveDuration(0), moveElapsed(0), lookDuration(0), lookElapsed(0),
      random(GetTickCount())
{
    type = "CAMERA";
    SetMass(1);
    SetCollides(false);
    SetVisible(false);
    SetPosition(cameraTarget);
    SetRotation(cVector3());
    RegisterCommands(); // the link commands under this type word
}

cBody* ceCamera::Spawn(const cString& newName)
{
    ceCamera* camera = NEW ceCamera();
    camera->SetName(newName);
    return camera;
}

void ceCamera::SetCameraPosition(const cVector3& position, bool immediate)
{
    cameraTarget = position;
    if (immediate) SetPosition(position);
}

void ceCamera::SetCameraLookTarget(const cVector3& point, bool alsoLookPoint)
{
    lookTarget = point;
    if (alsoLookPoint) lookPoint = point;
}

void ceCamera::MoveToOverTime(const cVector3& position, float seconds)
{
    moveFrom = cameraTarget;
    moveTo = position;
    moveDuration = seconds;
    moveElapsed = 0;
}

void ceCamera::LookAtOverTime(const cVector3& point, float seconds)
{
    lookFrom = lookTarget;
    lookTo = point;
    lookDuration = seconds;
    lookElapsed = 0;
}

void ceCamera::StopTransitions()
{
    if (moveDuration != 0.0f)
    {
        cameraTarget = moveTo;
        moveDuration = moveElapsed = 0;
    }
    if (lookDuration != 0.0f)
    {
        lookTarget = lookTo;
        lookDuration = lookElapsed = 0;
    }
}

void ceCamera::SetWobble(float amplitude, float rate, float minInterval, float maxInterval)
{
    wobbleAmplitude = amplitude;
    wobbleRate = rate;
    wobbleMinInterval = minInterval;
    wobbleMaxInterval = maxInterval;
    if (maxInterval < wobbleTimer) wobbleTimer = maxInterval;
    if (amplitude == 0.0f)
    {
        wobbleTarget = cVector3();
        wobbleOffset = cVector3();
    }
}

void ceCamera::SetRotation(const cVector3& angles)
{
    cameraAngles = shakeDuration != 0.0f ? Add(angles, shakeOffset * (shakeTime / shakeDuration)) : angles;
}

cVector3 ceCamera::GetViewDirection() const
{
    return cVector3(orientation.m[2], orientation.m[5], orientation.m[8]);
}

void ceCamera::BuildOrientation()
{
    // Rx(pi/2) x Ry(yaw) x Rx(pitch - pi/2): pitch 0 looks down +z, the ground. The last turn is the same in
    // every step: made once by the same rotation of the identity, whose product is that rotation's matrix
    // bit for bit, then applied by the product the rotation itself ends with
    static const cMatrix4 quarterTurn = []
    {
        cMatrix4 turn;
        cMatrix4::RotateX(turn, kHalfPi);
        return turn;
    }();
    cMatrix4 m;
    cMatrix4::RotateX(m, cameraAngles.x - kHalfPi);
    cMatrix4::RotateY(m, cameraAngles.y);
    m = cMatrix4::Multiply(quarterTurn, m);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            orientation.m[3 * row + col] = m.m[4 * row + col];
}

void ceCamera::Wobble(float step)
{
    if (wobbleMaxInterval <= 0.0f) return;
    wobbleTimer -= step;
    if (wobbleTimer <= 0.0f)
    {
        wobbleTimer = wobbleMinInterval + random.Float(wobbleMaxInterval - wobbleMinInterval);
        wobbleTarget.x = random.FloatRange(-1, 1) * wobbleAmplitude;
        wobbleTarget.y = random.FloatRange(-1, 1) * wobbleAmplitude;
        wobbleTarget.z = random.FloatRange(-1, 1) * wobbleAmplitude;
    }
    wobbleOffset = Add(wobbleOffset, (wobbleTarget - wobbleOffset) * (wobbleRate * step));
}

void ceCamera::Update(float step, float dt)
{
    // the follow mode builds it from the angles it sets, and nothing reads it before
    if (cameraMode != kFollow) BuildOrientation();
    if (shakeTime != 0.0f)
    {
        shakeTime -= step;
        shakeOffset.x += (2 * random.Float(1) - 1) * shakeStrength * step;
        shakeOffset.y += (2 * random.Float(1) - 1) * shakeStrength * step;
        shakeOffset.z += (2 * random.Float(1) - 1) * shakeStrength * step;
        if (shakeTime <= 0.0f)
        {
            shakeTime = shakeDuration = shakeStrength = 0;
            shakeOffset = cVector3();
        }
    }
    Advance(cameraTarget, moveFrom, moveTo, moveDuration, moveElapsed, step);
    Advance(lookTarget, lookFrom, lookTo, lookDuration, lookElapsed, step);

    switch (cameraMode)
    {
    case kChase:
        SetVelocity((cameraTarget - position) * followGain);
        break;
    case kOrbit:
    case kOrbitSnap:
        cameraTarget = lookPoint - GetViewDirection() * orbitDistance;
        if (cameraMode == kOrbit)
            SetVelocity((cameraTarget - position) * followGain);
        else
        {
            SetPosition(cameraTarget);
            SetVelocity(cVector3());
        }
        break;
    case kFollow:
    {
        lookPoint = Add(lookPoint, (lookTarget - lookPoint) * (followGain * step));
        SetVelocity(cVector3());
        Wobble(step);
        position = Add(position, (Add(cameraTarget, wobbleOffset) - position) * (followGain * step));
        cVector3 d = lookPoint - position;
        d.Normalize();
        cameraAngles = cVector3(std::atan2(std::sqrt(d.x * d.x + d.y * d.y), d.z), std::atan2(-d.x, d.y), 0);
        BuildOrientation();
        break;
    }
    default:
        break;
    }
    SetLocalMatrix(cMatrix4::FromRotationPosition(orientation, position));
    cpPoint::Update(step, dt);
}
