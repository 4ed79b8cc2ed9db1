// Foliage controls: their stored settings, their membership of "FoliageControls" from spawn to deletion,
// and what the grass rebuild reads of them.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "scene/cFoliage.h"
#include "world/ceFoliageControl.h"

namespace
{
// Only the address of the control is compared, never its name or contents, so a test can also ask
// about a control it has just deleted.
bool Listed(cModule* control)
{
    const cNamedList& members = cInterpreter::Get()->GetGroup("FoliageControls")->GetMembers();
    for (int i = 0; i < members.GetCount(); i++)
        if (static_cast<cModule*>(members[i]) == control) return true;
    return false;
}
} // namespace

TEST_F(WorldTest, AFoliageControlIsListedFromItsSpawnToItsDeletion)
{
    world->CreateBodyClasses();
    cBody* prototype = world->GetBodyClass("FOLIAGECONTROL");
    ASSERT_NE(prototype, nullptr);
    // The prototype serves to spawn controls and must not count as one itself.
    EXPECT_FALSE(Listed(prototype));

    cBody* control = prototype->Spawn("Meadow"); // not yet initialised nor in the world
    EXPECT_TRUE(Listed(control));
    EXPECT_STREQ(control->GetName().CStr(), "Meadow");
    // This control never joined the world, so its own deletion has to take it off the list; no
    // clearing of the world would do it.
    delete control;
    EXPECT_FALSE(Listed(control));

    Load({"SpawnEntity Grass FOLIAGECONTROL"});
    cModule* grass = world->FindEntity("Grass");
    ASSERT_NE(grass, nullptr);
    EXPECT_TRUE(Listed(grass));
    Load(); // the next load clears the world
    EXPECT_EQ(cInterpreter::Get()->GetGroup("FoliageControls")->GetMembers().GetCount(), 0);
}

TEST_F(WorldTest, AFoliageControlKeepsEachSettingApartAndTheRebuildTruncatesTheCount)
{
    Load();
    cBody* control = world->SpawnEntity("Grass", "FOLIAGECONTROL");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetProperty("Count"), 100.0f);
    EXPECT_EQ(control->GetProperty("MinSize"), 5.0f);
    EXPECT_EQ(control->GetProperty("MaxSize"), 10.0f);
    EXPECT_STREQ(control->GetStringProperty("Color").CStr(), "FFFFFFFF");

    // the two sizes share an id but not their values
    control->SetProperty("MinSize", 2);
    // If the values were kept by the shared id, this 3 would overwrite the 2 just set for MinSize.
    control->SetProperty("MaxSize", 3);
    EXPECT_EQ(control->GetProperty("MinSize"), 2.0f);
    EXPECT_EQ(control->GetProperty("MaxSize"), 3.0f);
    for (const char* name : {"FunctionParam0", "FunctionParam1", "FunctionParam2"})
    {
        control->SetProperty(name, 7.5f);
        EXPECT_EQ(control->GetProperty(name), 7.5f) << name;
    }
    // Numbers are saved with ten decimals, texts in quotes, and the lines end in CR LF. The search
    // is for substrings, so the order of the lines is free.
    cString saved = control->SaveScript("", false);
    for (const char* line : {"sp \"MinSize\" 2.0000000000\r\n", "sp \"MaxSize\" 3.0000000000\r\n",
                             "sp \"Color\" \"FFFFFFFF\"\r\n", "sp \"FunctionParam2\" 7.5000000000\r\n"})
        EXPECT_NE(std::string(saved.CStr()).find(line), std::string::npos) << line;

    control->SetProperty("ShapeParam0", 20);
    control->SetProperty("ShapeParam1", 20);
    // 12.7 gives 12 blades, where rounding would give 13. The count is asserted before the loop,
    // which reads blades 0 to 11.
    control->SetProperty("Count", 12.7f);
    world->RebuildFoliage();
    cFoliage* grass = world->GetFoliage();
    ASSERT_NE(grass, nullptr);
    ASSERT_EQ(grass->GetBladeCount(), 12);
    for (int b = 0; b < 12; b++)
    {
        // The limits are the MinSize 2 and MaxSize 3 set above, both included.
        EXPECT_GE(grass->GetBlade(b).width, 2.0f);
        EXPECT_LE(grass->GetBlade(b).width, 3.0f);
        EXPECT_EQ(grass->GetBlade(b).color, 0xFFFFFFFFu);
    }
}
