// The garden camera as the world drives it: a point body with a mode, a target position, a look target and
// an idle wobble that the world's camera placement writes. How it eases toward them is its own class's work.
#pragma once

#include "scene/cpPoint.h"

class ceCamera : public cpPoint
{
public:
    ceCamera();

    cBody* Spawn(const cString& newName) override;

    // amplitude 0 stops the wobble and clears its offsets
    void SetWobble(float amplitude, float rate, float minInterval, float maxInterval);

    int32_t mode; // 0 no automatic motion, 4 ease toward the target, looking at the look target
    cVector3 targetPosition;
    cVector3 lookTarget;
    float wobbleAmplitude;
    float wobbleRate;
    float wobbleMinInterval;
    float wobbleMaxInterval;
    cVector3 wobbleOffset; // the current offset of the wobble
};
