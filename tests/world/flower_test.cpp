// Flower spots as bees, pests and saved worlds see them: a fresh spot, the need queries, the deliveries and
// cancellations, the run-time values as properties, the kind written first and the colour as hex digits.
#include "FlowerFixture.h"

#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "scene/cSprite.h"
#include "tests/support/SavedScript.h"

// The spot is examined here through the calls and properties that others use on it: queries for
// what it needs, deliveries, cancellation and the saved script. Most tests write the counters and
// timers directly, make one call and compare, so hardly any game time passes. The worker bee is
// the state shared by nearly all of them: it makes a spot count as taken, is released by
// deliveries and cancellation, and is saved by name. The order of the saved lines matters, since
// loading a kind resets values that later lines then restore.
TEST_F(FlowerTest, AFreshSpotIsEmptyAndNeedsNothing)
{
    EXPECT_EQ(flower->GetState(), ceFlower::Empty);
    EXPECT_EQ(flower->instantIndex, -1);
    EXPECT_FALSE(flower->HasBonusSpot());
    EXPECT_EQ(flower->GetWorkerBee(), nullptr);
    EXPECT_FALSE(flower->IsReady());
    // Six queries in one list; a spot without a plant has to answer no to all of them, whatever
    // its timers hold.
    for (bool answer : {flower->NeedsCompost(), flower->NeedsCompostAndFree(), flower->NeedsWater(),
                        flower->NeedsWaterAndFree(), flower->HasNectar(), flower->IsTransitioning()})
        EXPECT_FALSE(answer);
    EXPECT_TRUE(flower->IsInGroup("Flowers"));
    EXPECT_FALSE(flower->IsInGroup("PhysicsEntities"));
    // two clickable spheres of the world, owned by nobody but naming the flower
    ASSERT_TRUE(flower->detectorA && flower->detectorB);
    EXPECT_STREQ(flower->detectorA->GetName().CStr(), "MouseDetector");
    EXPECT_STREQ(flower->detectorB->GetName().CStr(), "MouseDetectorB");
    EXPECT_EQ(flower->detectorA->GetRadius(), 3.5f);
    EXPECT_EQ(flower->detectorB->GetRadius(), 2.5f);
    EXPECT_EQ(flower->detectorA->GetOwner(), flower);
    EXPECT_EQ(flower->detectorA->GetParent(), world);
}

TEST_F(FlowerTest, TheNeedsFollowThePauseTheDeadlineAndTheOwedCompost)
{
    struct Case
    {
        int compostLeft;
        float waterMidTimer, waterTimer, waterTimerMax;
        bool compost, water;
    };
    // Water is asked for when four things hold together: no compost owed, no pause, time left on
    // the deadline and a deadline set at all. Compost needs just an owed delivery and no pause.
    // The rows break these conditions one at a time.
    const Case cases[] = {
        {1, 0, 10, 20, true, false},  // compost owed: no water asked, though the deadline runs
        {1, 2, 10, 20, false, false}, // the pause after a delivery
        {0, 0, 10, 20, false, true},  //
        {0, 0.5f, 10, 20, false, false}, {0, 0, 0, 20, false, false}, // no deadline left
        {0, 0, 10, 0, false, false},                                  // no deadline at all
    };
    ceBug* bee = Bee("Bee");
    for (const Case& c : cases)
    {
        flower->compostLeft = c.compostLeft;
        flower->waterMidTimer = c.waterMidTimer;
        flower->waterTimer = c.waterTimer;
        flower->waterTimerMax = c.waterTimerMax;
        // Without a worker the plain query and its free form have to agree.
        flower->workerBee = nullptr;
        std::string label = std::to_string(c.compostLeft) + " " + std::to_string(c.waterMidTimer);
        EXPECT_EQ(flower->NeedsCompost(), c.compost) << label;
        EXPECT_EQ(flower->NeedsCompostAndFree(), c.compost) << label;
        EXPECT_EQ(flower->NeedsWater(), c.water) << label;
        EXPECT_EQ(flower->NeedsWaterAndFree(), c.water) << label;
        // The needs are unchanged, but a spot that already has a bee must not be offered to
        // another one.
        flower->workerBee = bee;
        EXPECT_FALSE(flower->NeedsCompostAndFree() || flower->NeedsWaterAndFree()) << label;
    }
}

TEST_F(FlowerTest, DeliveriesCountDownRestartTheTimersAndAlwaysReleaseTheBee)
{
    flower->SetFlowerIndex(2, false);
    ceBug* bee = Bee("Bee");
    struct Case
    {
        bool compost;
        int left;
        int leftAfter;
        float timers; // the pause and the deadline afterwards; -1: untouched
    };
    // A delivery that was owed lowers its counter by one and restarts the pause at 3 and the
    // deadline at 20. One that was not owed leaves the counter at 0 instead of going below it, and
    // leaves the timers alone.
    const Case cases[] = {{true, 1, 0, 3}, {true, 0, 0, -1}, {false, 2, 1, 3}, {false, 0, 0, -1}};
    for (const Case& c : cases)
    {
        flower->compostLeft = c.compost ? c.left : 0;
        flower->wateringsLeft = c.compost ? 0 : c.left;
        // 0.25 and 7 differ from the restart values 3 and 20, so an untouched timer can be told
        // from a restarted one.
        flower->waterMidTimer = 0.25f;
        flower->waterTimer = flower->waterTimerMax = 7;
        // Put back in every round, because the delivery before has released it, even when nothing
        // was owed.
        flower->workerBee = bee;
        if (c.compost)
            flower->ApplyCompost();
        else
            flower->ApplyWater();
        std::string label = (c.compost ? "compost " : "water ") + std::to_string(c.left);
        EXPECT_EQ(c.compost ? flower->compostLeft : flower->wateringsLeft, c.leftAfter) << label;
        EXPECT_EQ(flower->waterMidTimer, c.timers < 0 ? 0.25f : 3) << label;
        EXPECT_EQ(flower->waterTimer, c.timers < 0 ? 7 : 20) << label;
        EXPECT_EQ(flower->waterTimerMax, c.timers < 0 ? 7 : 20) << label;
        EXPECT_EQ(flower->GetWorkerBee(), nullptr) << label;
    }
}

TEST_F(FlowerTest, TakingTheNectarHandsOverTheDropAndClearingTheSpotKillsIt)
{
    flower->SetFlowerIndex(2, false);
    ceBug* bee = Bee("Bee");
    ceCollectible* drop = Spawn<ceCollectible>("nectar", "COLLECTIBLE");
    flower->state = ceFlower::Blooming;
    flower->nectar = drop;
    flower->workerBee = bee;
    // One more drop is still to come, so taking this one starts the wait of 4 s for the next.
    flower->nectarsLeft = 1;
    EXPECT_EQ(flower->TakeNectar(), drop);
    EXPECT_FALSE(flower->HasNectar());
    EXPECT_EQ(flower->GetWorkerBee(), nullptr);
    EXPECT_EQ(flower->nectarMidTimer, 4);
    EXPECT_FALSE(drop->IsKilled()); // the bee's now

    flower->nectarsLeft = 0;
    flower->nectarMidTimer = 0;
    flower->nectar = drop;
    EXPECT_EQ(flower->TakeNectar(), drop);
    EXPECT_EQ(flower->nectarMidTimer, 0); // the last drop starts no wait

    // Handed back to the flower: a drop it still holds is killed with the spot, while the one
    // taken above lived on.
    flower->nectar = drop;
    flower->compostLeft = 1;
    flower->wateringsLeft = 2;
    flower->waterTimer = flower->waterTimerMax = 5;
    // Clearing has to reset the hide timer too, or it would run on into the next planting.
    flower->hideTimers[0] = 0.7f;
    flower->ClearSpot();
    EXPECT_TRUE(drop->IsKilled());
    EXPECT_FALSE(flower->HasNectar());
    EXPECT_EQ(flower->GetState(), ceFlower::Empty);
    EXPECT_EQ(flower->compostLeft + flower->wateringsLeft, 0);
    EXPECT_EQ(flower->waterTimer + flower->waterTimerMax + flower->hideTimers[0], 0);
}

TEST_F(FlowerTest, CancellingAPlannedSpotEmptiesItAndLeavesTheBeeToTheWorld)
{
    ceBug* bee = Bee("Bee");
    // A real job in the bee's queue shows below whether the cancellation reached the bee.
    bee->QueueJob(8, flower);
    flower->state = ceFlower::Planned;
    flower->workerBee = bee;
    flower->waterTimer = flower->waterTimerMax = 3;
    flower->hideTimers[0] = 1;
    flower->CancelWork();
    EXPECT_EQ(flower->GetState(), ceFlower::Empty);
    EXPECT_EQ(flower->GetWorkerBee(), nullptr);
    EXPECT_EQ(flower->waterTimer + flower->waterTimerMax + flower->hideTimers[0], 0);
    EXPECT_EQ(bee->GetJobCount(), 1); // the world cancels the bee's jobs itself

    // on a growing plant the bee is told
    flower->state = ceFlower::Growing;
    flower->workerBee = bee;
    // The plant itself is kept: away from the planned stage just the work is cancelled. The job
    // queued at the start is the one that disappears now.
    flower->CancelWork();
    EXPECT_EQ(bee->GetJobCount(), 0);
    EXPECT_EQ(flower->GetWorkerBee(), nullptr);
    EXPECT_EQ(flower->GetState(), ceFlower::Growing);
}

TEST_F(FlowerTest, KindsOutsideTheRangeAreOnlyStoredAndAnUnsetBonusSpotOnlyForgotten)
{
    // One past the weed, which is 8. The number is kept, but no kind is loaded and the spot does
    // not become ready.
    flower->SetProperty("Save_FlowerIndex", 9);
    EXPECT_EQ(flower->GetFlowerIndex(), 9);
    EXPECT_FALSE(flower->IsReady());
    EXPECT_EQ(Logged(), std::vector<std::string>()); // no script was looked for

    // Properties are floats, so the kind is cut down to a whole number: 2.7 gives 2, not 3.
    flower->SetProperty("Save_FlowerIndex", 2.7f);
    EXPECT_EQ(flower->GetFlowerIndex(), 2);
    EXPECT_TRUE(flower->IsReady());
    EXPECT_EQ(flower->GetColor(), 0x00FF8040u); // the kind's script ran

    flower->SetProperty("Save_InstantIndex", 4);
    EXPECT_EQ(flower->instantIndex, 4);
    // Remembered to show that -1 changes the stored index alone and leaves the marker's picture as
    // it was.
    const cTexture* marker = flower->bonusGizmo->GetSlotTexture(0, 0);
    flower->SetProperty("Save_InstantIndex", -1);
    EXPECT_EQ(flower->instantIndex, -1);
    EXPECT_EQ(flower->bonusGizmo->GetSlotTexture(0, 0), marker);
    flower->SetProperty("Save_InstantIndex", 8); // no seed kind: stored as it is
    EXPECT_EQ(flower->instantIndex, 8);
}

TEST_F(FlowerTest, TheColourIsReadAsHexDigitsAndWrittenBackWithoutLeadingZeros)
{
    struct Case
    {
        const char* text;
        uint32_t colour;
        const char* written;
    };
    // An empty text reads as 0 and is written as "0", not as nothing. "00A0" loses its zeros and
    // comes back in small letters.
    const Case cases[] = {{"ff8040", 0x00FF8040u, "ff8040"}, {"", 0, "0"}, {"00A0", 0xA0, "a0"}};
    for (const Case& c : cases)
    {
        flower->SetStringProperty("Color", c.text);
        EXPECT_EQ(flower->GetColor(), c.colour) << c.text;
        EXPECT_STREQ(flower->GetStringProperty("Color").CStr(), c.written) << c.text;
    }
}

TEST_F(FlowerTest, ASavedSpotWritesItsKindFirstAndReadsBackAsItWas)
{
    flower->SetFlowerIndex(ceFlower::kWeed, false); // the weed starts growing when its kind loads
    ceBug* bee = Bee("Bee");
    // Set after the kind and different from Growing, the stage the weed gets on loading, so a
    // wrong order on reading back would show.
    flower->state = ceFlower::Blooming;
    flower->wateringsLeft = 0;
    flower->waterMidTimer = 1.25f;
    flower->nectarsLeft = 3;
    flower->bloomingsLeft = -2;
    flower->reloadTimer = 0.5f;
    flower->workerBee = bee;
    std::string saved = flower->SaveScript("", false).CStr();
    // The kind has to come first: reading it loads the plant and puts the weed into Growing, which
    // would overwrite a state or counter read before it.
    EXPECT_EQ(saved.rfind("sp \"Save_FlowerIndex\" 8.0000000000\r\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("sp \"Save_WorkerBeeID\" \"Bee\""), std::string::npos);

    ceFlower* back = Spawn<ceFlower>("Back", "FLOWER");
    // The script is run on a second spot, so values still present in the first cannot hide a line
    // that was not written.
    RunSaved(cInterpreter::Get(), back, saved);
    EXPECT_TRUE(back->IsReady());
    EXPECT_EQ(back->GetFlowerIndex(), ceFlower::kWeed);
    EXPECT_EQ(back->GetState(), ceFlower::Blooming); // not the weed's fresh start
    EXPECT_EQ(back->wateringsLeft, 0);
    EXPECT_EQ(back->waterMidTimer, 1.25f);
    EXPECT_EQ(back->nectarsLeft, 3);
    // The saved -2 is not taken over but raised to 0 on reading.
    EXPECT_EQ(back->bloomingsLeft, 0); // below 0 only an endless bloom could have counted
    EXPECT_EQ(back->reloadTimer, 0.5f);
    // The bee is saved by name and looked up among the world's children, so it has to be in the
    // world before the script is run.
    EXPECT_EQ(back->GetWorkerBee(), bee);

    // a name that names no child of the world clears the reference
    back->Execute("sp \"Save_WorkerBeeID\" \"Nobody\"");
    EXPECT_EQ(back->GetWorkerBee(), nullptr);
}
