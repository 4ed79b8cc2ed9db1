// The item's frame: the seed pile against planned flowers, the hive's bees at the level's start, the honey
// meter's dials, needle and bell, and the training machines sending, training and releasing a bee.
#include "ItemFixture.h"

#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "scene/cBoneTrack.h"
#include "scene/cSprite.h"
#include "world/ceAnimated.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

#include <chrono>
#include <thread>
#include <vector>

// Steps single items frame by frame and checks what each step changes on them and on the bees,
// flowers and level around them. Definitions() adds the hives, meter, machines, container and
// compost bin to the base fixture's items, and SetUp() supplies the dial meshes, so that Item()
// can build them by name. A test puts its input in through saved properties, detector clicks or
// plain field writes, and Frames() then runs the item. Bug classes load through the job thread,
// which is why DrainJobs() comes before several of the despawns.
class ItemFrameTest : public ItemTest
{
protected:
    std::map<std::string, std::string> Definitions() const override
    {
        std::map<std::string, std::string> definitions = ItemTest::Definitions();
        // The SpecAnim line goes to the gym and the rest base alone; the hives, meter, container
        // and bin get the plain box.
        const std::string machine = kBox + "sp \"SpecAnim\" \"items/box_click\"\r\n";
        definitions["hive2"] = "sp \"ItemClass\" \"hive\"\r\nsp \"ItemLevel\" 2\r\n" + kBox;
        definitions["hive4"] = "sp \"ItemClass\" \"hive\"\r\nsp \"ItemLevel\" 4\r\n" + kBox;
        definitions["meter"] = "sp \"ItemClass\" \"meter\"\r\n" + kBox;
        definitions["gym"] = "sp \"ItemClass\" \"gym\"\r\n" + machine;
        definitions["rest"] = "sp \"ItemClass\" \"rest\"\r\n" + machine;
        definitions["container"] = "sp \"ItemClass\" \"container\"\r\n" + kBox;
        definitions["compost"] = "sp \"ItemClass\" \"bin\"\r\nsp \"ItemLevel\" 1\r\n" + kBox;
        return definitions;
    }

    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so without this
        // check the copies below would run on a half-built fixture.
        if (HasFailure()) return;
        // the meter's dials take the item's own mesh
        for (const char* face : {"honey_meter_face_a", "honey_meter_face_b", "honey_meter_face_c"})
            std::filesystem::copy_file(folder->Path() / "Data/Models/items/box.v3dt",
                                       folder->Path() / "Data/Models/items" / (std::string(face) + ".v3dt"));
    }

    ceBug* Bee(const char* name, const char* bugClass = "bee")
    {
        ceBug* bee = Spawn<ceBug>(name, "BUG");
        bee->SetBugClass(bugClass, false);
        return bee;
    }

    // bug classes posted to the job thread have run: the bugs may go
    void DrainJobs()
    {
        // Polls at most 200 times with 20 ms between, about 4 s. It then returns even if jobs are
        // left, so a stuck job does not hang the test here.
        for (int i = 0; i < 200 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::vector<ceBug*> Bees()
    {
        std::vector<ceBug*> bees;
        const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
        // An entry of the group that is no ceBug would land in the vector as null, so the vector's
        // size is always the group's size.
        for (int i = 0; i < bugs.GetCount(); i++)
            bees.push_back(dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i])));
        return bees;
    }

    static std::vector<int> ShownSeedModels(ceItem* box)
    {
        std::vector<int> shown;
        // Reports model numbers counted from 1, so index 4 is listed as 5 and the result can be
        // compared directly with the tables of the tests.
        for (int k = 0; k < ceItem::kSeedModels; k++)
            if (!box->GetSeedModel(k)->IsFrozen()) shown.push_back(k + 1);
        return shown;
    }
};

TEST_F(ItemFrameTest, TheSeedPileShowsTheSeedsAndWhatCanStillBePromised)
{
    struct Case
    {
        int seeds;
        int planned;
        std::vector<int> shown;
    };
    // The numbers fall into three groups of five. Models 1 to 5 follow the seeds, 6 to 10 the
    // seeds not yet planned for, 11 to 15 what is left of those above five, each group stopping at
    // its fifth. With 7 seeds and 2 planned, 5 remain: models 5 and 10, nothing in the third
    // group. With 6 and 0 the sixth adds model 11. With 2 and 4 nothing remains to promise, but
    // model 2 still shows the stock.
    const Case cases[] = {
        {7, 2, {5, 10}}, {12, 0, {5, 10, 15}}, {3, 0, {3, 8}}, {0, 0, {}}, {2, 4, {2}}, {6, 0, {5, 10, 11}},
    };
    ceItem* box = Item("seedbox");
    std::vector<ceFlower*> flowers;
    for (int i = 0; i < 4; i++)
    {
        flowers.push_back(Spawn<ceFlower>("flower", "FLOWER"));
        // Kind 2 is the kind this seed box hands out, so these four flowers count against its
        // seeds once they are planned.
        flowers.back()->flowerIndex = 2;
    }
    Spawn<ceFlower>("other", "FLOWER")->flowerIndex = 3; // planned for another kind
    world->FindEntity("other")->SetProperty("Save_State", 1);
    for (const Case& c : cases)
    {
        box->SetProperty("Save_Seeds", float(c.seeds));
        // Sets all four flowers in each case, so a case with fewer planned flowers is not
        // disturbed by the one before it.
        for (int i = 0; i < 4; i++)
            flowers[i]->state = i < c.planned ? ceFlower::Planned : ceFlower::Empty;
        Frames(box, 1);
        EXPECT_EQ(ShownSeedModels(box), c.shown) << c.seeds << " seeds, " << c.planned << " planned";
    }
}

// The expected values follow from seeds plus seeds on their way minus planned flowers, held to the
// seeds in the box. Taking one of 3 gives 2 + 1 - 0 = 3, held to 2. A planned flower gives 2 + 1 -
// 1 = 2. After the landing it is 2 + 0 - 1 = 1.
TEST_F(ItemFrameTest, SeedsOnTheirWayNeverRaiseTheSeedsABoxCanPromise)
{
    ceItem* box = Item("seedbox");
    box->SetProperty("Save_Seeds", 3);
    ceCollectible* flying = box->TakeSeed();
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->GetSubIndex(), 2);
    EXPECT_EQ(flying->GetClassID(), 0);
    EXPECT_EQ(box->seeds, 2);
    EXPECT_EQ(box->GetAvailableSeeds(), 2); // 2 + 1 on its way, held to the seeds
    Spawn<ceFlower>("flower", "FLOWER")->flowerIndex = 2;
    static_cast<ceFlower*>(world->FindEntity("flower"))->state = ceFlower::Planned;
    EXPECT_EQ(box->GetAvailableSeeds(), 2); // the seed on its way is the planned flower's
    flying->SetClickable(true);             // it landed: no longer on its way
    EXPECT_EQ(box->GetAvailableSeeds(), 1);

    // An empty box gives no collectible at all, so callers of TakeSeed() have to expect null.
    box->SetProperty("Save_Seeds", 0);
    EXPECT_EQ(box->TakeSeed(), nullptr);
}

TEST_F(ItemFrameTest, TheHiveMakesItsBeesOnceWhenTheLevelStarts)
{
    struct Case
    {
        const char* hive;
        const char* levelName;
        int bees;
    };
    // The hive makes one bee more than its ItemLevel, 3 for level 2 and 5 for level 4, except in
    // level_4_09, where the same level 4 hive makes a single one.
    const Case cases[] = {{"hive2", "", 3}, {"hive4", "", 5}, {"hive4", "level_4_09", 1}};
    for (const Case& c : cases)
    {
        level = StartLevel(false);
        if (c.levelName[0]) level->Load(c.levelName);
        ceItem* hive = Item(c.hive);
        // This frame runs before the start and must leave the hive unspent, otherwise the bees
        // would be missing once the level does start.
        Frames(hive, 1);
        EXPECT_TRUE(Bees().empty()) << "the level has not started";
        level->SetStarted(true);
        // Copies the hive's generator after the idle frame and just before the bees are made. The
        // draws below then repeat the hive's own numbers without advancing its generator; taken a
        // frame later, the copy would already be past them.
        cRandom expected = hive->random;
        // One frame would do to make the bees; the further two would show a second batch.
        Frames(hive, 3);
        std::vector<ceBug*> bees = Bees();
        ASSERT_EQ(int(bees.size()), c.bees) << c.hive << " " << c.levelName;
        EXPECT_TRUE(hive->beesCreated);

        // the first bee: its place from two draws, then its base from three more
        cVector3 ref = hive->GetReferenceNode()->GetWorldPosition();
        // The order of these draws is part of what is checked: the first number sets the height
        // and the second the sideways place. The bee thus starts within 40 units of the reference
        // in x and 30 to 60 below it in y. Swapping two calls here would compare the wrong
        // numbers.
        float u1 = expected.Float(1.0f);
        float u2 = expected.Float(1.0f);
        float z = expected.FloatRange(-8, 5) - 8;
        float y = expected.FloatRange(0, 4) + 10;
        ceBug* first = dynamic_cast<ceBug*>(world->FindEntity("bee"));
        ASSERT_NE(first, nullptr);
        EXPECT_NEAR(first->GetPosition().x, ref.x + 80 * u2 - 40, 1e-3f);
        EXPECT_NEAR(first->GetPosition().y, ref.y + 30 * u1 - 60, 1e-3f);
        EXPECT_NEAR(first->GetPosition().z, ref.z - 60, 1e-3f);
        EXPECT_NEAR(first->GetProperty("Save_BasePosition", 2), ref.z + z, 1e-3f);
        EXPECT_NEAR(first->GetProperty("Save_BasePosition", 1), ref.y + y, 1e-3f);
        EXPECT_NEAR(first->GetProperty("Save_BasePosition", 0), ref.x, 1e-3f);
        // With five bees this looks at indices 3 and 4. With three bees or one the loop does not
        // run.
        for (int i = 3; i < c.bees; i++) // the last two keep the base they were spawned with
        {
            EXPECT_FLOAT_EQ(bees[i]->GetProperty("Save_BasePosition", 2), 0) << i;
        }

        DrainJobs();
        // The next case expects an empty bee group and looks up the first bee by its name, so this
        // case's bees and hive have to leave the world first.
        for (ceBug* bee : bees)
            world->DespawnBody(bee);
        world->DespawnBody(hive);
    }
}

TEST_F(ItemFrameTest, TheMeterNeedleWaitsMovesAndRingsOnlyInTheLastSeconds)
{
    ceItem* meter = Item("meter");
    ASSERT_NE(meter->GetMeterFinger(), nullptr);
    level->SetProperty("Save_OrderTimeOutMax", 28); // an order of 20 s
    float left = 28;
    bool rangEarly = false;
    // Starts at a value the needle check rejects, so the test also fails if the loop never meets
    // the moment it samples.
    float needleAt5 = -1;
    int rings = 0;
    bool wasPlaying = false;
    while (left > 0)
    {
        level->SetProperty("Save_OrderTimeOut", left);
        Frames(meter, 1, 0.1f);
        bool playing = meter->GetItemModel()->IsAnimationPlaying();
        // Counts the frames where playing begins, not those where it goes on. Two rings are told
        // apart only if a frame without playing lies between them.
        if (playing && !wasPlaying)
        {
            rings++;
            // The bell belongs to the last 3 s. The extra 0.05 is half a step, enough for the
            // rounding error that builds up as 0.1 is subtracted again and again.
            if (left > 3.05f) rangEarly = true;
        }
        wasPlaying = playing;
        // 23 s left of 28 is 5 s into the order, and the needle must still be at rest there. The
        // half-step window picks out that frame without relying on an exact float value.
        if (std::fabs(left - 23) < 0.05f) needleAt5 = meter->clockTime;
        left -= 0.1f;
    }
    EXPECT_NEAR(needleAt5, 0, 1e-3f);
    EXPECT_FALSE(rangEarly);
    EXPECT_GE(rings, 3); // again each time the click animation of 0.5 s ends
    // Rings of 0.5 s fit into 3 s at most six times. Frames lost between two rings lower the
    // count, hence a range and not one number.
    EXPECT_LE(rings, 6);
    EXPECT_GT(meter->clockTime, 15);
    EXPECT_LE(meter->clockTime, 20);

    // an order too short for the needle's span leaves it at rest
    meter->clockTime = 0;
    level->SetProperty("Save_OrderTimeOutMax", 6);
    level->SetProperty("Save_OrderTimeOut", 1);
    Frames(meter, 10, 0.1f);
    EXPECT_FLOAT_EQ(meter->clockTime, 0);
}

TEST_F(ItemFrameTest, TheDialFollowsTheOrdersLength)
{
    ceItem* meter = Item("meter");
    struct Case
    {
        float max;
        int face;
    };
    // Both limits belong to the longer dial: exactly 190 gives face 2 and exactly 100 gives face
    // 1, while a tenth less drops to the next lower face.
    for (Case c : {Case{190, 2}, Case{189.9f, 1}, Case{100, 1}, Case{99.9f, 0}})
    {
        level->SetProperty("Save_OrderTimeOutMax", c.max);
        level->SetProperty("Save_OrderTimeOut", c.max);
        Frames(meter, 1);
        for (int k = 0; k < ceItem::kMeterFaces; k++)
        {
            cModel* mesh = Mesh(meter->GetMeterFace(k));
            ASSERT_NE(mesh, nullptr);
            // Both colours are white and differ in alpha alone, so the unused dials fade out
            // without changing their tint.
            EXPECT_EQ(mesh->GetFadeTarget(), k == c.face ? 0xFFFFFFFFu : 0x00FFFFFFu)
                << c.max << " face " << k;
        }
    }
}

TEST_F(ItemFrameTest, AClickOnAnIdleGymSendsTheBestFittingBeeOnce)
{
    ceItem* gym = Item("gym");
    ASSERT_NE(gym->GetSpecialObject(), nullptr);
    // Spawned before the two plain bees, so taking simply the first bee of the group would send
    // this one and fail the test.
    ceBug* strong = Bee("bee_0", "bee_strong");
    ceBug* a = Bee("bee_a");
    ceBug* b = Bee("bee_b");
    gym->GetDetector()->SetClicked();
    Frames(gym, 1);
    EXPECT_EQ(gym->workerBee, a); // equal scores: the earlier bee of the group
    ASSERT_EQ(a->GetJobCount(), 1);
    EXPECT_EQ(a->GetJob(0).job, ceItem::kJobUseItem);
    EXPECT_EQ(a->GetJob(0).target, gym);
    Frames(gym, 60); // the click animation ends
    // The click comes while the first bee still has its job. It must neither send a second bee nor
    // give the first one the job again.
    gym->GetDetector()->SetClicked();
    Frames(gym, 1);
    EXPECT_EQ(b->GetJobCount(), 0); // the first bee is still on its way
    EXPECT_EQ(strong->GetJobCount(), 0);
    EXPECT_EQ(gym->GetWaitingWorker(), a);

    // a waiting bee removed from the garden frees the gym
    world->DespawnBody(a);
    EXPECT_EQ(gym->workerBee, nullptr);
    // With the second plain bee gone too, the next click finds a free gym but no bee it accepts.
    world->DespawnBody(b);
    Frames(gym, 60);
    gym->GetDetector()->SetClicked();
    Frames(gym, 1);
    EXPECT_EQ(gym->workerBee, nullptr); // only strong bees are left
    EXPECT_EQ(strong->GetJobCount(), 0);
}

TEST_F(ItemFrameTest, TheIndicatorShrinksWhileItFadesIn)
{
    ceItem* gym = Item("gym");
    Bee("bee_a");
    gym->GetDetector()->SetClicked();
    Frames(gym, 1); // the sprite comes before the click in an item's frame
    Frames(gym, 1, 0.25f);
    cSprite* sprite = gym->GetIndicatorSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->IsVisible());
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 15);
    // The top byte is the alpha. At 0.25 s it is 104 + 47 = 151, and at 0.5 s it reaches 208 + 47
    // = 255, so the two further steps below end at full white and stay there.
    EXPECT_EQ(sprite->GetColor() >> 24, uint32_t(0.25f * 416 + 47));
    Frames(gym, 2, 0.25f);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 10);
    EXPECT_FLOAT_EQ(sprite->GetHeight(), 10);
    EXPECT_EQ(sprite->GetColor(), 0xFFFFFFFFu);

    // on the menu's backdrop the sprite keeps its state
    level->SetStringProperty("Type", "menu");
    // Half a second of frames would move this timer if the sprite were still being updated.
    float bob = gym->spriteBobTime;
    Frames(gym, 2, 0.25f);
    EXPECT_FLOAT_EQ(gym->spriteBobTime, bob);
}

TEST_F(ItemFrameTest, ATrainingReversesOnceAndEndsWithTheBeeChanged)
{
    ceItem* rest = Item("rest");
    ceBug* fast = Bee("bee_a");
    fast->SpeedUp(10);
    ceBug* bee = Bee("bee_b");
    rest->GetDetector()->SetClicked();
    Frames(rest, 1);
    ASSERT_EQ(rest->workerBee, bee); // the sped-up bee is not sent
    ASSERT_EQ(level->tutorialEvents.GetCount(), 1);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "HINT_ARROW_REST");

    bee->PopJob(); // the bee arrives
    // The test plays the bee's part by hand: it takes the job off the bee and starts the machine
    // itself, so no flight has to be simulated.
    rest->StartSpecial();
    EXPECT_FALSE(rest->GetSpecialObject()->IsFrozen());
    EXPECT_EQ(rest->GetWaitingWorker(), nullptr);
    cBoneTrack* track = rest->GetItemModel()->FindNode("Root")->GetTrack(1);
    int reversals = 0;
    bool wasReversed = false;
    // 99 steps of 0.1 s make 9.9 s, just short of the 10 s training, so the bee must still be
    // inside. The two steps after the loop pass the end with room for rounding.
    for (int i = 0; i < 99; i++)
    {
        Frames(rest, 1, 0.1f);
        if (track->IsReversed() && !wasReversed) reversals++;
        wasReversed = track->IsReversed();
    }
    EXPECT_EQ(reversals, 1);
    EXPECT_EQ(rest->workerBee, bee);
    Frames(rest, 2, 0.1f);
    EXPECT_EQ(rest->workerBee, nullptr);
    EXPECT_FLOAT_EQ(rest->specTimer, 0);
    EXPECT_FLOAT_EQ(bee->GetProperty("Save_SpeedUpTimer"), 45);
    EXPECT_EQ(bee->bugState, ceBug::kReturnHome);
    EXPECT_TRUE(rest->GetSpecialObject()->IsFrozen());
    cGameInterface* hud = world->GetHud();
    ASSERT_EQ(hud->hintRequests.GetCount(), 1);
    EXPECT_STREQ(hud->hintRequests[0]->textId.CStr(), "HINT_BOX_SPEEDREADY");

    // a bee that leaves the garden inside the machine leaves it idle
    ceBug* another = Bee("bee_c");
    // The two earlier bees have both been given a speed-up by now, which leaves the new one to be
    // chosen.
    rest->GetDetector()->SetClicked();
    Frames(rest, 60, 0.1f);
    ASSERT_EQ(rest->workerBee, another);
    rest->StartSpecial();
    DrainJobs();
    world->DespawnBody(another);
    Frames(rest, 1, 0.1f);
    EXPECT_FLOAT_EQ(rest->specTimer, 0);
    EXPECT_TRUE(rest->GetSpecialObject()->IsFrozen());
}

TEST_F(ItemFrameTest, ARepeatedStepOfAFrameRunsOnlyTheBodyAndTheCoinSpinsOnlyInShopMode)
{
    ceItem* locked = Item("free_locked");
    // The second argument is the frame's time, and 0 marks a repeated step. The locked item is
    // hidden only by the call that brings a frame time above 0.
    locked->Update(0.01f, 0); // a further fixed step of the same frame
    EXPECT_FALSE(locked->IsFrozen());
    locked->Update(0.01f, 0.01f);
    EXPECT_TRUE(locked->IsFrozen());

    ceItem* item = Item("shop_a");
    cMatrix4 before = item->GetPriceCoin()->GetLocalMatrix();
    Shop(false);
    Frames(item, 5);
    EXPECT_FLOAT_EQ(item->GetPriceCoin()->GetLocalMatrix().m[0], before.m[0]);
    Shop(true);
    Frames(item, 25, 0.02f); // half a second: a quarter turn
    float turned = item->GetPriceCoin()->GetLocalMatrix().m[0];
    // Element 0 of the matrix shrinks with the cosine of the turn, so a quarter turn brings it to
    // 0.
    EXPECT_NEAR(turned, 0, 1e-3f);
    Shop(false);
    Frames(item, 5);
    EXPECT_FLOAT_EQ(item->GetPriceCoin()->GetLocalMatrix().m[0], turned); // it keeps its angle
}

TEST_F(ItemFrameTest, CompostBagsShowTheStockAndATrainingComesBackFromASavedWorld)
{
    ceItem* bin = Item("compost");
    ASSERT_NE(bin->GetCompostPlace(2), nullptr); // free, so owned at its load
    bin->compostStock = 2;
    Frames(bin, 1);
    EXPECT_FALSE(bin->GetCompostPlace(0)->IsFrozen());
    EXPECT_FALSE(bin->GetCompostPlace(1)->IsFrozen());
    EXPECT_TRUE(bin->GetCompostPlace(2)->IsFrozen());
    EXPECT_EQ(bin->GetFreeCompost(), 2);
    ceFlower* waiting = Spawn<ceFlower>("flower", "FLOWER");
    ceBug* carrier = Bee("bee_a");
    waiting->workerBee = carrier;
    // A flower with a bee on the way reserves its missing bag, 2 - 1 = 1 free. Once the bee
    // carries a bag, the stock has already paid for it and the reservation must end, or the bag
    // would count twice.
    waiting->SetProperty("Save_CompostLeft", 1);
    EXPECT_EQ(bin->GetFreeCompost(), 1); // promised
    carrier->SetProperty("Save_CompostAmount", 1);
    EXPECT_EQ(bin->GetFreeCompost(), 2); // already taken from the stock

    // the saved values of a rest base in training, replayed after the world's bees exist
    ceItem* rest = Item("rest");
    // The bee's name is replayed before the timer, so the worker is known by the time the training
    // resumes.
    rest->SetStringProperty("Save_WorkerBeeID", "bee_a");
    rest->SetProperty("Save_SpecTimer", 5);
    EXPECT_EQ(rest->workerBee, carrier);
    EXPECT_TRUE(rest->GetItemModel()->IsAnimationPlaying());
    EXPECT_FALSE(rest->GetSpecialObject()->IsFrozen());
    EXPECT_STREQ(rest->GetStringProperty("Save_WorkerBeeID").CStr(), "bee_a");
    // 52 steps of 0.1 s are 5.2 s, just past the 5 s that a timer of 5 leaves in a 10 s training.
    Frames(rest, 52, 0.1f);
    EXPECT_EQ(rest->workerBee, nullptr); // trained to the end
    DrainJobs();
}

TEST_F(ItemFrameTest, ASeedBoxClickPicksItsSeedsOnlyInAStartedLevelAndAContainerPlantsItsSpots)
{
    ceItem* box = Item("seedbox");
    box->SetProperty("Save_Seeds", 4);
    level->SetStarted(false);
    box->GetDetector()->SetClicked();
    Frames(box, 1);
    EXPECT_EQ(world->pickedSeedType, -1); // a shop click, cleared
    EXPECT_FALSE(box->GetDetector()->ConsumeClick());
    level->SetStarted(true);
    // A value other than 0 is needed here to show that picking a seed restarts the held time.
    world->seedHeldTime = 3;
    box->GetDetector()->SetClicked();
    Frames(box, 1);
    EXPECT_EQ(world->pickedSeedType, 2);
    EXPECT_FLOAT_EQ(world->seedHeldTime, 0);
    EXPECT_TRUE(box->GetItemModel()->IsAnimationPlaying());

    // every child of the model's first node but the reference becomes a flower spot, once
    ceItem* container = Item("container");
    // Three frames and not one, so that spots planted again in a later frame would raise the count
    // above three.
    Frames(container, 3);
    std::vector<cVector3> spots;
    for (int i = 0; i < world->GetChildCount(); i++)
        if (world->GetChild(i)->GetType() == "FLOWER")
            spots.push_back(static_cast<cBody*>(world->GetChild(i))->GetPosition());
    ASSERT_EQ(spots.size(), 3u); // "Body", "spot_a" and "spot_b"
    cBone* spotA = container->GetItemModel()->FindNode("spot_a");
    bool found = false;
    for (const cVector3& p : spots)
        found = found || p.DistanceSquared(spotA->GetWorldPosition()) < 1e-6f;
    EXPECT_TRUE(found);
}
