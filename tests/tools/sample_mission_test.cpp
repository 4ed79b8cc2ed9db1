// The first mission of the sample played headless through command lines alone: the mouse commands aim at
// the seed box and the flower spots through the pick ray, as a player's clicks would. Then the mission is
// saved and continued in a fresh start of the game.
#include "SampleWorldFixture.h"

#include "base/cMatrix4.h"
#include "core/cGroup.h"
#include "core/cProperty.h"
#include "gui/cInterface.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "game/cProfile.h"
#include "scene/cBone.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"

#include <algorithm>
#include <cmath>
#include <map>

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
    // as the game takes console and editor lines: only while no job runs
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

    // what a saved mission keeps, keyed "entity.property": every saved property ("Save_...") of the flowers
    // (their stage among them), bugs, items, jars and collectibles, a bug's class and queued jobs; every
    // property of the level and what its resume script writes before them (light, runner, unlocks, hints,
    // orders, spawns)
    struct Kept
    {
        std::map<std::string, std::string> texts;
        std::map<std::string, float> numbers;
    };
    static void KeepProperties(cModule* module, const std::string& owner, bool savedOnly, Kept& kept)
    {
        const cNamedList& properties = module->GetProperties();
        for (int i = 0; i < properties.GetCount(); i++)
        {
            cProperty* property = static_cast<cProperty*>(properties[i]);
            std::string name = owner + "." + property->GetPropertyName().CStr();
            if (savedOnly && name.find(".Save_") == std::string::npos) continue;
            if (property->GetId() >= 0) module->UpdateProperty(property);
            if (property->IsString())
                kept.texts[name] = property->GetText().CStr();
            else
                for (int v = 0; v < property->GetCount(); v++)
                    kept.numbers[name + "[" + std::to_string(v) + "]"] = property->GetValue(v);
        }
    }
    Kept KeptMission()
    {
        Kept kept;
        for (int i = 0; i < world->GetChildCount(); i++)
        {
            cModule* entity = world->GetChild(i);
            std::string type = entity->GetType().CStr(), name = entity->GetName().CStr();
            if (type != "FLOWER" && type != "BUG" && type != "ITEM" && type != "JAR" && type != "COLLECTIBLE")
                continue;
            kept.texts[name] = type;
            KeepProperties(entity, name, true, kept);
            if (ceBug* bug = dynamic_cast<ceBug*>(entity))
            {
                std::string script = bug->SaveScript("", false).CStr();
                kept.texts[name + ".jobs"] = script.substr(0, script.find("\r\n\r\n"));
            }
        }
        cLevel* level = game->GetLevel();
        KeepProperties(level, "level", false, kept);
        std::string script = level->SaveScript("", false).CStr();
        kept.texts["level.script"] =
            script.substr(0, script.size() - level->cModule::SaveScript("", false).GetLength());
        return kept;
    }
    // the same texts and numbers, to the ten decimals a save writes
    static void ExpectKept(const Kept& before, const Kept& after)
    {
        for (const auto& [key, text] : before.texts)
        {
            ASSERT_TRUE(after.texts.count(key)) << key;
            EXPECT_EQ(after.texts.at(key), text) << key;
        }
        for (const auto& [key, value] : before.numbers)
        {
            ASSERT_TRUE(after.numbers.count(key)) << key;
            EXPECT_FLOAT_EQ(after.numbers.at(key), value) << key;
        }
        EXPECT_EQ(after.texts.size(), before.texts.size());
        EXPECT_EQ(after.numbers.size(), before.numbers.size());
    }

    // the frames of a load until the world stands and the load asks for play again, and the class loads it
    // posted: the world as the load left it, before any frame plays it
    void AwaitBuiltWorld()
    {
        for (int i = 0; i < 12000 && !(game->GetState() == cGame::kStateLoading &&
                                       game->GetRequestedState() == cGame::kStatePlaying);
             i++)
        {
            bool changing = game->GetState() != game->GetRequestedState();
            if (changing) game->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (changing && platform::HasTestClock()) platform::AdvanceTestClock(50);
        }
        ASSERT_EQ(game->GetState(), cGame::kStateLoading);
        for (int i = 0; i < 12000 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(game->GetJobHandler()->GetJobCount(), 0);
    }

    // the game ended and started again from its files: the start script's mission, the player chosen
    void FreshStart()
    {
        WorldTest::TearDown();
        WorldTest::SetUp();
        WaitForLoads();
    }
};

// the seed box and the flower spots stand where the playing camera shows them: clicks through the pick ray
// pick the seed kind and order plantings; the bees plant, the spots' clicks send them for water and nectar,
// the flowers bloom, and the nectar fills a jar that is scored for the level's money; saved there and
// continued, the garden and the level are back as they were
TEST_F(SampleMission, TheFirstMissionIsPlayedThroughThePickRayUntilAJarIsScoredAndComesBackWhenContinued)
{
    // the mission the start script loaded, in its intro; once the HUD plays, the level's runner goes on
    // with its "start"
    cLevel* level = game->GetLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(std::string(level->GetLevelName().CStr()), "level_1_01");
    ExpectQuiet();
    world->SetHudMode(3);
    // the hive makes its bees in the first frames; their classes load on the job thread
    Frames(2);
    WaitForLoads();
    ASSERT_TRUE(level->IsStarted());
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
    ExpectQuiet();

    // saved, then continued in a fresh start: the same entities with what they saved, the level as its
    // resume script leaves it, started again
    WaitForLoads();
    const Kept before = KeptMission();
    game->SaveGame();
    std::vector<std::string> saved = Logged();
    EXPECT_NE(std::find(saved.begin(), saved.end(), "Game[GAME]: Game saved."), saved.end());
    FreshStart();
    ASSERT_TRUE(game->GetProfile()->IsMissionInProgress());
    game->ContinueGame();
    AwaitBuiltWorld();
    level = game->GetLevel();
    EXPECT_TRUE(level->IsResumed());
    EXPECT_TRUE(level->IsStarted());
    EXPECT_EQ(std::string(level->GetLevelName().CStr()), "level_1_01");
    ExpectKept(before, KeptMission());
    WaitForLoads();
    ExpectQuiet();
}

} // namespace
