// Hits on bugs and their deaths: the puffs of a hit, the kill with its trophy, hints and reward, the
// flash, the seed thrown back to a seed place, and the second of dying before the bug removes itself.
#include "PestFixture.h"

#include "gui/cText.h"
#include "game/cProfile.h"
#include "scene/cParticleSystem.h"
#include "world/ceCollectible.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

#include <cmath>
#include <string>
#include <vector>

// Bugs are struck by calling Hit directly, and the effects are read back at once from wherever Hit
// leaves them: smoke particles, profile trophies, the level's tutorial events, the HUD's hint
// requests and entities found in the world by name. Frames are run just for what follows a death,
// such as the carried object's end and the bug's own removal. The helpers keep the tests
// comparable: pests are placed at one fixed point, smoke is counted by colour, and trophies are
// read before and after, because their starting value is not assumed.
class DamageTest : public PestFixture
{
protected:
    // live particles of the world's smoke, of one colour
    int Smoke(uint32_t colour)
    {
        // Entries of the array that are no longer alive are skipped. The count is a running total:
        // without a frame between two hits, the puffs of both are in it.
        int n = 0;
        cArray<cParticle>& particles = world->GetParticleSystem("ps_smoke")->GetParticles();
        for (int i = 0; i < particles.GetCount(); i++)
            n += particles[i].alive && particles[i].baseColour == colour;
        return n;
    }
    float Trophy(const char* name) { return game->GetProfile()->GetProperty(name); }
    ceBug* Pest(const char* name, const char* bugClass)
    {
        ceBug* bug = Bug(name, bugClass);
        // The point is fixed so that the tests can work out distances from it: the reward text,
        // the flash and the thrown seed are all checked against this place.
        bug->SetPosition(cVector3(10, 20, -1));
        return bug;
    }
};

TEST_F(DamageTest, APestOfHealthThreeDiesOnTheThirdClickAndIsGoneASecondLater)
{
    ceBug* pest = Pest("Cat", "caterpillar");
    ASSERT_FLOAT_EQ(pest->health, 3);
    float trophies = Trophy("TrophyValue6");
    // Two hits that do not kill take health from 3 to 2 to 1. No frame runs between them, so the
    // smoke adds up: 30, 30 and 25 puffs after the first, 60, 60 and 50 after the second.
    for (int click = 1; click <= 2; click++)
    {
        // Set again before both hits, since a hit has to clear the mark even when the bug survives
        // it.
        pest->shotPending = true;
        pest->Hit(1, false);
        EXPECT_FLOAT_EQ(pest->health, 3.0f - float(click));
        EXPECT_EQ(Smoke(0x3030C010u), 30 * click) << click;
        EXPECT_EQ(Smoke(0x20508040u), 30 * click);
        EXPECT_EQ(Smoke(0x20A0B000u), 25 * click);
        EXPECT_FALSE(pest->shotPending);
        EXPECT_NE(pest->bugState, ceBug::kDying);
    }
    pest->Hit(1, false);
    EXPECT_EQ(pest->bugState, ceBug::kDying);
    EXPECT_FLOAT_EQ(pest->health, 0);
    EXPECT_FLOAT_EQ(pest->wait, 1);
    // The deadly hit adds 50 puffs of this colour instead of 30, so the total is 60 from the two
    // earlier hits plus 50, which is 110.
    EXPECT_EQ(Smoke(0x3030C010u), 60 + 50);
    EXPECT_EQ(Smoke(0x20A0B000u), 50 + 50);
    EXPECT_FLOAT_EQ(Trophy("TrophyValue6"), trophies + 1);
    // An ASSERT, because the next line reads element 0. The single event also shows that the two
    // earlier hits reported nothing.
    ASSERT_EQ(level->tutorialEvents.GetCount(), 1);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "HINT_ARROW_PEST");
    ceLight* flash = dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight"));
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->IsFlashing());
    // An exact 0 is right here: the light stands at the very position of the bug, with no offset.
    EXPECT_EQ(flash->GetPosition().DistanceSquared(pest->GetPosition()), 0);

    // a second hit while dying is nothing at all
    pest->Hit(1, false);
    EXPECT_EQ(Smoke(0x3030C010u), 60 + 50);
    EXPECT_FLOAT_EQ(Trophy("TrophyValue6"), trophies + 1);
    EXPECT_EQ(level->tutorialEvents.GetCount(), 1);

    // Handed over after the death, so it is the first frame of dying, not the hit, that has to
    // kill the carried object and clear the pointer to it.
    ceCollectible* carried = Spawn<ceCollectible>("Carried", "COLLECTIBLE");
    pest->collectible = carried;
    Frames(1);
    EXPECT_EQ(pest->GetModelHolder()->GetNodeCount(), 0); // no longer shown
    EXPECT_EQ(pest->collectible, nullptr);
    EXPECT_TRUE(carried->IsKilled());
    EXPECT_FLOAT_EQ(pest->targetSpeed, 0);
    // Together with the frame above this makes 96 frames in which the dying bug stays findable.
    // Ten more, 106 in all, take it past its wait of 1 second and it is gone.
    Frames(95);
    EXPECT_EQ(world->FindEntity("Cat"), pest);
    EXPECT_EQ(world->FindEntity("Carried"), nullptr);
    Frames(10);
    EXPECT_EQ(world->FindEntity("Cat"), nullptr);
}

TEST_F(DamageTest, AWeedEatenByARunnerKillsItWithTheWhiteFlashAndNoHintOrTutorialEvent)
{
    // With the box free, a busy hint box cannot be the reason why no request arrives below.
    world->GetHud()->hintBoxBusy = false;
    level->SetProperty("TutorialLevel", 2); // every player's kill would ask for a hint
    ceBug* runner = Pest("Runner", "runner");
    // The second argument separates this death from a player's kill: it picks other smoke colours
    // and leaves out the tutorial event and the hint.
    runner->Hit(10, true);
    EXPECT_EQ(runner->bugState, ceBug::kDying);
    EXPECT_EQ(Smoke(0x40100C08u), 120);
    EXPECT_EQ(Smoke(0x30807040u), 50);
    EXPECT_EQ(Smoke(0x3030C010u), 0);
    EXPECT_EQ(level->tutorialEvents.GetCount(), 0);
    EXPECT_EQ(world->GetHud()->hintRequests.GetCount(), 0);
    ceLight* flash = dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight"));
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->IsFlashing());

    // the same kill by the player: the tutorial level always hints, by class or with praise
    ceBug* other = Pest("Runner2", "runner");
    // Hit with false, the same class in the same level does ask for a hint. Either text is
    // accepted, because the choice between them is not fixed.
    other->Hit(10, false);
    ASSERT_EQ(world->GetHud()->hintRequests.GetCount(), 1);
    std::string hint = world->GetHud()->hintRequests[0]->textId.CStr();
    EXPECT_TRUE(hint == "HINT_BOX_GREATSHOT" || hint == "HINT_BOX_RUNNERKILL") << hint;
}

TEST_F(DamageTest, TheQueenSurvivesEveryHit)
{
    ceBug* queen = Pest("Queen", "bee_queen_actor");
    queen->shotPending = true;
    queen->Hit(100, false);
    // Even 100 points of damage leave health at 1, yet the pending shot is still cleared, so the
    // mark does not stay on a bug that cannot die.
    EXPECT_FLOAT_EQ(queen->health, 1);
    EXPECT_FALSE(queen->shotPending);
    EXPECT_NE(queen->bugState, ceBug::kDying);
}

TEST_F(DamageTest, TheRewardLevelPaysByClassOnlyWhileTheDayRuns)
{
    struct Case
    {
        const char* levelName;
        const char* bugClass;
        float dayTime;
        const char* text; // none: no reward
        float money;
    };
    // The second row has no day time left: the text still shows +$100, but LevelMoney stays at 10.
    // The last row is another level, where neither text nor money appears.
    const Case cases[] = {
        {"level_4_09", "caterpillar", 5, "+$100", 100}, {"level_4_09", "caterpillar", 0, "+$100", 0},
        {"level_4_09", "bumblebee", 5, "+$50", 50},     {"level_4_09", "runner", 5, "+$25", 25},
        {"level_4_08", "caterpillar", 5, nullptr, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        level->levelName = c.levelName;
        level->SetProperty("DayTime", c.dayTime);
        // Reset in every round, so the sums do not build up: 10 + 100 = 110 for the first row, 10
        // + 50 = 60 for the bumblebee. TrophyValue3 is not reset and is compared with its value
        // before the hit.
        level->SetProperty("LevelMoney", 10);
        float earned = Trophy("TrophyValue3");
        ceBug* pest = Pest((std::string("Pest") + std::to_string(n++)).c_str(), c.bugClass);
        pest->Hit(10, false);
        EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 10 + c.money) << c.bugClass << c.dayTime;
        EXPECT_FLOAT_EQ(Trophy("TrophyValue3"), earned + c.money);
        ceTextHolder* shown = nullptr;
        // The reward text has no known name, so it is looked for among the world's children.
        // Calling rfind with position 0 tests whether the text starts with "+$".
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceTextHolder* text = dynamic_cast<ceTextHolder*>(world->GetChild(i)))
                if (text->GetText() && std::string(text->GetText()->GetText().CStr()).rfind("+$", 0) == 0)
                    shown = text;
        if (!c.text)
        {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr) << c.bugClass;
        EXPECT_STREQ(shown->GetText()->GetText().CStr(), c.text);
        cVector3 above = pest->GetPosition();
        // Smaller z is higher: the pest is at z -1, so the text is expected at -7.
        above.z -= 6;
        EXPECT_LT(shown->GetTextPosition().DistanceSquared(above), 1e-6f);
        // A text left behind would be found in the last round, which expects none.
        world->DespawnBody(shown);
        world->DespawnBody(pest);
    }
}

TEST_F(DamageTest, AnEatenSeedIsThrownToTheSeedPlaceNearestToAPointNearTheDeath)
{
    Load({"SpawnEntity \"Near\" WAYPOINT", "SpawnEntity \"Far\" WAYPOINT", "SpawnEntity \"Path\" WAYPOINT"});
    cBody* near = dynamic_cast<cBody*>(world->FindEntity("Near"));
    cBody* far = dynamic_cast<cBody*>(world->FindEntity("Far"));
    cBody* path = dynamic_cast<cBody*>(world->FindEntity("Path"));
    // The death is at (10, 20, -1). Near is 2 away in x and y, Far is 70 and 60 away, and Path
    // lies directly below the pest.
    near->SetPosition(cVector3(12, 18, -2));
    far->SetPosition(cVector3(80, 80, -2));
    path->SetPosition(cVector3(10, 20, -2)); // nearest of all, but no seed place
    near->SetProperty("IsSeedPlace", 1);
    far->SetProperty("IsSeedPlace", 1);

    ceBug* hungry = Pest("Cat", "caterpillar");
    // The id of the eaten seed comes back as the sub index of the dropped one.
    hungry->eatenSeedId = 3;
    hungry->Hit(10, false);
    ceCollectible* seed = dynamic_cast<ceCollectible*>(world->FindEntity("seed_dropped"));
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->GetClassID(), ceCollectible::kSeed);
    EXPECT_EQ(seed->GetSubIndex(), 3);
    EXPECT_TRUE(seed->clickable);
    EXPECT_EQ(seed->targetObject, nullptr);
    cVector3 end = seed->endPosition;
    // The landing point may differ from the place by up to 3 on both axes, so x lies in 9 to 15
    // and y in 15 to 21. The height is exact, one unit above the place: -2 - 1 = -3.
    EXPECT_LE(std::abs(end.x - 12), 3);
    EXPECT_LE(std::abs(end.y - 18), 3);
    EXPECT_FLOAT_EQ(end.z, -3);

    // without a seed place the seed lies where the pest died, clickable all the same; nothing eaten, nothing
    near->SetProperty("IsSeedPlace", 0);
    far->SetProperty("IsSeedPlace", 0);
    // The next seed gets the same name, so the old one has to go before FindEntity can be trusted
    // to return the new one.
    world->DespawnBody(seed);
    ceBug* other = Pest("Cat2", "caterpillar");
    other->eatenSeedId = 5;
    other->Hit(10, false);
    seed = dynamic_cast<ceCollectible*>(world->FindEntity("seed_dropped"));
    ASSERT_NE(seed, nullptr);
    EXPECT_TRUE(seed->clickable);
    EXPECT_EQ(seed->GetPosition().DistanceSquared(other->GetPosition()), 0);
    world->DespawnBody(seed);
    Pest("Cat3", "caterpillar")->Hit(10, false);
    EXPECT_EQ(world->FindEntity("seed_dropped"), nullptr);
}
