// The flower's life cycle: growing with compost and water, rain, drying out and withering, blooms and
// nectar, the end of life with its seeds, the shooting kinds, the weed and the tooltip's state text.
#include "FlowerFixture.h"

#include "core/cTextData.h"
#include "screens/cGameInterface.h"
#include "world/ceTextHolder.h"

// Flower spots are driven through their stages by feeding game time to Update and making the
// deliveries by hand. A delivery starts a pause (waterMidTimer); once that is over and no compost
// is owed, the deadline (waterTimer) runs until water comes or the plant is lost. Growing leads to
// Budding, Blooming, Drooping and Withered, with bloomingsLeft deciding whether a drooping plant
// has reached its end. Several tests write these fields directly to start at a late stage, so the
// values they set together have to form a state the next frame can act on. Shots, drops and seeds
// are found as children of the world by name.
TEST_F(FlowerTest, AFrameWithoutTimeOnlyAnimatesThePlant)
{
    ProbeBody* child = new ProbeBody("Probe");
    child->Attach(flower);
    flower->Update(0.01f, 0);
    // The second argument of Update is the time that drives the plant, and the probe records the
    // body steps that reach a child of the flower.
    EXPECT_TRUE(child->steps.empty()); // no kind loaded: not even the body update

    Plant(flower);
    flower->waterMidTimer = 0;
    // The saved script holds the run-time values as text, so one comparison covers them together;
    // age and spinAngle are compared separately.
    std::string before = flower->SaveScript("", false).CStr();
    float age = flower->age, spin = flower->spinAngle;
    flower->Update(0.01f, 0);
    EXPECT_EQ(std::string(flower->SaveScript("", false).CStr()), before);
    EXPECT_EQ(flower->age, age);
    EXPECT_EQ(flower->spinAngle, spin);
    // One step in total: the Update before planting gave none, and this one reaches the child with
    // a time of 0.
    ASSERT_EQ(child->steps.size(), 1u);
    EXPECT_EQ(child->dts[0], 0);
}

TEST_F(FlowerTest, OwedCompostHoldsTheDeadlineAndThirstEmptiesAGrowingSpot)
{
    Plant(flower);
    ASSERT_EQ(flower->GetState(), ceFlower::Growing);
    // Planting starts the pause at 3 s, so it has just run out here.
    Run(flower, 3);
    EXPECT_EQ(flower->waterMidTimer, 0);
    EXPECT_TRUE(flower->NeedsCompost());
    // Twice the full deadline of 20 s passes without any loss, because compost is still owed.
    Run(flower, 40);
    EXPECT_EQ(flower->waterTimer, 20); // the deadline waits for the compost
    EXPECT_FALSE(flower->NeedsWater());

    // The delivery restarts the pause, and after its 3 s nothing but water is missing, so the
    // deadline can start.
    flower->ApplyCompost();
    Run(flower, 3);
    EXPECT_TRUE(flower->NeedsWater());
    ceBug* bee = Bee("Bee");
    bee->QueueJob(10, flower);
    flower->workerBee = bee;
    size_t texts = Children<ceTextHolder>("TEXTHOLDER").size();
    // The whole deadline of 20 s passes unwatered. A growing spot is emptied by this rather than
    // left withered.
    Run(flower, 20);
    EXPECT_EQ(flower->GetState(), ceFlower::Empty); // the seed is lost
    EXPECT_EQ(flower->waterTimer + flower->waterTimerMax + flower->growTimer, 0);
    EXPECT_EQ(flower->wateringsLeft, 0);
    EXPECT_EQ(flower->GetWorkerBee(), nullptr);
    EXPECT_EQ(bee->GetJobCount(), 1); // and the bee is not told
    ASSERT_EQ(world->GetHud()->hintRequests.GetCount(), 1);
    EXPECT_EQ(world->GetHud()->hintRequests[0]->kind, 3);
    EXPECT_STREQ(world->GetHud()->hintRequests[0]->textId.CStr(), "HINT_BOX_DRYED");
    // The loss is also shown as one new text in the world, counted against the number before.
    EXPECT_EQ(Children<ceTextHolder>("TEXTHOLDER").size(), texts + 1);
}

TEST_F(FlowerTest, RainWatersEveryThirdOfThePauseAndAGrowingSpotNeverDriesOut)
{
    Plant(flower);
    flower->ApplyCompost();
    // Rain both speeds the timers up threefold and stands in for the bee's water, but it gives no
    // compost, which is why that is applied by hand first.
    level->rainTimer = 5; // at full strength
    ASSERT_TRUE(level->IsRaining());
    Run(flower, 1); // the pause of 3 s, three times as fast
    EXPECT_EQ(flower->waterMidTimer, 0);
    EXPECT_EQ(flower->wateringsLeft, 2);
    Run(flower, 0.125f); // the first frame of the deadline: the rain waters
    EXPECT_EQ(flower->wateringsLeft, 1);
    EXPECT_EQ(flower->waterMidTimer, 3);
    // The 3 s pause takes 1 s in the rain, and the extra frame of 0.125 s is the one in which the
    // last watering is given.
    Run(flower, 1.125f);
    EXPECT_EQ(flower->wateringsLeft, 0);
    // About 35.3 s, far more than the last pause (1 s) and the grow time (5 / 3 s) need, so the
    // budding stage is passed as well.
    Run(flower, 100.0f / 3 + 2); // the grow time of 5 s goes three times as fast too
    EXPECT_EQ(flower->GetState(), ceFlower::Blooming);
}

TEST_F(FlowerTest, TheDeadlineWithersABuddingOrDroopingPlantWithBloomsLeft)
{
    for (int stage : {ceFlower::Budding, ceFlower::Drooping})
    {
        Plant(flower);
        flower->state = stage;
        flower->compostLeft = 0;
        // One watering owed, no pause and no compost owed: the deadline of 1 s set below runs from
        // the first frame and ends exactly with the run.
        flower->wateringsLeft = 1;
        flower->waterMidTimer = 0;
        flower->waterTimer = flower->waterTimerMax = 1;
        // With a bloom still to come this is a death by thirst, not the end of the plant's life,
        // and so no seed may drop.
        flower->bloomingsLeft = 1;
        Run(flower, 1);
        EXPECT_EQ(flower->GetState(), ceFlower::Withered) << stage;
        EXPECT_EQ(flower->waterTimer + flower->waterTimerMax, 0) << stage;
        EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "seed_dropped").size(), 0u) << stage; // dried out
    }
}

TEST_F(FlowerTest, AOneBloomPlantDroopsWithersAndDropsItsSeeds)
{
    // With a seed place in the world the seeds are thrown towards it, which the end positions
    // below depend on.
    cBody* place = world->SpawnEntity("Place", "WAYPOINT");
    place->SetProperty("IsSeedPlace", 1);
    place->SetPosition(cVector3(40, 0, 0));
    struct Case
    {
        float extraSeedChance;
        size_t seeds;
    };
    // A chance of 0 leaves the one certain seed, and 100 always adds a second, so neither round
    // depends on luck.
    for (const Case& c : {Case{0, 1}, Case{100, 2}})
    {
        // Seeds of the round before would be counted again below.
        for (ceCollectible* seed : Children<ceCollectible>("COLLECTIBLE"))
            world->DespawnBody(seed);
        flower->state = ceFlower::Empty; // as the flight to the bin leaves it
        Plant(flower);
        flower->SetProperty("ExtraSeedChance", c.extraSeedChance);
        // One compost and two waterings are owed while growing. They are given with a pause of 3 s
        // after each, and the grow time of 5 s runs after the last pause.
        flower->ApplyCompost();
        Run(flower, 3);
        flower->ApplyWater();
        Run(flower, 3);
        flower->ApplyWater();
        Run(flower, 3 + 5); // the pause, then the grow time
        ASSERT_EQ(flower->GetState(), ceFlower::Budding);
        EXPECT_EQ(flower->bloomingsLeft, 1);
        // A budding plant wants one more watering. It opens in the frame after it, and
        // bloomingsLeft is counted down as the bloom opens, not as it ends.
        Run(flower, 3);
        flower->ApplyWater();
        Run(flower, 0.125f);
        ASSERT_EQ(flower->GetState(), ceFlower::Blooming);
        EXPECT_EQ(flower->bloomingsLeft, 0);
        Run(flower, 4.125f); // the wait, then the drop in the frame after it
        ASSERT_TRUE(flower->HasNectar());
        Run(flower, 2);
        EXPECT_EQ(flower->nectarMidTimer, 0); // no second drop while one waits
        EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "nectar").size(), 1u);
        // The waiting drop was holding the bloom open. With it taken and none to follow, the next
        // frame turns the plant to Drooping.
        ceCollectible* drop = flower->TakeNectar();
        EXPECT_EQ(drop->GetSubIndex(), 2);
        Run(flower, 0.125f);
        ASSERT_EQ(flower->GetState(), ceFlower::Drooping);
        Run(flower, 3.25f); // the pause after the bloom: then it withers without waiting for the deadline
        EXPECT_EQ(flower->GetState(), ceFlower::Withered);
        std::vector<ceCollectible*> seeds = Children<ceCollectible>("COLLECTIBLE", "seed_dropped");
        EXPECT_EQ(seeds.size(), c.seeds) << c.extraSeedChance;
        for (ceCollectible* seed : seeds)
        {
            EXPECT_TRUE(seed->IsClickable());
            // The seed carries the kind of the plant it came from, as the drop did.
            EXPECT_EQ(seed->GetSubIndex(), 2);
            EXPECT_EQ(seed->state, ceCollectible::kArc); // toward the seed place
            // The place is at x 40 and z 0: the seed lands within 3 units of it sideways and
            // exactly one unit above.
            EXPECT_NEAR(seed->endPosition.x, 40, 3);
            EXPECT_EQ(seed->endPosition.z, -1);
        }
        world->DespawnBody(drop);
    }
}

TEST_F(FlowerTest, AKindOfNoBloomsBloomsOnce)
{
    flower->SetFlowerIndex(2, false);
    flower->SetProperty("Bloomings", 0);
    flower->state = ceFlower::Growing;
    // Nothing is owed and 0.1 s of growing is left, so a single frame of 0.125 s ends the stage.
    flower->compostLeft = flower->wateringsLeft = 0;
    flower->growTimer = 0.1f;
    Run(flower, 0.125f);
    ASSERT_EQ(flower->GetState(), ceFlower::Budding);
    // The kind's count of 0 is raised to 1 on budding. Without this the plant would have no bloom
    // to count down.
    EXPECT_EQ(flower->bloomingsLeft, 1);
    flower->wateringsLeft = 0;
    Run(flower, 0.125f);
    EXPECT_EQ(flower->bloomingsLeft, 0);

    ceFlower* bonus = Spawn<ceFlower>("Bonus", "FLOWER");
    bonus->SetFlowerIndex(2, false);
    // A negative count on a bonus spot that blooms at once also ends at 0, so no further bloom is
    // left over.
    bonus->SetProperty("Bloomings", -3);
    bonus->ShowBonusSpot(2, false);
    bonus->InstantBloom();
    EXPECT_EQ(bonus->bloomingsLeft, 0);
}

class ShootingFlowerTest : public FlowerTest
{
protected:
    void SetUp() override
    {
        FlowerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses a fixture that is not complete.
        if (HasFailure()) return;
        for (const char* name : {"flower_07", "flower_08"})
            Kind(name, "sp \"Model\" \"flowers/none\"\r\nsp \"Nectars\" 0\r\n");
    }
    ceBug* Pest(const char* name, const char* bugClass, float x)
    {
        ceBug* bug = Spawn<ceBug>(name, "BUG");
        bug->SetBugClass(bugClass, false);
        // Pests differ in x alone, so x can be read as the distance in the tests below.
        bug->SetPosition(cVector3(x, 0, 0));
        return bug;
    }
    ceFlower* Shooter(const char* name, int kind)
    {
        ceFlower* shooter = Spawn<ceFlower>(name, "FLOWER");
        shooter->SetFlowerIndex(kind, false);
        shooter->state = ceFlower::Blooming;
        // Less than one frame of 0.125 s, so the first Run brings the plant to its decision to
        // shoot.
        shooter->reloadTimer = 0.1f;
        shooter->nectarMidTimer = 100; // no end of the bloom in these frames
        return shooter;
    }
};

TEST_F(ShootingFlowerTest, ACactusShootsEveryPestInReachOnlyWhenOneIsNear)
{
    ceFlower* cactus = Shooter("Cactus", 6);
    // At 40 the caterpillar is too far to set the cactus off, but near enough to be hit once
    // something else does.
    ceBug* far = Pest("Far", "caterpillar", 40);
    Logged();
    Run(cactus, 0.125f);
    EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "cactus_projectile").size(), 0u);
    EXPECT_EQ(cactus->reloadTimer, 0.5f); // tries again soon

    ceBug* near = Pest("Near", "runner", 30);
    Pest("Bee", "bee", 10); // bees are spared
    // Exactly the 0.5 s of the retry. The runner at 30 now triggers the volley, and both pests get
    // a spike.
    Run(cactus, 0.5f);
    std::vector<ceCollectible*> spikes = Children<ceCollectible>("COLLECTIBLE", "cactus_projectile");
    ASSERT_EQ(spikes.size(), 2u);
    // The order of the spikes is not fixed, so both targets are searched for instead of being
    // compared by index.
    std::vector<cBody*> targets = {spikes[0]->GetTargetObject(), spikes[1]->GetTargetObject()};
    EXPECT_NE(std::find(targets.begin(), targets.end(), near), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), far), targets.end());
    EXPECT_EQ(spikes[0]->GetClassID(), ceCollectible::kSpike);
    EXPECT_EQ(spikes[0]->GetSubIndex(), 0);
    // A volley costs the full reload of 2 s, against 0.5 s after a try without a target.
    EXPECT_EQ(cactus->reloadTimer, 2.0f);
}

TEST_F(ShootingFlowerTest, TwoRosesPickTwoBumblebees)
{
    ceBug* first = Pest("A", "bumblebee", 20);
    ceBug* second = Pest("B", "bumblebee", 45);
    Pest("C", "bumblebee", 60); // out of reach
    ceFlower* one = Shooter("Rose1", 7);
    ceFlower* two = Shooter("Rose2", 7);
    Run(one, 0.125f);
    // The rose marks its target with shotPending. The second rose passes over a marked bumblebee,
    // which is how the two end up with different ones at 20 and 45.
    EXPECT_TRUE(first->shotPending);
    EXPECT_FALSE(second->shotPending);
    Run(two, 0.125f);
    EXPECT_TRUE(second->shotPending);
    EXPECT_EQ(one->reloadTimer, 2.5f);
    EXPECT_EQ(two->reloadTimer, 2.5f);
    ceFlower* third = Shooter("Rose3", 7);
    Run(third, 0.125f);
    EXPECT_EQ(third->reloadTimer, 0.5f); // none left free in reach
}

TEST_F(FlowerTest, TheWeedFiresOncePerBloomOnlyAboveTwoAndAHalfSeconds)
{
    struct Case
    {
        float nectarMidTime;
        size_t shots;
    };
    // 2.5 is the limit itself and gives no shot, so the bloom has to be longer than that.
    for (const Case& c : {Case{6, 1}, Case{2.5f, 0}})
    {
        for (ceCollectible* shot : Children<ceCollectible>("COLLECTIBLE"))
            world->DespawnBody(shot);
        flower->SetFlowerIndex(ceFlower::kWeed, false);
        EXPECT_EQ(flower->GetState(), ceFlower::Growing);
        // Set after the kind, because loading a kind runs its script and that could put its own
        // value back.
        flower->SetProperty("NectarMidTime", c.nectarMidTime);
        flower->state = ceFlower::Budding;
        // With no watering owed, the budding weed opens in the next frame.
        flower->wateringsLeft = 0;
        flower->bloomingsLeft = 1;
        Run(flower, 0.125f);
        ASSERT_EQ(flower->GetState(), ceFlower::Blooming);
        // The bloom's full length and half a second more: 6.5 s and 3 s. By then it has ended by
        // itself, as the weed makes no nectar to wait for.
        Run(flower, c.nectarMidTime + 0.5f);
        EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "weed_projectile").size(), c.shots)
            << c.nectarMidTime;
        EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "nectar").size(), 0u);
        EXPECT_EQ(flower->GetState(), ceFlower::Drooping);
        // its end of life drops no seed
        flower->waterMidTimer = 0;
        // The deadline still has 1 s left, so the withering after one frame comes from
        // bloomingsLeft being 0 and not from thirst.
        flower->waterTimer = 1;
        flower->bloomingsLeft = 0;
        Run(flower, 0.125f);
        EXPECT_EQ(flower->GetState(), ceFlower::Withered);
        EXPECT_EQ(Children<ceCollectible>("COLLECTIBLE", "seed_dropped").size(), 0u);
    }
}

TEST_F(FlowerTest, TheStateTextNamesTheNeedAndWhatTheBeeDoes)
{
    ceBug* bee = Bee("Bee");
    struct Case
    {
        int state;
        int compostLeft;
        float waterTimer;
        int bloomingsLeft;
        bool worker;
        std::vector<const char*> ids;
    };
    // The first id names the plant's need or stage. A second line follows for what the bee is
    // doing, or, on a drooping plant without blooms left, for the seed. A planned spot stays at
    // one line although it has a worker.
    const Case cases[] = {
        {ceFlower::Growing, 1, 10, 1, true, {"FLOWERSTATE_NEEDSCOMPOST", "FLOWERSTATE_COMPOST"}},
        {ceFlower::Growing, 0, 10, 1, false, {"FLOWERSTATE_NEEDSWATER"}},
        {ceFlower::Budding, 0, 10, 1, true, {"FLOWERSTATE_NEEDSWATER", "FLOWERSTATE_WATERING"}},
        {ceFlower::Blooming, 0, 0, 1, true, {"FLOWERSTATE_BLOOMING", "FLOWERSTATE_GATHER"}},
        {ceFlower::Budding, 0, 0, 1, false, {"FLOWERSTATE_GROWING"}},
        {ceFlower::Planned, 0, 0, 1, true, {"FLOWERSTATE_PLANNED"}},
        {ceFlower::Withered, 0, 0, 0, false, {"FLOWERSTATE_WITHERED"}},
        {ceFlower::Drooping, 0, 0, 1, false, {"FLOWERSTATE_DROOPING"}},
        {ceFlower::Drooping, 0, 0, 0, false, {"FLOWERSTATE_DROOPING", "FLOWERSTATE_SEED"}},
        {ceFlower::Empty, 0, 0, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        flower->state = c.state;
        flower->compostLeft = c.compostLeft;
        flower->waterMidTimer = 0;
        // Both are set to the same value, so 0 means no deadline at all: the budding plant then
        // reads as growing instead of as needing water.
        flower->waterTimer = flower->waterTimerMax = c.waterTimer;
        flower->bloomingsLeft = c.bloomingsLeft;
        flower->workerBee = c.worker ? bee : nullptr;
        // Built from the text table, so the check does not depend on the wording.
        std::string expected;
        for (size_t i = 0; i < c.ids.size(); i++)
            expected += (i ? "\n" : "") + std::string(GetText(c.ids[i]).CStr());
        EXPECT_EQ(std::string(flower->GetStateText().CStr()), expected) << c.state << " " << c.ids.size();
        if (!c.ids.empty())
        {
            // Guards the table itself: a text with a line break of its own, or an empty one, could
            // make the comparison above pass without proving two separate lines.
            EXPECT_EQ(expected.find('\n') != std::string::npos, c.ids.size() == 2);
        }
    }
}
