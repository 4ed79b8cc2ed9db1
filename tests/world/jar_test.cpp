// Honey jars: the ride along the conveyor, filling and emptying, the honey display, saving and replaying in
// priority order, scoring with the mix bonuses, and saved values outside their ranges.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "core/cProperty.h"
#include "core/cSoundChannel.h"
#include "core/cTextData.h"
#include "game/cProfile.h"
#include "gui/cText.h"
#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "scene/cAnimatedObject.h"
#include "scene/cParticleSystem.h"
#include "scene/cSprite.h"
#include "tests/support/SavedScript.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceFlower.h"
#include "world/ceJar.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"
#include "world/ceWayPoint.h"

#include <memory>
#include <string>

// Runs honey jars through their life and checks the states, the money, the floating texts and the
// effects they leave behind. SetUp() loads the level and the world, then swaps the world's own
// jars, sparks and flash light for ones the tests hold pointers to. Tests move a jar with Run()
// and RunUntil() in steps of 0.01 s and fill it through Fill(), which adds portions without an
// update between them. Scores are read from the level and the profile, and the number of Texts()
// shows how often a jar was scored.
class JarTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        if (HasFailure()) return;
        // the level is loaded before its world, and the world's shared effects exist before its jars
        level = StartLevel(true);
        // Scores pay money only while the day lasts. With 0 here the money checks of these tests
        // would all read 0.
        level->SetProperty("DayTime", 1);
        Load();
        // the tests make their own jars, sparks and flash light in place of the world's
        for (const char* made : {"jar_mix", "jar_1", "jar_2", "jar_3", "ps_gravityspark", "ExplosionLight"})
            world->DespawnEntity(made);
        sparks = new cParticleSystem();
        // Scoring a jar releases 150 sparks. The longest test scores six jars, 900 sparks, so the
        // count of living ones never runs into this limit.
        sparks->SetParticleCount(1000);
        world->SpawnParticleHolder("ps_gravityspark", sparks);
        light = Spawn<ceLight>("ExplosionLight", "LIGHT");
        // A value of 12 makes a portion worth 12 / 5, cut to 2. Five portions therefore pay 10 and
        // not 12, the base of the totals expected in these tests.
        for (int kind = 0; kind < cGame::kFlowerKinds; kind++)
            game->GetFlower(kind)->SetProperty("Value", 12);
        Logged();
    }

    ceJar* Jar(const char* name) { return Spawn<ceJar>(name, "JAR"); }

    cBody* WayPoint(const char* name, float x, int id)
    {
        cBody* point = world->SpawnEntity(name, "WAYPOINT");
        point->SetPositionXYZ(x, 10, 0);
        // A jar finds its places by this id: jar index + 1 is its start point and jar index + 4
        // its filling place. An id of 0 is used for points that are merely passed.
        point->SetProperty("JarWaypointID", float(id));
        return point;
    }

    // the conveyor of order jar 1: its start point (id 2), one bend, its filling place (id 5), two more
    // points
    void BuildConveyor()
    {
        cBody* chain[] = {WayPoint("Start", 0, 2), WayPoint("Bend", 20, 0), WayPoint("Fill", 40, 5),
                          WayPoint("Out", 60, 0), WayPoint("End", 80, 0)};
        // Links each point to its successor, four links in all. The last point gets none, and that
        // is how a leaving jar knows it has reached the end.
        for (int i = 0; i + 1 < 5; i++)
            chain[i]->ConnectTo(chain[i + 1], false);
        WayPoint("OtherFill", 40, 4); // the filling place of jar 0, on no chain
    }

    // steps of 0.01 s until the jar reaches the state, at most the given seconds; the steps taken
    int RunUntil(ceJar* jar, int state, float seconds)
    {
        int steps = 0;
        // The step limit keeps a jar that never arrives from looping forever. The method then
        // returns the limit itself, so callers check for fewer steps than that: under 3000 for 30
        // s.
        while (jar->GetState() != state && steps < int(seconds * 100))
        {
            jar->Update(0.01f, 0.01f);
            steps++;
        }
        return steps;
    }

    void Run(ceJar* jar, int steps)
    {
        // 100 steps are one second. The jar alone is updated; lights and floating texts stand
        // still unless a test updates them itself.
        for (int i = 0; i < steps; i++)
            jar->Update(0.01f, 0.01f);
    }

    void Fill(ceJar* jar, std::initializer_list<int> kinds)
    {
        // No update runs between the portions, so a jar filled up here is scored at its next
        // update or by a sixth portion.
        for (int kind : kinds)
            jar->AddHoney(kind);
    }

    // the floating texts spawned so far, oldest first by name
    std::vector<ceTextHolder*> Texts()
    {
        std::vector<ceTextHolder*> texts;
        // The pointers still belong to the world. Texts that have been spawned stay in its list,
        // so tests compare the size before and after a step.
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceTextHolder* text = dynamic_cast<ceTextHolder*>(world->GetChild(i))) texts.push_back(text);
        return texts;
    }

    static int Alive(cParticleSystem* system)
    {
        int alive = 0;
        for (int i = 0; i < system->GetParticles().GetCount(); i++)
            alive += system->GetParticles()[i].alive;
        return alive;
    }

    cLevel* level = nullptr;
    // Both effects are made in SetUp() under the names of the world's own, so a jar that looks
    // them up by name meets these.
    cParticleSystem* sparks = nullptr;
    ceLight* light = nullptr;
};

TEST_F(JarTest, AnOrderJarRidesToItsFillingPlaceWaitsThereAndLeavesToTheEnd)
{
    BuildConveyor();
    ceJar* jar = Jar("jar_2");
    EXPECT_EQ(jar->GetState(), ceJar::kStanding);
    // Jar index 1 looks for the start point with id 2. Finding it places the jar there and parks
    // it; without one it would stay as it is.
    jar->SetJarType(1, 3);
    EXPECT_EQ(jar->GetState(), ceJar::kParked);
    EXPECT_EQ(jar->GetCurrentWayPoint(), world->FindEntity("Start"));
    EXPECT_FLOAT_EQ(jar->GetPosition().x, 0);
    ASSERT_NE(jar->GetJarModel(), nullptr);
    jar->Update(0.01f, 0.01f);
    EXPECT_TRUE(jar->GetJarModel()->IsFrozen()); // parked
    EXPECT_TRUE(jar->GetHoney()->IsFrozen());

    jar->SetState(ceJar::kMoving); // an order starts
    jar->Update(0.01f, 0.01f);
    EXPECT_FALSE(jar->GetJarModel()->IsFrozen());
    // Fewer than 3000 steps means the state was reached before the limit of 30 s ran out.
    EXPECT_LT(RunUntil(jar, ceJar::kFilling, 30), 3000);
    EXPECT_EQ(jar->GetTargetWayPoint(), world->FindEntity("Fill")); // id 5 = jar index 1 + 4
    EXPECT_NEAR(jar->GetPosition().x, 40, 0.25f);
    EXPECT_FLOAT_EQ(jar->GetSpeed(), 0);
    EXPECT_TRUE(jar->GetIcon()->IsVisible());
    EXPECT_EQ(jar->GetIcon()->GetFadeTarget(), 0xCFFFFFFFu);
    cVector3 waiting = jar->GetPosition();
    Run(jar, 100);
    // Another second passes without any movement, so the filling place is a real stop that ends
    // only when the jar is sent away.
    EXPECT_FLOAT_EQ(jar->GetPosition().x, waiting.x); // it waits to be filled
    Fill(jar, {3, 3});

    jar->SendAway();
    EXPECT_EQ(jar->GetState(), ceJar::kLeaving);
    EXPECT_EQ(jar->GetIcon()->GetFadeTarget(), 0x00FFFFFFu);
    Run(jar, 50);
    // The tolerance is a little more than one step of 0.01, so it does not matter whether the
    // first step already adds speed.
    EXPECT_NEAR(jar->GetSpeed(), 0.49f, 0.011f); // accelerating again from 0 over a second
    EXPECT_EQ(jar->GetCurrentWayPoint(), world->FindEntity("Fill"));
    EXPECT_LT(RunUntil(jar, ceJar::kParked, 30), 3000);
    EXPECT_NEAR(jar->GetPosition().x, 80, 0.25f);
    EXPECT_EQ(jar->GetCurrentWayPoint(), nullptr); // the end of the conveyor
    EXPECT_EQ(jar->GetLevel(), 0);                 // emptied
    EXPECT_EQ(jar->GetPortion(0), -1);

    // the same type again changes nothing; the next order jumps back to the start point
    jar->SetJarType(1, 3);
    EXPECT_NEAR(jar->GetPosition().x, 80, 0.25f);
    EXPECT_EQ(jar->GetState(), ceJar::kParked);
    // Moving out of the parked state after a finished ride begins a new one: the next update puts
    // the jar back at x = 0 and takes its first step from there.
    jar->SetState(ceJar::kMoving);
    jar->Update(0.01f, 0.01f);
    EXPECT_NEAR(jar->GetPosition().x, 0, 0.2f);
    EXPECT_EQ(jar->GetCurrentWayPoint(), world->FindEntity("Start"));
}

TEST_F(JarTest, AJarWithoutAStartPointStaysWhereItIs)
{
    ceJar* jar = Jar("jar_3");
    jar->SetPositionXYZ(5, 6, 7);
    // Jar index 2 needs a start point with id 3. The missing point is no error: the jar keeps its
    // place, and even the moving state changes nothing.
    jar->SetJarType(2, 1); // no way-point has the id 3
    EXPECT_EQ(jar->GetState(), ceJar::kStanding);
    jar->SetState(ceJar::kMoving);
    Run(jar, 50);
    EXPECT_FLOAT_EQ(jar->GetPosition().x, 5);
    EXPECT_EQ(jar->GetState(), ceJar::kMoving);
}

TEST_F(JarTest, TheMixedJarIsScoredOnceCappedAndEmptiedAfterFiveSeconds)
{
    ceJar* jar = Jar("jar_mix");
    jar->SetJarType(-1, -1);
    EXPECT_EQ(jar->GetState(), ceJar::kStanding);
    // The mixed jar has a fixed place of its own and needs no way-point, so this test builds no
    // conveyor.
    EXPECT_FLOAT_EQ(jar->GetPosition().x, 22.5f);
    Fill(jar, {0, 0, 0, 0, 0});
    jar->Update(0.01f, 0.01f);
    EXPECT_TRUE(jar->IsCapped());
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 10);
    // Together with the update above this makes 481 steps. The next 20 end at 5.01 s, so the two
    // checks lie on either side of the 5 s limit.
    Run(jar, 480); // 4.81 s shown
    EXPECT_EQ(jar->GetLevel(), 5);
    EXPECT_EQ(Texts().size(), 1u); // scored once
    Run(jar, 20);
    EXPECT_EQ(jar->GetLevel(), 0); // past 5 s
    EXPECT_FALSE(jar->IsCapped());
    EXPECT_FLOAT_EQ(jar->GetMixedTimer(), 0);

    // a portion arriving while the full jar is shown empties it at once and becomes its first
    Fill(jar, {1, 1, 1, 1, 1});
    jar->Update(0.01f, 0.01f);
    Run(jar, 100);
    // One second into the display the jar is capped and already paid. Making room for the new
    // portion must therefore not score it again, which the text count of 2 confirms.
    jar->AddHoney(4);
    EXPECT_EQ(jar->GetLevel(), 1);
    EXPECT_EQ(jar->GetPortion(0), 4);
    EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(JarTest, APortionOfferedToAFullUncappedJarScoresItFirst)
{
    ceJar* jar = Jar("jar_mix");
    jar->SetJarType(-1, -1);
    // No update has run yet, so the sixth portion finds a full jar that is not scored. AddHoney()
    // has to score and empty it before storing the new kind, or the finished mix would be lost.
    Fill(jar, {2, 2, 2, 2, 2, 6}); // the sixth in the step that filled it
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 10);
    EXPECT_EQ(jar->GetLevel(), 1);
    EXPECT_EQ(jar->GetPortion(0), 6);
    // The jar now holds a single portion, so this update has nothing to score.
    jar->Update(0.01f, 0.01f);
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(JarTest, TheHoneyDisplayAimsAtATwoTenthsStepAndSettlesOnlyWhenEmpty)
{
    ceJar* jar = Jar("jar_mix");
    jar->SetJarType(-1, -1);
    Fill(jar, {1, 2});
    Run(jar, 1000);
    // Each of the five portions raises the target by 0.2, so two give 0.4. Ten seconds leave the
    // display time to close in on it.
    EXPECT_NEAR(jar->GetDisplayLevel(), 0.4f, 1e-3f);
    jar->Empty();
    Run(jar, 1000);
    float settled = jar->GetDisplayLevel();
    EXPECT_GT(settled, 0.0f);
    EXPECT_LE(settled, 0.05f); // it stops updating once within 0.05 of an empty jar's 0
    Run(jar, 100);
    // Compared for exact equality, since the display must have stopped and not merely be creeping
    // on.
    EXPECT_EQ(jar->GetDisplayLevel(), settled);
}

TEST_F(JarTest, OnlyTheConveyorJarScrollsTheBelt)
{
    BuildConveyor();
    // The third jar gets a start of its own with id 3 and joins the same chain at its bend.
    WayPoint("Start3", 0, 3)->ConnectTo(world->FindEntity("Bend"), false);
    cMaterial* belt =
        cRenderer::GetRenderer()->GetResourceManager()->GetMaterial("SYSTEM/a_conveyor_01", false);
    ASSERT_NE(belt, nullptr);
    // A known offset shows whether a jar has touched the material. Starting from 0.5 also makes a
    // small step in either direction visible.
    belt->GetStage(0).textureMatrix.m[8] = 0.5f;
    ceJar* second = Jar("jar_2");
    // Jar index 1 rides the same conveyor, yet 20 steps of it must leave the offset untouched. Two
    // jars moving the one shared material would scroll it twice as fast.
    second->SetJarType(1, 1);
    second->SetState(ceJar::kMoving);
    Run(second, 20);
    EXPECT_FLOAT_EQ(belt->GetStage(0).textureMatrix.m[8], 0.5f);
    ceJar* third = Jar("jar_3");
    third->SetJarType(2, 1);
    third->SetState(ceJar::kMoving);
    third->Update(0.01f, 0.01f); // speed 0.01, one unit of direction
    EXPECT_EQ(belt->GetStage(0).textureTransformFlags, 2u);
    // The expected shift is 0.01 speed times 0.15 times 0.01 s, or 0.000015, so the tolerance has
    // to be far smaller than that for the check to mean anything.
    EXPECT_NEAR(belt->GetStage(0).textureMatrix.m[8], 0.5f - 0.01f * 0.15f * 0.01f, 1e-7f);
}

TEST_F(JarTest, ASavedJarReplaysInPriorityOrderAndShowsItsDimmedIconAndCap)
{
    BuildConveyor();
    ceJar* jar = Jar("jar_2");
    jar->SetJarType(1, 3);
    // Sets the state directly and skips the ride, so the way-points have to be named by hand below
    // before the jar is saved.
    jar->SetState(ceJar::kFilling);
    Fill(jar, {3, 3, 3, 3, 3});
    jar->Update(0.01f, 0.01f); // scored and capped
    jar->SetStringProperty("Save_CurrentWaypoint", "Bend");
    jar->SetStringProperty("Save_TargetWaypoint", "Fill");
    std::string saved = jar->SaveScript("\t", false).CStr();
    size_t at = 0;
    // Jar index and flower type must come first because giving the type resets the state, and a
    // state replayed before it would be lost. The closing quote in each name prevents a match with
    // a longer name that begins the same way.
    for (const char* name : {"Save_JarIndex\"", "Save_FlowerIndex\"", "Save_State\"", "Save_DiscreteLevel\"",
                             "Save_CurrentWaypoint\"", "Save_TargetWaypoint\""})
    {
        size_t found = saved.find(name);
        ASSERT_NE(found, std::string::npos) << name;
        EXPECT_GT(found, at) << name << " in\n" << saved;
        at = found;
    }

    ceJar* copy = Jar("copy");
    RunSaved(cInterpreter::Get(), copy, saved);
    EXPECT_EQ(copy->GetJarIndex(), 1);
    EXPECT_EQ(copy->GetFlowerType(), 3);
    EXPECT_EQ(copy->GetState(), ceJar::kFilling); // restored after the type reset it
    EXPECT_EQ(copy->GetLevel(), 5);
    EXPECT_EQ(copy->GetPortion(4), 3);
    EXPECT_TRUE(copy->IsCapped());
    EXPECT_EQ(copy->GetCurrentWayPoint(), world->FindEntity("Bend"));
    EXPECT_EQ(copy->GetTargetWayPoint(), world->FindEntity("Fill"));
    EXPECT_TRUE(copy->GetIcon()->IsVisible());
    // The dimmed alpha of 0x40, against 0xCF while waiting, shows that this order is already done.
    EXPECT_EQ(copy->GetIcon()->GetFadeTarget(), 0x40FFFFFFu);
    EXPECT_FLOAT_EQ(copy->GetPosition().x, jar->GetPosition().x);
    // a capped jar is not scored again
    size_t texts = Texts().size();
    copy->Update(0.01f, 0.01f);
    EXPECT_EQ(Texts().size(), texts);

    // a way-point name no child has gives none
    copy->SetStringProperty("Save_CurrentWaypoint", "Nowhere");
    EXPECT_EQ(copy->GetCurrentWayPoint(), nullptr);
}

TEST_F(JarTest, SavedValuesOutsideTheirRangesLoadWithoutWritingPastThePortions)
{
    ceJar* jar = Jar("jar_1");
    // The portion kind is stored without a check while the flower type is refused, so a loaded jar
    // can hold a kind that has no prototype. The level is held between 0 and 5: -3 becomes 0, and
    // 8 further down becomes 5.
    RunSaved(cInterpreter::Get(), jar,
             "\tsp \"Save_JarIndex\" 0\r\n\tsp \"Save_FlowerIndex\" 9\r\n\tsp \"Save_DiscreteLevel\" -3\r\n"
             "\tsp \"Save_HoneyIndices0\" 9\r\n");
    int refusals = 0;
    for (const std::string& line : Logged())
        refusals += line.find("jar_1[JAR]: Warning: Cannot give the jar the flower type 9.") == 0;
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(jar->GetFlowerType(), -2); // refused: no model, no catalogue entry
    EXPECT_EQ(jar->GetJarModel(), nullptr);
    EXPECT_EQ(jar->GetLevel(), 0);
    jar->SetProperty("Save_DiscreteLevel", 8);
    EXPECT_EQ(jar->GetLevel(), 5);
    // Raising the level this way names no kinds. Portions 1 to 3 keep their -1, and the portion
    // added next becomes the fifth.
    jar->SetProperty("Save_DiscreteLevel", 4);
    jar->AddHoney(
        1); // the saved kind 9 and three empty portions stay: a kind without a prototype pays nothing
    jar->SetJarType(-1, -1);
    jar->Update(0.01f, 0.01f);
    EXPECT_TRUE(jar->IsCapped());
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 2 * 2); // distinct 3 (9, -1, 1) doubles the one 12 / 5
}

TEST_F(JarTest, EachMixPaysItsBonusWithItsColoursSpotsAndFlash)
{
    for (int i = 0; i < 6; i++)
        Spawn<ceFlower>("Place", "FLOWER");
    struct Case
    {
        int flowerType;
        std::vector<int> kinds;
        int total;
        int spots; // -1: no "bonusspot" line
        const char* bonusId;
        const char* bonusLine;
        const char* moneyLine;
        uint32_t lightColour;
        float intensity;
        int distinct;
    };
    // Up to two kinds pay 5 times 2 = 10. From the third kind on the factor is the number of kinds
    // less one: 3 kinds pay 20, 4 pay 30 and 5 pay 40. A mixed jar also opens as many bonus spots
    // as its factor, while an order jar opens none.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0}, 10, -1, nullptr, "", "\n#Ca#ca$#C0#c0", 0xFFFFC040u, 4, 1},
        {-1, {0, 0, 0, 0, 0}, 10, 1, nullptr, "", "\n#Ca#ca$#C0#c0", 0xFFFFC040u, 4, 1},
        {-1, {0, 1, 0, 1, 1}, 10, 1, nullptr, "", "\n#Ca#ca$#C0#c0", 0xFFFFC040u, 4, 2},
        {-1, {0, 1, 2, 0, 1}, 20, 2, "SCORE_DELICIOUSBONUS", "\n#Cc", "\n#Ca#ca$#Cc#c0", 0xFF00FFFFu, 4, 3},
        {-1, {0, 1, 2, 3, 0}, 30, 3, "SCORE_PREMIUMBONUS", "\n#Cm", "\n#Ca#ca$#Cm#c0", 0xFFFF00FFu, 5, 4},
        {-1, {0, 1, 2, 3, 4}, 40, 4, "SCORE_UNBVBBONUS", "\n#Cr", "\n#Ca#ca$#Cr#c0", 0xFFFF0000u, 6, 5},
    };
    cProfile* profile = game->GetProfile();
    float money = 0, mixMoney = 0, mixMade = 0, orderMoney = 0, jars = 0, earned = 0;
    for (const Case& c : cases)
    {
        std::string label = std::to_string(c.flowerType) + "/" + std::to_string(c.distinct);
        const cNamedList& places = cInterpreter::Get()->GetGroup("Flowers")->GetMembers();
        // Clears the spots of the case before. They would otherwise be counted again below and
        // could leave too few free flowers for the four spots of the last case.
        for (int i = 0; i < places.GetCount(); i++)
            static_cast<ceFlower*>(static_cast<cModule*>(places[i]))->instantIndex = -1;
        // The texts of earlier cases are still in the world, so the number is taken here and the
        // difference checked.
        size_t texts = Texts().size();
        ceJar* jar = Jar(c.flowerType == -1 ? "jar_mix" : "jar_1");
        jar->SetJarType(c.flowerType == -1 ? -1 : 0, c.flowerType);
        jar->SetPositionXYZ(3, 4, -5);
        for (int kind : c.kinds)
            jar->AddHoney(kind);
        // Sparks of earlier cases may still be alive, since their system is not updated here. The
        // check below therefore uses the increase.
        int sparked = Alive(sparks);
        jar->Update(0.01f, 0.01f);

        // The level and the profile add up over the cases, so the expected sums have to grow along
        // with them. After the second case the money stands at 20, of which 10 is mix money.
        money += float(c.total);
        earned += float(c.total);
        jars += 1;
        if (c.flowerType == -1)
        {
            mixMoney += float(c.total);
            mixMade += 1;
        }
        else
            orderMoney += float(c.total);
        EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), money) << label;
        EXPECT_FLOAT_EQ(level->GetProperty("Stat_MixMoney"), mixMoney) << label;
        EXPECT_FLOAT_EQ(level->GetProperty("Stat_MixMade"), mixMade) << label;
        EXPECT_FLOAT_EQ(level->GetProperty("Stat_OrderMoney"), orderMoney) << label;
        EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue2"), jars) << label;
        EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue3"), earned) << label;
        EXPECT_STREQ(level->tutorialEvents[level->tutorialEvents.GetCount() - 1]->CStr(),
                     c.flowerType == -1 ? "HINT_ARROW_FILLMIXJAR" : "HINT_ARROW_FILLORDER");

        int spots = 0;
        for (int i = 0; i < places.GetCount(); i++)
            spots += static_cast<ceFlower*>(static_cast<cModule*>(places[i]))->instantIndex >= 0;
        EXPECT_EQ(spots, c.spots < 0 ? 0 : c.spots) << label;

        // the floating text: rising from above the jar, in the score's colours; each new spot shows its own
        ASSERT_EQ(Texts().size(), texts + 1 + (c.spots < 0 ? 0 : c.spots)) << label;
        std::string expected = GetText("SCORE_COMPLETED").CStr();
        if (c.bonusId) expected += std::string(c.bonusLine) + GetText(c.bonusId).CStr();
        expected += std::string(c.moneyLine) + std::to_string(c.total);
        ceTextHolder* holder = nullptr;
        // The first three cases produce the same words, so an older text may match as well. The
        // loop keeps the last match, and the height checked next would give away one that has
        // already risen.
        for (ceTextHolder* text : Texts())
            if (text->GetState() == ceTextHolder::kAppearing &&
                std::string(text->GetText()->GetText().CStr()) == expected)
                holder = text;
        ASSERT_NE(holder, nullptr) << label;
        EXPECT_FLOAT_EQ(holder->GetTextPosition().z, -5 - 6);
        holder->Update(0.5f, 0.5f);
        EXPECT_FLOAT_EQ(holder->GetTextPosition().z, -5 - 6 - 0.5f) << label; // a unit a second upward
        EXPECT_FLOAT_EQ(holder->GetText()->charHeight, 2.5f * 1.5f);          // zooming in

        // the flash at the jar, at its peak after 0.225 s
        EXPECT_FLOAT_EQ(light->GetPosition().x, 3);
        // The flash starts with the score, so its colour and strength are read only after the
        // light has been moved on to its peak.
        light->Update(0.01f, 0.225f);
        EXPECT_EQ(light->GetLight()->colour, c.lightColour) << label;
        EXPECT_NEAR(light->GetLight()->intensity, c.intensity, 1e-3f) << label;
        EXPECT_NEAR(light->GetLight()->radius, 15, 1e-2f) << label;
        EXPECT_EQ(Alive(sparks) - sparked, 150) << label;
        if (c.flowerType != -1)
        {
            EXPECT_EQ(jar->GetIcon()->GetFadeTarget(), 0x40FFFFFFu); // the order jar shows it is done
        }
        // Each case spawns its jar under one of two names, so the old one goes before the name is
        // used again.
        world->DespawnBody(jar);
    }
    // This is the largest number of kinds in one jar, not a count of jars: a single jar of five
    // kinds gives the same 5 in the next test.
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue4"), 5);
}

TEST_F(JarTest, ScoringAfterTheDayCountsTrophiesAndFlashesButPaysNothing)
{
    // A day time of 0 is the one difference from a paying score; jar and portions match the best
    // mix above, which would bring 40.
    level->SetProperty("DayTime", 0);
    cProfile* profile = game->GetProfile();
    ceJar* jar = Jar("jar_mix");
    jar->SetJarType(-1, -1);
    Fill(jar, {0, 1, 2, 3, 4});
    jar->Update(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue2"), 1);
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue4"), 5);
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue3"), 0);
    for (const char* property : {"LevelMoney", "Stat_MixMoney", "Stat_MixMade", "Stat_OrderMoney"})
        EXPECT_FLOAT_EQ(level->GetProperty(property), 0) << property;
    ASSERT_EQ(Texts().size(), 1u); // spawned, never shown
    EXPECT_EQ(Texts()[0]->GetState(), ceTextHolder::kIdle);
    EXPECT_TRUE(light->IsFlashing());
    EXPECT_EQ(Alive(sparks), 150);
    light->Update(0.01f, 0.225f);
    EXPECT_EQ(light->GetLight()->colour, 0xFFFF0000u);
}

// the jar's parts from model files of the test's own data folder: two triangles, the glass and the label
class JarModelTest : public JarTest
{
protected:
    void SetUp() override
    {
        // The folder and its model files have to be there before the base SetUp(), which loads the
        // world and its jars.
        folder = std::make_unique<ScratchFolder>("ostra_jars_",
                                                 std::initializer_list<const char*>{"Data/Models/Props"});
        // The four parts share one shape. Its first triangle belongs to the cluster "glass" and
        // its second to "label", which lets a test check the two materials separately.
        for (const char* name : {"jar_mix", "jar_04", "honey", "jar_cap"})
            std::ofstream(folder->Path() / "Data/Models/Props" / (std::string(name) + ".v3dt"),
                          std::ios::binary)
                << "*MESH Glass\r\n*PARENT Scene_Root\r\n*VERTICES 4\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n"
                   "*NORMALS\r\n0 0 1\r\n*INDICES 2\r\n0 1 2\r\n2 1 3\r\n"
                   "*CLUSTER glass\r\n0\r\n*CLUSTER label\r\n1\r\n";
        // the honey's fill: a bone rising over 50 frames (3.333 s)
        std::ofstream(folder->Path() / "Data/Models/Props/honey.v3dt", std::ios::app | std::ios::binary)
            << "*ROOT Level\r\n*PARENT Scene_Root\r\n";
        // At 15 frames a second the key at frame 50 lies at 3.333 s. The animation time of this
        // bone is what shows how full the jar looks.
        std::ofstream(folder->Path() / "Data/Models/Props/honey.vant", std::ios::binary)
            << "*ROOT Level\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 50 0 0 -3\r\n";
        JarTest::SetUp();
    }
    void TearDown() override
    {
        // The world goes first and its folder after it, so nothing loses its files while still in
        // use.
        JarTest::TearDown();
        folder.reset();
    }

    static cModel* Mesh(cAnimatedObject* part)
    {
        // Gives null for a missing part, node or model, so a failed load ends in the caller's
        // assertion and not in a crash.
        cBone* node = part ? part->FindNode("Glass") : nullptr;
        return node && node->GetModelCount() > 0 ? node->GetModel(0) : nullptr;
    }

    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(JarModelTest, TheJarModelFollowsTheTypeAndLightsUpWhileHovered)
{
    ceJar* jar = Jar("jar_2");
    jar->SetJarType(1, 3);
    cModel* glass = Mesh(jar->GetJarModel());
    ASSERT_NE(glass, nullptr); // "Props/jar_04" for flower type 3
    EXPECT_EQ(glass->GetColor(), 0xA0A0A0A0u);
    int label = glass->FindSlot("label");
    ASSERT_GE(label, 0);
    EXPECT_STREQ(glass->GetSlotMaterialName(label).CStr(), "SYSTEM/lighted");
    EXPECT_STRNE(glass->GetSlotMaterialName(glass->FindSlot("glass")).CStr(), "SYSTEM/lighted");

    // Hovering is tested in the filling state, where an order jar waits to be clicked.
    jar->SetState(ceJar::kFilling);
    jar->SetHovered(); // as the world's update does while the pick ray picks the jar
    jar->Update(0.01f, 0.01f);
    EXPECT_EQ(glass->GetFadeTarget(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(glass->GetFadeDuration(), 0.2f);
    // No new SetHovered() call comes before this update, so the jar has to fall back to its
    // resting colour by itself.
    jar->Update(0.01f, 0.01f); // the flag lasted one update
    EXPECT_EQ(glass->GetFadeTarget(), 0xA0A0A0A0u);

    // never on the menu's backdrop
    jar->SetJarType(-1, -1);
    // The new type brings a new model, so the old mesh pointer must not be used any more and is
    // fetched again.
    glass = Mesh(jar->GetJarModel());
    ASSERT_NE(glass, nullptr);
    level->SetStringProperty("Type", "menu");
    jar->SetHovered();
    jar->Update(0.01f, 0.01f);
    EXPECT_EQ(glass->GetFadeTarget(), 0u); // still the colour it was given, no fade
    EXPECT_EQ(glass->GetColor(), 0xA0A0A0A0u);
}

TEST_F(JarModelTest, HoneyAndCapShowWhatTheJarHoldsAndThePartsAreNeverSaved)
{
    ceJar* jar = Jar("jar_mix");
    jar->SetJarType(-1, -1);
    cModel* honey = Mesh(jar->GetHoney());
    cModel* cap = Mesh(jar->GetCap());
    ASSERT_TRUE(honey && cap);
    EXPECT_EQ(honey->GetColor(), 0x0EFFFFFFu);
    EXPECT_EQ(cap->GetColor(), 0x0EFFFFFFu);
    EXPECT_FLOAT_EQ(jar->GetHoney()->GetAnimationTime(), 0);
    jar->AddHoney(2);
    jar->Update(0.01f, 0.01f);
    EXPECT_EQ(honey->GetFadeTarget(), 0xFFFFFFFFu);
    jar->AddHoney(2);
    Run(jar, 1000); // two portions: the display at 0.4 shows a fifth of the fill's 3.333 s
    // The display range from 0.2 to 1 is spread over the whole animation. At 0.4 that is 0.2 /
    // 0.8, a quarter of it, or about 0.833 s.
    EXPECT_NEAR(jar->GetHoney()->GetAnimationTime(), (0.4f - 0.2f) * 10 / 15 / 0.8f * 5, 1e-3f);
    Fill(jar, {2, 2, 2});
    Run(jar, 100);
    EXPECT_EQ(cap->GetFadeTarget(), 0xFFFFFFFFu); // full and capped
    jar->Empty();
    // Empty() starts the cap's fade itself. The honey's fade waits for the next update.
    EXPECT_EQ(cap->GetFadeTarget(), 0x00FFFFFFu);
    jar->Update(0.01f, 0.01f); // the honey sinks from where the display stands
    EXPECT_EQ(honey->GetFadeTarget(), 0x0EFFFFFFu);

    std::string saved = jar->SaveScript("\t", true).CStr();
    EXPECT_EQ(saved.find(">"), std::string::npos) << saved; // no block of a child
}

// the conveyor's sounds from the sample garden, in a data folder of the test's own
class JarSoundTest : public JarTest
{
protected:
    void SetUp() override
    {
        // The sound files are copied before the base SetUp() for the same reason as model files:
        // they must be in place when the world loads.
        folder = std::make_unique<ScratchFolder>("ostra_conveyor_",
                                                 std::initializer_list<const char*>{"Data/Audio/sfx"});
        for (const char* name :
             {"item_conveyor_loop2.ogg", "item_conveyor_start.ogg", "item_conveyor_stop.ogg"})
            std::filesystem::copy_file(std::filesystem::path(OSTRA_BUILD_DIR) / "Data/Audio/sfx" / name,
                                       folder->Path() / "Data/Audio/sfx" / name);
        JarTest::SetUp();
    }
    void TearDown() override
    {
        JarTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(JarSoundTest, OnlyTheConveyorJarRunsTheConveyorSounds)
{
    // Jar index 2 uses the ids 3 and 6, and jar index 1 the ids 2 and 5. The two get separate
    // tracks of 30 units, so they differ in nothing but their index.
    WayPoint("Start3", 0, 3)->ConnectTo(WayPoint("Fill3", 30, 6), false);
    WayPoint("Start2", 0, 2)->ConnectTo(WayPoint("Fill2", 30, 5), false);
    ceJar* second = Jar("jar_2");
    ceJar* third = Jar("jar_3");
    second->SetJarType(1, 1);
    third->SetJarType(2, 1);
    for (ceJar* jar : {second, third})
        jar->SetState(ceJar::kMoving);

    // Half a second of riding would be long enough to start a loop, so the missing channel is due
    // to the jar and not to the time.
    Run(second, 50);
    EXPECT_EQ(second->GetLoopChannel(), nullptr);
    EXPECT_FALSE(second->IsConveyorStarted());

    third->Update(0.01f, 0.01f);
    cSoundChannel* loop = third->GetLoopChannel();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->IsPlaying());
    EXPECT_TRUE(third->IsConveyorStarted()); // cruising: the start sound played
    Run(third, 49);
    // 50 updates have run but the level is 0.49, so the update that started the loop did not raise
    // it yet.
    EXPECT_NEAR(third->GetConveyorSoundLevel(), 0.49f, 1e-4f); // rising by the step
    EXPECT_FLOAT_EQ(loop->GetLevel(), third->GetConveyorSoundLevel());
    Run(third, 200);
    // The level would be well past 1 after 250 updates, so this also checks that it is held there.
    EXPECT_FLOAT_EQ(third->GetConveyorSoundLevel(), 1);
    RunUntil(third, ceJar::kFilling, 30);
    EXPECT_FALSE(third->IsConveyorStarted()); // the stop sound played on the approach
    // The fade-out begins with the approach, before the jar stands still, so the level is already
    // below full on arrival.
    EXPECT_LT(third->GetConveyorSoundLevel(), 1);
}
