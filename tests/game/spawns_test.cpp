// Pests at their start way-points within the level's limits, weeds on empty flower spots, and the automatic
// power-ups, pests and weeds on their timers while the level is being played.
#include "tests/game/LevelFixture.h"

#include "core/cGroup.h"
#include "core/cJobHandler.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

class SpawnTest : public LevelTest
{
protected:
    // a started mission with one start way-point for bumblebees and two for the crawling pests
    void Begin(const char* levelName = "level_1_01")
    {
        StartMission("Script start\r\n", {}, levelName);
        ASSERT_TRUE(level->IsStarted());
        Start("beeStart", 2, cVector3(100, 0, 0));
        Start("crawlStart", 1, cVector3(0, 50, 0));
        Start("crawlStart2", 1, cVector3(0, -50, 0));
    }

    void Start(const char* name, float kind, cVector3 at)
    {
        cBody* point = world->SpawnEntity(name, "WAYPOINT");
        ASSERT_NE(point, nullptr);
        point->SetProperty("IsBugStart", kind);
        point->SetPosition(at);
    }

    // the classes are given on the job thread
    void WaitForJobs()
    {
        for (int i = 0; i < 200 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(game->GetJobHandler()->GetJobCount(), 0);
        // what the job thread built, taken over as each bug's update does
        const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
        for (int i = 0; i < bugs.GetCount(); i++)
            if (ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]))) bug->AdoptStagedClass();
    }

    std::vector<ceBug*> Pests()
    {
        std::vector<ceBug*> pests;
        const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
        for (int i = 0; i < bugs.GetCount(); i++)
        {
            ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
            if (bug && !bug->IsKilled() && !bug->IsBee()) pests.push_back(bug);
        }
        return pests;
    }

    // playing frames of one second
    void PlayFor(int seconds)
    {
        Play();
        for (int i = 0; i < seconds; i++)
            level->Update(1);
    }
};

TEST_F(SpawnTest, BumblebeesComeFromTheirStartUntilSixPestsLive)
{
    Begin();
    level->Execute("autospawnpests 10 15 100 0 0");
    PlayFor(1); // the first interval is drawn
    EXPECT_GE(level->pestTimer, 10);
    EXPECT_LT(level->pestTimer, 15);
    PlayFor(9);
    EXPECT_TRUE(Pests().empty());
    PlayFor(6);
    ASSERT_EQ(Pests().size(), 1u);
    EXPECT_STREQ(Pests()[0]->GetName().CStr(), "bumblebee");
    EXPECT_FLOAT_EQ(Pests()[0]->GetPosition().x, 100); // at the bumblebees' start
    PlayFor(16 * 8);
    WaitForJobs();
    std::vector<ceBug*> pests = Pests();
    ASSERT_EQ(pests.size(), 6u);
    for (ceBug* pest : pests)
        EXPECT_STREQ(pest->GetBugClass().CStr(), "bumblebee");

    // the seventh comes once one of them is gone
    pests[0]->Kill();
    PlayFor(16);
    EXPECT_EQ(Pests().size(), 6u);
    EXPECT_EQ(cInterpreter::Get()->GetGroup("Bugs")->GetMembers().GetCount(), 7);
}

TEST_F(SpawnTest, TwelvePestsLiveAtOnceOnTheSwarmingLevel)
{
    Begin("level_4_09");
    for (int i = 0; i < 20; i++)
        level->Execute("spawnpest 0");
    EXPECT_EQ(Pests().size(), 12u);
}

TEST_F(SpawnTest, CaterpillarsAndRunnersExcludeEachOtherButNotBumblebees)
{
    Begin();
    level->Execute("spawnpest 2");
    WaitForJobs();
    ASSERT_EQ(Pests().size(), 1u);
    EXPECT_FLOAT_EQ(std::fabs(Pests()[0]->GetPosition().y), 50); // at one of the crawlers' starts
    level->Execute("spawnpest 1");
    EXPECT_EQ(Pests().size(), 1u);
    level->Execute("spawnpest 0");
    level->Execute("spawnpest 2"); // another caterpillar is fine
    WaitForJobs();
    EXPECT_EQ(Pests().size(), 3u);

    for (ceBug* pest : Pests())
        if (pest->GetBugClass() == "caterpillar") pest->Kill();
    level->Execute("spawnpest 1");
    WaitForJobs();
    ASSERT_EQ(Pests().size(), 2u);
    level->Execute("spawnpest 2");
    EXPECT_EQ(Pests().size(), 2u);
    level->Execute("spawnpest 3"); // no such pest
    EXPECT_EQ(Pests().size(), 2u);
}

TEST_F(SpawnTest, WithoutACrawlersStartOnlyBumblebeesCome)
{
    Begin();
    world->FindEntity("crawlStart")->SetProperty("IsBugStart", 0);
    world->FindEntity("crawlStart2")->SetProperty("IsBugStart", 3);
    level->Execute("spawnpest 1");
    level->Execute("spawnpest 2");
    EXPECT_TRUE(Pests().empty());
    level->Execute("spawnpest 0");
    EXPECT_EQ(Pests().size(), 1u);
}

TEST_F(SpawnTest, ActorsOfTheScriptCountAgainstTheLimit)
{
    Begin();
    for (int i = 0; i < 5; i++)
        world->SpawnBug("actor", "queen", 1, "");
    world->SpawnBug("worker", "bee", 0, "");
    WaitForJobs();
    ASSERT_EQ(Pests().size(), 5u); // the bee is none
    level->Execute("spawnpest 0");
    level->Execute("spawnpest 0");
    EXPECT_EQ(Pests().size(), 6u); // five actors and one bumblebee
}

TEST_F(SpawnTest, WeedsTakeOnlyEmptySpots)
{
    Begin();
    ceFlower* planted = Spawn<ceFlower>("a_planted", "FLOWER");
    ceFlower* empty = Spawn<ceFlower>("b_empty", "FLOWER");
    ceFlower* withered = Spawn<ceFlower>("c_withered", "FLOWER");
    planted->SetProperty("Save_State", 3);
    withered->SetProperty("Save_State", 6);
    level->Execute("spawnweed 3");
    WaitForJobs();
    EXPECT_EQ(empty->GetFlowerIndex(), ceFlower::kWeed);
    EXPECT_NE(planted->GetFlowerIndex(), ceFlower::kWeed);
    EXPECT_NE(withered->GetFlowerIndex(), ceFlower::kWeed);

    // every spot taken: the automatic weed finds nothing, and takes a spot that is empty again
    level->Execute("autospawnweed 20 30 1");
    empty->SetProperty("Save_State", 2);
    PlayFor(1);
    float interval = level->weedTimer;
    EXPECT_GE(interval, 20);
    PlayFor(31);
    WaitForJobs();
    withered->SetProperty("Save_State", 0);
    PlayFor(31);
    WaitForJobs();
    EXPECT_EQ(withered->GetFlowerIndex(), ceFlower::kWeed);
    EXPECT_NE(planted->GetFlowerIndex(), ceFlower::kWeed);
}

TEST_F(SpawnTest, AutomaticPowerUpsWaitWhileEverySlotIsTaken)
{
    Begin();
    for (int i = 0; i < 4; i++)
    {
        std::string name = "hide" + std::to_string(i);
        world->Execute(cString("SpawnEntity ") + name.c_str() + " WAYPOINT");
        world->FindEntity(name.c_str())->SetProperty("IsHidden", 1);
    }
    level->SetProperty("PowerUpType0", 1);
    level->SetProperty("PowerUpType1", 2);
    level->SetProperty("PowerUpType2", 4);
    level->Execute("autopowerup 10 15 0 0 0 100 0 0");
    PlayFor(60);
    EXPECT_EQ(level->powerUpTimer, 0.0f);

    level->SetProperty("PowerUpType1", 6);
    PlayFor(1);
    EXPECT_GE(level->powerUpTimer, 10);
    PlayFor(15);
    EXPECT_EQ(level->GetProperty("PowerUpType1"), 3); // the only weighted kind, money
    EXPECT_EQ(level->powerUpTimer, 0.0f);
    PlayFor(60);
    EXPECT_EQ(level->powerUpTimer, 0.0f); // full again
}

TEST_F(SpawnTest, AutomaticStepsStandStillOutsidePlay)
{
    Begin();
    level->Execute("autospawnpests 10 15 100 0 0");
    level->Execute("autospawnweed 20 30 1");
    world->GetHud()->SetMode(2); // the shop before the level
    for (int i = 0; i < 60; i++)
        level->Update(1);
    EXPECT_EQ(level->pestTimer, 0.0f);
    EXPECT_EQ(level->weedTimer, 0.0f);
    EXPECT_TRUE(Pests().empty());
}
