// The pests' states: walking the way-point paths with their forks, eating seeds and plants, two pests that
// bump into each other, the bumblebee's roaming and theft, and actors flying along chains of way-points.
#include "PestFixture.h"

#include "scene/cContact.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"

#include <cmath>
#include <string>

// Places pests, plants, seeds and way-points at chosen spots and steps one pest at a time, so that
// each change of state can be pinned to a known frame. The helpers spawn a body in the fixture's
// world and position it; a test then writes the pest's state and targets directly and calls Step,
// which passes Update a physics step of 0.01 s and the frame time the test chose. Step updates
// that pest alone, so the rest of the world is not advanced with it. Way-points are named to the
// pest by string, so they must be spawned, and linked where a path continues, before the pest is
// sent to them.
class PestTest : public PestFixture
{
protected:
    // The point lies at z -1, the height the walking pests are given too, so distances between
    // them are purely x and y.
    cBody* Point(const char* name, float x, float y, bool seedPlace = false)
    {
        cBody* point = Spawn<cBody>(name, "WAYPOINT");
        point->SetPosition(cVector3(x, y, -1));
        if (seedPlace) point->SetProperty("IsSeedPlace", 1);
        return point;
    }
    ceBug* Pest(const char* name, const char* bugClass, const cVector3& at)
    {
        ceBug* pest = Bug(name, bugClass);
        pest->SetPosition(at);
        return pest;
    }
    // Kind and state are written straight into the fields, so a plant can start in any state
    // without having to grow into it.
    ceFlower* Plant(const char* name, int kind, int state, const cVector3& at)
    {
        ceFlower* flower = Spawn<ceFlower>(name, "FLOWER");
        flower->flowerIndex = kind;
        flower->state = state;
        flower->SetPosition(at);
        return flower;
    }
    // one frame of the pest, its first physics step
    static void Step(ceBug* pest, float dt = 0.1f) { pest->Update(0.01f, dt); }
};

TEST_F(PestTest, ACaterpillarAtAForkTakesTheBranchToTheOnlySeedPlaceElseEitherAboutHalfTheTime)
{
    struct Case
    {
        bool first, second; // seed places
        int expected;       // 0 or 1; -1 either, about half of the time
    };
    const Case cases[] = {{false, true, 1}, {true, false, 0}, {true, true, -1}, {false, false, -1}};
    int n = 0;
    for (const Case& c : cases)
    {
        // The way-points of earlier rounds stay in the world at the same coordinates, so the
        // number in the name is what keeps the forks apart.
        std::string id = std::to_string(n++);
        cBody* fork = Point(("Fork" + id).c_str(), 0, 0);
        cBody* a = Point(("A" + id).c_str(), 20, 0, c.first);
        cBody* b = Point(("B" + id).c_str(), 0, 20, c.second);
        fork->ConnectTo(a, false);
        fork->ConnectTo(b, false);
        int seconds = 0;
        for (int trial = 0; trial < 100; trial++)
        {
            // The pest starts exactly on the fork, so a single step is enough for it to arrive and
            // choose a branch.
            ceBug* pest = Pest(("Cat" + id).c_str(), "caterpillar", cVector3(0, 0, -1));
            // Each trial gets its own fixed seed, which varies the choice between trials yet
            // repeats it from run to run.
            pest->random.seed = uint32_t(trial * 7919 + 13);
            pest->SetTargetWaypoint(fork->GetName());
            Step(pest);
            ASSERT_EQ(pest->bugState, ceBug::kRoam);
            // Adds 1 when the second branch was taken; a fixed choice must therefore give exactly
            // 0 or 100.
            seconds += pest->targetWaypoint == b;
            world->DespawnBody(pest);
        }
        // A fair choice over 100 trials averages 50 with a standard deviation of 5, so the band of
        // 26 to 74 leaves almost five deviations on either side.
        if (c.expected == -1)
            EXPECT_TRUE(seconds > 25 && seconds < 75) << id << " " << seconds;
        else
            EXPECT_EQ(seconds, c.expected * 100) << id;
    }

    // a path's end without food: the pest stands idle
    cBody* end = Point("End", 50, 50);
    ceBug* pest = Pest("Last", "caterpillar", cVector3(50, 50, -1));
    pest->SetTargetWaypoint("End");
    Step(pest);
    EXPECT_EQ(pest->bugState, ceBug::kIdle);
    EXPECT_EQ(pest->targetWaypoint, nullptr);
    (void)end;
}

TEST_F(PestTest, ARunnerThatHasJustEatenTakesOnlyNearPlantsAndNeverACactusOrAPlannedSpot)
{
    struct Case
    {
        int kind;
        int state;
        float distance;
        float hunger;
        bool eaten;
    };
    // The first four rows bracket the reach: with the hunger timer at 3 a plant at 3.9 is taken
    // and one at 5 is not, while at 0 the reach lies between 14 and 15.5. The last three stand at
    // 2, well within reach, so only their kind or state can rule them out.
    const Case cases[] = {
        {2, ceFlower::Blooming, 5, 3, false}, {2, ceFlower::Blooming, 3.9f, 3, true},
        {2, ceFlower::Growing, 14, 0, true},  {2, ceFlower::Growing, 15.5f, 0, false},
        {6, ceFlower::Blooming, 2, 0, false}, {2, ceFlower::Planned, 2, 0, false},
        {2, ceFlower::Empty, 2, 0, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::string id = std::to_string(n++);
        ceFlower* flower = Plant(("Plant" + id).c_str(), c.kind, c.state, cVector3(c.distance, 0, -1));
        ceBug* runner = Pest(("Runner" + id).c_str(), "runner", cVector3(0, 0, -1));
        runner->bugState = ceBug::kRoam;
        runner->targetPosition = runner->GetPosition();
        runner->hungerTimer = c.hunger;
        Step(runner);
        EXPECT_EQ(runner->bugState == ceBug::kEat, c.eaten) << id;
        EXPECT_EQ(runner->targetFlower == flower, c.eaten) << id;
        if (c.eaten)
        {
            // A plant at 14 gives a target of 10; one at 3.9 gives -0.1, slightly behind the
            // runner's start.
            EXPECT_NEAR(runner->targetPosition.x, c.distance - 4, 1e-4f) << id; // 4 short of it
        }
        // Both go before the next round, otherwise a leftover plant could be picked instead of the
        // new one.
        world->DespawnBody(runner);
        world->DespawnBody(flower);
    }
}

TEST_F(PestTest, EatingTakesOneAndAHalfSecondsForASeedThreeForAPlantAndAWeedPoisons)
{
    ceCollectible* seed = Spawn<ceCollectible>("Seed", "COLLECTIBLE");
    seed->SetClassID(ceCollectible::kSeed);
    seed->SetSubIndex(3);
    seed->SetPosition(cVector3(2, 0, -1));
    seed->SetClickable(true);
    ceBug* cat = Pest("Cat", "caterpillar", cVector3(0, 0, -1));
    cat->bugState = ceBug::kRoam;
    cat->targetPosition = cat->GetPosition();
    Step(cat);
    ASSERT_EQ(cat->bugState, ceBug::kEat);
    EXPECT_EQ(cat->targetSeed, seed);
    // 0.125 has an exact binary form, so twelve steps add up to exactly 1.5 and the limit itself
    // can be tested. The 0.1 s step that began the meal must not count towards it.
    for (int i = 0; i < 12; i++)
        Step(cat, 0.125f);
    EXPECT_FALSE(seed->IsKilled()); // 1.5 s exactly: still chewing
    Step(cat, 0.125f);
    EXPECT_TRUE(seed->IsKilled());
    EXPECT_EQ(cat->eatenSeedId, 3);
    EXPECT_EQ(cat->targetSeed, nullptr);
    // With the 13 steps before, these make 24, exactly 3 s; the meal ends only on the step that
    // goes past that.
    for (int i = 0; i < 11; i++)
        Step(cat, 0.125f);
    EXPECT_EQ(cat->bugState, ceBug::kEat); // it chews on to 3 s
    Step(cat, 0.125f);
    EXPECT_EQ(cat->bugState, ceBug::kRoam);

    ceFlower* rose = Plant("Rose", 2, ceFlower::Blooming, cVector3(20, 0, -1));
    // Standing 4 short of the rose, the runner is already at its eating place and does not have to
    // walk first.
    ceBug* runner = Pest("Runner", "runner", cVector3(16, 0, -1));
    runner->bugState = ceBug::kRoam;
    runner->targetPosition = runner->GetPosition();
    Step(runner);
    ASSERT_EQ(runner->bugState, ceBug::kEat);
    for (int i = 0; i < 24; i++)
        Step(runner, 0.125f);
    EXPECT_NE(rose->GetState(), ceFlower::Empty);
    Step(runner, 0.125f);
    EXPECT_EQ(rose->GetState(), ceFlower::Empty);
    EXPECT_EQ(runner->eatenSeedId, 2);
    // A finished meal sets the timer to the value that shortens the reach to near plants in the
    // previous test.
    EXPECT_FLOAT_EQ(runner->hungerTimer, 3);

    ceFlower* weed = Plant("Weed", ceFlower::kWeed, ceFlower::Growing, cVector3(40, 0, -1));
    ceBug* poisoned = Pest("Poisoned", "runner", cVector3(36, 0, -1));
    poisoned->bugState = ceBug::kRoam;
    poisoned->targetPosition = poisoned->GetPosition();
    Step(poisoned);
    // One step past 3 s, as for the rose; the plant vanishes and the pest dies in that same step,
    // with no seed recorded as eaten.
    for (int i = 0; i < 25; i++)
        Step(poisoned, 0.125f);
    EXPECT_EQ(weed->GetState(), ceFlower::Empty);
    EXPECT_FLOAT_EQ(poisoned->health, 0);
    EXPECT_EQ(poisoned->bugState, ceBug::kDying);
    EXPECT_EQ(poisoned->eatenSeedId, -1);
}

TEST_F(PestTest, OfTwoPestsMeetingHeadOnTheOneHeadingMoreDirectlyAtTheOtherWaits)
{
    ceBug* straight = Pest("A", "caterpillar", cVector3(0, 0, -1));
    ceBug* slanted = Pest("B", "caterpillar", cVector3(2, 0, -1));
    straight->SetDirection(cVector3(1, 0, 0));
    // A unit vector. The other pest lies along -x, so this heading agrees with that direction by
    // 0.6, against 1 for the straight one, which therefore waits.
    cVector3 off(-0.6f, 0.8f, 0);
    slanted->SetDirection(off);
    for (ceBug* pest : {straight, slanted})
    {
        pest->bugState = ceBug::kRoam;
        pest->targetPosition = cVector3(100, 100, -1);
        // Both pests get the same contact with a and b in the same order, so the pest being
        // updated is a in one case and b in the other.
        cContact touch;
        touch.a = straight;
        touch.b = slanted;
        pest->GetContacts().Add(touch);
    }
    Step(straight);
    Step(slanted);
    EXPECT_GE(straight->wait, 1);
    EXPECT_LT(straight->wait, 2);
    EXPECT_FLOAT_EQ(straight->targetSpeed, 0);
    EXPECT_FLOAT_EQ(slanted->wait, 0);
    EXPECT_GT(slanted->targetSpeed, 0);
}

TEST_F(PestTest, ABumblebeeRoamsTheBoxWithoutNectarAndDropsAStolenDropOnlyAtHome)
{
    ceBug* bumble = Pest("Bumble", "bumblebee", cVector3(5, 5, -20));
    bumble->bugState = ceBug::kStart;
    // The first step records the spawn position as home; the second finds the bumblebee already
    // there and lets it idle.
    Step(bumble);
    EXPECT_EQ(bumble->bugState, ceBug::kReturnHome);
    EXPECT_EQ(bumble->basePosition.DistanceSquared(cVector3(5, 5, -20)), 0);
    Step(bumble);
    ASSERT_EQ(bumble->bugState, ceBug::kIdle);
    for (int i = 0; i < 50; i++)
    {
        // The previous round left it flying, so idling is forced again to draw a fresh random
        // target.
        bumble->bugState = ceBug::kIdle;
        Step(bumble);
        ASSERT_EQ(bumble->bugState, ceBug::kFlyTo);
        const cVector3& t = bumble->targetPosition;
        EXPECT_TRUE(t.x >= -45 && t.x < 20 && t.y >= -60 && t.y < 35 && t.z >= -35 && t.z < -15);
        EXPECT_EQ(bumble->flyToWaypoint, nullptr);
        EXPECT_FLOAT_EQ(bumble->flyToSpeed, bumble->speed);
    }

    ceCollectible* drop = Spawn<ceCollectible>("Drop", "COLLECTIBLE");
    drop->SetClassID(ceCollectible::kNectar);
    bumble->collectible = drop;
    bumble->bugState = ceBug::kReturnHome;
    bumble->SetPosition(cVector3(30, 30, -20));
    Step(bumble);
    EXPECT_FALSE(drop->IsKilled()); // carried on the way
    // Half a unit from home already counts as having arrived.
    bumble->SetPosition(cVector3(5, 5.5f, -20));
    Step(bumble);
    EXPECT_TRUE(drop->IsKilled());
    EXPECT_EQ(bumble->collectible, nullptr);
    EXPECT_EQ(bumble->bugState, ceBug::kIdle);
    EXPECT_GE(bumble->wait, 0.2f);
}

TEST_F(PestTest, AFlightAlongAChainKeepsItsFullSpeedAndSlowsOnlyTowardTheLastWayPoint)
{
    cBody* first = Point("Wp1", 0, 100);
    cBody* second = Point("Wp2", 100, 100);
    first->ConnectTo(second, false);
    ceBug* actor = Pest("Actor", "bumblebee", cVector3(0, 0, -1));
    actor->MakeScriptedActor();
    actor->FlyTo("Wp1", 20);
    ASSERT_EQ(actor->bugState, ceBug::kFlyTo);
    Step(actor);
    EXPECT_FLOAT_EQ(actor->targetSpeed, 20); // a further link: no slowing
    // One unit from the first way-point counts as reached, and the flight passes on to the linked
    // one.
    actor->SetPosition(cVector3(0, 99, -1));
    Step(actor);
    EXPECT_EQ(actor->flyToWaypoint, second);
    actor->SetPosition(cVector3(90, 100, -1));
    Step(actor);
    // 10 units from the last way-point the factor is 0.2 + 0.2 = 0.4, giving a speed of 8 instead
    // of 20.
    EXPECT_NEAR(actor->targetSpeed, (10.0f / 50 + 0.2f) * 20, 1e-3f);
    actor->SetPosition(cVector3(100, 100, -1));
    Step(actor);
    EXPECT_EQ(actor->bugState, ceBug::kIdle);
    EXPECT_EQ(actor->flyToWaypoint, nullptr);

    // an unknown name changes nothing
    actor->FlyTo("Nowhere", 5);
    EXPECT_EQ(actor->bugState, ceBug::kIdle);
    EXPECT_FLOAT_EQ(actor->flyToSpeed, 20);
}

TEST_F(PestTest, ATargetDespawnedWhileOthersStillReferToItIsForgottenEverywhere)
{
    ceBug* pest = Pest("Cat", "caterpillar", cVector3(0, 0, -1));
    ceFlower* flower = Plant("Rose", 2, ceFlower::Blooming, cVector3(3, 0, -1));
    ceCollectible* drop = Spawn<ceCollectible>("Drop", "COLLECTIBLE");
    drop->SetClassID(ceCollectible::kNectar);
    // Rounds 0 to 5 store the target in one pointer of the pest each; round 6 puts it in the job
    // queue instead.
    for (int field = 0; field < 7; field++)
    {
        cBody* target = Point(("Target" + std::to_string(field)).c_str(), 2, 0);
        cBody** fields[] = {&pest->collectible,  &pest->flyToWaypoint, &pest->targetWaypoint,
                            &pest->targetFlower, &pest->targetSeed,    &pest->commandTarget};
        if (field < 6)
            *fields[field] = target;
        else
            pest->QueueJob(ceBug::kGather, target);
        drop->targetObject = target;
        drop->referenceObject = target;
        // Round 1 fills the fly-to way-point, so the pest is put in the flying state there and in
        // the eating state otherwise.
        pest->bugState = field == 1 ? ceBug::kFlyTo : ceBug::kEat;
        world->DespawnBody(target);
        for (cBody** f : fields)
            EXPECT_EQ(*f, nullptr) << field;
        EXPECT_EQ(pest->GetJobCount(), 0) << field;
        EXPECT_EQ(drop->targetObject, nullptr);
        EXPECT_EQ(drop->referenceObject, nullptr);
        Frames(3); // nothing reads the freed body
    }
    // The same rule for a pest as the despawned body, referred to by a plant and by a drop.
    ceBug* worker = Bug("Worker");
    flower->workerBee = worker;
    drop->targetObject = worker;
    world->DespawnBody(worker);
    EXPECT_EQ(flower->workerBee, nullptr);
    EXPECT_EQ(drop->targetObject, nullptr);
    Frames(3);
}
