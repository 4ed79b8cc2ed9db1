// Clicks on flower spots: one request per frame, the best-rated bee, compost only from an owned bin, the
// weed and the withered plant to the bin, planting with the selected seed kind, a job given back by an idle
// bee, and where the two clickable spheres sit.
#include "FlowerFixture.h"

#include "core/cJobHandler.h"
#include "scene/cSprite.h"

#include <chrono>
#include <thread>

class FlowerClickTest : public FlowerTest
{
protected:
    void Click(ceFlower* spot) { spot->detectorA->SetClicked(); }
    static void Frame(ceFlower* spot) { spot->Update(0.01f, 0.01f); }
    // a plant that waits for water
    void Thirsty(ceFlower* spot)
    {
        Plant(spot);
        spot->compostLeft = 0;
        spot->waterMidTimer = 0;
    }
    void WaitForJobs()
    {
        for (int i = 0; i < 200 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(FlowerClickTest, TwoClicksInAFrameGiveOneRequest)
{
    Thirsty(flower);
    ceBug* bee = Bee("Bee");
    flower->detectorA->SetClicked();
    flower->detectorB->SetClicked();
    Frame(flower);
    EXPECT_EQ(bee->GetJobCount(), 2);
    EXPECT_EQ(flower->GetWorkerBee(), bee);
    EXPECT_FALSE(flower->detectorA->IsClicked() || flower->detectorB->IsClicked());
    ASSERT_GT(level->tutorialEvents.GetCount(), 0);
    EXPECT_STREQ(level->tutorialEvents[level->tutorialEvents.GetCount() - 1]->CStr(), "HINT_ARROW_WATER");
}

TEST_F(FlowerClickTest, TheBestRatedBeeGetsTheJobAndTiesGoToTheFirst)
{
    Thirsty(flower);
    ceBug* a = Bee("BeeA");
    ceBug* b = Bee("BeeB");
    ceBug* c = Bee("BeeC");
    a->SetPosition(cVector3(100, 0, 0));
    b->SetPosition(cVector3(100, 0, 0));
    c->SetPosition(cVector3(5, 0, 0));
    ceBug* best = a;
    for (ceBug* bee : {b, c})
        if (bee->RateJob(10) > best->RateJob(10)) best = bee;
    Click(flower);
    Frame(flower);
    EXPECT_EQ(flower->GetWorkerBee(), best);
    EXPECT_EQ(best->GetJobCount(), 2);

    // alike in every way, the first of the group wins
    world->DespawnBody(c);
    flower->workerBee = nullptr;
    for (ceBug* bee : {a, b})
        while (bee->GetJobCount() > 0)
            bee->PopJob();
    ASSERT_EQ(a->RateJob(10), b->RateJob(10));
    Click(flower);
    Frame(flower);
    EXPECT_EQ(flower->GetWorkerBee(), a);
}

TEST_F(FlowerClickTest, CompostComesOnlyFromAnOwnedBinWithCompostToGive)
{
    Plant(flower);
    flower->waterMidTimer = 0;
    ceBug* bee = Bee("Bee");
    Click(flower);
    Frame(flower);
    EXPECT_EQ(bee->GetJobCount(), 0); // no bin: the click is used up
    EXPECT_FALSE(flower->detectorA->IsClicked());
    EXPECT_EQ(flower->compostSprite->GetColor() & 0xFFFFFFu, 0x800000u);
    flower->detectorA->SetHover();
    Frame(flower);
    EXPECT_EQ(flower->compostSprite->GetColor() & 0xFFFFFFu, 0xFF0000u);
    EXPECT_FALSE(flower->workerRing->IsVisible());

    ceItem* bin = Item("compost_bin");
    profile->SetItemState("compost_bin", cProfile::kOwned);
    bin->compostStock = 2;
    Click(flower);
    Frame(flower);
    EXPECT_EQ(bee->GetJobCount(), 2);
    EXPECT_EQ(flower->GetWorkerBee(), bee);
}

TEST_F(FlowerClickTest, AWeedThatNeedsWaterGetsWaterAndABloomingOneGoesToTheBin)
{
    ceBug* bee = Bee("Bee");
    flower->SetFlowerIndex(ceFlower::kWeed, false);
    flower->waterMidTimer = 0;
    Click(flower);
    Frame(flower);
    EXPECT_EQ(flower->GetWorkerBee(), bee);
    EXPECT_EQ(flower->removalProgress, 0);

    flower->workerBee = nullptr;
    flower->state = ceFlower::Blooming;
    flower->waterTimer = 0;
    Click(flower);
    flower->Update(0.01f, 0.05f);
    EXPECT_EQ(flower->removalProgress, 0.05f);
    EXPECT_TRUE(flower->IsTransitioning());
    EXPECT_STREQ(level->tutorialEvents[level->tutorialEvents.GetCount() - 1]->CStr(), "HINT_ARROW_WEED");
    Run(flower, 1);
    EXPECT_EQ(flower->GetState(), ceFlower::Empty); // without a bin it simply vanishes
    EXPECT_EQ(flower->removalProgress, 0);
}

TEST_F(FlowerClickTest, AFlightToAFullBinLeavesItFull)
{
    ceItem* bin = Item("compost_bin");
    profile->SetItemState("compost_bin", cProfile::kOwned);
    for (int stock : {2, 3})
    {
        bin->compostStock = stock;
        Plant(flower);
        flower->state = ceFlower::Withered;
        Click(flower);
        Frame(flower);
        ASSERT_TRUE(flower->IsTransitioning());
        Run(flower, 0.5f);
        EXPECT_LT(flower->models[ceFlower::Withered - 1]->GetLocalMatrix().m[14], 0); // on its way up
        Run(flower, 0.625f);
        EXPECT_EQ(flower->GetState(), ceFlower::Empty);
        EXPECT_EQ(bin->compostStock, 3) << stock;
        EXPECT_TRUE(flower->models[ceFlower::Withered - 1]->IsFrozen());
    }
}

TEST_F(FlowerClickTest, PlantingWantsABeeButAlwaysResetsTheSeedTimerAndReports)
{
    world->pickedSeedType = 2;
    world->seedHeldTime = 4;
    Click(flower);
    Frame(flower);
    EXPECT_EQ(flower->GetState(), ceFlower::Empty);
    EXPECT_EQ(world->seedHeldTime, 0);
    int n = level->tutorialEvents.GetCount();
    ASSERT_GE(n, 2);
    EXPECT_STREQ(level->tutorialEvents[n - 2]->CStr(), "HINT_ARROW_PLANTMORE");
    EXPECT_STREQ(level->tutorialEvents[n - 1]->CStr(), "HINT_ARROW_PLANT");

    ceBug* bee = Bee("Bee");
    ceItem* box = Item("seedbox");
    Click(flower);
    Frame(flower);
    EXPECT_EQ(flower->GetState(), ceFlower::Planned);
    EXPECT_EQ(flower->GetWorkerBee(), bee);
    EXPECT_EQ(bee->GetJobCount(), 2);
    // the kind loads on the job thread: frozen and not ready till then
    EXPECT_TRUE(flower->IsFrozen() || flower->IsReady());
    WaitForJobs();
    EXPECT_TRUE(flower->IsReady());
    EXPECT_FALSE(flower->IsFrozen());
    EXPECT_EQ(flower->GetFlowerIndex(), 2);
    bee->PopJob();
    EXPECT_EQ(bee->commandTarget, box);
}

TEST_F(FlowerClickTest, AWitheredPlantOnItsWayToTheBinIsClearedAtOnceForAPlanting)
{
    Bee("Bee");
    Plant(flower);
    flower->state = ceFlower::Withered;
    Click(flower);
    Frame(flower);
    ASSERT_TRUE(flower->IsTransitioning());
    world->pickedSeedType = 2;
    Click(flower);
    Frame(flower);
    EXPECT_FALSE(flower->IsTransitioning());
    EXPECT_EQ(flower->GetState(), ceFlower::Planned);
    WaitForJobs();
}

TEST_F(FlowerClickTest, ABeeThatWentIdleWithNothingQueuedIsReplaced)
{
    Thirsty(flower);
    ceBug* bee = Bee("Bee");
    Click(flower);
    Frame(flower);
    ASSERT_EQ(flower->GetWorkerBee(), bee);
    while (bee->GetJobCount() > 0)
        bee->PopJob();
    bee->bugState = ceBug::kIdle; // it dropped the job
    Frame(flower);
    EXPECT_EQ(flower->GetWorkerBee(), bee); // asked again without a click
    EXPECT_EQ(bee->GetJobCount(), 2);
}

TEST_F(FlowerClickTest, TheFirstSphereRisesOverAPlantThatNeedsSomething)
{
    flower->SetPosition(cVector3(10, 20, 0));
    Frame(flower);
    EXPECT_FLOAT_EQ(flower->detectorA->GetPosition().z, -1);
    EXPECT_FLOAT_EQ(flower->detectorB->GetPosition().z, -1);
    EXPECT_FLOAT_EQ(flower->detectorA->GetPosition().x, 10);

    Plant(flower);
    flower->state = ceFlower::Blooming; // a kind of scale factor 1.5 holding a drop
    flower->nectar = Spawn<ceCollectible>("nectar", "COLLECTIBLE");
    flower->nectarMidTimer = 100;
    Frame(flower);
    EXPECT_NEAR(flower->detectorA->GetPosition().z, -11.666667f, 1e-5f);
    EXPECT_FLOAT_EQ(flower->detectorB->GetPosition().z, -2.5f);
    world->pickedSeedType = 3;
    Frame(flower);
    EXPECT_FLOAT_EQ(flower->detectorA->GetPosition().z, -2);
    flower->nectar = nullptr;
    world->pickedSeedType = -1;
    Frame(flower);
    EXPECT_FLOAT_EQ(flower->detectorA->GetPosition().z, -4.5f);
}

// the whole way in a loaded world: the pick ray hovers the spot's sphere, a press of the left button marks
// it, and the spot's next frame orders the planting from the bee
class FlowerInWorldTest : public RayAlongZTest
{
};

TEST_F(FlowerInWorldTest, AClickOnTheSpotOrdersThePlantingThroughTheWorld)
{
    ceFlower* spot = Spawn<ceFlower>("Spot", "FLOWER");
    spot->SetPosition(cVector3(0, 0, 101)); // its first sphere one unit above: on the ray
    ceBug* bee = Spawn<ceBug>("Bee", "BUG");
    bee->SetBugClass("bee", false);
    bee->SetPosition(cVector3(300, 0, 0)); // off the ray
    Frames(120);
    EXPECT_TRUE(spot->detectorA->IsHovered() || spot->detectorB->IsHovered());
    EXPECT_EQ(world->GetHoveredEntity(), spot);
    EXPECT_TRUE(spot->rings[1]->IsVisible()); // the hovered spot's second ring

    world->pickedSeedType = 2;
    world->OnEvent(world->GetHud(), EVENT_MOUSEDOWN, 0, 0, 0, nullptr);
    Frames(1);
    EXPECT_EQ(spot->GetState(), ceFlower::Planned);
    EXPECT_EQ(spot->GetWorkerBee(), bee);
    EXPECT_EQ(bee->GetJobCount(), 2);
    for (int i = 0; i < 200 && game->GetJobHandler()->GetJobCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(spot->IsReady());

    // a right click on it takes the order back
    Frames(1);
    world->OnEvent(world->GetHud(), EVENT_MOUSEDOWN, 0, 2, 0, nullptr); // drops the seed kind first
    world->OnEvent(world->GetHud(), EVENT_MOUSEDOWN, 0, 2, 0, nullptr);
    EXPECT_EQ(spot->GetState(), ceFlower::Empty);
    EXPECT_EQ(spot->GetWorkerBee(), nullptr);
}
