// The world module: its properties as scripts and the editor see them, its fog, and its commands.
#include "WorldFixture.h"

#include "core/cProperty.h"

#include <cmath>
#include <vector>

// Load() is not called here, so these are the values the fixture's world holds before the test
// itself loads anything.
TEST_F(WorldTest, PropertiesReadTheirDefaultsBeforeAnyScriptSetsThem)
{
    struct Case
    {
        const char* name;
        float value;
    };
    const Case floats[] = {
        {"FogType", 0},           {"FogStart", 0},   {"FogEnd", 1000},        {"Width", 280},
        {"Height", 200},          {"FlyHeight", 60}, {"MaxCamDistance", 300}, {"MinCamDistance", 150},
        {"MinAngle", 0.8975979f}, {"MaxYaw", 1.5f},
    };
    for (const Case& c : floats)
        EXPECT_FLOAT_EQ(world->GetProperty(c.name), c.value) << c.name;
    // A vector property is read one component at a time through the index; only component 1
    // differs from zero.
    EXPECT_FLOAT_EQ(world->GetProperty("Offset", 0), 0);
    EXPECT_FLOAT_EQ(world->GetProperty("Offset", 1), -50);
    EXPECT_FLOAT_EQ(world->GetProperty("Offset", 2), 0);
    EXPECT_STREQ(world->GetStringProperty("FogColor").CStr(), "ff000000");
    EXPECT_STREQ(world->GetStringProperty("AmbientSfx").CStr(), "sfx/ambient_field");
    EXPECT_STREQ(world->GetStringProperty("Ambient2Sfx").CStr(), "sfx/ambient_cicada");
    EXPECT_STREQ(world->GetName().CStr(), "GameWorld");
    EXPECT_STREQ(world->GetType().CStr(), "GAMEWORLD");
    EXPECT_EQ(world->GetParent(), game);
    // Reading any of the properties above must not leave a line in the log.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(WorldTest, FogCommittedOnALoadedWorldTakesEffectAtOnce)
{
    Load();
    cLayer* layer = world->GetLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->clearColour, 0xFF000000u);

    world->Execute("sp FogColor ff336699");
    EXPECT_EQ(layer->clearColour, 0xFF336699u);
    // FogType is still 0, so a new colour changes the layer's clear colour without switching fog
    // on.
    EXPECT_EQ(layer->fogMode, 0);

    // Each command commits on its own. With the type set last, the fog comes on with its range and
    // colour already in place.
    world->Execute("sp FogStart 20");
    world->Execute("sp FogEnd 400");
    world->Execute("sp FogType fog_linear");
    EXPECT_EQ(layer->fogMode, 1);
    EXPECT_FLOAT_EQ(layer->fogStart, 20);
    EXPECT_FLOAT_EQ(layer->fogEnd, 400);
    EXPECT_EQ(layer->fogColour, 0xFF336699u);

    // exponential fog is no fog at all here
    world->Execute("sp FogType fog_exponential");
    EXPECT_EQ(layer->fogMode, 0);

    // read back as lower-case hexadecimal without leading zeros; text that is no number gives 0
    world->Execute("sp FogColor 0000FF");
    // Six digits leave the alpha byte zero: 0000FF is stored as 0x000000FF and printed as "ff".
    EXPECT_STREQ(world->GetStringProperty("FogColor").CStr(), "ff");
    world->Execute("sp FogColor mist");
    EXPECT_EQ(layer->clearColour, 0u);
    EXPECT_STREQ(world->GetStringProperty("FogColor").CStr(), "0");

    // the commit only re-applies the fog: nothing is made twice
    int children = world->GetChildCount();
    // Any fog property would do here; what matters is that a further commit leaves the child count
    // unchanged.
    world->Execute("sp FogEnd 500");
    EXPECT_EQ(world->GetChildCount(), children);
}

TEST_F(WorldTest, PositionAndDirectionAreLockedOnceTheClassesExist)
{
    world->CreateBodyClasses();
    cLayer* layer = world->GetLayer();
    cPhysicsWorld* physics = world->GetPhysicsWorld();
    int classes = world->GetBodyClasses().GetCount();
    world->Execute("sp Position 5 6 7");
    EXPECT_FLOAT_EQ(world->GetPosition().x, 0);
    EXPECT_EQ(std::string(world->SaveScript("", false).CStr()).find("Position"), std::string::npos);

    // a second call changes nothing
    world->CreateBodyClasses();
    // Comparing pointers shows that the layer and physics world are kept, not rebuilt, and the
    // count shows that no class is registered twice.
    EXPECT_EQ(world->GetLayer(), layer);
    EXPECT_EQ(world->GetPhysicsWorld(), physics);
    EXPECT_EQ(world->GetBodyClasses().GetCount(), classes);
}

TEST_F(WorldTest, TheHudIsARootOfTheGuiWithTheWorldAsItsHandler)
{
    cGameInterface* hud = world->GetHud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetEventHandler(), world);
    EXPECT_EQ(hud->GetWidgetId(), 0);
    EXPECT_FALSE(hud->IsMouseTransparent());
    EXPECT_TRUE(hud->IsFrozen());
    EXPECT_EQ(hud->key, 10);
    cInterface* gui = cInterface::Get();
    ASSERT_NE(gui, nullptr);
    bool root = false;
    for (int i = 0; i < gui->GetBodyCount(); i++)
        root = root || gui->GetBody(i) == hud;
    EXPECT_TRUE(root);
    EXPECT_EQ(hud->GetParent(), gui);
}

// the intro, its pause and the level end hand over to the next mode in the HUD's update; a paused world
// holds their time, and another mode set meanwhile cancels the hand-over
TEST_F(WorldTest, TheHudsTransitionalModesHandOverAfterTheirTime)
{
    cGameInterface* hud = world->GetHud();
    // Time passes in 0.1 s updates. Adding 0.5 before the cast rounds to the nearest count, so 7.9
    // s gives 79 updates even if the float product falls just below 79.
    auto run = [hud](float seconds)
    {
        for (int i = 0; i < int(seconds * 10 + 0.5f); i++)
            hud->Update(0.1f, 0.1f);
    };
    struct Step
    {
        // Time since the previous step, not since the start; the loop sums it in "at" for the
        // failure message.
        float seconds;
        int mode;
    };
    // Steps bracket each hand-over instead of hitting it exactly. From mode 1, the mode is still 1
    // at 1.9 s, 2 at 2.1 s and 2.9 s, and 3 at 3.2 s. Mode 5 gives way to 4 between 7.9 s and 8.1
    // s. Modes 3, 4 and 7 must hold for a further 60 s.
    const struct
    {
        int start;
        std::vector<Step> steps;
    } cases[] = {
        {1, {{1.9f, 1}, {0.2f, 2}, {0.8f, 2}, {0.3f, 3}, {60, 3}}},
        {5, {{7.9f, 5}, {0.2f, 4}, {60, 4}}},
        {3, {{60, 3}}},
        {7, {{60, 7}}},
    };
    for (const auto& c : cases)
    {
        // The cases share one HUD, which the previous case leaves in its final mode, so each
        // begins again from 0.
        hud->SetMode(0);
        hud->SetMode(c.start);
        float at = 0;
        for (const Step& step : c.steps)
        {
            run(step.seconds);
            at += step.seconds;
            EXPECT_EQ(hud->GetMode(), step.mode) << "from " << c.start << " after " << at << " s";
        }
    }

    hud->SetMode(0);
    hud->SetMode(1);
    // Ten seconds would be ample to leave mode 1 if the world were running.
    world->paused = true;
    run(10);
    EXPECT_EQ(hud->GetMode(), 1);
    world->paused = false;
    // One second is short of the roughly two that mode 1 lasts, so its hand-over is still pending
    // when mode 7 is set.
    run(1);
    hud->SetMode(7); // the shop opened during the intro
    run(10);
    EXPECT_EQ(hud->GetMode(), 7);
    // A zero timer shows that the intro's countdown was dropped with its mode.
    EXPECT_EQ(hud->GetModeTimer(), 0);
}
