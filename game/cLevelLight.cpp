// The level's light: a transition between two light settings, the rain setting blended in while it rains,
// and the result written to the world's fog, its light entity "light" and the renderer's ambient colour.
#include "game/cLevel.h"

#include "base/ColorHelpers.h"
#include "base/cMatrix4.h"
#include "render/cRenderer.h"
#include "world/cGameWorld.h"
#include "world/ceLight.h"

namespace
{
const float kDegrees = 0.017453292f;
const uint32_t kDarkFog = 0xFF101010u; // the fog of a shower over a light already as dim as the rain's

float Mix(float a, float b, float f)
{
    return a * (1 - f) + b * f;
}

// the weight of the rain setting: in over the first second, out over the last
float RainWeight(float r)
{
    if (r < 1) return r;
    if (r <= 14) return 1;
    return 15 - r;
}

void MixRange(cLevelLight& l, const cLevelLight& to, float f)
{
    l.fogStart = Mix(l.fogStart, to.fogStart, f);
    l.fogEnd = Mix(l.fogEnd, to.fogEnd, f);
    l.lightAngleX = Mix(l.lightAngleX, to.lightAngleX, f);
    l.lightAngleY = Mix(l.lightAngleY, to.lightAngleY, f);
    l.lightAngleZ = Mix(l.lightAngleZ, to.lightAngleZ, f);
}
} // namespace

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

cLevelLight cLevel::TransitionLight() const
{
    cLevelLight l = currentLight;
    if (lightDuration != 0)
    {
        float f = lightTime / lightDuration;
        l.lightColor = LerpColor(currentLight.lightColor, targetLight.lightColor, f);
        l.fogColor = LerpColor(currentLight.fogColor, targetLight.fogColor, f);
        l.ambientColor = LerpColor(currentLight.ambientColor, targetLight.ambientColor, f);
        l.lightIntensity = Mix(currentLight.lightIntensity, targetLight.lightIntensity, f);
        MixRange(l, targetLight, f);
    }
    return l;
}

cLevelLight cLevel::GetLightInForce() const
{
    cLevelLight l = TransitionLight();
    if (rainTimer != 0)
    {
        float w = RainWeight(rainTimer);
        if (l.lightIntensity > rainLight.lightIntensity)
        {
            l.lightIntensity = Mix(l.lightIntensity, rainLight.lightIntensity, w);
            l.fogColor = LerpColor(l.fogColor, rainLight.fogColor, w);
            l.ambientColor = LerpColor(l.ambientColor, rainLight.ambientColor, w);
            l.lightColor = LerpColor(l.lightColor, rainLight.lightColor, w);
        }
        else
            l.fogColor = LerpColor(l.fogColor, kDarkFog, w);
        MixRange(l, rainLight, w);
    }
    return l;
}

void cLevel::ApplyLight()
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    cLevelLight l = GetLightInForce();
    // the members behind "FogColor", "FogStart" and "FogEnd": setting the properties of a live world
    // would run its after-load pass every frame, which also drops the part-step its clock carries over
    world->fogColor = l.fogColor;
    world->fogStart = l.fogStart;
    world->fogEnd = l.fogEnd;
    world->ApplyFog();
    if (ceLight* light = dynamic_cast<ceLight*>(world->FindChild("light")))
    {
        light->GetLight()->colour = l.lightColor;
        light->GetLight()->intensity = l.lightIntensity;
        cMatrix4 m = light->GetLocalMatrix();
        cMatrix4::SetRotationXYZ(m, l.lightAngleX * kDegrees, l.lightAngleY * kDegrees,
                                 l.lightAngleZ * kDegrees);
        light->SetLocalMatrix(m);
    }
    if (cRenderer* renderer = cRenderer::GetRenderer()) renderer->SetAmbientScale(l.ambientColor);
}
