// The level's weather: showers with their particles, rain loop and thunder.
#include "game/cLevel.h"

void cLevel::StartRain()
{
    rainTimer += 0.1f;
}

void cLevel::UpdateWeather(float dt)
{
    if (rainTimer <= 0.0f) return;
    rainTimer += dt;
    if (rainTimer >= 15.0f) rainTimer = 0;
}
