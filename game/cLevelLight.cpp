// The level's light: the transition between two settings, the rain blend, and writing the result out.
#include "game/cLevel.h"

void cLevel::UpdateLight(float dt)
{
    lightTime += dt;
    if (lightTime > lightDuration)
    {
        lightTime = 0;
        lightDuration = 0;
        currentLight = targetLight;
    }
}

void cLevel::ApplyLight() {}
