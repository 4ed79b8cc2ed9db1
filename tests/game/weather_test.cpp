// The level's weather and light: a shower's timeline with its particles and rain loop, thunder strikes,
// the endless showers of two levels, light transitions and the rain setting blended over them, written
// into the world's fog, its light "light" and the renderer's ambient scale.
#include "tests/game/LevelFixture.h"

#include "base/ColorHelpers.h"
#include "base/cMatrix4.h"
#include "core/cSoundChannel.h"
#include "render/cRenderer.h"
#include "scene/cpsGrains.h"
#include "world/ceLight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

class WeatherTest : public LevelTest
{
protected:
    // a mission of that level whose world has the sun "light"
    void Begin(const char* levelName = "level_1_01")
    {
        StartMission("Script start\r\n", {"SpawnEntity light LIGHT"}, levelName);
        rain = dynamic_cast<cpsGrains*>(world->GetParticleSystem("ps_rainobject0"));
        ASSERT_NE(rain, nullptr);
        sun = dynamic_cast<ceLight*>(world->FindEntity("light"));
        ASSERT_NE(sun, nullptr);
        flash = dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight"));
        ASSERT_NE(flash, nullptr);
    }

    // frames of 1/8 s, exact in binary, so that the shower's bounds fall between frames
    void Eighths(int n, float dt = 0.125f)
    {
        for (int i = 0; i < n; i++)
            level->Update(dt);
    }

    uint32_t WorldFog()
    {
        return uint32_t(std::strtoul(world->GetStringProperty("FogColor").CStr(), nullptr, 16));
    }
    uint32_t Ambient() { return cRenderer::GetRenderer()->GetAmbientScale(); }

    cpsGrains* rain = nullptr;
    ceLight* sun = nullptr;
    ceLight* flash = nullptr;
};

TEST_F(WeatherTest, OneRainCommandFadesInPoursAndFadesOutOverFifteenSeconds)
{
    Begin();
    level->Execute("rain");
    EXPECT_FLOAT_EQ(level->rainTimer, 0.1f);
    EXPECT_FALSE(rain->IsVisible());

    Eighths(1); // the shower is 0.1 s old during this step
    EXPECT_TRUE(rain->IsVisible());
    ASSERT_NE(level->rainChannel, nullptr);
    EXPECT_NEAR(rain->GetAlphaMaximum(), 192 * 0.1f, 1e-3f);
    EXPECT_NEAR(level->rainChannel->GetLevel(), 0.1f, 1e-5f);

    struct Sample
    {
        float before; // the shower's age during the frame
        float alpha;
        float level;
    };
    std::vector<Sample> seen;
    std::vector<float> raining; // ages at which IsRaining held after the frame
    while (level->rainTimer != 0 && seen.size() < 400)
    {
        float before = level->rainTimer;
        Eighths(1);
        seen.push_back({before, rain->GetAlphaMaximum(), level->rainChannel->GetLevel()});
        if (level->IsRaining()) raining.push_back(level->rainTimer);
    }
    ASSERT_LT(seen.size(), 400u);
    EXPECT_NEAR(seen.back().before, 14.975f, 1e-3f); // the frame that passes 15 ends it
    EXPECT_EQ(level->rainTimer, 0.0f);
    for (const Sample& s : seen)
    {
        float expected = s.before < 1 ? s.before : s.before <= 12 ? 1 : (15 - s.before) / 3;
        EXPECT_NEAR(s.level, expected, 1e-4f) << s.before;
        EXPECT_NEAR(s.alpha, 192 * expected, 2e-2f) << s.before;
    }
    // full strength from about 0.9 s after the command
    EXPECT_NEAR(seen[6].before, 0.975f, 1e-4f);
    EXPECT_LT(seen[6].level, 1.0f);
    EXPECT_EQ(seen[7].level, 1.0f);
    // no rain for the flowers and bees in the first and the last second
    ASSERT_FALSE(raining.empty());
    EXPECT_NEAR(raining.front(), 1.1f, 1e-4f);
    EXPECT_NEAR(raining.back(), 13.975f, 1e-4f);

    // the loop stays on for the next shower, almost silent
    cSoundChannel* loop = level->rainChannel;
    level->Execute("rain");
    Eighths(1);
    EXPECT_EQ(level->rainChannel, loop);
}

TEST_F(WeatherTest, StrikesFlashAboveTheGardenAndStopTwoSecondsBeforeTheEnd)
{
    Begin();
    level->rainTimer = 5;
    level->thunderTimer = 0.05f;
    Eighths(1);
    EXPECT_TRUE(flash->IsFlashing());
    cVector3 at = flash->GetPosition();
    EXPECT_FLOAT_EQ(at.z, -200);
    EXPECT_LE(std::fabs(at.x), 500);
    EXPECT_LE(std::fabs(at.y), 500);
    EXPECT_GE(flash->GetLight()->intensity, 20);
    EXPECT_LT(flash->GetLight()->intensity, 60);
    EXPECT_FLOAT_EQ(flash->GetLight()->radius, 1500);
    EXPECT_TRUE(level->thunderTimer == 0 || level->thunderTimer == 0.1f) << level->thunderTimer;

    // from 14 s on a gap already drawn is never used up
    level->rainTimer = 14;
    level->thunderTimer = 0.05f;
    flash->SetPosition(cVector3(1, 2, 3));
    Eighths(8);
    EXPECT_FLOAT_EQ(level->thunderTimer, 0.05f);
    EXPECT_FLOAT_EQ(flash->GetPosition().z, 3);
    EXPECT_EQ(level->rainTimer, 0.0f);
}

TEST(Thunder, CloseAndFarStrikesByTheirDistanceFromTheAxis)
{
    struct Case
    {
        float distance;
        const char* sound;
        float volume;
        float frequency;
    };
    const Case cases[] = {
        {0, "sfx/ambient_thunder_close", 1, 1.7f},
        {350, "sfx/ambient_thunder_close", 1 - 350.0f / 600, 1.7f - 350.0f / 300}, // about 0.42 and 0.53
        {399.9f, "sfx/ambient_thunder_close", 1 - 399.9f / 600, 1.7f - 399.9f / 300},
        {400, "sfx/ambient_thunder_far", 0.6f, 1.7f - 400.0f / 700},
        {600, "sfx/ambient_thunder_far", 0.4f, 1.7f - 600.0f / 700}, // about 0.84
        {707.1f, "sfx/ambient_thunder_far", 1 - 0.7071f, 1.7f - 707.1f / 700},
    };
    for (const Case& c : cases)
    {
        cLevel::cThunder thunder = cLevel::ThunderAt(c.distance);
        EXPECT_STREQ(thunder.sound, c.sound) << c.distance;
        EXPECT_NEAR(thunder.volume, c.volume, 1e-5f) << c.distance;
        EXPECT_NEAR(thunder.frequency, c.frequency, 1e-5f) << c.distance;
    }
    EXPECT_NEAR(cLevel::ThunderAt(350).volume, 0.4167f, 1e-4f);
    EXPECT_NEAR(cLevel::ThunderAt(350).frequency, 0.5333f, 1e-4f);
    EXPECT_NEAR(cLevel::ThunderAt(600).frequency, 0.8429f, 1e-4f);
}

TEST_F(WeatherTest, GapsBetweenStrikesByLevelAndMovieBars)
{
    struct Case
    {
        const char* levelName;
        bool bars;
        float longest;
    };
    const Case cases[] = {
        {"level_1_01", false, 2}, {"level_1_01", true, 2},   {"level_3_04", false, 10},
        {"level_4_05", true, 1},  {"level_4_05", false, 10},
    };
    for (const Case& c : cases)
    {
        Begin(c.levelName);
        world->GetHud()->ShowMovieBars(c.bars, true);
        float longest = 0;
        for (int i = 0; i < 200; i++)
        {
            level->rainTimer = 5;
            level->thunderTimer = 0;
            Eighths(1);
            ASSERT_GE(level->thunderTimer, 0.2f) << c.levelName;
            ASSERT_LT(level->thunderTimer, c.longest) << c.levelName;
            longest = std::max(longest, level->thunderTimer);
        }
        EXPECT_GT(longest, c.longest * 0.9f) << c.levelName << " " << c.bars;
    }
}

TEST_F(WeatherTest, TwoLevelsKeepAShowerAtFullStrengthForGood)
{
    for (const char* name : {"level_3_04", "level_4_05", "level_3_05"})
    {
        Begin(name);
        level->Execute("rain");
        Eighths(8 * 40);
        bool endless = std::string(name) != "level_3_05";
        EXPECT_EQ(level->rainTimer, endless ? 10.0f : 0.0f) << name;
        EXPECT_EQ(level->IsRaining(), endless) << name;
        EXPECT_FLOAT_EQ(rain->GetAlphaMaximum(), endless ? 192 : 192 * (15 - 14.975f) / 3) << name;
    }
}

namespace
{
// "setlight seconds fog ambient light intensity angleX angleY angleZ fogStart fogEnd"
const char* kDusk = "setlight 0 ff204060 20101010 ff8040c0 0.9 10 20 30 100 500";
const char* kNoon = "setlight 2 ff6040a0 20303030 ffc08040 0.5 50 40 90 300 900";

cMatrix4 Rotation(float x, float y, float z)
{
    cMatrix4 m;
    const float d = 0.017453292f;
    cMatrix4::SetRotationXYZ(m, x * d, y * d, z * d);
    return m;
}

void ExpectRotation(const cMatrix4& m, const cMatrix4& expected)
{
    for (int i = 0; i < 12; i++)
    {
        if (i % 4 == 3) continue;
        EXPECT_NEAR(m.m[i], expected.m[i], 1e-5f) << i;
    }
}
} // namespace

TEST_F(WeatherTest, ATwoSecondTransitionIsHalfwayAfterOneSecondAndEndsOnTheTarget)
{
    Begin();
    level->Execute(kDusk);
    // a light of 0 s changes the records at once; the world sees it at the next application
    EXPECT_EQ(level->currentLight, level->targetLight);
    EXPECT_NE(WorldFog(), 0xFF204060u);
    level->ApplyLight();
    EXPECT_EQ(WorldFog(), 0xFF204060u);
    EXPECT_EQ(Ambient(), 0x20101010u);
    EXPECT_EQ(sun->GetLight()->colour, 0xFF8040C0u);

    level->Execute(kNoon);
    world->stepAccumulator = 0.005f; // the world's clock keeps its part-step through the light's writes
    Eighths(8);                      // 1 s
    EXPECT_FLOAT_EQ(world->stepAccumulator, 0.005f);
    EXPECT_EQ(world->GetLayer()->clearColour, 0xFE3F3F7Fu); // the garden's layer at once
    EXPECT_FLOAT_EQ(level->lightTime, 1.0f);
    // the ARGB blend at w = 127: (a × 128 + b × 127) >> 8 per channel
    EXPECT_EQ(WorldFog(), 0xFE3F3F7Fu);
    EXPECT_EQ(Ambient(), 0x1F1F1F1Fu);
    EXPECT_EQ(sun->GetLight()->colour, 0xFE9F5F7Fu);
    EXPECT_FLOAT_EQ(sun->GetLight()->intensity, 0.7f);
    EXPECT_FLOAT_EQ(world->GetProperty("FogStart"), 200);
    EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 700);
    ExpectRotation(sun->GetLocalMatrix(), Rotation(30, 30, 60));

    Eighths(8); // lightTime 2: not yet past the length
    EXPECT_EQ(level->lightDuration, 2.0f);
    Eighths(1);
    EXPECT_EQ(level->lightDuration, 0.0f);
    EXPECT_EQ(level->lightTime, 0.0f);
    EXPECT_EQ(level->currentLight, level->targetLight);
    EXPECT_EQ(WorldFog(), 0xFF6040A0u);
    EXPECT_EQ(sun->GetLight()->colour, 0xFFC08040u);
    EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 900);
    ExpectRotation(sun->GetLocalMatrix(), Rotation(50, 40, 90));
}

TEST_F(WeatherTest, ANewLightDuringATransitionStartsFromTheOldTarget)
{
    Begin();
    level->Execute(kDusk);
    level->Execute(kNoon);
    Eighths(4); // a quarter of the way to noon
    level->Execute("setlight 4 ff000000 20000000 ff000000 0.1 0 0 0 0 100");
    Eighths(1, 0.0f); // no time passes: the light jumps to noon, as the blend gives it at 0
    EXPECT_EQ(WorldFog(), 0xFE5F3F9Fu);
    EXPECT_FLOAT_EQ(world->GetProperty("FogStart"), 300);
    EXPECT_FLOAT_EQ(sun->GetLight()->intensity, 0.5f);
}

TEST_F(WeatherTest, ShowersDimABrightLightAndDarkenOnlyTheFogOfADimOne)
{
    Begin();
    // bright: every value goes the rain's way; halfway in the first second
    level->Execute(kDusk);
    level->rainTimer = 0.5f;
    level->ApplyLight();
    EXPECT_FLOAT_EQ(sun->GetLight()->intensity, 0.65f);
    EXPECT_FLOAT_EQ(world->GetProperty("FogStart"), 50);
    EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 350);
    ExpectRotation(sun->GetLocalMatrix(), Rotation(35, 10, 135));
    EXPECT_EQ(WorldFog(), LerpColor(0xFF204060u, 0xFF303428u, 0.5f));

    // the peak replaces the blended values with the rain setting
    for (float peak : {1.0f, 7.0f, 14.0f})
    {
        level->rainTimer = peak;
        level->ApplyLight();
        EXPECT_FLOAT_EQ(sun->GetLight()->intensity, 0.4f) << peak;
        EXPECT_EQ(WorldFog(), 0xFE2F3327u) << peak;
        EXPECT_EQ(Ambient(), 0x1F1F1F1Fu) << peak;
        EXPECT_EQ(sun->GetLight()->colour, 0xFEFEFEFEu) << peak;
        EXPECT_FLOAT_EQ(world->GetProperty("FogStart"), 0) << peak;
        EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 200) << peak;
        ExpectRotation(sun->GetLocalMatrix(), Rotation(60, 0, 240));
    }

    // dim: the light, its colour and the ambient stay; the fog darkens, its range and the angles follow
    level->Execute("setlight 0 ff204060 20101010 ff8040c0 0.4 10 20 30 100 500");
    level->rainTimer = 7;
    level->ApplyLight();
    EXPECT_FLOAT_EQ(sun->GetLight()->intensity, 0.4f);
    EXPECT_EQ(sun->GetLight()->colour, 0xFF8040C0u);
    EXPECT_EQ(Ambient(), 0x20101010u);
    EXPECT_EQ(WorldFog(), 0xFE0F0F0Fu);
    EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 200);
    ExpectRotation(sun->GetLocalMatrix(), Rotation(60, 0, 240));

    // fading out over the last second
    level->rainTimer = 14.75f;
    level->ApplyLight();
    EXPECT_FLOAT_EQ(world->GetProperty("FogEnd"), 0.25f * 200 + 0.75f * 500);
}

TEST_F(WeatherTest, ADryLevelWithoutATransitionLeavesTheWorldAlone)
{
    Begin();
    level->ApplyLight();
    level->Execute(kDusk);
    Eighths(8);
    EXPECT_NE(WorldFog(), 0xFF204060u); // written at the next transition, shower or world load
    level->Execute("rain");
    Eighths(1); // the light follows the weather step, so the shower is already a frame older
    EXPECT_EQ(WorldFog(), LerpColor(0xFF204060u, 0xFF303428u, level->rainTimer));
}
