// Power-ups and free seeds: slots offered with four parts at hiding places, the six effects used from a
// complete slot, and the three seeds that fall onto seed places when the garden has none left.
#include "tests/game/LevelFixture.h"

#include "gui/cText.h"
#include "core/cJobHandler.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

#include <chrono>
#include <set>
#include <string>
#include <thread>

// Begin starts a mission and finds the light that the effects flash. Point adds the places where
// parts and seeds can go, Complete fills a slot by hand without any hidden parts, and the
// remaining helpers read back what an effect left in the world and in the slots.
class PowerUpTest : public LevelTest
{
protected:
    // a started mission; way-points are added to its world afterwards
    void Begin(const char* levelName = "level_1_01")
    {
        StartMission("Script start\r\n", {}, levelName);
        // The script's start command must have run by now, because DropFreeSeeds does nothing on a
        // level that has not started.
        ASSERT_TRUE(level->IsStarted());
        flash = dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight"));
        ASSERT_NE(flash, nullptr);
    }

    // a way-point with one flag set, at a position
    void Point(const char* name, const char* flag, float value, cVector3 at)
    {
        world->Execute(cString("SpawnEntity ") + name + " WAYPOINT");
        // The point is fetched by name after the command has made it, so each test gives its
        // points different names.
        cModule* point = world->FindEntity(name);
        ASSERT_NE(point, nullptr);
        point->SetProperty(flag, value);
        // The cast is unchecked and relies on a WAYPOINT being a cBody.
        static_cast<cBody*>(point)->SetPosition(at);
    }

    // The result keeps the order of the world's children, so later drops come after earlier ones.
    // One test depends on this when it takes elements 3 to 5 as the second drop. The rfind from
    // position 0 is a test for the prefix.
    std::vector<ceCollectible*> Collectibles(const std::string& prefix)
    {
        std::vector<ceCollectible*> found;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceCollectible* c = dynamic_cast<ceCollectible*>(world->GetChild(i)))
                if (std::string(c->GetName().CStr()).rfind(prefix, 0) == 0) found.push_back(c);
        return found;
    }

    // A holder without a text gives an empty string instead of being passed over, so the size of
    // the result is the number of text holders in the world.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> shown;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceTextHolder* t = dynamic_cast<ceTextHolder*>(world->GetChild(i)))
                shown.push_back(t->GetText() ? t->GetText()->GetText().CStr() : "");
        return shown;
    }

    float Slot(int slot) { return level->GetProperty(cString("PowerUpType") + cString::FromInt(slot, 1)); }
    // Writes the slot's type and all four flags. Parts from the given count upwards are set to 0,
    // so nothing found for an earlier use of the slot is left: Complete(1, 3, 3) leaves just part
    // 3 missing.
    void Complete(int slot, int kind, int parts = 4)
    {
        level->SetProperty(cString("PowerUpType") + cString::FromInt(slot, 1), float(kind));
        for (int part = 0; part < 4; part++)
            level->SetProperty(cString("PowerUpFound") + cString::FromInt(slot, 1) +
                                   cString::FromInt(part, 1),
                               part < parts ? 1.0f : 0.0f);
    }
    // Adds up the four flags, so a complete slot gives 4 and an emptied one 0.
    float Parts(int slot)
    {
        float sum = 0;
        for (int part = 0; part < 4; part++)
            sum += level->GetProperty(cString("PowerUpFound") + cString::FromInt(slot, 1) +
                                      cString::FromInt(part, 1));
        return sum;
    }

    ceLight* flash = nullptr;
};

// ---- hidden parts --------------------------------------------------------------------------------------

TEST_F(PowerUpTest, FourPlacesEachGetOneOfTheFourPartsOfTheLowestFreeSlot)
{
    Begin();
    for (int i = 0; i < 4; i++)
        Point((std::string("hide") + char('a' + i)).c_str(), "IsHidden", 1, cVector3(10.0f * i, 5, 0));
    // A way-point whose IsHidden is 0 is no hiding place. A part put here would show up as 99
    // among the places below.
    Point("plain", "IsHidden", 0, cVector3(99, 99, 0));
    Complete(1, 4, 0); // slot 1 in use
    level->Execute("initpowerup 2");
    level->Execute("initpowerup 2"); // a kind is offered once
    EXPECT_EQ(Slot(0), 2);
    EXPECT_EQ(Slot(1), 4);
    // Slot 2 would hold kind 2 as well if the repeated command had taken another slot.
    EXPECT_EQ(Slot(2), 6);
    EXPECT_EQ(Parts(0), 0);

    std::vector<ceCollectible*> parts = Collectibles("hidden");
    ASSERT_EQ(parts.size(), 4u);
    // Which part lands at which place is left open. Sets drop duplicates, so four parts that give
    // four different values prove that each place, index and texture was used exactly once.
    std::set<float> places;
    std::set<int> indices;
    std::set<std::string> textures;
    for (ceCollectible* part : parts)
    {
        EXPECT_EQ(part->GetClassID(), 2);
        EXPECT_TRUE(part->IsClickable());
        // The sub-index is slot * 4 + part: slot 0 gives 0 to 3 here, and slot 2 gives 8 to 11
        // further down.
        indices.insert(part->GetSubIndex());
        textures.insert(part->GetStringProperty("Save_Texture").CStr());
        cVector3 at = part->GetPosition();
        EXPECT_FLOAT_EQ(at.y, 5);
        EXPECT_FLOAT_EQ(at.z, -1.5f); // just above the place
        places.insert(at.x);
    }
    EXPECT_EQ(places, (std::set<float>{0, 10, 20, 30}));
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(textures, (std::set<std::string>{
                            "gui/main/hidden_pesticide_point_01", "gui/main/hidden_pesticide_point_02",
                            "gui/main/hidden_pesticide_point_03", "gui/main/hidden_pesticide_point_04"}));

    // an unnamed kind takes a slot too, with the plain textures
    level->Execute("initpowerup 7");
    // The same four places serve a second slot while the parts of the first still lie there. Slot
    // 1 is in use, so slot 2 is the lowest free one.
    EXPECT_EQ(Slot(2), 7);
    std::set<int> third;
    for (ceCollectible* part : Collectibles("hidden"))
        if (part->GetSubIndex() >= 8)
        {
            third.insert(part->GetSubIndex());
            EXPECT_EQ(std::string(part->GetStringProperty("Save_Texture").CStr())
                          .rfind("gui/main/hidden_point_0", 0),
                      0u);
        }
    EXPECT_EQ(third, (std::set<int>{8, 9, 10, 11}));
    level->Execute("initpowerup 5");              // no slot left
    EXPECT_EQ(Collectibles("hidden").size(), 8u); // slot 1 was taken by hand, without parts
}

TEST_F(PowerUpTest, TooFewHidingPlacesTakeNoSlot)
{
    Begin();
    for (int i = 0; i < 3; i++)
        Point((std::string("hide") + char('a' + i)).c_str(), "IsHidden", 1, cVector3(float(i), 0, 0));
    // A place with the value 2 is left out while TutorialLevel is 1. The first try therefore finds
    // three places for four parts, and the second finds four.
    Point("tutorialOnly", "IsHidden", 2, cVector3(5, 0, 0));
    level->SetProperty("TutorialLevel", 1);
    level->Execute("initpowerup 0");
    // the slot stays free: its parts could never all be found
    EXPECT_EQ(Slot(0), 6);
    EXPECT_TRUE(Collectibles("hidden").empty());

    // outside the first tutorial stage the fourth place counts
    level->SetProperty("TutorialLevel", 2);
    level->Execute("initpowerup 0");
    EXPECT_EQ(Slot(0), 0);
    std::set<float> places;
    for (ceCollectible* part : Collectibles("hidden"))
        places.insert(part->GetPosition().x);
    EXPECT_EQ(places, (std::set<float>{0, 1, 2, 5}));
}

// ---- effects -------------------------------------------------------------------------------------------

TEST_F(PowerUpTest, AnEmptyOrIncompleteSlotDoesNothing)
{
    Begin();
    // With a goal of 250, a money power-up that went off by mistake would pay 25 and be noticed.
    level->SetProperty("MoneyGoal", 250);
    // Type 6 means empty even with all four flags set, so the type has to be checked as well as
    // the parts.
    Complete(0, 6);
    Complete(1, 3, 3);
    level->UsePowerUp(0);
    level->UsePowerUp(1);
    EXPECT_EQ(level->GetProperty("LevelMoney"), 0);
    EXPECT_EQ(Slot(1), 3);
    // A refused use keeps the three parts, so finding the fourth still completes the slot.
    EXPECT_EQ(Parts(1), 3);
    EXPECT_FALSE(flash->IsFlashing());
}

TEST_F(PowerUpTest, MoneyPaysATenthOfTheGoalAndEmptiesTheSlot)
{
    Begin();
    level->SetProperty("MoneyGoal", 250);
    level->SetProperty("LevelMoney", 40);
    ASSERT_NE(GetCurrentProfile(), nullptr);
    // The profile may already hold a value, so the gain is measured against what was there before.
    float trophies = GetCurrentProfile()->GetProperty("TrophyValue3");
    Complete(2, 3);
    level->UsePowerUp(2);
    // A tenth of 250 is 25, and 40 + 25 = 65. The same 25 is added to the profile's TrophyValue3.
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 65);
    EXPECT_FLOAT_EQ(GetCurrentProfile()->GetProperty("TrophyValue3"), trophies + 25);
    EXPECT_EQ(Texts(), std::vector<std::string>{"+$25"});
    ceTextHolder* text = dynamic_cast<ceTextHolder*>(world->FindEntity("Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->GetTextPosition().x, 1920 / 2 - 800); // on a virtual width of 1920
    EXPECT_FLOAT_EQ(text->GetTextPosition().y, 200);
    EXPECT_TRUE(flash->IsFlashing());
    EXPECT_EQ(flash->GetLight()->colour, 0xFFFFCFC0u);
    EXPECT_FLOAT_EQ(flash->GetPosition().z, -50);
    // Use turns the slot back into an empty one, and this is what makes the second click harmless:
    // it meets type 6 with no parts and is refused.
    EXPECT_EQ(Slot(2), 6);
    EXPECT_EQ(Parts(2), 0);
    level->UsePowerUp(2); // a second click does nothing
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 65);
}

TEST_F(PowerUpTest, SpeedReachesTheLivingBeesAndPesticideTheLivingPests)
{
    Begin();
    ceBug* bee = dynamic_cast<ceBug*>(world->SpawnBug("worker", "bee", 0, ""));
    ceBug* pest = dynamic_cast<ceBug*>(world->SpawnBug("bumblebee", "bumblebee", 1, ""));
    ceBug* gone = dynamic_cast<ceBug*>(world->SpawnBug("runner", "runner", 1, ""));
    ceBug* goneBee = dynamic_cast<ceBug*>(world->SpawnBug("worker", "bee", 0, ""));
    ASSERT_TRUE(bee && pest && gone && goneBee);
    // The bug classes are built on a job thread. The wait must come before the adoption, which
    // takes over the finished work, and it gives up after 200 rounds of 5 ms, about a second, so a
    // stuck job cannot hang the test.
    for (int i = 0; i < 200 && game->GetJobHandler()->GetJobCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (ceBug* bug : {bee, pest, gone, goneBee})
        bug->AdoptStagedClass(); // as each bug's update takes over what the job thread built
    ASSERT_TRUE(bee->IsBee());
    // One pest and one bee die before the effects run, to show that both effects pass over the
    // dead: the bee must not be sped up, and the pest must not take a hit.
    gone->Kill();
    goneBee->Kill();
    pest->health = 5; // as its class would give it

    Complete(0, 1);
    level->UsePowerUp(0);
    EXPECT_TRUE(bee->IsSpedUp());
    EXPECT_FALSE(pest->IsSpedUp());
    EXPECT_FALSE(goneBee->IsSpedUp());
    EXPECT_EQ(flash->GetLight()->colour, 0xFFFF6000u);

    // The first use emptied slot 0, so it has to be filled again.
    Complete(0, 2);
    level->UsePowerUp(0);
    EXPECT_EQ(pest->hits, 1);
    EXPECT_TRUE(pest->IsDying()); // removed a second later
    EXPECT_EQ(gone->hits, 0);
    EXPECT_EQ(bee->hits, 0);
    EXPECT_EQ(flash->GetLight()->colour, 0xFF00FF00u);
}

TEST_F(PowerUpTest, TimeLengthensTheDayTheOrderAndTheScriptsWait)
{
    Begin();
    struct Case
    {
        int waitState;
        float waitTimer;
        int expectedState;
        float expectedTimer;
    };
    const Case cases[] = {
        {cLevel::kWaitTimed, 10, cLevel::kWaitTimed, 40},   // a timed wait grows
        {cLevel::kWaitMoney, 300, cLevel::kWaitMoney, 300}, // a wait for money is left alone
        {cLevel::kWaitRunning, 0, cLevel::kWaitTimed, 30},  // a running script pauses
        {cLevel::kWaitClick, 0, cLevel::kWaitTimed, 30},
    };
    // The effect adds 30 to the day, to the order's time and to a timed wait: 10 becomes 40. A
    // running script or a wait for a click has no time to extend, so it turns into a timed wait of
    // 30.
    for (const Case& c : cases)
    {
        level->waitState = c.waitState;
        level->waitTimer = c.waitTimer;
        // Each use changes these values, so they are set anew for each case.
        level->dayTime = 100;
        level->orderTimeOut = 50;
        level->orderTimeOutMax = 68;
        Complete(0, 4);
        level->UsePowerUp(0);
        EXPECT_EQ(level->waitState, c.expectedState) << c.waitState;
        EXPECT_FLOAT_EQ(level->waitTimer, c.expectedTimer) << c.waitState;
        EXPECT_FLOAT_EQ(level->dayTime, 130);
        // 50 + 30 = 80 is cut to the full time of 68.
        EXPECT_FLOAT_EQ(level->orderTimeOut, 68); // never above the order's full time
    }
    level->orderTimeOut = 10;
    Complete(0, 4);
    level->UsePowerUp(0);
    // 10 + 30 = 40 stays below the limit of 68, so here the whole 30 counts.
    EXPECT_FLOAT_EQ(level->orderTimeOut, 40);
}

TEST_F(PowerUpTest, RainStartsAShowerAndAdvancesTheTutorialsPowerUpStep)
{
    Begin();
    level->SetProperty("CompletionLevel_PowerUp", 1);
    Complete(0, 0);
    level->UsePowerUp(0);
    // The shower begins just above 0, because a rain timer of 0 means that none is under way.
    EXPECT_FLOAT_EQ(level->rainTimer, 0.1f);
    EXPECT_EQ(level->GetProperty("CompletionLevel_PowerUp"), 2);
    EXPECT_EQ(flash->GetLight()->colour, 0xFF0000FFu);
    EXPECT_TRUE(Texts().empty());

    // only the rain power-up moves the step
    level->SetProperty("CompletionLevel_PowerUp", 1);
    // A goal of 10 lets the money power-up really pay, so the unchanged step below comes from the
    // kind of power-up and not from a use without effect.
    level->SetProperty("MoneyGoal", 10);
    Complete(0, 3);
    level->UsePowerUp(0);
    EXPECT_EQ(level->GetProperty("CompletionLevel_PowerUp"), 1);
}

// ---- free seeds ----------------------------------------------------------------------------------------

class FreeSeedTest : public PowerUpTest
{
protected:
    // the seed that the next step of the level's generator gives: u = 0x70000000 / 2^32 = 0.4375,
    // n = 3 on the eight kinds
    static constexpr uint32_t kDrawsThree = 0x8a1d58fbu;
};

TEST_F(FreeSeedTest, TheOnlyKindOnOfferIsTheKindOfAllThreeSeeds)
{
    Begin();
    // With one kind on offer the draw cannot change the result, so the generator's seed need not
    // be set.
    level->Execute("addseed 3 0");
    level->dayTime = 50;
    level->DropFreeSeeds();
    std::vector<ceCollectible*> seeds = Collectibles("seed_dropped");
    ASSERT_EQ(seeds.size(), 3u);
    for (ceCollectible* seed : seeds)
    {
        EXPECT_EQ(seed->GetClassID(), 0);
        EXPECT_EQ(seed->GetSubIndex(), 3);
        EXPECT_TRUE(seed->IsClickable());
        // no seed place: it stays where it starts, 50 above the garden
        cVector3 at = seed->GetPosition();
        EXPECT_FLOAT_EQ(at.z, -50);
        // The start is 40 * u - 40 across and 40 * u - 25 along, with u from 0 up to but not
        // including 1. Hence the lower limits can be reached and the upper ones cannot.
        EXPECT_GE(at.x, -40);
        EXPECT_LT(at.x, 0);
        EXPECT_GE(at.y, -25);
        EXPECT_LT(at.y, 15);
    }
    // One text stands for all three seeds. It is compared through GetText, so the test holds
    // whatever the wording is.
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(GetText("GUI_NOMORESEEDS").CStr())});
    EXPECT_EQ(flash->GetLight()->colour, 0xFFFF8060u);
}

TEST_F(FreeSeedTest, TheWalkCountsTheOfferedKindsRoundAndNoneGivesKindOne)
{
    Begin();
    level->dayTime = 50;
    level->Execute("addseed 1 0");
    level->Execute("addseed 5 0");
    // Set directly before the drop, because the kind is the first draw it makes. 8 * 0.4375 = 3.5
    // gives n = 3, and counting 1, 5, 1, 5 from 0 ends at 5.
    level->random.seed = kDrawsThree;
    level->DropFreeSeeds(); // the walk counts 1, 5, 1, 5
    std::vector<ceCollectible*> seeds = Collectibles("seed_dropped");
    ASSERT_EQ(seeds.size(), 3u);
    // Only the first seed is checked: the next two take later draws, which this seed was not
    // chosen for.
    EXPECT_EQ(seeds[0]->GetSubIndex(), 5);

    // The reset also sets the day back to 0, so the level is started and the day moved on again
    // before seeds can fall. The first three seeds stay in the world, hence the count of six.
    level->Reset(); // no kind on offer
    level->Execute("start");
    level->dayTime = 50;
    level->DropFreeSeeds();
    seeds = Collectibles("seed_dropped");
    ASSERT_EQ(seeds.size(), 6u);
    for (size_t i = 3; i < 6; i++)
        EXPECT_EQ(seeds[i]->GetSubIndex(), 1);
}

TEST_F(FreeSeedTest, SeedsFlyToTheNearestSeedPlaceAndTiesGoToTheFirstByName)
{
    Begin();
    level->dayTime = 50;
    level->Execute("addseed 2 0");
    // replay the draws to find the first seed's aim point
    cRandom replay = level->random;
    replay.Float(1); // the kind
    // The order of the draws is part of what is tested: start y, start x, aim x, aim y, then the
    // landing offsets y and x. Separate variables fix that order, which C++ would not do for the
    // arguments of one constructor call.
    float u1 = replay.Float(1), u2 = replay.Float(1), u3 = replay.Float(1), u4 = replay.Float(1);
    float u5 = replay.Float(1), u6 = replay.Float(1);
    cVector3 start(40 * u2 - 40, 40 * u1 - 25, -50);
    cVector3 aim(start.x + 20 * u3 - 10, start.y + 20 * u4 - 10, -50);
    // two places two units from the aim, one above and one below it, and one far away
    Point("placeB", "IsSeedPlace", 1, cVector3(aim.x, aim.y, -48));
    // Both places are at distance 2 from the aim, at -48 and -52 against -50. This one is made
    // second, so order of creation would choose placeB and only order by name chooses placeA.
    Point("placeA", "IsSeedPlace", 1, cVector3(aim.x, aim.y, -52));
    Point("placeFar", "IsSeedPlace", 1, cVector3(500, 500, 0));
    // Lies exactly on the aim, so it would win at distance 0 if the flag were not checked.
    Point("notAPlace", "IsSeedPlace", 0, aim);
    level->DropFreeSeeds();
    std::vector<ceCollectible*> seeds = Collectibles("seed_dropped");
    ASSERT_EQ(seeds.size(), 3u);
    ceCollectible* first = seeds[0];
    EXPECT_FLOAT_EQ(first->GetProperty("Save_StartPosition", 0), start.x);
    // The landing point is spread by up to 3 to either side of the place, so seeds bound for one
    // place need not land on one spot.
    EXPECT_FLOAT_EQ(first->GetProperty("Save_EndPosition", 0), aim.x + 6 * u6 - 3);
    EXPECT_FLOAT_EQ(first->GetProperty("Save_EndPosition", 1), aim.y + 6 * u5 - 3);
    // Placed at -52 and raised by 1. Had placeB been chosen, this would be -49.
    EXPECT_FLOAT_EQ(first->GetProperty("Save_EndPosition", 2), -53); // placeA, one above it
    EXPECT_FLOAT_EQ(first->GetProperty("Save_MaxFlyTime"), 1.5f);
    EXPECT_EQ(first->GetProperty("Save_State"), 2); // an arc
    for (ceCollectible* seed : seeds)
        EXPECT_TRUE(seed->IsClickable());
}

TEST_F(FreeSeedTest, NoSeedsBeforeTheDayIsTwoSecondsOldOrBeforeTheStart)
{
    Begin();
    level->Execute("addseed 4 0");
    // The limit is strict: at exactly 2 seconds nothing falls yet.
    level->dayTime = 2;
    level->DropFreeSeeds();
    EXPECT_TRUE(Collectibles("seed_dropped").empty());
    level->ClearStarted();
    // The day is now old enough, so this refusal can only come from the cleared start.
    level->dayTime = 2.5f;
    level->DropFreeSeeds();
    EXPECT_TRUE(Collectibles("seed_dropped").empty());
    level->Execute("start");
    level->DropFreeSeeds();
    EXPECT_EQ(Collectibles("seed_dropped").size(), 3u);
}

TEST_F(FreeSeedTest, TheSeedsPowerUpDropsTheSameThreeSeeds)
{
    Begin();
    level->Execute("addseed 6 0");
    // DropFreeSeeds would refuse at this age, so the power-up reaches the seeds by a way without
    // that check.
    level->dayTime = 1; // the power-up does not wait for the day
    Complete(1, 5);
    level->UsePowerUp(1);
    std::vector<ceCollectible*> seeds = Collectibles("seed_dropped");
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_EQ(seeds[2]->GetSubIndex(), 6);
    // The text differs from that of the free drop, which shows GUI_NOMORESEEDS.
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(GetText("GUI_PLUSSEEDS").CStr())});
}
