// The world's set-up around a load: the particle presets, the jars and the world's items before the world
// script; the camera, the flash lights, the pick ray, the grass and the jar types after it; the grass
// scattered from the foliage controls; and a property commit on a loaded world that redoes only the fog.
#include "ItemFixture.h"

#include "base/cColorGradient.h"
#include "core/cGroup.h"
#include "scene/cFoliage.h"
#include "scene/cpsFlow.h"
#include "world/ceCamera.h"
#include "world/ceJar.h"
#include "world/ceLight.h"

#include <cmath>

namespace
{

// Loads a world through the fixture and checks what stands in it afterwards, by entity name, by
// type word and through the world's own pointers. SetupTest's two counters walk only the world's
// direct children, so a repeated load that left old objects behind shows up as a count that is too
// high. The grass test spawns its controls into a loaded world and calls RebuildFoliage() itself
// to have them read. WorldItemsTest supplies a small item catalogue through Definitions() and
// changes the level's World string before each load, because items are chosen during the load.
class SetupTest : public WorldTest
{
protected:
    int CountOfType(const char* typeWord)
    {
        int n = 0;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (world->GetChild(i)->GetType() == typeWord) n++;
        return n;
    }
    int GrassBodies()
    {
        int n = 0;
        for (int i = 0; i < world->GetChildCount(); i++)
        {
            cBody* body = dynamic_cast<cBody*>(world->GetChild(i));
            // Only the first model decides, so foliage at a later index is not counted. The model
            // count is tested first so that GetModel(0) is never asked of a body without models.
            if (body && body->GetModelCount() > 0 && dynamic_cast<cFoliage*>(body->GetModel(0))) n++;
        }
        return n;
    }
};

TEST_F(SetupTest, PresetsJarsLightsRayAndGrassExistAfterALoad)
{
    Load();
    cParticleSystem* spark = world->GetParticleSystem("ps_spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->GetParticleCount(), 500);
    cpsFlow* flow = dynamic_cast<cpsFlow*>(spark);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->GetColorGradient().GetKeyCount(), 3);
    EXPECT_EQ(flow->GetColorGradient().Evaluate(0), 0x2F304050u);
    struct Preset
    {
        const char* name;
        int particles;
        int field;
    } presets[] = {{"ps_smoke", 1000, cGameWorld::kSmoke},
                   {"ps_projectilesmoke", 100, cGameWorld::kProjectileSmoke},
                   {"ps_compost", 150, cGameWorld::kCompost},
                   {"ps_gravityspark", 1000, cGameWorld::kGravitySparks},
                   {"ps_rainobject0", 1500, cGameWorld::kRain}};
    for (const Preset& p : presets)
    {
        cParticleSystem* system = world->GetParticleSystem(p.name);
        ASSERT_NE(system, nullptr) << p.name;
        EXPECT_EQ(system->GetParticleCount(), p.particles) << p.name;
        // The field must hold the very system found by name, not just one with the same settings.
        EXPECT_TRUE(world->GetField(p.field).GetSystems().Contains(system)) << p.name;
    }
    // The rain is loaded and filed in its field like the others, but starts hidden.
    EXPECT_FALSE(world->GetParticleSystem("ps_rainobject0")->IsVisible());
    EXPECT_EQ(world->GetField(cGameWorld::kRain).GetWind().z, 45);
    EXPECT_EQ(world->GetField(cGameWorld::kSmoke).GetStrength(), 0.85f);

    for (int i = 0; i < 4; i++)
        ASSERT_NE(world->jars[i], nullptr);
    EXPECT_STREQ(world->jars[0]->GetName().CStr(), "jar_mix");
    EXPECT_STREQ(world->jars[3]->GetName().CStr(), "jar_3");
    EXPECT_EQ(dynamic_cast<ceJar*>(world->jars[0])->GetJarIndex(), ceJar::kMixedJar);

    ASSERT_NE(world->explosionLight, nullptr);
    ASSERT_NE(world->projectileLight, nullptr);
    EXPECT_EQ(dynamic_cast<ceLight*>(world->explosionLight)->GetLight()->type, 0);
    EXPECT_EQ(world->projectileLight->GetPosition().z, -10);
    ASSERT_NE(world->GetRayCast(), nullptr);
    EXPECT_EQ(world->GetRayCast()->GetCollisionGroups().GetCount(), 4);
    ASSERT_NE(world->GetFoliage(), nullptr);
    EXPECT_EQ(world->GetFoliage()->GetBladeCount(), 0); // no controls, no grass
    EXPECT_EQ(world->GetFoliage()->GetCellsPerRow(), 2);
    EXPECT_TRUE(world->IsLoaded());
}

TEST_F(SetupTest, AScriptsOwnCameraIsKeptAndASecondLoadReplacesWhatTheSetUpMade)
{
    Load({"SpawnEntity Camera CAMERA"});
    EXPECT_EQ(CountOfType("CAMERA"), 1);
    EXPECT_STREQ(world->GetCamera()->GetName().CStr(), "Camera");
    // This load has no script line for a camera. The count stays at 1 only if the scripted camera
    // goes and the set-up makes its own.
    Load();
    EXPECT_EQ(CountOfType("CAMERA"), 1);
    EXPECT_EQ(CountOfType("MOUSERAYCAST"), 1);
    EXPECT_EQ(CountOfType("JAR"), 4);
    EXPECT_EQ(GrassBodies(), 1);
    // Slot 0 must be the new system. Had the first load's system stayed in the field with the new
    // one added behind it, the two pointers would differ.
    EXPECT_EQ(world->GetParticleSystem("ps_smoke"), world->GetField(cGameWorld::kSmoke).GetSystems()[0]);

    // a property commit on the loaded world re-applies the fog only
    world->SetStringProperty("FogColor", "ff336699");
    EXPECT_EQ(world->fogColor, 0xFF336699u);
    EXPECT_EQ(CountOfType("CAMERA"), 1);
    EXPECT_EQ(CountOfType("MOUSERAYCAST"), 1);
    EXPECT_EQ(CountOfType("LIGHT"), 2);
    EXPECT_EQ(GrassBodies(), 1);
}

TEST_F(SetupTest, OrderJarsAreTypedUnlessTheLevelWasResumed)
{
    StartLevel(false);
    Load();
    // Each pair is jar index, then flower type, for jars[1] to jars[3]. jars[0] is the mixed jar
    // and takes no order, hence the i + 1 below.
    const int expected[3][2] = {{0, 0}, {1, 1}, {2, 1}};
    for (int i = 0; i < 3; i++)
    {
        ceJar* jar = dynamic_cast<ceJar*>(world->jars[i + 1]);
        EXPECT_EQ(jar->GetJarIndex(), expected[i][0]);
        EXPECT_EQ(jar->GetFlowerType(), expected[i][1]);
    }
    // a saved world types its own jars; the set-up leaves them as the world script left them
    game->GetLevel()->SetResumed(true);
    Load();
    // Typing would have given these two jars 1 and 2, so 0 shows they were left alone. jars[1] is
    // not checked because its typed index is 0 as well and would prove nothing.
    for (int i = 2; i <= 3; i++)
        EXPECT_EQ(dynamic_cast<ceJar*>(world->jars[i])->GetJarIndex(), 0);
}

TEST_F(SetupTest, TheGrassGrowsWhereTheControlsSay)
{
    Load();
    cBody* rectangle = world->SpawnEntity("GrassA", "FOLIAGECONTROL");
    rectangle->SetPosition(cVector3(10, 20, 0));
    // The first entry fixes the element type for the whole list, since the plain braced entries
    // give nothing to deduce from. 0.0f therefore makes every value a float.
    for (auto [name, value] : {std::pair{"Shape", 0.0f},
                               {"ShapeParam0", 40},
                               {"ShapeParam1", 10},
                               {"Count", 300},
                               {"MinSize", 1},
                               {"MaxSize", 2},
                               {"Slot", 3}})
        rectangle->SetProperty(name, value);
    rectangle->SetStringProperty("Color", "ff80c040");
    cBody* circle = world->SpawnEntity("GrassB", "FOLIAGECONTROL");
    circle->SetPosition(cVector3(-50, 5, -2));
    for (auto [name, value] :
         {std::pair{"Shape", 1.0f}, {"ShapeParam0", 40}, {"Count", 200}, {"MinSize", 1}, {"MaxSize", 2}})
        circle->SetProperty(name, value);
    // "zz" is not hexadecimal. The whole colour then reads as 0, not just its first byte, as the
    // circle's blades show below.
    circle->SetStringProperty("Color", "zz80c040");
    // Shape 2 is neither rectangle nor circle, so this control adds no group and its 50 blades are
    // missing from the total: 300 + 200 = 500.
    cBody* odd = world->SpawnEntity("GrassC", "FOLIAGECONTROL");
    odd->SetProperty("Shape", 2);
    odd->SetProperty("Count", 50);

    world->RebuildFoliage();
    cFoliage* grass = world->GetFoliage();
    ASSERT_EQ(grass->GetGroupCount(), 2);
    ASSERT_EQ(grass->GetBladeCount(), 500);
    // Blades lie group after group: 0 to 299 belong to the rectangle, 300 to 499 to the circle.
    for (int b = 0; b < 300; b++)
    {
        const cFoliage::cBlade& blade = grass->GetBlade(b);
        // The shape parameters are full side lengths around the control's position: x runs from 10
        // - 20 to 10 + 20, y from 20 - 5 to 20 + 5.
        EXPECT_GE(blade.position.x, -10);
        EXPECT_LT(blade.position.x, 30);
        EXPECT_GE(blade.position.y, 15);
        EXPECT_LT(blade.position.y, 25);
        EXPECT_EQ(blade.position.z, 0);
        EXPECT_EQ(blade.color, 0xFF80C040u);
        EXPECT_EQ(blade.slot, 3);
    }
    for (int b = 300; b < 500; b++)
    {
        const cFoliage::cBlade& blade = grass->GetBlade(b);
        // ShapeParam0 is the circle's diameter, so 40 allows 20 from the centre (-50, 5). The
        // extra 0.001 absorbs float rounding.
        EXPECT_LE(std::hypot(blade.position.x + 50, blade.position.y - 5), 20.001f);
        EXPECT_EQ(blade.position.z, -2);
        EXPECT_EQ(blade.color, 0u);
    }
    // GetOrder maps a place in the order to a blade index. Places must ascend in y, with ties
    // allowed, while the blades themselves stay grouped by control.
    for (int p = 1; p < 500; p++)
        EXPECT_LE(grass->GetBlade(grass->GetOrder(p - 1)).position.y,
                  grass->GetBlade(grass->GetOrder(p)).position.y);

    // A rebuild replaces the grass instead of adding to it, or there would be 1000 blades. The
    // pointer taken earlier is still used, so the same cFoliage has to be refilled.
    world->RebuildFoliage();
    EXPECT_EQ(grass->GetBladeCount(), 500);

    // counts from scripts are bounded: a negative one plants nothing, and all controls share the limit
    circle->SetProperty("Count", -40);
    rectangle->SetProperty("Count", 1e6f);
    world->RebuildFoliage();
    EXPECT_EQ(grass->GetBladeCount(), cFoliage::kMaxBlades);
    // The circle keeps its group even with nothing planted in it.
    EXPECT_EQ(grass->GetGroup(1).count, 0);
}

// catalogue items of this world and of every world are spawned and loaded before the world script
class WorldItemsTest : public ItemTest
{
protected:
    // Each key becomes the entity name the test looks up; the value is the item's script.
    std::map<std::string, std::string> Definitions() const override
    {
        return {
            {"everywhere", "sp \"ItemClass\" \"faucet\"\r\nsp \"WorldID\" \"all\"\r\n" + kBox},
            {"meadow_only", "sp \"ItemClass\" \"faucet\"\r\nsp \"WorldID\" \"meadow\"\r\n" + kBox},
            {"meadow_long", "sp \"ItemClass\" \"faucet\"\r\nsp \"WorldID\" \"meadow2\"\r\n" + kBox},
        };
    }
};

TEST_F(WorldItemsTest, ItemsOfTheLevelsWorldAndOfAllWorldsAreSpawned)
{
    struct Case
    {
        const char* world;
        bool meadowOnly, meadowLong;
    } cases[] = {
        {"meadow", true, false}, {"meadow2", false, true}, {"meado", false, false}, {"", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.world);
        level->SetStringProperty("World", c.world);
        Load();
        ceItem* everywhere = dynamic_cast<ceItem*>(world->FindEntity("everywhere"));
        ASSERT_NE(everywhere, nullptr);
        EXPECT_TRUE(everywhere->IsLoaded());
        EXPECT_EQ(world->FindEntity("meadow_only") != nullptr, c.meadowOnly);
        EXPECT_EQ(world->FindEntity("meadow_long") != nullptr, c.meadowLong);
    }
    // without a level no item is spawned
    game->SetLevel(nullptr);
    Load();
    // The item spawned by the last case must also be gone by now, so this covers the clearing as
    // well.
    EXPECT_EQ(world->FindEntity("everywhere"), nullptr);
}

} // namespace
