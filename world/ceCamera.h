// The garden camera: a point body of mass 1 that collides with nothing and is not drawn. It keeps a target
// position and a look point and moves toward them in one of its modes, plays the timed moves and looks of
// level scripts, wobbles a little while idle and can carry a shake. It times everything by the physics step.
// It knows nothing of the garden's camera limits: the world turns those into the targets it writes here.
#pragma once

#include "base/cRandom.h"
#include "scene/cpPoint.h"

class ceCamera : public cpPoint
{
public:
    enum Mode
    {
        kStill = 0,
        kChase = 1,     // velocity toward the target
        kOrbit = 2,     // the target behind the look point, chased
        kOrbitSnap = 3, // the same target, taken at once
        kFollow = 4,    // position and look point ease toward their targets; the angles follow the look
    };

    ceCamera();

    cBody* Spawn(const cString& newName) override;
    void Update(float step, float dt) override;

    void SetCameraPosition(const cVector3& position, bool immediate);
    void SetCameraLookTarget(const cVector3& point, bool alsoLookPoint);
    void MoveToOverTime(const cVector3& position, float seconds); // 0 seconds: no transition
    void LookAtOverTime(const cVector3& point, float seconds);
    void StopTransitions(); // running moves and looks end at their end points
    // amplitude 0 stops the wobble and clears its offsets
    void SetWobble(float amplitude, float rate, float minInterval, float maxInterval);
    using cpPoint::SetRotation;
    void SetRotation(const cVector3& angles); // pitch, yaw, roll; plus the shake while one runs
    const cVector3& GetRotation() const { return cameraAngles; }
    cVector3 GetViewDirection() const; // the orientation's third column

    int cameraMode;
    cVector3 cameraTarget; // where the camera wants to be
    cVector3 cameraAngles; // pitch, yaw, roll in radians
    cVector3 lookPoint;    // looked at now
    cVector3 lookTarget;   // lookPoint eases toward it in the follow mode
    float orbitDistance;
    float shakeTime, shakeDuration; // seconds left and in all
    float shakeStrength;            // growth rate of the shake offset
    cVector3 shakeOffset;
    float followGain; // how fast position and look point follow
    float wobbleAmplitude, wobbleRate;
    float wobbleMinInterval, wobbleMaxInterval, wobbleTimer; // seconds between new wobble targets
    cVector3 wobbleTarget, wobbleOffset;                     // the offset eases toward the target
    cVector3 moveFrom, moveTo;                               // a timed move of cameraTarget
    float moveDuration, moveElapsed;                         // running while the duration is not 0
    cVector3 lookFrom, lookTo;                               // a timed move of lookTarget
    float lookDuration, lookElapsed;
    cRandom random;

private:
    void BuildOrientation(); // from pitch and yaw
    void Wobble(float step);
};
