// Worker bees at work in a simulated garden: going home and idling, fetching and pouring water, composting,
// seeds fetched and given back, nectar delivered, and what a frame without time or a loading class does.
#include "GardenFixture.h"

#include "scene/cAnimatedObject.h"
#include "world/ceAnimated.h"
#include "world/ceJar.h"
#include "world/ceTextHolder.h"

#include <cmath>

namespace
{
// The root is taken here so that tests can compare with plain lengths, such as twice a bee's
// radius, instead of squared ones.
float Distance(const cVector3& a, const cVector3& b)
{
    return std::sqrt(a.DistanceSquared(b));
}

// A prop without a "Body" node, or with no model in that node, gives 0. That value also has alpha
// 0, so it would pass for a faded prop; a test that looks for fading should also see an opaque
// colour earlier, as the watering test does.
uint32_t PropColour(ceAnimated* prop)
{
    cBone* mesh = prop->GetModelObject()->FindNode("Body");
    return mesh && mesh->GetModelCount() > 0 ? mesh->GetModel(0)->GetColor() : 0;
}

// Looks at the world's direct children and not deeper. The rfind with start 0 can match at
// position 0 alone, which makes it a "starts with" test: the prefix "Text" counts "Text" and
// "Text7" but not "MyText".
int CountOfType(cGameWorld* world, const char* typeWord, const char* prefix)
{
    int n = 0;
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* child = world->GetChild(i);
        if (child->GetType() == typeWord && std::string(child->GetName().CStr()).rfind(prefix, 0) == 0) n++;
    }
    return n;
}
} // namespace

TEST_F(GardenTest, ABeeWithNothingToDoFliesHomeIdlesAndThenTakesTheJobQueuedMeanwhile)
{
    ceBug* bee = WorkerBee("bee", cVector3(0, 0, -20));
    bee->SetPosition(cVector3(60, 30, -20)); // away from home
    EXPECT_EQ(bee->bugState, ceBug::kStart);
    ASSERT_TRUE(RunUntil([&] { return bee->bugState == ceBug::kIdle; }, 20));
    EXPECT_LT(Distance(bee->GetPosition(), bee->GetBasePosition()), 2 * bee->GetRadius());
    // The wait may already have lost one frame when the state is first seen as idle, so the lower
    // bound of 0.2 gets one frame of slack.
    EXPECT_GE(bee->wait + kFrame, 0.2f);
    EXPECT_LT(bee->wait, 2.0f);

    // a job queued while it waits is taken once the wait is over
    bee->QueueJob(ceBug::kFetchWater, nullptr);
    Frame();
    // A short wait can run out within this very frame, and then the bee may already have taken the
    // job. Idle is therefore demanded just while time is left on the wait.
    if (bee->wait > 0)
    {
        EXPECT_EQ(bee->bugState, ceBug::kIdle);
    }
    // The limit of 2.1 is a little over the longest possible wait of 2.0, so a bee that sat out a
    // second wait could miss it.
    ASSERT_TRUE(RunUntil([&] { return bee->bugState == ceBug::kFetchWater; }, 2.1f));
    EXPECT_EQ(bee->GetJobCount(), 0);
}

TEST_F(GardenTest, AJobQueuedOnTheWayHomeIsTakenEvenRightAtHome)
{
    ceBug* bee = WorkerBee("bee", cVector3(0, 0, -20));
    bee->bugState = ceBug::kReturnHome;
    bee->QueueJob(ceBug::kFetchWater, nullptr);
    // The job was queued with no target. This frame merely switches the state; the target is
    // looked up in the next one, when the new state first runs.
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kFetchWater);
    Frame();
    EXPECT_EQ(bee->commandTarget, faucet); // found when the job starts
}

TEST_F(GardenTest, AStrongBeeWatersThreeFlowersFromOneFetchAndItsBigCanFadesAfterTheLast)
{
    ceBug* bee = WorkerBee("bee", cVector3(60, 0, -20), "bee_strong");
    ceFlower* spots[] = {ThirstySpot("SpotA", cVector3(40, -40, 0)),
                         ThirstySpot("SpotB", cVector3(60, -40, 0)),
                         ThirstySpot("SpotC", cVector3(80, -40, 0))};
    bee->QueueJob(ceBug::kFetchWater, nullptr);
    for (ceFlower* spot : spots)
    {
        // The spot's link to its bee is set by hand because the jobs go straight into the queue;
        // the end of the test checks that watering clears it.
        spot->workerBee = bee;
        bee->QueueJob(ceBug::kWater, spot);
    }
    int fetches = 0;
    int previous = bee->bugState;
    float pouring = 0;
    std::vector<uint32_t> canAfterPour;
    bool done = RunUntil(
        [&]
        {
            // Counts the change into the state, not the frames spent in it, so one long trip to
            // the faucet counts once.
            if (bee->bugState != previous && bee->bugState == ceBug::kFetchWater) fetches++;
            previous = bee->bugState;
            // A pour has ended when the timer was above 0 in the last look and is 0 now. The can's
            // colour is sampled at that moment, giving one entry for each of the three pours.
            if (pouring > 0 && bee->waterTimer == 0) canAfterPour.push_back(PropColour(bee->GetBigCan()));
            pouring = bee->waterTimer;
            // An empty queue alone is not the end: the last job leaves the queue when it starts,
            // before its water is poured. Idle state and a stopped pour timer are needed as well.
            return bee->GetJobCount() == 0 && bee->IsIdle() && bee->waterTimer == 0;
        },
        60);
    ASSERT_TRUE(done);
    EXPECT_EQ(fetches, 1);
    for (ceFlower* spot : spots)
    {
        EXPECT_EQ(spot->wateringsLeft, 1) << spot->GetName().CStr();
        EXPECT_EQ(spot->workerBee, nullptr);
    }
    EXPECT_EQ(bee->waterAmount, 0);
    ASSERT_EQ(canAfterPour.size(), 3u);
    EXPECT_EQ(canAfterPour[0], 0xFFFFFFFFu);
    EXPECT_EQ(canAfterPour[1], 0xFFFFFFFFu);
    // The shift leaves the alpha byte, so up to 14 of 255 passes as faded. The fade moves in steps
    // and need not land exactly on 0.
    EXPECT_LE(canAfterPour[2] >> 24, 0x0Eu); // faded out
    Run(1);
    EXPECT_TRUE(bee->GetBigCan()->IsFrozen());
}

TEST_F(GardenTest, DuringRainABeeSkipsBothWaterJobsAndCarriesNoWater)
{
    ceBug* bee = WorkerBee("bee", cVector3(0, 0, -20));
    ceFlower* spot = ThirstySpot("Spot", cVector3(0, -30, 0));
    level->rainTimer = 5;
    bee->bugState = ceBug::kIdle;
    bee->QueueJob(ceBug::kFetchWater, nullptr);
    bee->QueueJob(ceBug::kWater, spot);
    // The three frames walk through one state change each: idle to fetching, fetching to watering,
    // watering to going home. A bee that really flew to the faucet or poured would still be in the
    // earlier state.
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kFetchWater);
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kWater);
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kReturnHome);
    EXPECT_EQ(bee->waterAmount, 0);
    EXPECT_FLOAT_EQ(bee->waterTimer, 0); // nothing poured
}

TEST_F(GardenTest, WaterGoesOnceHalfASecondIntoThePourAndCompostOnceAtPointEight)
{
    ceFlower* spot = ThirstySpot("Spot", cVector3(0, -30, 0));
    ceBug* bee = WorkerBee("bee", cVector3(0, -30, -10));
    // The bee gets its water and target directly and hovers near the spot, so the first frame can
    // start the pour without a fetch or a flight.
    bee->waterAmount = 1;
    bee->bugState = ceBug::kWater;
    bee->commandTarget = spot;
    Frame(0.1f); // the pour starts
    ASSERT_FLOAT_EQ(bee->waterTimer, 2.0f);
    float wateredAt = -1;
    // The pour lasts 2.0, which is 20 steps of 0.1; the 25 steps leave room for the end. The frame
    // that set the timer did not lower it, so step i stands for 0.1 * i into the pour.
    for (int i = 1; i <= 25 && bee->bugState == ceBug::kWater; i++)
    {
        Frame(0.1f);
        // Keeps the first moment the spot counts as watered. That is step 5, when the timer has
        // gone from 2.0 to 1.5; the check after the loop shows that the rest of the pour did not
        // water it again.
        if (wateredAt < 0 && spot->wateringsLeft == 1) wateredAt = 0.1f * i;
    }
    EXPECT_NEAR(wateredAt, 0.5f, 1e-3);
    EXPECT_EQ(spot->wateringsLeft, 1);
    EXPECT_EQ(bee->bugState, ceBug::kReturnHome);

    // compost: the spot owes one portion
    spot->compostLeft = 1;
    spot->waterMidTimer = 0;
    // The bee was already on its way home after the pour, so it is put back in reach before
    // composting starts.
    bee->SetPosition(cVector3(0, -30, -10));
    bee->compostAmount = 1;
    bee->bugState = ceBug::kCompost;
    bee->commandTarget = spot;
    Frame(0.1f);
    ASSERT_FLOAT_EQ(bee->waterTimer, 1.5f);
    float compostedAt = -1;
    for (int i = 1; i <= 20 && bee->bugState == ceBug::kCompost; i++)
    {
        Frame(0.1f);
        if (compostedAt < 0 && spot->compostLeft == 0) compostedAt = 0.1f * i;
    }
    // This is step 8 of a pour of 1.5, with 0.7 left on the timer.
    EXPECT_NEAR(compostedAt, 0.8f, 1e-3);
    EXPECT_EQ(bee->compostAmount, 0);
}

TEST_F(GardenTest, AWrongSeedGoesBackToItsBoxBeforeTheRightOneIsFetched)
{
    seeds2->seeds = 3;
    seeds5->seeds = 3;
    ceBug* bee = WorkerBee("bee", cVector3(-100, 30, -20));
    ceCollectible* wrong = seeds2->TakeSeed();
    ASSERT_NE(wrong, nullptr);
    // The reference object tells the bee which box the seed came from. TakeSeed has lowered that
    // box from 3 to 2, so a count of 3 later means that the seed is back.
    wrong->SetReferenceObject(seeds2);
    bee->collectible = wrong;
    bee->bugState = ceBug::kIdle;
    bee->QueueJob(ceBug::kFetchSeed, seeds5);
    ASSERT_TRUE(RunUntil([&] { return bee->bugState == ceBug::kReturnSeed; }, 20));
    // The fetch was interrupted, not lost: it waits in the queue with its target while the bee
    // returns the wrong seed.
    ASSERT_EQ(bee->GetJobCount(), 1);
    EXPECT_EQ(bee->GetJob(0).job, ceBug::kFetchSeed);
    EXPECT_EQ(bee->GetJob(0).target, seeds5);
    // the wrong seed lands in its box (and is gone), the bee fetches the right one
    auto carriedKind = [&]
    {
        // The cast gives null for empty hands and for a carried body of another class, and both
        // become -1. Waiting for 5 is therefore safe in the frames between the two seeds.
        ceCollectible* carried = dynamic_cast<ceCollectible*>(bee->collectible);
        return carried ? carried->GetSubIndex() : -1;
    };
    ASSERT_TRUE(RunUntil([&] { return carriedKind() == 5; }, 30));
    EXPECT_EQ(seeds5->seeds, 2);
    // The first seed's landing is awaited separately, because the bee can hold the new one while
    // the old one is still on its way into the box.
    EXPECT_TRUE(RunUntil([&] { return seeds2->seeds == 3; }, 5));
}

TEST_F(GardenTest, WhatABeeCarriesHangsFromItsGrabNode)
{
    seeds2->seeds = 1;
    ceBug* bee = WorkerBee("bee", cVector3(-60, 40, -20));
    ceCollectible* seed = seeds2->TakeSeed();
    ASSERT_TRUE(bee && seed && bee->GetSmallCan());
    cBone* grab = bee->GetModelHolder()->FindNode("grab");
    ASSERT_NE(grab, nullptr);
    Frame(); // the node's place as the update reads it is the last transform pass's
    bee->collectible = seed;
    Frame();
    // before the transform pass moved the node on by the bee's little drift
    EXPECT_LT(Distance(seed->endPosition, grab->GetWorldPosition()), 1.0f);
    ceAnimated* can = bee->GetSmallCan();
    EXPECT_TRUE(can->IsFrozen()); // no water, no can

    // The seed is taken away first, so that the can appears because of the water alone.
    bee->collectible = nullptr;
    bee->waterAmount = 1;
    Frame();
    EXPECT_FALSE(can->IsFrozen());
    cVector3 at = grab->GetWorldPosition();
    EXPECT_LT(Distance(can->GetPosition(), cVector3(at.x, at.y, at.z - 0.4f)), 1.0f);
}

TEST_F(GardenTest, AnEmptySeedBoxDropsThePlantingsOrMovesOnToTheNextFetch)
{
    ceFlower* a = Spawn<ceFlower>("SpotA", "FLOWER");
    ceFlower* b = Spawn<ceFlower>("SpotB", "FLOWER");
    for (ceFlower* spot : {a, b})
        spot->state = ceFlower::Planned;
    seeds2->seeds = 0;
    ceBug* bee = WorkerBee("bee", cVector3(-108, 0, -4));
    bee->bugState = ceBug::kFetchSeed;
    bee->commandTarget = seeds2;
    bee->QueueJob(ceBug::kPlant, a);
    bee->QueueJob(ceBug::kFetchSeed, seeds2);
    bee->QueueJob(ceBug::kPlant, b);
    // One frame drops the whole queue: planting a, the fetch from the same empty box, and planting
    // b. Both spots must return from Planned to Empty, or they would stay reserved for seeds that
    // do not come.
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kIdle);
    EXPECT_EQ(bee->GetJobCount(), 0);
    EXPECT_EQ(a->state, ceFlower::Empty);
    EXPECT_EQ(b->state, ceFlower::Empty);

    // with another fetch next it simply goes on with that
    bee->bugState = ceBug::kFetchSeed;
    bee->commandTarget = seeds2;
    bee->QueueJob(ceBug::kFetchSeed, seeds5);
    Frame();
    EXPECT_EQ(bee->bugState, ceBug::kFetchSeed);
    EXPECT_EQ(bee->commandTarget, seeds5);
}

TEST_F(GardenTest, ASmartBeeMakesTwoDropsArriveAtTheFunnelAndSaysSo)
{
    cVector3 ref = funnel->GetReferenceNode()->GetWorldPosition();
    ceBug* bee = WorkerBee("bee", cVector3(ref.x, ref.y, ref.z - 5), "bee_smart");
    ceCollectible* drop = Spawn<ceCollectible>("nectar", "COLLECTIBLE");
    drop->SetClassID(ceCollectible::kNectar);
    drop->SetSubIndex(2);
    bee->collectible = drop;
    bee->bugState = ceBug::kDeliverNectar;
    // Counted beforehand, so that texts already in the world do not matter and the difference of
    // one is the bee's message.
    int texts = CountOfType(world, "TEXTHOLDER", "Text");
    Frame();
    EXPECT_EQ(bee->collectible, nullptr);
    EXPECT_EQ(bee->bugState, ceBug::kReturnHome);
    int toFunnel = 0;
    // The bee has let go of its drop, so the drops are searched among the world's children.
    // Target, class and kind must all match, which keeps other collectibles out of the count.
    for (int i = 0; i < world->GetChildCount(); i++)
        if (ceCollectible* c = dynamic_cast<ceCollectible*>(world->GetChild(i)))
            if (c->GetTargetObject() == funnel && c->GetClassID() == ceCollectible::kNectar &&
                c->GetSubIndex() == 2)
                toFunnel++;
    EXPECT_EQ(toFunnel, 2);
    EXPECT_EQ(CountOfType(world, "TEXTHOLDER", "Text"), texts + 1);
}

TEST_F(GardenTest, AFrameWithoutTimeStepsThePhysicsButNotTheStateOrItsTimers)
{
    ceBug* bee = WorkerBee("bee", cVector3(0, 0, -20));
    bee->bugState = ceBug::kIdle;
    bee->wait = 1;
    bee->SpeedUp(5);
    bee->QueueJob(ceBug::kFetchWater, nullptr);
    bee->internalTimer = 0; // the bob at its strongest
    bee->randomFactor = 1;
    bee->randomPhase = 1.5707964f;
    Frame(); // a frame with time: the idle bee hovers without steering
    cVector3 before = bee->GetPosition();
    float wait = bee->wait;
    float internal = bee->internalTimer;
    // Update takes the physics time first and the state's time second. Five calls with 0.01 and 0
    // move the internal timer by 0.05, while the wait, the speed-up and the queue stand still.
    for (int i = 0; i < 5; i++)
        bee->Update(0.01f, 0);
    EXPECT_EQ(bee->bugState, ceBug::kIdle);
    EXPECT_FLOAT_EQ(bee->wait, wait);
    // The one full frame before the loop is the sole time taken from the 5 seconds.
    EXPECT_FLOAT_EQ(bee->speedUpTimer, 5 - kFrame);
    EXPECT_EQ(bee->GetJobCount(), 1);
    EXPECT_NEAR(bee->internalTimer - internal, 0.05f, 1e-5);
    EXPECT_GT(bee->GetGravitySparkEmitterA().GetRate(), 0); // the sped-up trail
    EXPECT_GT(bee->GetVelocity().LengthSquared(), 0);       // the wing bob
    EXPECT_NE(bee->GetPosition().z, before.z);
}

TEST_F(GardenTest, ABugWhoseClassStillLoadsIsNeitherSteppedNorMoved)
{
    ceBug* bee = Spawn<ceBug>("bee", "BUG");
    bee->SetPosition(cVector3(5, 5, -5));
    bee->SetVelocity(cVector3(10, 0, 0));
    bee->SetBugClass("bee", true);
    // The job thread may finish during any of these frames, so the bug's place and state are
    // checked just while the class is not ready. Were it ready at once, the loop would check
    // nothing and the end would still hold.
    for (int i = 0; i < 10 && bee->IsClassPending(); i++)
    {
        Frame();
        if (!bee->IsClassReady())
        {
            EXPECT_FLOAT_EQ(bee->GetPosition().x, 5);
            EXPECT_EQ(bee->bugState, ceBug::kStart);
        }
    }
    DrainJobs();
    Frame();
    EXPECT_TRUE(bee->IsClassReady());
}

TEST_F(GardenTest, FromAPlantedSeedToNectarInAJarWithJobsGivenByClicks)
{
    WorkerBee("bee_a", cVector3(0, 0, -20));
    WorkerBee("bee_b", cVector3(20, 0, -20));
    seeds2->seeds = 5;
    bin->compostStock = 3;
    // a quick kind 2: one compost, one watering, one bloom with one drop
    Kind("flower_03", "sp \"Model\" \"flowers/none\"\r\nsp \"CompostNeed\" 1\r\nsp \"WaterNeed\" 1\r\n"
                      "sp \"RewaterNeed\" 0\r\nsp \"Nectars\" 1\r\nsp \"NectarMidTime\" 1\r\n"
                      "sp \"ExtraSeedChance\" 0\r\nsp \"GrowTime\" 1\r\nsp \"WaterTime\" 30\r\n"
                      "sp \"WaterMidTime\" 0.5\r\nsp \"Bloomings\" 1\r\n");
    ceFlower* spot = Spawn<ceFlower>("Spot", "FLOWER");
    spot->SetPosition(cVector3(0, -40, 0));
    Frame();

    // the player picks seed kind 2 and clicks the spot; then clicks it whenever it wants care or has nectar
    world->pickedSeedType = 2;
    spot->detectorA->SetClicked();
    // Adds up the levels over the jars, since the test does not care which one the nectar ends in.
    // Entries that are not a ceJar are skipped.
    auto jarPortions = [&]
    {
        int n = 0;
        for (cBody* jar : world->jars)
            if (ceJar* j = dynamic_cast<ceJar*>(jar)) n += j->GetLevel();
        return n;
    };
    int before = jarPortions();
    bool planted = false;
    bool honey = RunUntil(
        [&]
        {
            // Latched, because the flower moves on to later states; the comparison relies on
            // Growing and what follows it being ordered after Planned and Empty.
            if (spot->state >= ceFlower::Growing) planted = true;
            bool wants = spot->NeedsCompost() || spot->NeedsWater() || spot->HasNectar();
            // A spot that already has a bee is not clicked again, or the same care would be asked
            // for in frame after frame until the bee arrived.
            if (planted && wants && !spot->workerBee) spot->detectorA->SetClicked();
            return jarPortions() > before;
        },
        90);
    EXPECT_TRUE(planted);
    EXPECT_TRUE(honey);
    // One seed of the 5 went into the ground. The kind's extra seed chance is 0, so none can come
    // back and blur the count.
    EXPECT_EQ(seeds2->seeds, 4);
}
