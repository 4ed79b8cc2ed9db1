#include "world/ceCamera.h"

#include "base/cMemoryPool.h"

ceCamera::ceCamera() : mode(0), wobbleAmplitude(0), wobbleRate(0), wobbleMinInterval(0), wobbleMaxInterval(0)
{
    type = "CAMERA";
    SetMass(1);
    SetCollides(false);
    RegisterCommands(); // the link commands under this type word
}

cBody* ceCamera::Spawn(const cString& newName)
{
    ceCamera* camera = NEW ceCamera();
    camera->SetName(newName);
    return camera;
}

void ceCamera::SetWobble(float amplitude, float rate, float minInterval, float maxInterval)
{
    wobbleAmplitude = amplitude;
    wobbleRate = rate;
    wobbleMinInterval = minInterval;
    wobbleMaxInterval = maxInterval;
    if (amplitude == 0) wobbleOffset = cVector3();
}
