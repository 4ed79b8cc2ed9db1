// The level's weather: a shower of fifteen seconds with its particles, its looping sound and its thunder
// strikes; two levels keep a shower, once begun, for good. The light that follows the shower is the light's.
#include "game/cLevel.h"

#include "base/cVector3.h"
#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "scene/cpsGrains.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceLight.h"

namespace
{
// A shower pours at full strength until 12, may still thunder until 14 and is over at 15.
const float kShowerEnd = 15;
const float kPourEnd = 12;
const float kThunderEnd = 14;
// It must lie between 1 and 12 for full strength, which also keeps it below the end of the
// thunder.
const float kPermanentTime = 10; // where an endless shower is held
const float kRainAlpha = 192;

bool HasEndlessShowers(const cString& levelName)
{
    return levelName == "level_3_04" || levelName == "level_4_05";
}
} // namespace

float cLevel::RainStrength(float r)
{
    if (r < 1) return r;
    if (r <= kPourEnd) return 1;
    return (kShowerEnd - r) / 3;
}

// Nearer strikes are louder and higher within each sound. At 300 the close one has volume 0.5 and
// frequency 0.7; at 500 the far one has volume 0.5 and frequency about 0.99.
cLevel::cThunder cLevel::ThunderAt(float distance)
{
    if (distance < 400) return {"sfx/ambient_thunder_close", 1 - distance / 600, 1.7f - distance / 300};
    return {"sfx/ambient_thunder_far", 1 - distance / 1000, 1.7f - distance / 700};
}

void cLevel::StartRain()
{
    // Any value above 0 makes UpdateWeather take over. During a shower this only moves it on by a
    // tenth of a second.
    rainTimer += 0.1f;
}

void cLevel::UpdateWeather(float dt)
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    float r = rainTimer;
    cParticleSystem* rain = world->GetParticleSystem("ps_rainobject0");
    if (r <= 0)
    {
        if (rain) rain->SetVisible(false);
        return;
    }
    if (rain) rain->SetVisible(true);
    cSoundManager* sounds = GetSoundManager();
    // The loop starts silent and gets its level below; keeping the channel stops a second loop
    // from being started on the next call.
    if (!rainChannel && sounds) rainChannel = sounds->PlaySound("sfx/ambient_rain_short", 0, 0, 1, true);
    if (rainChannel)
    {
        float strength = RainStrength(r);
        if (cpsGrains* grains = dynamic_cast<cpsGrains*>(rain))
            grains->SetAlphaMaximum(kRainAlpha * strength);
        rainChannel->SetLevel(strength);
    }

    if (r < kThunderEnd)
    {
        if (thunderTimer == 0)
        {
            float longest = 2;
            if (HasEndlessShowers(levelName))
            {
                // In an endless shower strikes are up to 10 seconds apart, but at most 1 while
                // movie bars are shown.
                cGameInterface* hud = world->GetHud();
                longest = hud && hud->AreMovieBarsShown() ? 1 : 10;
            }
            thunderTimer = random.FloatRange(0.2f, longest);
        }
        else
        {
            thunderTimer -= dt;
            if (thunderTimer <= 0) Strike(world);
        }
    }

    rainTimer += dt;
    if (rainTimer > kPermanentTime && HasEndlessShowers(levelName)) rainTimer = kPermanentTime;
    // Exactly 0 means no shower, and the next update hides the particles.
    if (rainTimer >= kShowerEnd) rainTimer = 0;
}

void cLevel::Strike(cGameWorld* world)
{
    // Cleared first, so that UpdateWeather draws a new delay unless the end of this method sets a
    // short one.
    thunderTimer = 0;
    float u = random.FloatRange(-500, 500);
    float v = random.FloatRange(-500, 500);
    cVector3 at(v, u, -200);
    // Measured in the plane from the origin, without the height of -200, so it stays below about
    // 708.
    float distance = cVector3(v, u, 0).Length();
    if (ceLight* flash = dynamic_cast<ceLight*>(world->FindChild("ExplosionLight")))
    {
        flash->SetPosition(at);
        flash->Flash(ceLight::kFlashLinear, 0xFFFFFFFFu, random.FloatRange(20, 60), 1500, 0.2f);
    }
    cThunder thunder = ThunderAt(distance);
    if (cSoundManager* sounds = GetSoundManager())
        sounds->PlaySound(thunder.sound, thunder.volume, 0, thunder.frequency, false);
    if (random.Float(100) < 40) thunderTimer = 0.1f; // a second strike right after
}
