// The first mission of the sample played headless through command lines alone: the mouse commands aim at
// the seed box and the flower spots through the pick ray, as a player's clicks would.
#include "SampleWorldFixture.h"

#include "base/cMatrix4.h"
#include "core/cGroup.h"
#include "gui/cInterface.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "game/cProfile.h"
#include "scene/cBone.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"

#include <cmath>

namespace
{

class SampleMission : public SampleWorld
{
protected:
    // the mouse over the point of the garden, through the camera the world draws with
    void AimAt(const cVector3& point)
    {
        cVector3 c = point * world->GetLayer()->GetView();
        const float t = std::tan(0.5235988f);
        float vw = float(cRenderer::GetRenderer()->GetVirtualWidth());
        float w = float(ScreenWidth()), h = float(ScreenHeight());
        float gx = (c.x / (c.z * t * w / h) / 2 + 0.5f) * vw;
        float gy = (-c.y / (c.z * t) / 2 + 0.5f) * 1200.0f;
        Run("mousemove " + std::to_string(int(gx * w / vw)) + " " + std::to_string(int(gy * h / 1200.0f)));
    }
    // the camera may still be moving: the aim is taken again before every frame
    void Click(const cVector3& point)
    {
        for (int i = 0; i < 2; i++)
        {
            AimAt(point);
            Frames(1); // the ray finds what is under the mouse in the world's steps
        }
        Run("mousedown 0");
        AimAt(point);
        Frames(1);
        Run("mouseup 0");
        AimAt(point);
        Frames(1);
    }
    // as the game takes console and editor lines: only while no job runs, since a flower's or a bug's
    // definition script on the job thread shares the interpreter's current module
    void Run(const std::string& line)
    {
        for (int i = 0; i < 3000 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cInterpreter::Get()->Execute(cInterface::Get(), line.c_str());
    }
    void Frames(int n)
    {
        // the game's frame, then the GUI root's update that delivers the mouse to the HUD
        for (int i = 0; i < n; i++)
        {
            game->Tick(0.05f);
            cInterface::Get()->Update(0.05f);
        }
    }

    std::vector<ceFlower*> Flowers()
    {
        std::vector<ceFlower*> out;
        const cNamedList& members = cInterpreter::Get()->GetGroup("Flowers")->GetMembers();
        for (int i = 0; i < members.GetCount(); i++)
            if (ceFlower* f = dynamic_cast<ceFlower*>(static_cast<cModule*>(members[i]))) out.push_back(f);
        return out;
    }
    int Bees()
    {
        int n = 0;
        const cNamedList& members = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
        for (int i = 0; i < members.GetCount(); i++)
            if (ceBug* b = dynamic_cast<ceBug*>(static_cast<cModule*>(members[i]))) n += b->IsBee();
        return n;
    }
    ceItem* Item(const char* itemName) { return dynamic_cast<ceItem*>(world->FindChild(itemName)); }
    cVector3 Reference(ceItem* item) { return item->GetReferenceNode()->GetWorldPosition(); }
};

// the seed box and the flower spots stand where the playing camera shows them: clicks through the pick ray
// pick the seed kind and order plantings; the bees plant, the spots' clicks send them for water and nectar,
// the flowers bloom, and the nectar fills a jar that is scored for the level's money
TEST_F(SampleMission, TheFirstMissionIsPlayedThroughThePickRayUntilAJarIsScored)
{
    cLevel* level = CurrentLevel("level_1_01");
    game->LoadWorld(level->GetWorldName(), false, false);
    ExpectQuiet();
    level->Execute("start");
    world->SetHudMode(3);
    // the hive makes its bees in the first frames; their classes load on the job thread before the level's
    // runner executes lines again (both would use the interpreter's current module)
    Frames(2);
    WaitForLoads();
    Frames(100); // the camera settles on the garden
    WaitForLoads();
    ASSERT_GE(Bees(), 2) << "the hive makes its bees once the level has started";
    EXPECT_GT(level->GetProperty("DayTime"), 0) << "the mission's day runs: scored jars earn money";

    ceItem* seeds = Item("seedbox_0");
    ASSERT_NE(seeds, nullptr);
    EXPECT_EQ(seeds->GetProperty("Save_Seeds"), 6) << "the level's seeds reach the box once the world stands";
    Click(Reference(seeds));
    ASSERT_EQ(world->FindPickedSeedItem(), seeds) << "the click on the seed box picks its kind";

    std::vector<ceFlower*> spots = Flowers();
    ASSERT_GE(spots.size(), 4u);
    for (int i = 0; i < 4; i++)
    {
        Click(spots[i]->GetPosition());
        EXPECT_EQ(spots[i]->GetState(), ceFlower::Planned) << spots[i]->GetName().CStr();
        EXPECT_EQ(spots[i]->GetFlowerIndex(), 0) << spots[i]->GetName().CStr();
    }

    // a click on every spot now and then: whatever it asks for (water, nectar, a new seed) goes to a bee
    float money = level->GetProperty("LevelMoney");
    bool planted = false, bloomed = false;
    for (int second = 0; second < 120 && level->GetProperty("LevelMoney") <= money; second++)
    {
        Frames(20);
        for (ceFlower* spot : std::vector<ceFlower*>(spots.begin(), spots.begin() + 4))
        {
            planted = planted || spot->GetState() >= ceFlower::Growing;
            bloomed = bloomed || spot->GetState() == ceFlower::Blooming;
            if (second % 3 == 0) Click(spot->GetPosition());
        }
    }
    EXPECT_TRUE(planted) << "the bees plant the seeds";
    EXPECT_TRUE(bloomed) << "watered flowers bloom";
    EXPECT_GT(level->GetProperty("LevelMoney"), money) << "a jar of their nectar is scored";
    EXPECT_GE(game->GetProfile()->GetProperty("TrophyValue2"), 1) << "the profile counts the scored jar";
    // whatever the play asked for by name was there
    for (const std::string& line : Logged())
        for (const char* word : {"not found", "Cannot find"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
}

} // namespace
