// The sample world as the game loads it from a copy of the build's Data/: every entity it names is made and
// placed, its conveyor's way-points carry their numbers, the first level brings the item catalogue into it,
// and the load says nothing.
#include "SampleWorldFixture.h"

#include "core/cGroup.h"
#include "core/cTextData.h"
#include "scene/cAnimatedObject.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"

#include <map>
#include <set>

namespace
{

std::vector<cModule*> Members(cInterpreter* in, const char* group)
{
    std::vector<cModule*> out;
    const cNamedList& members = in->GetGroup(group)->GetMembers();
    for (int i = 0; i < members.GetCount(); i++)
        out.push_back(static_cast<cModule*>(members[i]));
    return out;
}

// the start script loads the first mission and with it its world; the level's loading run has filled the
// seed boxes and the world has put the HUD into the level's intro
TEST_F(SampleWorld, TheFirstMissionLoadsAtStartWithoutAMessageAndHoldsTheConveyor)
{
    ExpectQuiet();
    EXPECT_EQ(game->GetState(), cGame::kStatePlaying);
    ASSERT_NE(game->GetLevel(), nullptr);
    EXPECT_EQ(std::string(game->GetLevel()->GetLevelName().CStr()), "level_1_01");
    EXPECT_EQ(std::string(world->worldName.CStr()), "garden");
    ASSERT_NE(world->FindChild("seedbox_0"), nullptr);
    EXPECT_EQ(world->FindChild("seedbox_0")->GetProperty("Save_Seeds"), 6);
    int mode = world->GetHud()->GetMode();
    EXPECT_TRUE(mode == 1 || mode == 2) << mode << ": not the level's intro or its pause";
    for (int id = 1; id <= 6; id++)
    {
        std::string name = "Way" + std::to_string(id);
        cModule* way = world->FindChild(name.c_str());
        ASSERT_NE(way, nullptr) << name;
        EXPECT_EQ(std::string(way->GetType().CStr()), "WAYPOINT");
        EXPECT_FLOAT_EQ(way->GetProperty("JarWaypointID"), float(id)) << name;
    }
    cModule* ground = world->FindChild("Ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(std::string(ground->GetType().CStr()), "STATIC");
    ASSERT_NE(world->FindChild("Camera"), nullptr);
    EXPECT_EQ(std::string(world->FindChild("Camera")->GetType().CStr()), "CAMERA");
    ASSERT_NE(world->FindChild("light"), nullptr);
    EXPECT_EQ(std::string(world->FindChild("light")->GetType().CStr()), "LIGHT");
}

// the first level names the sample world; with it current, the world holds one item per catalogue entry,
// each with the parts its class asks of its model, and the catalogue has every class, a chain of upgrades,
// locked and priced items
TEST_F(SampleWorld, TheFirstLevelBringsTheWholeItemCatalogueWithTheirParts)
{
    cLevel* level = CurrentLevel("level_1_01");
    ASSERT_EQ(std::string(level->GetStringProperty("World").CStr()), "garden");
    game->LoadWorld(level->GetStringProperty("World"), false, false);
    ExpectQuiet();

    const cNamedList& catalogue = game->GetItemCatalogue();
    std::map<std::string, ceItem*> items;
    for (int i = 0; i < world->GetChildCount(); i++)
        if (ceItem* item = dynamic_cast<ceItem*>(world->GetChild(i)))
            items[item->GetDefinitionName().CStr()] = item;
    EXPECT_EQ(int(items.size()), catalogue.GetCount());

    std::set<std::string> classes;
    int locked = 0, priced = 0, longestChain = 0;
    for (auto& [name, item] : items)
    {
        SCOPED_TRACE(name);
        std::string itemClass = item->GetItemClass().CStr();
        classes.insert(itemClass);
        locked += item->GetProperty("Locked") != 0;
        priced += item->GetProperty("Price") != 0;
        ASSERT_NE(item->GetItemModel(), nullptr);
        EXPECT_GT(item->GetItemModel()->GetNodeCount(), 0);
        EXPECT_NE(item->GetReferenceNode(), nullptr) << "no reference node: it cannot be clicked";
        EXPECT_NE(item->GetDetector(), nullptr);
        EXPECT_NE(std::string(GetText(item->GetStringProperty("NameText")).CStr()), "");

        int chain = 1;
        for (cString next = item->GetStringProperty("Upgrade"); next.GetLength() > 0 && chain < 10; chain++)
        {
            ASSERT_TRUE(items.count(next.CStr())) << "upgrade " << next.CStr();
            next = items[next.CStr()]->GetStringProperty("Upgrade");
        }
        longestChain = std::max(longestChain, chain);

        cAnimatedObject* model = item->GetItemModel();
        if (itemClass == "bin" && item->GetItemLevel() != 0)
        {
            for (const char* node : {"compost_bag_pos_1", "compost_bag_pos_2", "compost_bag_pos_3"})
                EXPECT_NE(model->FindNode(node), nullptr) << node;
        }
        if (itemClass == "faucet")
        {
            EXPECT_NE(model->FindNode("water_stream"), nullptr);
        }
        if (itemClass == "gym" || itemClass == "lab" || itemClass == "rest")
        {
            EXPECT_NE(model->FindNode(("anim_pos_" + itemClass).c_str()), nullptr);
            EXPECT_NE(item->GetSpecialObject(), nullptr);
        }
        if (itemClass == "container")
        {
            EXPECT_GT(model->GetNode(0)->GetChildCount(), 1);
        }
        if (itemClass == "meter")
        {
            EXPECT_NE(item->GetMeterFinger(), nullptr);
        }
    }
    for (const char* c :
         {"faucet", "bin", "seed", "hive", "meter", "container", "gym", "lab", "rest", "funnel"})
        EXPECT_TRUE(classes.count(c)) << c;
    EXPECT_GT(locked, 0);
    EXPECT_GT(priced, 0);
    EXPECT_GE(longestChain, 3);
    std::set<int> seedKinds;
    for (auto& [name, item] : items)
        if (item->GetItemClass() == "seed") seedKinds.insert(item->GetItemLevel());
    EXPECT_EQ(seedKinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// every level loads quietly, names a world that loads quietly with what the level's commands look for,
// and is reached by the unlock chain from the levels a new profile starts with
TEST_F(SampleWorld, EveryLevelLoadsItsWorldWithTheWayPointsItsCommandsNeed)
{
    std::map<std::string, std::vector<std::string>> unlockAfter;
    for (const auto& entry : std::filesystem::directory_iterator("Data/Scripts/Levels"))
    {
        std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        cLevel* level = CurrentLevel(name);
        ExpectQuiet();
        EXPECT_NE(std::string(GetText(level->GetStringProperty("NameText")).CStr()), "");
        EXPECT_GT(level->GetProperty("MoneyGoal"), 0);
        for (int i = 0; i < level->GetUnlockAfter().GetCount(); i++)
            unlockAfter[name].push_back(level->GetUnlockAfter()[i]->CStr());
        unlockAfter[name];

        std::string worldName = level->GetWorldName().CStr();
        ASSERT_TRUE(std::filesystem::exists("Data/Worlds/" + worldName + ".vsc")) << worldName;
        game->LoadWorld(worldName.c_str(), false, false);
        ExpectQuiet();
        int seedPlaces = 0, hidden = 0, hiddenInTutorial = 0, starts[3] = {0, 0, 0}, stops = 0;
        const cNamedList& ways = cInterpreter::Get()->GetGroup("WayPoints")->GetMembers();
        for (int i = 0; i < ways.GetCount(); i++)
        {
            cModule* way = static_cast<cModule*>(ways[i]);
            seedPlaces += way->GetProperty("IsSeedPlace") != 0;
            int hide = int(way->GetProperty("IsHidden")), start = int(way->GetProperty("IsBugStart"));
            hidden += hide == 1 || hide == 2;
            hiddenInTutorial += hide == 1;
            if (start == 1 || start == 2) starts[start]++;
            stops += way->GetProperty("JarWaypointID") != 0;
        }
        EXPECT_GT(seedPlaces, 0);
        EXPECT_GE(hiddenInTutorial, 4);
        EXPECT_GT(hidden, hiddenInTutorial);
        EXPECT_GT(starts[1], 0);
        EXPECT_GT(starts[2], 0);
        EXPECT_EQ(stops, 6);
        EXPECT_GE(cInterpreter::Get()->GetGroup("Flowers")->GetMembers().GetCount(), 6);
        EXPECT_GT(cInterpreter::Get()->GetGroup("FoliageControls")->GetMembers().GetCount(), 0);
        ASSERT_NE(world->FindChild("light"), nullptr);
        EXPECT_EQ(std::string(world->FindChild("light")->GetType().CStr()), "LIGHT");
    }
    for (const char* expected : {"level_1_01", "challenge_01"})
        ASSERT_TRUE(unlockAfter.count(expected)) << expected;
    EXPECT_EQ(unlockAfter["level_1_01"].size(), 0u);
    EXPECT_GE(unlockAfter.size(), 4u);

    // a new profile opens the first mission and the first challenge; completing levels opens the rest
    std::set<std::string> open = {"level_1_01", "challenge_01"};
    for (bool grew = true; grew;)
    {
        grew = false;
        for (auto& [name, needs] : unlockAfter)
        {
            bool ready = !needs.empty();
            for (const std::string& need : needs)
                ready = ready && open.count(need);
            if (ready && open.insert(name).second) grew = true;
        }
    }
    EXPECT_EQ(open.size(), unlockAfter.size());
}

// every bug class and flower kind becomes what its definition says in a real entity of the loaded garden,
// through the loaders' own job-thread path, without a message
TEST_F(SampleWorld, EveryBugClassAndFlowerKindLoadsIntoItsEntityQuietly)
{
    CurrentLevel("level_1_01");
    game->LoadWorld("garden", false, false);
    ExpectQuiet();
    std::vector<ceBug*> bugs;
    for (const char* bugClass :
         {"bee", "bee_strong", "bee_smart", "caterpillar", "runner", "bumblebee", "bee_queen_actor"})
        bugs.push_back(dynamic_cast<ceBug*>(world->SpawnBug(bugClass, bugClass, 0, cString())));
    std::vector<ceFlower*> flowers;
    for (int kind = 0; kind <= 8; kind++)
    {
        flowers.push_back(Spawn<ceFlower>("probe", "FLOWER"));
        ASSERT_NE(flowers.back(), nullptr);
        flowers.back()->SetFlowerIndex(kind, true);
    }
    WaitForLoads();
    ExpectQuiet();
    for (ceBug* bug : bugs)
    {
        ASSERT_NE(bug, nullptr);
        SCOPED_TRACE(bug->GetName().CStr());
        EXPECT_TRUE(bug->IsClassReady());
        EXPECT_GT(bug->GetProperty("Mass"), 0);
        EXPECT_GT(bug->GetProperty("Save_Health"), 0);
    }
    for (ceFlower* flower : flowers)
        EXPECT_TRUE(flower->IsReady());
}

// the commands of the missions find what they look for in the sample worlds: power-up parts go to hiding
// places, pests come from their starts, a weed takes an empty spot, the seed counts reach the seed boxes
void ExpectTheCommandsFindWhatTheyNeed(cGame* game, cLevel* level, SampleWorld& test)
{
    game->LoadWorld(level->GetWorldName(), false, false);
    level->Execute("start");
    // the pests' classes load on the job thread while the next lines run here
    for (const char* line : {"initpowerup 0", "spawnpest 0", "spawnpest 1", "spawnweed 1"})
        level->Execute(line);
    test.Settle();
    test.Quiet();
    int parts = 0, pests = 0, weeds = 0, seeds = 0;
    cInterpreter* in = cInterpreter::Get();
    for (cModule* m : Members(in, "Collectibles"))
    {
        ceCollectible* c = dynamic_cast<ceCollectible*>(m);
        parts += c && c->GetClassID() == 2;
    }
    for (cModule* m : Members(in, "Bugs"))
    {
        ceBug* b = dynamic_cast<ceBug*>(m);
        pests += b && (b->GetBugClass() == "bumblebee" || b->GetBugClass() == "runner");
    }
    for (cModule* m : Members(in, "Flowers"))
    {
        ceFlower* f = dynamic_cast<ceFlower*>(m);
        weeds += f && f->GetFlowerIndex() == ceFlower::kWeed;
    }
    for (cModule* m : Members(in, "Items"))
        seeds += int(m->GetProperty("Save_Seeds"));
    EXPECT_EQ(parts, 4);
    EXPECT_EQ(pests, 2);
    EXPECT_EQ(weeds, 1);
    EXPECT_GT(seeds, 0);
}

// one world per test: a second load would clear the first one's bugs
TEST_F(SampleWorld, TheMissionCommandsFindWhatTheyNeedInTheGarden)
{
    ExpectTheCommandsFindWhatTheyNeed(game, CurrentLevel("level_1_03"), *this);
}

TEST_F(SampleWorld, TheMissionCommandsFindWhatTheyNeedInTheMeadow)
{
    ExpectTheCommandsFindWhatTheyNeed(game, CurrentLevel("level_1_04"), *this);
}

} // namespace
