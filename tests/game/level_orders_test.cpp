// Orders: the groups and templates of "OrderSetup", the weighted draw, order times against the day clock,
// the jars and texts of a new order, the warning at 30 s, time-out, completion and pay, and the bonus spots
// of a completed order.
#include "tests/game/LevelFixture.h"

#include "core/cGroup.h"
#include "gui/cText.h"
#include "world/ceFlower.h"
#include "world/ceJar.h"
#include "world/ceLight.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceTextHolder.h"

#include <algorithm>
#include <string>
#include <vector>

// An order is followed through its life: OrderSetup fills a group, setorder gives the group its
// share, and UpdateOrders runs orderTimer down, draws a template, sends the jars and then counts
// orderTimeOut until the jars are full or the time is up. Zero in orderTimer means that no wait is
// running, zero in orderTimeOut that there is no order. The fixture puts a mission into play with
// a meter, the reference point for several texts and the flash. Order, Fill and ClearHints bring
// about a situation; Texts and BonusSpots read the outcome.
class OrderTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so without this check the
        // lines below would go on with a half-made fixture.
        if (HasFailure()) return;
        // the meter needs a reference node for its detector sphere
        std::filesystem::create_directories(folder->Path() / "Data/Models/items");
        WriteData("Models/items/meter.v3dt", "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE ref_point\r\n"
                                             "*PARENT Root\r\n*NEUTRALPOS 0 0 5\r\n");
        WriteData("Scripts/Items/meter_w1.vsc",
                  "sp \"ItemClass\" \"meter\"\r\nsp \"Model\" \"items/meter\"\r\n");
        StartMission("");
        Play();
        for (const char* id : {"GUI_MAKE", "GUI_MAKEMORE", "GUI_NEWORDER", "GUI_30SECLEFT", "GUI_TIMESUP",
                               "SCORE_ORDERCOMPLETED"})
            AddText(id, id);
        ceItem* meter = dynamic_cast<ceItem*>(world->SpawnEntity("meter_w1", "ITEM"));
        ASSERT_NE(meter, nullptr);
        meter->Load("meter_w1");
        ASSERT_NE(meter->GetDetector(), nullptr);
        // The positions of the meter's texts and of the light are checked against this x of 40 and
        // z of -5.
        meter->GetDetector()->SetPositionXYZ(40, 10, -5);
        // The tests call UpdateOrders directly and run no world frame first, so the new position
        // is passed on here.
        world->UpdateTransform(cMatrix4(), true);
        light = dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight"));
        ASSERT_NE(light, nullptr);
        // With 200 s left the day neither shortens nor refuses an order; tests that need this
        // lower the value themselves.
        level->dayTime = 200;
        Logged();
    }

    // Jars are named from 1 and order slots count from 0, so Jar(0) is the entity jar_1.
    ceJar* Jar(int i)
    {
        return dynamic_cast<ceJar*>(world->FindEntity(("jar_" + std::to_string(i + 1)).c_str()));
    }

    // the jar at its filling place with five portions
    void Fill(int i)
    {
        // The portions are of the type the order gave the jar, so Order has to run before Fill.
        Jar(i)->SetState(ceJar::kFilling);
        for (int p = 0; p < ceJar::kPortions; p++)
            Jar(i)->AddHoney(Jar(i)->GetFlowerType());
    }

    // one template in group 0 with the whole share, drawn at the next update
    void Order(const std::string& kinds, float time, int bonus = 10, int timeBonus = 10)
    {
        // Templates of earlier orders go first, which leaves the draw a single one to pick.
        for (int g = 0; g < level->orderGroups.GetCount(); g++)
            level->orderGroups[g]->Clear();
        level->Execute(("OrderSetup 0 " + kinds + " " + std::to_string(time) + " 100 " +
                        std::to_string(bonus) + " " + std::to_string(timeBonus))
                           .c_str());
        level->Execute("setorder 0 100");
        // The tiny rest runs out within the one frame below, so the draw comes at once. A timer of
        // 0 would start a new wait instead.
        level->orderTimer = 0.001f;
        level->UpdateOrders(kFrame);
    }

    // the floating texts showing the text
    std::vector<ceTextHolder*> Texts(const std::string& text)
    {
        // Texts of earlier orders that are still in the world are found as well, so a test that
        // expects the same text twice has to compare counts.
        std::vector<ceTextHolder*> found;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceTextHolder* holder = dynamic_cast<ceTextHolder*>(world->GetChild(i)))
                if (holder->GetText() && std::string(holder->GetText()->GetText().CStr()) == text)
                    found.push_back(holder);
        return found;
    }

    void ClearHints()
    {
        // The list holds bare pointers that Clear does not delete, so the requests are freed
        // before it is emptied.
        for (int i = 0; i < hud->hintRequests.GetCount(); i++)
            delete hud->hintRequests[i];
        hud->hintRequests.Clear();
        // The busy flag is separate from the list and would otherwise carry over into the next
        // case.
        hud->hintBoxBusy = false;
    }

    int BonusSpots()
    {
        int spots = 0;
        const cNamedList& flowers = cInterpreter::Get()->GetGroup("Flowers")->GetMembers();
        // The member list does not hand out modules, so the static_cast comes first and gives the
        // dynamic_cast a class to test from.
        for (int i = 0; i < flowers.GetCount(); i++)
            if (ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i])))
                spots += flower->HasBonusSpot() ? 1 : 0;
        return spots;
    }

    // Belongs to the world; SetUp only looks it up.
    ceLight* light = nullptr;
};

// Naming group 2 makes groups 0 to 2, of which only the last gets a template. Each weight stays 0,
// because a group joins the draw only once setorder gives it a share.
TEST_F(OrderTest, OrderSetupMakesTheGroupsUpToItsNumberAndRefusesNumbersOutOfRange)
{
    level->Execute("OrderSetup 2 1 -1 4 30 200 5 7");
    ASSERT_EQ(level->orderGroups.GetCount(), 3);
    for (int g = 0; g < 3; g++)
        EXPECT_EQ(level->orderGroups[g]->weight, 0) << g;
    EXPECT_EQ(level->orderGroups[0]->templates.GetCount(), 0);
    EXPECT_EQ(level->orderGroups[1]->templates.GetCount(), 0);
    ASSERT_EQ(level->orderGroups[2]->templates.GetCount(), 1);
    const cOrderTemplate* t = level->orderGroups[2]->templates[0];
    EXPECT_EQ(t->flower1, 1);
    EXPECT_EQ(t->flower2, -1);
    EXPECT_EQ(t->flower3, 4);
    EXPECT_FLOAT_EQ(t->time, 30);
    EXPECT_FLOAT_EQ(t->frequency, 200);
    EXPECT_EQ(t->bonus, 5);
    EXPECT_EQ(t->timeBonus, 7);

    level->Execute("OrderSetup 1"); // the signature's defaults
    ASSERT_EQ(level->orderGroups[1]->templates.GetCount(), 1);
    t = level->orderGroups[1]->templates[0];
    EXPECT_EQ(t->flower1, -1);
    EXPECT_FLOAT_EQ(t->time, 60);
    EXPECT_FLOAT_EQ(t->frequency, 100);
    EXPECT_EQ(t->bonus, 10);
    EXPECT_EQ(t->timeBonus, 10);
    Logged();

    // a negative group would be written before the list, a huge one would grow it without end
    for (const char* group : {"-1", "65", "100000000"})
    {
        level->Execute((std::string("OrderSetup ") + group).c_str());
        EXPECT_EQ(level->orderGroups.GetCount(), 3) << group;
        // A refused group has to leave the three groups alone and log exactly one line; 65 is the
        // first number past the range.
        std::vector<std::string> logged = Logged();
        ASSERT_EQ(logged.size(), 1u) << group;
        EXPECT_NE(
            logged[0].find(std::string("Cannot set up order group ") + group + ". Groups run from 0 to 64."),
            std::string::npos)
            << logged[0];
    }
    // 64 is the highest number allowed and makes 65 groups, as counting starts at 0.
    level->Execute("OrderSetup 64");
    EXPECT_EQ(level->orderGroups.GetCount(), 65);
    EXPECT_TRUE(Logged().empty());
}

// Both groups with a share have 50, so the frequencies 100 and 300 decide: of 4000 draws about
// 1000 fall to the first and 3000 to the second, a ratio of 3. The third group has the highest
// frequency but no share, and is not drawn once.
TEST_F(OrderTest, TheDrawFollowsTheSharesAndTheFrequencies)
{
    level->Execute("OrderSetup 0 1 -1 -1 10 100");
    level->Execute("OrderSetup 1 2 -1 -1 20 300");
    level->Execute("OrderSetup 2 3 -1 -1 30 1000"); // never given a share
    EXPECT_EQ(level->DrawOrder(), nullptr);         // no shares, no order
    level->Execute("setorder 0 50");
    level->Execute("setorder 1 50");
    // A fixed seed repeats the same draws in each run, so the tolerance of 0.3 is not a matter of
    // luck.
    level->random.seed = 12345;
    int drawn[3] = {0, 0, 0};
    for (int i = 0; i < 4000; i++)
    {
        const cOrderTemplate* t = level->DrawOrder();
        ASSERT_NE(t, nullptr);
        // Flowers 1 to 3 tell the groups apart and become the indices 0 to 2.
        drawn[t->flower1 - 1]++;
    }
    EXPECT_EQ(drawn[2], 0);
    EXPECT_NEAR(float(drawn[1]) / float(drawn[0]), 3.0f, 0.3f) << drawn[0] << " : " << drawn[1];

    // with no share anywhere the wait runs out, no order comes, and the next update waits again
    level->orderGroups[0]->weight = level->orderGroups[1]->weight = 0;
    // Equal limits turn the random wait into exactly 1 s.
    level->Execute("setorderwait 1 1");
    level->UpdateOrders(kFrame);
    EXPECT_FLOAT_EQ(level->orderTimer, 1);
    level->UpdateOrders(1);
    EXPECT_EQ(level->orderTimer, 0);
    EXPECT_EQ(level->orderTimeOut, 0);
    level->UpdateOrders(kFrame);
    EXPECT_FLOAT_EQ(level->orderTimer, 1);
}

// An order runs for its own time plus 8 s, so 60 gives 68, but ends no later than 5 s before the
// day does: 40 s of day leave 35, and 30.5 leave 25.5. At 30 s or less no order comes. A challenge
// ignores the day clock and gets its 68 s even with 5 s left.
TEST_F(OrderTest, AnOrdersTimeEndsFiveSecondsBeforeTheDayAndNoneStartsInTheLastHalfMinute)
{
    struct
    {
        const char* type;
        float dayTime;
        float timeOut; // 0: no order
    } cases[] = {
        {"", 200, 68}, {"", 40, 35},          {"", 30.5f, 25.5f},   {"", 30, 0},
        {"", 12, 0},   {"challenge", 40, 68}, {"challenge", 5, 68},
    };
    for (const auto& c : cases)
    {
        level->SetStringProperty("Type", c.type);
        level->dayTime = c.dayTime;
        // Without this, the cases that expect no order would still see the time of the order
        // before.
        level->orderTimeOut = level->orderTimeOutMax = 0;
        // The jars go back to standing, so a moving jar can only come from this case's order.
        for (int i = 0; i < 3; i++)
            Jar(i)->SetState(ceJar::kStanding);
        Order("1 -1 -1", 60);
        EXPECT_FLOAT_EQ(level->orderTimeOut, c.timeOut) << c.type << " " << c.dayTime;
        EXPECT_FLOAT_EQ(level->orderTimeOutMax, c.timeOut) << c.type << " " << c.dayTime;
        EXPECT_EQ(level->orderTimer, 0);
        EXPECT_EQ(Jar(0)->GetState(), c.timeOut != 0 ? ceJar::kMoving : ceJar::kStanding);
    }
}

// The three kinds belong to the three jars by position, and -1 leaves a jar out: "2 -1 5" sends
// the first and the third.
TEST_F(OrderTest, ANewOrderSendsItsJarsAndAnnouncesItself)
{
    Order("2 -1 5", 30, 20, 12);
    EXPECT_FLOAT_EQ(level->orderTimeOut, 38);
    EXPECT_EQ(level->orderBonus, 20);
    EXPECT_EQ(level->timeBonus, 12);
    EXPECT_EQ(Jar(0)->GetState(), ceJar::kMoving);
    EXPECT_EQ(Jar(0)->GetFlowerType(), 2);
    EXPECT_NE(Jar(1)->GetState(), ceJar::kMoving);
    EXPECT_EQ(Jar(2)->GetState(), ceJar::kMoving);
    EXPECT_EQ(Jar(2)->GetFlowerType(), 5);
    EXPECT_EQ(hud->GetOrderFlower(0), 2);
    EXPECT_EQ(hud->GetOrderFlower(1), -1);
    EXPECT_EQ(hud->GetOrderFlower(2), 5);
    EXPECT_FLOAT_EQ(level->GetProperty("Stat_AllOrders"), 1);

    // two jars: the plural message on the screen, the new-order text and the flash at the meter
    EXPECT_TRUE(Texts("GUI_MAKE").empty());
    std::vector<ceTextHolder*> make = Texts("GUI_MAKEMORE");
    ASSERT_EQ(make.size(), 1u);
    EXPECT_EQ(make[0]->GetEffect(), ceTextHolder::kZoom);
    EXPECT_FLOAT_EQ(make[0]->GetTextPosition().x, 960 - 800);
    EXPECT_FLOAT_EQ(make[0]->GetTextPosition().y, 128);
    std::vector<ceTextHolder*> announced = Texts("GUI_NEWORDER");
    ASSERT_EQ(announced.size(), 1u);
    // The text appears beside the meter, shifted by -12 in x and 6 in z.
    EXPECT_FLOAT_EQ(announced[0]->GetTextPosition().x, 40 - 12);
    EXPECT_FLOAT_EQ(announced[0]->GetTextPosition().z, -5 + 6);
    EXPECT_FLOAT_EQ(announced[0]->GetVelocity().z, -1);
    EXPECT_TRUE(light->IsFlashing());
    EXPECT_FLOAT_EQ(light->GetPosition().x, 40);

    // one jar: the singular message
    level->orderTimeOut = 0;
    Order("3 -1 -1", 30);
    EXPECT_EQ(Texts("GUI_MAKE").size(), 1u);
}

// The warning belongs to the step that crosses 30 s: 31 less 0.5 leaves 30.5 and nothing happens,
// a further 0.6 leaves 29.9 and the text appears.
TEST_F(OrderTest, AnOrderCrossingThirtySecondsIsWarnedOnce)
{
    Order("1 -1 -1", 23); // 31 s
    level->UpdateOrders(0.5f);
    EXPECT_TRUE(Texts("GUI_30SECLEFT").empty());
    level->UpdateOrders(0.6f);
    std::vector<ceTextHolder*> warned = Texts("GUI_30SECLEFT");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_FLOAT_EQ(warned[0]->GetTextPosition().x, 40);
    EXPECT_FLOAT_EQ(warned[0]->GetVelocity().z, -0.5f);
    EXPECT_FLOAT_EQ(light->GetPosition().x, 40 - 3);
    // These steps go down to 24.9 s; a test for less than 30 s alone would warn again in each of
    // them.
    for (int i = 0; i < 5; i++)
        level->UpdateOrders(1);
    EXPECT_EQ(Texts("GUI_30SECLEFT").size(), 1u);

    // an order that starts with 30 s gets no warning
    level->orderTimeOut = 0;
    // 22 and 8 make exactly 30 s, which is already at the limit, so no later step crosses it from
    // above.
    Order("1 -1 -1", 22);
    for (int i = 0; i < 5; i++)
        level->UpdateOrders(1);
    EXPECT_EQ(Texts("GUI_30SECLEFT").size(), 1u);
}

// Both jars leave, the full one too, and no completed order is counted. The failure box is asked
// for only in the first case: it is held back near the end of the day and while the arrow for
// filling an order is the current one.
TEST_F(OrderTest, AnOrderWhoseTimeIsUpFailsAndItsJarsLeave)
{
    struct
    {
        float dayTime;
        const char* arrow;
        bool failedBox;
    } cases[] = {
        {200, "", true},
        {10, "", false}, // the last ten seconds of the day stay quiet
        {200, "HINT_ARROW_FILLORDER", false},
    };
    for (const auto& c : cases)
    {
        level->tutorialArrowText = c.arrow;
        ClearHints();
        level->dayTime = 200;
        Order("1 2 -1", 1); // 9 s; the jars at their filling places, the second one full
        // Lowered only after the order is given, since with 10 s of day left none would come.
        level->dayTime = c.dayTime;
        // This jar stays empty, so the order is not complete although the other jar is full.
        Jar(0)->SetState(ceJar::kFilling);
        Fill(1);
        // Events pile up over the cases, so the old count is also the index of the new event.
        int events = level->tutorialEvents.GetCount();
        // 8.9 of the 9 s leave 0.1; the next 0.2 would go below zero, and the time ends at exactly
        // 0.
        level->UpdateOrders(8.9f);
        EXPECT_NE(level->orderTimeOut, 0);
        level->UpdateOrders(0.2f);
        EXPECT_EQ(level->orderTimeOut, 0);
        EXPECT_EQ(level->orderTimeOutMax, 0);
        EXPECT_EQ(Jar(0)->GetState(), ceJar::kLeaving);
        EXPECT_EQ(Jar(1)->GetState(), ceJar::kLeaving);
        EXPECT_FALSE(Texts("GUI_TIMESUP").empty());
        EXPECT_FLOAT_EQ(level->GetProperty("Stat_CompletedOrders"), 0);
        ASSERT_EQ(hud->hintRequests.GetCount(), c.failedBox ? 1 : 0) << c.dayTime << " " << c.arrow;
        if (c.failedBox)
        {
            EXPECT_EQ(hud->hintRequests[0]->kind, 3);
            EXPECT_STREQ(hud->hintRequests[0]->textId.CStr(), "HINT_BOX_FAILEDORDER");
        }
        ASSERT_EQ(level->tutorialEvents.GetCount(), events + 1);
        EXPECT_STREQ(level->tutorialEvents[events]->CStr(), "HINT_ARROW_FILLORDER");
        Jar(0)->Empty();
        Jar(1)->Empty();
    }
    ClearHints();

    // no jar at all: the order cannot be completed and runs until its time is up
    level->orderTimeOut = 0;
    for (int i = 0; i < 3; i++)
        Jar(i)->SetState(ceJar::kStanding);
    Order("-1 -1 -1", 2);
    // 99 steps of 0.1 use up 9.9 of the 10 s; the tolerance below allows for the rounding of so
    // many subtractions.
    for (int i = 0; i < 99; i++)
        level->UpdateOrders(0.1f);
    EXPECT_NEAR(level->orderTimeOut, 0.1f, 1e-3);
    level->UpdateOrders(0.2f);
    EXPECT_EQ(level->orderTimeOut, 0);
}

// The pay is the bonus plus the time bonus times the time left over the whole time, with that
// share cut to a whole number: 10 x 30 / 60 adds 5, and 10 x 59 / 60 is 9.83 and adds 9. The same
// sum goes to the level's money and to TrophyValue3 in the profile.
TEST_F(OrderTest, ACompletedOrderPaysItsBonusAndTheShareOfItsTimeBonus)
{
    struct
    {
        float dayTime;
        float timeLeft; // of 60
        int pay;
        bool paid;
    } cases[] = {
        {200, 30, 20 + 5, true},
        {200, 5, 20 + 0, true}, // 10 x 5 / 60 truncated
        {200, 59, 20 + 9, true},
        {0, 30, 25, false}, // the day is over: the jars go, unpaid
    };
    float money = level->GetProperty("LevelMoney");
    cProfile* profile = game->GetProfile();
    ASSERT_NE(profile, nullptr);
    float trophy = profile->GetProperty("TrophyValue3");
    for (const auto& c : cases)
    {
        level->dayTime = 200;
        // 52 and the extra 8 s make the 60 that timeLeft is measured against.
        Order("4 -1 -1", 52, 20, 10);
        level->dayTime = c.dayTime;
        level->orderTimeOut = c.timeLeft;
        Fill(0);
        std::string text = "SCORE_ORDERCOMPLETED\n#Ca#ca$#C0#c0" + std::to_string(c.pay);
        // The first and the last case have the same text with 25, so only the change in the count
        // tells whether this case showed one.
        size_t shown = Texts(text).size();
        // A step of 0 s lets the full jar be noticed without taking anything from the time left,
        // which the share depends on.
        level->UpdateOrders(0);
        EXPECT_EQ(level->orderTimeOut, 0);
        EXPECT_EQ(Jar(0)->GetState(), ceJar::kLeaving);
        if (c.paid) money += float(c.pay);
        EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), money) << c.timeLeft;
        if (c.paid) trophy += float(c.pay);
        EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue3"), trophy);
        EXPECT_EQ(Texts(text).size(), shown + (c.paid ? 1 : 0)) << text;
        Jar(0)->Empty();
    }
    // The unpaid order after the end of the day counts neither here nor in the money below.
    EXPECT_FLOAT_EQ(level->GetProperty("Stat_CompletedOrders"), 3);
    EXPECT_FLOAT_EQ(level->GetProperty("Stat_OrderMoney"), 25 + 20 + 29);
}

// Three full jars bring 5 spots, two bring 3 and one brings 1, limited by the places there are.
// Tutorials 1 and 2 get none; tutorial 3 gets them together with the hint box that explains them.
TEST_F(OrderTest, ACompletedOrderPlacesBonusSpotsByItsFullJars)
{
    struct
    {
        const char* kinds;
        int jars;
        int tutorial;
        int flowers;
        int spots;
        bool hint;
    } cases[] = {
        {"1 2 3", 3, 0, 7, 5, false},  {"1 2 3", 3, 0, 3, 3, false}, // fewer places, fewer spots
        {"1 2 -1", 2, 0, 7, 3, false}, {"1 -1 -1", 1, 0, 7, 1, false}, {"1 2 3", 3, 1, 7, 0, false},
        {"1 2 3", 3, 2, 7, 0, false},  {"1 2 3", 3, 3, 7, 5, true},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.flowers; i++)
            world->SpawnEntity(("Spot" + std::to_string(i)).c_str(), "FLOWER");
        level->SetProperty("TutorialLevel", float(c.tutorial));
        ClearHints();
        Order(c.kinds, 52);
        for (int i = 0; i < c.jars; i++)
            Fill(i);
        level->UpdateOrders(0);
        EXPECT_EQ(BonusSpots(), c.spots) << c.kinds << " in stage " << c.tutorial << " with " << c.flowers;
        // The count is tested before the last request is read, as an empty list would give the
        // index -1.
        bool hinted = hud->hintBoxBusy && hud->hintRequests.GetCount() > 0 &&
                      hud->hintRequests[hud->hintRequests.GetCount() - 1]->textId == "HINT_BOX_BONUSSPOT";
        EXPECT_EQ(hinted, c.hint) << c.tutorial;
        // The places go again after each case, or the one with 3 places would still find the 7
        // before it.
        for (int i = 0; i < c.flowers; i++)
            world->DespawnEntity(("Spot" + std::to_string(i)).c_str());
        for (int i = 0; i < 3; i++)
            Jar(i)->Empty();
    }
}

// This runs on the plain level fixture: the script brings the template, the share and the wait,
// and no helper shortens the timer.
TEST_F(LevelTest, AScriptsOrdersComeOnlyWhileTheLevelIsPlayed)
{
    StartMission("sp DayTime 200\r\nOrderSetup 0 1 -1 -1 30\r\nsetorder 0 100\r\nsetorderwait 1 2\r\n");
    Frames(300); // the intro: no order step
    EXPECT_EQ(level->orderTimer, 0);
    EXPECT_EQ(level->orderTimeOut, 0);
    Play();
    float waited = FramesUntil([this] { return level->orderTimeOut != 0; }, 3);
    EXPECT_GE(waited, 1);
    // The longest wait is 2 s; the extra 0.02 leaves room for the frame in which it runs out.
    EXPECT_LE(waited, 2.02f);
    // The script's 30 s plus the usual 8.
    EXPECT_FLOAT_EQ(level->orderTimeOutMax, 38);
}
