// The tutorial: the events that move its lessons on and close the arrow they answer, and the step that shows
// the next arrow or hint box once a second, on the flower tests' garden with a started level.
#include "tests/world/FlowerFixture.h"

#include "base/cMemoryPool.h"
#include "core/cTextData.h"
#include "render/cRenderer.h"
#include "world/ceJar.h"
#include "world/ceTextHolder.h"

#include <string>
#include <vector>

namespace
{
// Checks the tutorial through the five level properties that hold its progress: a stage and one
// counter per lesson. A test sets these, arranges flowers, items or jars, and then either sends an
// event id straight to the level or runs level updates until the timed step is due. The outcome is
// read from the same properties, from the arrow the level holds and from the hint boxes queued on
// the HUD. Arrow and queue outlast a step, so a test has to close the arrow and drain the boxes
// before it can expect the next ones.
cVector3 Plus(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

class TutorialTest : public FlowerTest
{
protected:
    // Extends the flower fixture's definitions instead of replacing them, so the inherited garden
    // still loads. The two added entries give the picking lesson a seed item and the last stage a
    // rest item to point at.
    std::map<std::string, std::string> Definitions() const override
    {
        auto definitions = FlowerTest::Definitions();
        definitions["seeds_1"] = "sp \"ItemClass\" \"seed\"\r\nsp \"ItemLevel\" 1\r\n" + kBox;
        definitions["hive_w1_rest"] = "sp \"ItemClass\" \"rest\"\r\n" + kBox;
        return definitions;
    }

    void SetUp() override
    {
        FlowerTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // next line could use a world that was never built.
        if (HasFailure()) return;
        hud = world->GetHud();
        hud->SetMode(3);
    }

    // Writes all five properties on each call, with omitted counters going to 0, so nothing
    // carries over from an earlier stage. Stage(1, 2) means stage 1, planting 2 and the other
    // three lessons at 0.
    void Stage(int stage, int planting = 0, int watering = 0, int honey = 0, int powerUp = 0)
    {
        level->SetProperty("TutorialLevel", float(stage));
        level->SetProperty("CompletionLevel_Planting", float(planting));
        level->SetProperty("CompletionLevel_WateringThrowing", float(watering));
        level->SetProperty("CompletionLevel_Honey", float(honey));
        level->SetProperty("CompletionLevel_PowerUp", float(powerUp));
    }
    std::vector<int> Values()
    {
        return {int(level->GetProperty("TutorialLevel")), int(level->GetProperty("CompletionLevel_Planting")),
                int(level->GetProperty("CompletionLevel_WateringThrowing")),
                int(level->GetProperty("CompletionLevel_Honey")),
                int(level->GetProperty("CompletionLevel_PowerUp"))};
    }
    // the hint boxes asked for since the last call, as kind and text id
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> boxes;
        for (int i = 0; i < hud->hintRequests.GetCount(); i++)
        {
            boxes.push_back(std::to_string(hud->hintRequests[i]->kind) + " " +
                            hud->hintRequests[i]->textId.CStr());
            delete hud->hintRequests[i];
        }
        hud->hintRequests.Clear();
        hud->hintBoxBusy = false;
        return boxes;
    }
    // Counts living text holders in the whole world, not just the one the level points to, so a
    // stray second arrow would show up. Killed holders can still be among the children and are
    // left out.
    int Texts()
    {
        int n = 0;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (world->GetChild(i)->GetType() == "TEXTHOLDER" &&
                !static_cast<cBody*>(world->GetChild(i))->IsKilled())
                n++;
        return n;
    }
    // level updates, after the transform pass that places what the test moved
    void Steps(int n, float dt = 0.01f)
    {
        world->UpdateTransform(cMatrix4(), true);
        for (int i = 0; i < n; i++)
            level->Update(dt);
    }
    ceFlower* Place(const char* name, int state, const cVector3& at)
    {
        ceFlower* place = Spawn<ceFlower>(name, "FLOWER");
        place->state = state;
        place->SetPosition(at);
        return place;
    }
    static void MakeThirsty(ceFlower* place)
    {
        place->state = ceFlower::Growing;
        place->waterTimer = place->waterTimerMax = 10;
        place->waterMidTimer = 0;
        place->compostLeft = 0;
    }
    ceJar* Jar(const char* name) { return dynamic_cast<ceJar*>(world->FindEntity(name)); }
    // Empties the jar first, so the portions are an exact total and not an addition to what an
    // earlier row left.
    static void Fill(ceJar* jar, int portions)
    {
        jar->Empty();
        for (int i = 0; i < portions; i++)
            jar->AddHoney(1);
    }
    void ExpectArrow(const char* textId, const cVector3& at)
    {
        ceTextHolder* arrow = level->tutorialArrow;
        // The assertion returns from this helper only, which prevents the null access below; the
        // calling test carries on after the failure.
        ASSERT_NE(arrow, nullptr) << textId;
        EXPECT_STREQ(level->tutorialArrowText.CStr(), textId);
        EXPECT_NEAR(arrow->GetTextPosition().x, at.x, 1e-4f) << textId;
        EXPECT_NEAR(arrow->GetTextPosition().y, at.y, 1e-4f) << textId;
        EXPECT_NEAR(arrow->GetTextPosition().z, at.z, 1e-4f) << textId;
    }

    cGameInterface* hud = nullptr;
};
} // namespace

TEST_F(TutorialTest, EventsMoveTheLessonsOnByStageAndCounter)
{
    ceJar* order = Jar("jar_3");
    ASSERT_NE(order, nullptr);
    const struct
    {
        // The before and after vectors use the order in which Values() returns the properties, so
        // the two can be compared directly.
        std::vector<int> before; // stage, planting, watering, honey, power-up
        const char* id;
        int portions; // of "jar_3"
        std::vector<int> after;
        std::vector<std::string> boxes;
    } rows[] = {
        // stage 0 counts the planting lesson only, silently
        {{0, 0, 0, 0, 0}, "HINT_ARROW_PICKSEED", 0, {0, 1, 0, 0, 0}, {}},
        {{0, 1, 0, 0, 0}, "HINT_ARROW_PLANT", 0, {0, 2, 0, 0, 0}, {}},
        {{0, 2, 0, 0, 0}, "HINT_ARROW_PLANTMORE", 0, {0, 3, 0, 0, 0}, {}},
        {{0, 0, 0, 0, 0}, "HINT_ARROW_WATER", 0, {0, 0, 0, 0, 0}, {}},
        {{1, 2, 0, 0, 0}, "HINT_ARROW_PLANTMORE", 0, {1, 3, 0, 0, 0}, {"1 HINT_BOX_GREATJOB"}},
        // too early and too late
        {{1, 0, 0, 0, 0}, "HINT_ARROW_PLANT", 0, {1, 0, 0, 0, 0}, {}},
        {{1, 2, 0, 0, 0}, "HINT_ARROW_PLANT", 0, {1, 2, 0, 0, 0}, {}},
        {{1, 3, 0, 0, 0}, "HINT_ARROW_PICKSEED", 0, {1, 3, 0, 0, 0}, {}},
        {{1, 0, 0, 0, 0}, "HINT_ARROW_WATER", 0, {1, 0, 1, 0, 0}, {"4 HINT_BOX_MORETASKS"}},
        {{1, 0, 1, 0, 0}, "HINT_ARROW_WITHERED", 0, {1, 0, 2, 0, 0}, {}},
        {{1, 0, 2, 0, 0}, "HINT_ARROW_COLLECTSEED", 0, {1, 0, 3, 0, 0}, {}},
        {{1, 0, 0, 0, 0}, "HINT_ARROW_NECTAR", 0, {1, 0, 0, 1, 0}, {}},
        {{1, 0, 0, 1, 0}, "HINT_ARROW_FILLMIXJAR", 0, {1, 0, 0, 2, 0}, {}},
        {{1, 0, 0, 3, 0}, "HINT_ARROW_FILLORDER", 5, {1, 0, 0, 4, 0}, {}},
        {{1, 0, 0, 2, 0}, "HINT_ARROW_FILLORDER", 4, {1, 0, 0, 2, 0}, {"2 HINT_BOX_ORDERFAILED"}},
        {{1, 0, 0, 1, 0}, "HINT_ARROW_FILLORDER", 5, {1, 0, 0, 1, 0}, {}},
        {{1, 0, 0, 0, 0}, "HINT_ARROW_POWERUP", 0, {1, 0, 0, 0, 1}, {}},
        {{5, 0, 0, 0, 0}, "HINT_ARROW_REST", 0, {0, 0, 0, 0, 0}, {"0 HINT_BOX_REST"}},
        {{1, 0, 0, 0, 0}, "HINT_ARROW_REST", 0, {1, 0, 0, 0, 0}, {}},
        {{3, 0, 0, 0, 0}, "HINT_ARROW_WEED", 0, {3, 0, 0, 0, 0}, {}},
        {{2, 0, 0, 0, 0}, "HINT_ARROW_PEST", 0, {2, 0, 0, 0, 0}, {}},
        {{2, 0, 0, 0, 0}, "HINT_ARROW_PICKSEED", 0, {2, 0, 0, 0, 0}, {}},
    };
    // Rows don't depend on each other: progress and jar are set anew, and the Boxes() call before
    // the event throws away requests left over. For example, the order event at honey 3 with 5
    // portions gives honey 4 and no box, while at honey 2 with 4 portions it leaves the counter
    // and asks for the failure box.
    for (const auto& row : rows)
    {
        Stage(row.before[0], row.before[1], row.before[2], row.before[3], row.before[4]);
        Fill(order, row.portions);
        Boxes();
        level->OnTutorialEvent(row.id);
        EXPECT_EQ(Values(), row.after) << row.id << " at stage " << row.before[0];
        EXPECT_EQ(Boxes(), row.boxes) << row.id << " at stage " << row.before[0];
    }
    // without the order jar the order's event changes nothing
    world->DespawnEntity("jar_3");
    // The pointer to the order jar is dead from here on, so progress is set without refilling it.
    // Honey 2 is a count at which the event did react while the jar existed.
    Stage(1, 0, 0, 2, 0);
    level->OnTutorialEvent("HINT_ARROW_FILLORDER");
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 0, 2, 0}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TutorialTest, OneArrowAtATimeStaysUntilItsOwnEventClosesIt)
{
    cInterpreter::Get()->GetTexts().InsertByName(NEW cTextData("HINT_ARROW_PICKSEED", "Pick a seed"));
    ceItem* seeds = Item("seeds_1");
    ASSERT_NE(seeds->GetReferenceNode(), nullptr);
    flower->SetPosition(cVector3(30, 40, 0));
    Stage(1);
    Steps(1);
    // Read after Steps, whose transform pass has brought the node's world position up to date.
    cVector3 node = seeds->GetReferenceNode()->GetWorldPosition();
    ExpectArrow("HINT_ARROW_PICKSEED", Plus(node, cVector3(-1.5f, 0, -5)));
    // Kept separately because the level drops its own pointer as soon as the arrow closes, while
    // the holder lives on to fade out.
    ceTextHolder* arrow = level->tutorialArrow;
    EXPECT_EQ(arrow->GetState(), ceTextHolder::kAppearing);
    EXPECT_TRUE(Boxes().empty());

    // another lesson's event leaves it standing; no second arrow comes while it stands
    level->OnTutorialEvent("HINT_ARROW_PLANT");
    EXPECT_EQ(level->tutorialArrow, arrow);
    // Five seconds, so the step comes due several times while the arrow stands.
    Steps(500);
    EXPECT_EQ(level->tutorialArrow, arrow);
    EXPECT_EQ(Texts(), 1);

    // its own event closes it; with a seed picked the next step points at the empty place
    level->OnTutorialEvent("HINT_ARROW_PICKSEED");
    EXPECT_EQ(level->tutorialArrow, nullptr);
    // The text id outlives the arrow, so only the pointer tells whether one is standing.
    EXPECT_STREQ(level->tutorialArrowText.CStr(), "HINT_ARROW_PICKSEED");
    EXPECT_EQ(Values(), (std::vector<int>{1, 1, 0, 0, 0}));
    for (int i = 0; i < 400; i++)
        arrow->Update(0.01f, 0.01f); // shown without closing by itself, it now fades out
    EXPECT_TRUE(arrow->IsKilled());
    // Planting is at 1 by now; together with a picked seed this makes the empty flower place the
    // next target. The arrow sits at an offset of (1, 0, -6) from it, so (30, 40, 0) gives (31,
    // 40, -6).
    world->pickedSeedType = 1;
    Steps(102);
    ExpectArrow("HINT_ARROW_PLANT", cVector3(31, 40, -6));
}

TEST_F(TutorialTest, WithoutAnEmptyPlaceThePlantingLessonGivesWayToWatering)
{
    Stage(1, 2);
    // Takes the fixture's own flower out of the empty places, so planting 2 has nothing left to
    // point at.
    flower->state = ceFlower::Growing;
    ceFlower* first = Place("DryA", ceFlower::Growing, cVector3(10, 0, 0));
    ceFlower* last = Place("DryB", ceFlower::Growing, cVector3(20, 0, 0));
    MakeThirsty(first);
    MakeThirsty(last);
    Steps(1);
    ExpectArrow("HINT_ARROW_WATER", cVector3(21, 0, -14)); // the last by name
    EXPECT_EQ(Boxes(), std::vector<std::string>{"2 HINT_BOX_WATER"});
}

TEST_F(TutorialTest, StagesZeroAndFourShowNothing)
{
    // Seeds and a thirsty flower are targets that stage 1 would use, so the silence below comes
    // from the stage and not from an empty garden.
    Item("seeds_1");
    MakeThirsty(Place("Dry", ceFlower::Growing, cVector3()));
    for (int stage : {0, 4})
    {
        Stage(stage);
        Steps(300);
        EXPECT_EQ(level->tutorialArrow, nullptr) << stage;
        EXPECT_EQ(Texts(), 0) << stage;
        EXPECT_TRUE(Boxes().empty()) << stage;
    }
}

TEST_F(TutorialTest, PowerUpAndOrderBoxesComeWhileAnArrowStands)
{
    Item("seeds_1");
    // Honey 2 and power-up 1 make both boxes due at once, while planting 0 and the seed item bring
    // the arrow.
    Stage(1, 0, 0, 2, 1);
    level->SetProperty("PowerUpType0", 0); // the rain power-up in slot 0
    level->SetProperty("PowerUpFound00", 1);
    Fill(Jar("jar_3"), 1);
    Steps(1);
    ASSERT_NE(level->tutorialArrow, nullptr);
    // the order jar's box makes the HUD busy, so the power-up box waits for the next second
    EXPECT_EQ(Boxes(), std::vector<std::string>{"4 HINT_BOX_TIMEBONUS"});
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 0, 3, 1}));
    Steps(102);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"4 HINT_BOX_POWERUP_01"});
    EXPECT_EQ(Values()[4], 2);

    // all four parts found; while a box shows nothing else comes
    for (int part = 1; part < 4; part++)
        level->SetProperty(("PowerUpFound0" + std::to_string(part)).c_str(), 1.9f);
    // Set by hand to stand for a box on screen. The three seconds that follow would otherwise be
    // enough to move the power-up counter on.
    hud->hintBoxBusy = true;
    Steps(300);
    EXPECT_EQ(Values()[4], 2);
    hud->hintBoxBusy = false;
    Steps(102);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"4 HINT_BOX_POWERUP_02"});
    Steps(102);
    EXPECT_TRUE(Boxes().empty()); // dry
    // The shower ages during the steps, from 3 s to about 4 s, which is still well inside its
    // raining span when the step comes due.
    level->rainTimer = 3;
    Steps(102);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"0 HINT_BOX_POWERUP_03"});
    EXPECT_EQ(Values(), (std::vector<int>{1, 0, 0, 3, 4}));
    EXPECT_EQ(Texts(), 1);
}

TEST_F(TutorialTest, TheStepComesOnceASecondAtAnyFrameRate)
{
    Stage(4);
    for (float dt : {0.01f, 0.1f, 0.25f, 0.7f})
    {
        level->tutorialDelay = 0;
        std::vector<float> evaluations;
        float clock = 0;
        for (int i = 0; i < int(10 / dt); i++)
        {
            level->Update(dt);
            clock += dt;
            // The delay equals exactly 1 only in the update that has just restarted it, since
            // later updates count it down. That makes the exact float comparison a marker for the
            // step having run.
            if (level->tutorialDelay == 1.0f) evaluations.push_back(clock);
        }
        // Guards the loop below, which would pass without checking a gap if fewer than two steps
        // were seen.
        ASSERT_GE(evaluations.size(), 5u) << dt;
        for (size_t i = 1; i < evaluations.size(); i++)
        {
            EXPECT_GE(evaluations[i] - evaluations[i - 1], 1.0f - 1e-3f) << dt;
            // The step can only run on a frame, so a gap may overshoot the second by up to two
            // frames. At dt 0.7 a gap of two frames, 1.4 s, is within the limit of 2.4 s; the
            // extra 0.001 absorbs rounding in the summed clock.
            EXPECT_LE(evaluations[i] - evaluations[i - 1], 1.0f + 2 * dt + 1e-3f) << dt;
        }
    }
}

TEST_F(TutorialTest, TheArrowGoesWithTheWorldThatHeldIt)
{
    Item("seeds_1");
    Stage(1);
    Steps(1);
    ASSERT_NE(level->tutorialArrow, nullptr);
    Load(); // the next load clears the world and the arrow with it
    EXPECT_EQ(level->tutorialArrow, nullptr);
    level->OnTutorialEvent("HINT_ARROW_PICKSEED");
    // The stage is still 1 after the load, and the event raises planting from 0 to 1 although
    // there is no arrow left to close.
    EXPECT_EQ(Values(), (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST_F(TutorialTest, LaterStagesPointAtTheShopThePestTheWeedAndTheRest)
{
    profile->SetProperty("TotalMoney", 100);
    profile->SetItemState("shop_c", cProfile::kBuyable);
    profile->SetItemState("hive_w1_rest", cProfile::kOwned);
    ceItem* shop = Item("shop_c");
    ceItem* rest = Item("hive_w1_rest");
    Item("shop_a"); // too dear
    cVector3 shopNode = shop->GetReferenceNode()->GetWorldPosition();

    Stage(2);
    Shop(true);
    Steps(1);
    ExpectArrow("GUI_CLICKTOBUY", Plus(shopNode, cVector3(0, 0, -7)));
    // Each lesson here ends with its own event, because an arrow left standing would keep the next
    // one from appearing.
    level->OnTutorialEvent("GUI_CLICKTOBUY");

    Shop(false);
    ceBug* pest = Spawn<ceBug>("Pest", "BUG");
    pest->SetBugClass("bumblebee", false);
    // Makes the step due in the next update, so that one call of Steps(1) is enough; otherwise the
    // rest of the second would have to pass first.
    level->tutorialDelay = 0;
    Steps(1);
    int half = game->GetRenderer()->GetVirtualWidth() / 2;
    // This arrow has a fixed place on the virtual screen and does not follow the pest. A virtual
    // width of 1600 would put it at x = 0.
    ExpectArrow("HINT_ARROW_PEST", cVector3(float(half - 800), 850, 0));
    level->OnTutorialEvent("HINT_ARROW_PEST");

    Stage(3);
    Place("Weed1", ceFlower::Growing, cVector3(0, 5, 0))->flowerIndex = ceFlower::kWeed; // still a sprout
    // Only the blooming weed gets the arrow: y is 9 as for this one, not 5 as for the growing one.
    ceFlower* weed = Place("Weed2", ceFlower::Blooming, cVector3(0, 9, 0));
    weed->flowerIndex = ceFlower::kWeed;
    level->tutorialDelay = 0;
    Steps(1);
    ExpectArrow("HINT_ARROW_WEED", cVector3(1, 9, -14));
    level->OnTutorialEvent("HINT_ARROW_WEED");

    Stage(5);
    level->SetStarted(false);
    level->tutorialDelay = 0;
    Shop(true); // the step runs in the scripted shop, but the rest base waits for the start
    Steps(1);
    EXPECT_EQ(level->tutorialArrow, nullptr);
    Shop(false);
    level->SetStarted(true);
    // The step that found the level not started has used up its turn and restarted the delay, so
    // it is cleared again.
    level->tutorialDelay = 0;
    Steps(1);
    ExpectArrow("HINT_ARROW_REST", Plus(rest->GetReferenceNode()->GetWorldPosition(), cVector3(0, 0, -7)));
    level->OnTutorialEvent("HINT_ARROW_REST");
    // The rest event ends the tutorial by setting the stage back from 5 to 0.
    EXPECT_EQ(Values()[0], 0);
}
