// Collectibles: flights straight and on an arc, the looks of the classes, sizes, outline and glint, the
// seed's kind checked against the flower kinds, and a flight that goes on in a saved world read back.
#include "FlowerFixture.h"

#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "game/cProfile.h"
#include "scene/cParticleSystem.h"
#include "scene/cSprite.h"
#include "tests/support/SavedScript.h"
#include "world/ceJar.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Each test spawns collectibles or flower spots into the fixture's world, drives them by hand in
// steps of 0.01 s and then reads their public state. A launch sets start, end, target and
// duration. The steps then move the collectible, and on arrival it acts on its target: a spot, a
// bee or a jar. Since the world itself is not stepped, what the tests do not update keeps its
// values, which is why timers and levels can be compared exactly.
class CollectibleTest : public FlowerTest
{
protected:
    // The class is set before the index because the class decides which indices are accepted: a
    // seed refuses 8, while a spike keeps 9.
    ceCollectible* Make(int classId, int subIndex, const char* name = "seed")
    {
        ceCollectible* c = Spawn<ceCollectible>(name, "COLLECTIBLE");
        c->SetClassID(classId);
        c->SetSubIndex(subIndex);
        return c;
    }
    // One call stands for one frame of n physics steps, so Steps(c, 50) is a single frame, while a
    // loop over Steps(c, 1) runs a frame for every step.
    static void Steps(ceCollectible* c, int n)
    {
        for (int i = 0; i < n; i++)
            c->Update(0.01f, i == 0 ? 0.01f : 0);
    }
};

TEST_F(CollectibleTest, FlightsRunStraightOrOnAnArcAndEndAtTheirEnd)
{
    ceCollectible* arc = Make(ceCollectible::kNectar, 2);
    arc->Launch(cVector3(0, 0, 0), cVector3(8, 0, 0), nullptr, 1, ceCollectible::kArc);
    Steps(arc, 50);
    EXPECT_NEAR(arc->GetPosition().x, 4, 1e-3f);
    EXPECT_NEAR(arc->GetPosition().z, -4, 1e-3f); // up is -z: half the distance above the line
    Steps(arc, 51);                               // the sum of the steps passes 1 s in the 101st
    // Landing puts the body on the end point itself. Carried on to 1.01 s, the line would have
    // given x = 8.08.
    EXPECT_EQ(arc->state, ceCollectible::kResting);
    EXPECT_EQ(arc->maxFlyTime, 0);
    EXPECT_NEAR(arc->GetPosition().x, 8, 1e-6f);
    EXPECT_EQ(arc->GetPosition().z, 0);

    ceCollectible* straight = Make(ceCollectible::kNectar, 2);
    straight->Launch(cVector3(0, 0, 0), cVector3(0, 10, -10), nullptr, 2, ceCollectible::kStraight);
    Steps(straight, 50);
    // 50 steps are 0.5 s of a 2 s flight, a quarter of the way: 10 x 0.25 = 2.5.
    EXPECT_NEAR(straight->GetPosition().y, 2.5f, 1e-3f);
    EXPECT_NEAR(straight->GetPosition().z, -2.5f, 1e-3f);
    // moving the end of a flight moves only where it goes; a resting one moves at once
    straight->SetEndPosition(cVector3(0, 20, -10));
    EXPECT_NEAR(straight->GetPosition().y, 2.5f, 1e-3f);
    // The position is worked out anew from the start, the end and the elapsed time, not added up.
    // After 0.51 s of 2 s the share is 0.255, so with the new end at y = 20 the body jumps from
    // 2.5 to 5.1 in this one step.
    Steps(straight, 1);
    EXPECT_NEAR(straight->GetPosition().y, 20 * 0.255f, 1e-3f);
    arc->SetEndPosition(cVector3(1, 2, 3));
    EXPECT_EQ(arc->GetPosition().y, 2);
}

TEST_F(CollectibleTest, AFlightOfNoTimeStaysAtItsStartAndNeverLands)
{
    ceCollectible* seed = Make(ceCollectible::kSeed, 2);
    // The spot is given as the target so that a landing would show: it would kill the seed and
    // change the spot's state.
    seed->Launch(cVector3(5, 5, 5), cVector3(9, 9, 9), flower, 0, ceCollectible::kArc);
    Steps(seed, 100);
    EXPECT_EQ(seed->state, ceCollectible::kArc);
    EXPECT_EQ(seed->GetPosition().x, 5);
    EXPECT_FALSE(seed->IsKilled()); // it never arrives at the flower
    EXPECT_EQ(flower->GetState(), ceFlower::Empty);
}

TEST_F(CollectibleTest, ASeedTakesItsKindsColourAndFlashesRed)
{
    // The colour has to be in place before the seed is made, as the sprites are checked without a
    // step in between.
    game->GetFlower(2)->SetStringProperty("Color", "ff8000");
    ceCollectible* seed = Make(ceCollectible::kSeed, 2);
    EXPECT_EQ(seed->glowSprite->GetColor() >> 24, 0x40u);
    EXPECT_EQ(seed->mainSprite->GetColor() >> 24, 0xFFu);
    // Each channel goes half way to FF, a little short of the exact middle: FF gives FE, 80 gives
    // BE and 00 gives 7E.
    EXPECT_EQ(seed->mainSprite->GetColor() & 0xFFFFFFu, 0xFEBE7Eu); // half way to white
    seed->Vanish();
    Steps(seed, 1);
    // This is pure red lightened in the same way, FF to FE and 00 to 7E. The fade target is read
    // because the sprite's current colour may still be on its way there.
    EXPECT_EQ(seed->mainSprite->GetFadeTarget() & 0xFFFFFFu, 0xFE7E7Eu);
    EXPECT_EQ(seed->glowSprite->GetFadeTarget() >> 24, 0x80u);
    EXPECT_EQ(seed->targetSize, 0); // shrinking away
}

TEST_F(CollectibleTest, AClickableSeedShowsItsOutlineAndGrowsALittle)
{
    ceCollectible* seed = Make(ceCollectible::kSeed, 2);
    // A value set by hand shows whether the step leaves the target size alone or works it out
    // again.
    seed->targetSize = 4;
    Steps(seed, 1);
    EXPECT_FALSE(seed->outlineSprite->IsVisible());
    EXPECT_EQ(seed->targetSize, 4); // neither clickable nor hovered: kept

    seed->SetClickable(true);
    EXPECT_TRUE(seed->Collides()); // only now the mouse ray meets it
    Steps(seed, 1);
    EXPECT_TRUE(seed->outlineSprite->IsVisible());
    EXPECT_EQ(seed->outlineSprite->GetColor(), 0x60FFFFFFu);
    EXPECT_EQ(seed->targetSize, 6);
    // The hover lasts for one step only, so whoever hovers must say so again before each step.
    // Here it raises the outline's alpha from 60 to CF.
    seed->SetHovered();
    Steps(seed, 1);
    EXPECT_EQ(seed->outlineSprite->GetColor(), 0xCFFFFFFFu);
    EXPECT_FALSE(seed->hovered); // every step forgets it
    // Without a hover the target stays at 6 as long as the seed is clickable. The size eases
    // towards it and the sprite's width follows the size.
    Steps(seed, 300);
    EXPECT_NEAR(seed->size, 6, 0.05f);
    EXPECT_NEAR(seed->mainSprite->GetWidth(), seed->size, 1e-6f);
}

TEST_F(CollectibleTest, APowerUpPartGrowsByItsDepthAndShrinksAwayFastAfterItsClick)
{
    ceCollectible* part = Make(ceCollectible::kPowerUpPart, 5, "hidden");
    part->SetPosition(cVector3(0, -60, 0));
    Steps(part, 1);
    EXPECT_EQ(part->targetSize, 17);
    Steps(part, 400);
    EXPECT_NEAR(part->size, 17, 0.1f);

    part->SetClickable(true);
    part->SetClicked();
    Steps(part, 1); // no level counts it here: it only shrinks
    EXPECT_EQ(part->targetSize, 0);
    float before = part->size;
    Steps(part, 1);
    // A step takes 6 % of what is left, so 17 would become 15.98. Such a shrink never reaches zero
    // by itself, which is why the part is killed at a small size instead.
    EXPECT_NEAR(part->size, before * (1 - 0.01f * 6), 1e-3f); // six times the pace of the others
    int steps = 0;
    // From 17 it takes about 57 steps at 0.94 each to fall below 0.5. The cap of 1000 only ends
    // the loop if the part is never killed.
    while (!part->IsKilled() && steps < 1000)
    {
        Steps(part, 1);
        steps++;
    }
    EXPECT_TRUE(part->IsKilled());
    EXPECT_LT(part->size, 0.5f);
}

TEST_F(CollectibleTest, ASeedRefusesAKindWithoutAFlowerWhileOtherClassesKeepTheirIndex)
{
    ceCollectible* seed = Make(ceCollectible::kSeed, -1);
    EXPECT_EQ(Logged(), std::vector<std::string>()); // a seed of no kind yet passes silently
    EXPECT_EQ(seed->GetSubIndex(), -1);
    // 8 lies just above the highest index accepted below, 7, and -2 just under the -1 that means
    // no kind. They go in through the property a saved world uses, and a refused value leaves the
    // old index.
    for (int kind : {8, -2, 1000})
    {
        seed->SetProperty("Save_SubIndex", float(kind));
        EXPECT_EQ(seed->GetSubIndex(), -1) << kind;
        // One line is expected in every pass, so Logged() has to start afresh after each call.
        EXPECT_EQ(Logged().size(), 1u) << kind;
    }
    seed->SetSubIndex(7);
    EXPECT_EQ(seed->GetSubIndex(), 7);
    // 11 and the spike's 9 would both be refused for a seed.
    ceCollectible* part = Make(ceCollectible::kPowerUpPart, 11, "hidden");
    ceCollectible* spike = Make(ceCollectible::kSpike, 9, "rose_projectile");
    EXPECT_EQ(part->GetSubIndex(), 11);
    EXPECT_EQ(spike->GetSubIndex(), 9);
    for (const std::string& line : Logged())
        EXPECT_EQ(line.find("kind"), std::string::npos) << line; // only the spike models' files are missing
}

TEST_F(CollectibleTest, AFlightGoesOnAfterTheWorldIsSavedAndReadBack)
{
    ceCollectible* seed = Make(ceCollectible::kSeed, 2);
    seed->Launch(cVector3(0, 0, 0), cVector3(10, 0, 0), flower, 1, ceCollectible::kStraight);
    Steps(seed, 30);
    std::string saved = seed->SaveScript("", false).CStr();
    world->DespawnBody(seed);

    ceCollectible* back = Spawn<ceCollectible>("seed", "COLLECTIBLE");
    RunSaved(cInterpreter::Get(), back, saved);
    EXPECT_EQ(back->GetClassID(), ceCollectible::kSeed);
    EXPECT_EQ(back->GetSubIndex(), 2);
    EXPECT_EQ(back->GetTargetObject(), flower);
    // The position is back before any step: 0.3 s of 1 s along 10 units.
    EXPECT_NEAR(back->GetPosition().x, 3, 1e-3f);
    Steps(back, 40);
    // The elapsed time has to come back too. 0.3 s and 0.4 s give 7, whereas a flight begun again
    // would stand at 4.
    EXPECT_NEAR(back->GetPosition().x, 7, 1e-3f);

    // a target that is not (yet) in the world leaves the collectible without one
    back->SetStringProperty("Save_TargetObjectID", "Nowhere");
    EXPECT_EQ(back->GetTargetObject(), nullptr);
}

TEST_F(CollectibleTest, ASeedArrivingOnASpotPlantsItOrBloomsItOnItsBonusSpot)
{
    flower->SetFlowerIndex(2, false);
    ceCollectible* seed = Make(ceCollectible::kSeed, 2);
    seed->Launch(cVector3(0, 0, -5), flower->GetPosition(), flower, 0.1f, ceCollectible::kArc);
    // The flight takes 0.1 s, ten steps, and the eleventh allows for a float sum that falls just
    // short of it.
    Steps(seed, 11);
    EXPECT_TRUE(seed->IsKilled());
    EXPECT_EQ(flower->GetState(), ceFlower::Growing);
    EXPECT_EQ(flower->compostLeft, 1);
    EXPECT_EQ(flower->wateringsLeft, 2);
    // Only the seed was stepped, so the spot's timers still hold the values that planting gave
    // them.
    EXPECT_EQ(flower->waterTimer, 20);
    EXPECT_EQ(flower->growTimer, 5);

    ceFlower* bonus = Spawn<ceFlower>("Bonus", "FLOWER");
    bonus->SetFlowerIndex(2, false);
    // The bonus is for kind 2, the same as the spot's own. Blooming uses it up, which leaves
    // instantIndex at -1.
    bonus->ShowBonusSpot(2, false);
    bonus->InstantBloom();
    EXPECT_EQ(bonus->GetState(), ceFlower::Blooming);
    EXPECT_EQ(bonus->bloomingsLeft, 0);
    EXPECT_EQ(bonus->nectarsLeft, 1);
    EXPECT_EQ(bonus->instantIndex, -1);
    // a spot that is growing already takes no seed
    bonus->InstantBloom();
    flower->InstantBloom();
    EXPECT_EQ(bonus->GetState(), ceFlower::Blooming);
    EXPECT_EQ(flower->GetState(), ceFlower::Growing);
}

TEST_F(CollectibleTest, WeedProjectilesShareNoBeeAndPreferOnesNotSlowedYet)
{
    ceBug* slowed = Bee("BeeA");
    ceBug* fresh = Bee("BeeB");
    slowed->SetPosition(cVector3(5, 0, 0));
    fresh->SetPosition(cVector3(50, 0, 0));
    slowed->SlowDown();
    ASSERT_TRUE(slowed->IsSlowed());
    std::vector<ceCollectible*> shots;
    for (int i = 0; i < 3; i++)
    {
        ceCollectible* shot = Make(ceCollectible::kWeedProjectile, 0, "weed_projectile");
        shot->size = 3.5f; // grown past 3 since its spawn
        // A shot claims its bee within its own step by setting shotPending, so the order of this
        // loop decides who gets which bee.
        Steps(shot, 1);
        shots.push_back(shot);
    }
    EXPECT_EQ(shots[0]->GetTargetObject(), fresh); // farther, but not slowed yet
    EXPECT_EQ(shots[1]->GetTargetObject(), slowed);
    EXPECT_EQ(shots[2]->GetTargetObject(), nullptr); // every bee has a shot on its way
    EXPECT_TRUE(fresh->shotPending && slowed->shotPending);
    EXPECT_EQ(shots[0]->state, ceCollectible::kArc);

    // 160 steps are 1.6 s, a little more than the flight needs.
    Steps(shots[0], 160); // 1.5 s of flight, homing on the bee
    EXPECT_TRUE(shots[0]->IsKilled());
    EXPECT_TRUE(fresh->IsSlowed());
    EXPECT_FALSE(fresh->shotPending);
    // The hit released its claim on this bee. The other bee is still claimed, since shots[1] has
    // not been stepped any further, so this one is taken although it is slowed by now.
    Steps(shots[2], 1); // a bee is free again
    EXPECT_EQ(shots[2]->GetTargetObject(), fresh);
}

TEST_F(CollectibleTest, ABloomOnABonusSpotFlashesCountsRisesSparklesAndHintsInTheTutorial)
{
    level->SetProperty("TutorialLevel", 3);
    world->GetHud()->hintBoxBusy = false;
    ceLight* light = dynamic_cast<ceLight*>(world->FindEntity("ProjectileLight"));
    ASSERT_NE(light, nullptr);
    cParticleSystem* sparks = world->GetParticleSystem("ps_gravityspark");
    ASSERT_NE(sparks, nullptr);
    cProfile* profile = game->GetProfile();
    float trophies = profile->GetProperty("TrophyValue5");
    size_t texts = Children<ceTextHolder>("TEXTHOLDER").size();

    // a plain planting shows none of it
    flower->SetFlowerIndex(2, false);
    flower->InstantBloom();
    // The system's array also holds dead particles, so its length would not tell how many are
    // showing.
    auto alive = [sparks]
    {
        int n = 0;
        for (int i = 0; i < sparks->GetParticles().GetCount(); i++)
            n += sparks->GetParticles()[i].alive;
        return n;
    };
    // Counted after the plain planting, so that the 80 below belong to the bonus bloom alone.
    int particles = alive();
    EXPECT_FALSE(light->IsFlashing());
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue5"), trophies);
    EXPECT_EQ(world->GetHud()->hintRequests.GetCount(), 0);

    ceFlower* bonus = Spawn<ceFlower>("Bonus", "FLOWER");
    bonus->SetPosition(cVector3(30, 40, -1));
    bonus->SetFlowerIndex(2, false);
    bonus->ShowBonusSpot(2, false);
    bonus->InstantBloom();
    EXPECT_TRUE(light->IsFlashing());
    EXPECT_EQ(light->GetPosition().DistanceSquared(bonus->GetPosition()), 0);
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue5"), trophies + 1);
    EXPECT_EQ(alive() - particles, 80);
    std::vector<ceTextHolder*> shown = Children<ceTextHolder>("TEXTHOLDER");
    ASSERT_EQ(shown.size(), texts + 1);
    cVector3 above = bonus->GetWorldPosition();
    // Up is -z, so this is 5 units above the flower. The text is then found by its place among all
    // the text holders.
    above.z -= 5;
    ceTextHolder* text = nullptr;
    for (ceTextHolder* t : shown)
        if (t->GetTextPosition().DistanceSquared(above) < 1e-6f) text = t;
    EXPECT_NE(text, nullptr);
    ASSERT_EQ(world->GetHud()->hintRequests.GetCount(), 1);
    EXPECT_EQ(world->GetHud()->hintRequests[0]->kind, 1);
    EXPECT_STREQ(world->GetHud()->hintRequests[0]->textId.CStr(), "HINT_BOX_INSTANTBLOOM");
}

// keeps the job thread busy until it is let go
class BlockingJob : public cWorker
{
public:
    // Runs on the job thread and holds it, so that jobs added later stay in the queue. started
    // tells the test that the thread is really taken.
    void DoJob(cJob*) override
    {
        started = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Each flag is written by one thread and read by the other, so they have to be atomic.
    std::atomic<bool> started{false}, released{false};
};

TEST_F(CollectibleTest, ASpotDespawnedWhileItsKindWaitsForTheJobThreadTakesTheJobWithIt)
{
    BlockingJob blocker;
    cJobHandler* jobs = game->GetJobHandler();
    jobs->AddJob(&blocker, 0, "Block");
    for (int i = 0; i < 2000 && !blocker.started; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(blocker.started);
    ceFlower* spot = Spawn<ceFlower>("Waiting", "FLOWER");
    // With true the kind is left to the job thread, which is blocked, so the job is still pending
    // when the spot is despawned.
    spot->SetFlowerIndex(2, true);
    EXPECT_EQ(spot->GetPendingJobs(), 1);
    world->DespawnBody(spot);
    EXPECT_EQ(jobs->GetJobCount(), 1); // only the running one is left
    blocker.released = true;
    // The blocker lives on this function's stack, so its job has to end before the test returns.
    // The wait gives up after 2000 sleeps.
    for (int i = 0; i < 2000 && jobs->GetJobCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(jobs->GetJobCount(), 0);
}

TEST_F(CollectibleTest, ADropThroughTheFunnelFillsTheFirstStandingJarOfItsKindWithRoomElseTheMixedJar)
{
    cBody* funnel = Spawn<cBody>("Funnel", "ITEM");
    ASSERT_NE(funnel, nullptr);
    ceJar* full = dynamic_cast<ceJar*>(world->FindEntity("jar_3"));
    ceJar* room = dynamic_cast<ceJar*>(world->FindEntity("jar_2"));
    ceJar* mixed = dynamic_cast<ceJar*>(world->FindEntity("jar_mix"));
    ASSERT_TRUE(full && room && mixed);
    full->SetJarType(2, 2);
    room->SetJarType(1, 2);
    // Five portions bring this jar to level 5 and the next loop brings the other to 2. Both are of
    // kind 2, so only the room left tells them apart.
    for (int i = 0; i < 5; i++)
        full->AddHoney(2);
    for (int i = 0; i < 2; i++)
        room->AddHoney(2);
    full->SetState(ceJar::kFilling);
    room->SetState(ceJar::kFilling);
    struct Case
    {
        int kind;
        ceJar* jar;
        int level;
    };
    // The drop of kind 2 passes over the full jar and raises the other from 2 to 3. No standing
    // jar takes kind 5, so that drop goes into the mixed jar.
    const Case cases[] = {{2, room, 3}, {5, mixed, 1}};
    for (const Case& c : cases)
    {
        ceCollectible* drop = Make(ceCollectible::kNectar, c.kind, "drop");
        drop->Launch(cVector3(0, 0, -5), cVector3(0, 0, -4), funnel, 0.01f, ceCollectible::kStraight);
        // Within these steps the 0.01 s flight ends at the funnel, and the drop has swapped the
        // funnel for a jar as its target.
        Steps(drop, 3);
        EXPECT_EQ(drop->GetTargetObject(), c.jar) << c.kind;
        EXPECT_EQ(c.jar->GetLevel(), c.level) << c.kind;
        EXPECT_EQ(full->GetLevel(), 5);
    }
}

TEST_F(CollectibleTest, AClickedPartCountsTowardItsPowerUp)
{
    for (int part : {0, 1, 3})
        level->SetProperty((std::string("PowerUpFound1") + std::to_string(part)).c_str(), part == 3 ? 0 : 1);
    // 7 is 4 x 1 + 3, so this is part 3 of power-up 1, counted under PowerUpFound13.
    ceCollectible* last = Make(ceCollectible::kPowerUpPart, 4 + 3, "part");
    last->SetClickable(true);
    last->SetClicked();
    // Read after the click but before the step, because it is the step that does the counting.
    float trophies = game->GetProfile()->GetProperty("TrophyValue7");
    Steps(last, 1);
    EXPECT_FLOAT_EQ(level->GetProperty("PowerUpFound13"), 1);
    EXPECT_FALSE(last->clickable);
    EXPECT_FLOAT_EQ(last->targetSize, 0);
    EXPECT_FLOAT_EQ(game->GetProfile()->GetProperty("TrophyValue7"), trophies + 1);
}
