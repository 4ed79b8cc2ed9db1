// Light entities: the flash envelopes advanced by the frame time, the record a flash leaves, and the world's
// light list following the LIGHT children.
#include "WorldFixture.h"

#include "world/ceLight.h"

namespace
{
// the flash driven frame by frame, as the world's first step of each frame drives it
void Frames(ceLight* light, int count, float dt)
{
    for (int i = 0; i < count; i++)
        light->Update(0.01f, dt);
}
} // namespace

TEST_F(WorldTest, EachFlashModeRisesAndFallsOnItsOwnEnvelope)
{
    Load();
    ceLight* light = Spawn<ceLight>("Flash", "LIGHT");
    ASSERT_NE(light, nullptr);
    light->SetPositionXYZ(3, 4, -5);
    struct Case
    {
        int mode;
        int frames; // of 0.025 s into a flash of 1.5 s
        float envelope;
    };
    const Case cases[] = {
        {1, 3, 0.075f / 0.225f},          // rising over the first 15 %
        {1, 9, 1.0f},                     // the peak at 0.225 s
        {1, 33, (0.675f / 1.5f) / 0.85f}, // falling: 0.675 s left
        {2, 15, 0.5f},                    // a quarter in
        {2, 30, 1.0f},                    // the peak of the triangle at half time
        {2, 45, 0.5f},                    // three quarters in
        {0, 30, 0.5f},                    // linear from full
        {7, 30, 0.5f},                    // any other mode is linear
    };
    for (const Case& c : cases)
    {
        light->Flash(c.mode, 0xFF00FFFFu, 4, 15, 1.5f);
        Frames(light, c.frames, 0.025f);
        const cLight* record = light->GetLight();
        float e = c.envelope;
        EXPECT_EQ(record->type, 2) << c.mode << " " << c.frames;
        EXPECT_NEAR(record->intensity, 4 * e, 1e-4f) << c.mode << " " << c.frames;
        EXPECT_NEAR(record->radius, 15 * e, 1e-3f) << c.mode << " " << c.frames;
        EXPECT_EQ(record->colour, 0xFF00FFFFu);
        EXPECT_FLOAT_EQ(record->position.z, -5);
    }
}

TEST_F(WorldTest, AQuickFlashOfOneAndAHalfSecondsPeaksAfterA225msAndGoesOut)
{
    Load();
    ceLight* light = Spawn<ceLight>("Flash", "LIGHT");
    light->Flash(1, 0xFFFFC040u, 4, 15, 1.5f);
    EXPECT_EQ(light->GetLight()->type, 1); // the record changes in the next update
    float peak = 0, peakAt = 0;
    for (int frame = 1; frame <= 151; frame++)
    {
        light->Update(0.01f, 0.01f);
        if (light->GetLight()->type == 2 && light->GetLight()->intensity > peak)
        {
            peak = light->GetLight()->intensity;
            peakAt = frame * 0.01f;
        }
    }
    EXPECT_NEAR(peakAt, 0.225f, 0.006f);
    EXPECT_NEAR(peak, 4, 0.2f);
    EXPECT_EQ(light->GetLight()->type, 0); // dark after 1.5 s
    EXPECT_FALSE(light->IsFlashing());
}

TEST_F(WorldTest, ALinearFlashIsFullAtOnceAndADirectionalLightEndsOff)
{
    Load();
    ceLight* light = Spawn<ceLight>("Sun", "LIGHT");
    light->SetDirection(cVector3(0, 0, 3));
    light->Update(0.01f, 0.01f);
    EXPECT_EQ(light->GetLight()->type, 1);
    EXPECT_NEAR(light->GetLight()->direction.z, 1, 1e-6f); // the local Y axis, normalised

    light->SetPositionXYZ(1, 2, 3);
    light->Flash(0, 0xFFFFFFFFu, 50, 150, 1);
    EXPECT_EQ(light->GetLight()->type, 2);
    EXPECT_FLOAT_EQ(light->GetLight()->intensity, 50);
    EXPECT_FLOAT_EQ(light->GetLight()->radius, 150);
    EXPECT_FLOAT_EQ(light->GetLight()->position.y, 2);
    Frames(light, 4, 0.1f);
    EXPECT_NEAR(light->GetLight()->intensity, 30, 1e-3f);
    light->SetPositionXYZ(7, 8, 9); // a point light follows its body
    light->Update(0.01f, 0);
    EXPECT_FLOAT_EQ(light->GetLight()->position.x, 7);
    Frames(light, 6, 0.1f);
    EXPECT_EQ(light->GetLight()->type, 0);
    Frames(light, 3, 0.1f);
    EXPECT_EQ(light->GetLight()->type, 0); // it stays off
}

TEST_F(WorldTest, RepeatedFixedStepsOfAFrameDoNotAdvanceAFlash)
{
    Load();
    ceLight* light = Spawn<ceLight>("Flash", "LIGHT");
    light->Flash(0, 0xFFFFFFFFu, 10, 100, 1);
    light->Update(0.01f, 0);
    EXPECT_FLOAT_EQ(light->GetFlashTimeLeft(), 1);
    EXPECT_FLOAT_EQ(light->GetLight()->intensity, 10);
    // a frame of four steps through the world: the flash moves by the frame's time once
    world->Update(0.04f, 0.04f);
    EXPECT_NEAR(light->GetFlashTimeLeft(), 0.96f, 1e-5f);
    EXPECT_NEAR(light->GetLight()->intensity, 9.6f, 1e-4f);
}

TEST_F(WorldTest, TheLightListFollowsTheLightChildren)
{
    Load();
    int before = world->GetLights().GetCount();
    ceLight* light = Spawn<ceLight>("Lamp", "LIGHT");
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->IsVisible());
    EXPECT_FLOAT_EQ(light->GetPosition().z, -1);
    ASSERT_EQ(world->GetLights().GetCount(), before + 1);
    EXPECT_EQ(world->GetLights()[before], light->GetLight());
    EXPECT_EQ(world->GetLayer()->GetLights(), &world->GetLights());
    world->DespawnEntity("Lamp");
    EXPECT_EQ(world->GetLights().GetCount(), before);
}
