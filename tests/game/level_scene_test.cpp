// The level's scene commands: movie bars, fades, the camera's jumps and pans, actors, queen messages and
// screen texts, each with its fast-forward rule and without its target.
#include "tests/game/LevelFixture.h"

#include "gui/cInterface.h"
#include "gui/cText.h"
#include "world/ceBug.h"
#include "world/ceCamera.h"
#include "world/ceTextHolder.h"

#include <string>
#include <vector>

class SceneTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // A failed assertion in the base SetUp returns from that function only. Without this check
        // the lines below would go on with a level or world that may not exist.
        if (HasFailure()) return;
        StartMission("");
        Play();
        camera = world->GetCamera();
        ASSERT_NE(camera, nullptr);
        // spawned by the test with no frame since: its world matrix is not made yet
        point = world->SpawnEntity("wp1", "WAYPOINT");
        // The commands under test have to read the position set here, as they cannot count on a
        // matrix that a frame would have made.
        point->SetPositionXYZ(10, 20, -5);
        AddText("HELLO", "Hello\nthere");
        AddText("PLAIN", "One line");
        // Drops the messages of the set-up, so a later check for an empty log sees just what the
        // test's own lines reported.
        Logged();
    }

    void Run(const std::string& line) { level->Execute(line.c_str()); }

    // the floating texts in the world, in name order
    std::vector<ceTextHolder*> Texts()
    {
        std::vector<ceTextHolder*> found;
        for (int i = 0; i < world->GetChildCount(); i++)
            if (ceTextHolder* holder = dynamic_cast<ceTextHolder*>(world->GetChild(i)))
                found.push_back(holder);
        return found;
    }

    // Gives null both for a name without an entity and for an entity that is not a bug.
    ceBug* Actor(const char* name) { return dynamic_cast<ceBug*>(world->FindEntity(name)); }

    void ExpectAt(const cVector3& got, float x, float y, float z, const char* what)
    {
        EXPECT_FLOAT_EQ(got.x, x) << what;
        EXPECT_FLOAT_EQ(got.y, y) << what;
        EXPECT_FLOAT_EQ(got.z, z) << what;
    }

    ceCamera* camera = nullptr;
    cBody* point = nullptr;
};

TEST_F(SceneTest, MovieBarsAreSetAtOnceWhileLoadingAndEndTheFastForward)
{
    // Loading is switched on by hand to reach the branch where nobody sees the bars slide. "movie
    // 1" also has to take back the started flag, set here so that the change shows.
    level->loading = true;
    level->started = true;
    Run("movie 1");
    EXPECT_TRUE(hud->AreMovieBarsShown());
    EXPECT_TRUE(hud->WereMovieBarsPlacedAtOnce());
    EXPECT_FALSE(level->started);

    level->loading = false;
    level->SetProperty("ShowShopItems", 1);
    level->skipTime = 0.5f;
    int fades = hud->fades;
    Run("movie 0");
    EXPECT_FALSE(hud->AreMovieBarsShown());
    EXPECT_FALSE(hud->WereMovieBarsPlacedAtOnce()); // they slide out
    EXPECT_EQ(level->skipTime, 0);
    EXPECT_EQ(hud->fades, fades + 1); // the fast-forward's end fades back in
    EXPECT_EQ(hud->fadeColour, 0u);
    EXPECT_FLOAT_EQ(hud->fadeSeconds, 1);
    EXPECT_EQ(level->GetProperty("ShowShopItems"), 0);

    // without a HUD only the shop flag changes
    cInterface::Get()->RemoveObject(hud);
    // The HUD is taken out of the interface before it is deleted, so no list there keeps a dead
    // pointer, and the fixture's own pointer is cleared for the same reason.
    delete hud;
    hud = nullptr;
    ASSERT_EQ(world->GetHud(), nullptr);
    level->started = true;
    level->SetProperty("ShowShopItems", 1);
    Run("movie 1");
    // With a HUD the same line cleared this flag; without one it returns before doing so.
    EXPECT_TRUE(level->started);
    Run("movie 0");
    EXPECT_EQ(level->GetProperty("ShowShopItems"), 0);
    // Nothing is checked after these two lines: the test is that they return without a HUD to pass
    // their request to.
    Run("fade ff000000 1");
    Run("talk 1 HELLO");
}

TEST_F(SceneTest, FadesAndQueenMessagesPassOnAndAreDroppedWhileFastForwarding)
{
    Run("fade 80ff0000 2.5");
    EXPECT_EQ(hud->fadeColour, 0x80FF0000u);
    EXPECT_FLOAT_EQ(hud->fadeSeconds, 2.5f);
    Run("talk 2 HINT_BOX_WATER");
    ASSERT_EQ(hud->hintRequests.GetCount(), 1);
    EXPECT_EQ(hud->hintRequests[0]->kind, 2);
    EXPECT_STREQ(hud->hintRequests[0]->textId.CStr(), "HINT_BOX_WATER");

    // Even the smallest time above zero counts as fast-forwarding. The two requests below are
    // dropped and not kept for later, so both counters stay as they were.
    level->skipTime = 0.01f;
    int fades = hud->fades;
    Run("fade ff000000 1");
    Run("talk 1 HELLO");
    EXPECT_EQ(hud->fades, fades);
    EXPECT_EQ(hud->hintRequests.GetCount(), 1);
}

TEST_F(SceneTest, CameraPansTakeTheirTimeOrOneSecondOnceTheScreenIsBlack)
{
    struct
    {
        float skipTime;
        // Below one second the screen is still fading out and the requested 5 seconds stand. At
        // 1.2 it is black, and the pan is cut to one second.
        float seconds;
    } cases[] = {{0, 5}, {0.5f, 5}, {1.2f, 1}};
    for (const auto& c : cases)
    {
        level->skipTime = c.skipTime;
        // "cam" moves the camera itself and "camt" the point it looks at. Both read the same
        // waypoint but keep separate durations and ends.
        Run("cam pan wp1 5");
        Run("camt pan wp1 5");
        EXPECT_FLOAT_EQ(camera->moveDuration, c.seconds) << c.skipTime;
        EXPECT_FLOAT_EQ(camera->lookDuration, c.seconds) << c.skipTime;
        ExpectAt(camera->moveTo, 10, 20, -5, "move");
        ExpectAt(camera->lookTo, 10, 20, -5, "look");
        // Ends both moves so that the next case cannot pass on values left by this one.
        camera->StopTransitions();
    }
}

TEST_F(SceneTest, CameraJumpsSetTheTargetOrPlaceTheCameraAtOnce)
{
    camera->SetCameraPosition(cVector3(0, 0, -40), true);
    camera->SetWobble(5, 1, 1, 2);
    // The wobble is given an amplitude and a current offset, so the jump that places the camera
    // has something to clear; an offset left over would put it beside the waypoint.
    camera->wobbleOffset = cVector3(1, 1, 1);
    // The last argument chooses the kind of jump: 0 sets just the target and leaves position and
    // wobble alone, 1 also puts the camera there at once.
    Run("cam jump wp1 0");
    ExpectAt(camera->cameraTarget, 10, 20, -5, "target");
    ExpectAt(camera->GetPosition(), 0, 0, -40, "position kept");
    EXPECT_FLOAT_EQ(camera->wobbleAmplitude, 5);

    Run("cam jump wp1 1");
    ExpectAt(camera->GetPosition(), 10, 20, -5, "position");
    EXPECT_EQ(camera->wobbleAmplitude, 0);
    EXPECT_EQ(camera->wobbleMaxInterval, 0);
    EXPECT_TRUE(camera->wobbleOffset.IsZero());

    Run("camt jump wp1 0");
    ExpectAt(camera->lookTarget, 10, 20, -5, "look target");
    EXPECT_TRUE(camera->lookPoint.IsZero());
    Run("camt jump wp1 1");
    ExpectAt(camera->lookPoint, 10, 20, -5, "look point");

    // another action or a name without an entity does nothing
    point->SetPositionXYZ(50, 50, 50);
    for (const char* line : {"cam spin wp1 1", "camt jump nowhere 1", "cam pan nowhere 2", "cam JUMP wp1 1"})
        Run(line);
    ExpectAt(camera->GetPosition(), 10, 20, -5, "position after the ignored lines");
    ExpectAt(camera->lookTarget, 10, 20, -5, "look target after the ignored lines");
    EXPECT_EQ(camera->moveDuration, 0);
    // Unknown actions and names are passed over silently. Action words are case-sensitive, as
    // "JUMP" counts as unknown.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(SceneTest, ActorsAreScriptedBugsThatTalkTurnAreHitAndGo)
{
    Run("actor create Ladybird bee wp1");
    ceBug* actor = Actor("Ladybird");
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->scriptedActor);

    struct
    {
        const char* times;
        float seconds;
    } says[] = {{" 5", 5}, {" 2 8", 8}, {" 3 7", 7}, {"", 10}};
    // The speaking time is the last number given: " 5" gives 5 and " 2 8" gives 8. With no number
    // the text stays for 10 seconds.
    for (const auto& s : says)
    {
        Run(std::string("actor say Ladybird HELLO") + s.times);
        EXPECT_FLOAT_EQ(actor->speechTime, s.seconds) << s.times;
    }
    EXPECT_STREQ(actor->GetSpeechText()->GetText().CStr(), "Hello\nthere");

    Run("actor dir Ladybird wp1");
    EXPECT_STREQ(actor->targetObjectName.CStr(), "wp1");
    Run("actor noshadow Ladybird");
    EXPECT_TRUE(actor->shadowDisabled);
    actor->health = 3; // its class is still loading on the job thread
    // The damage is the argument after the ignored word: 3 - 0.5 leaves 2.5.
    Run("actor hit Ladybird ignored 0.5");
    EXPECT_FLOAT_EQ(actor->health, 2.5f);
    Run("actor flyto Ladybird wp1 15");
    EXPECT_EQ(actor->bugState, ceBug::kFlyTo);
    ExpectAt(actor->targetPosition, 10, 20, -5, "flight");
    EXPECT_FLOAT_EQ(actor->flyToSpeed, 15);
    // An unknown verb must leave the actor alive, which is checked before the real destroy.
    Run("actor dance Ladybird");
    EXPECT_FALSE(actor->IsKilled());
    Run("actor destroy Ladybird");
    EXPECT_TRUE(actor->IsKilled());

    // what is not a bug is no actor
    Run("actor hit wp1 x 5");
    Run("actor destroy wp1");
    EXPECT_FALSE(point->IsKilled());

    // while fast-forwarding no actor is made, and later lines on its name find none
    level->skipTime = 0.2f;
    Run("actor create Ghost bee wp1");
    EXPECT_EQ(world->FindEntity("Ghost"), nullptr);
    level->skipTime = 0;
    // Since the actor was not created, lines that name it later find nothing and do nothing, even
    // after the fast-forward has ended.
    Run("actor say Ghost HELLO 5");
    Run("actor hit Ghost x 1");
    EXPECT_EQ(world->FindEntity("Ghost"), nullptr);
}

TEST_F(SceneTest, ScreenTextsTakeTheirKindsStyleFontAndDrift)
{
    cFont* menuFont = cInterface::Get()->GetFont(true, "menufont_02");
    struct
    {
        int kind;
        int style;
        float drift;
        // Kind 2 is absent because it makes two holders for one line; the next test covers it.
        bool menuFont;
    } kinds[] = {
        {0, ceTextHolder::kSlideFromLeft, 8, true},
        {1, ceTextHolder::kSlideFromRight, -8, true},
        {3, ceTextHolder::kFade, 0, false},
        {4, ceTextHolder::kZoom, 0, false},
    };
    for (const auto& k : kinds)
    {
        size_t before = Texts().size();
        Run("guitext " + std::to_string(k.kind) + " PLAIN 48 100 -200 ff00ff00 ff0000ff 3 0");
        std::vector<ceTextHolder*> texts = Texts();
        ASSERT_EQ(texts.size(), before + 1) << k.kind;
        // The newest text is taken to be last in name order. Sorted as text, "Text10" would come
        // before "Text2", so keep a test below eleven texts.
        ceTextHolder* text = texts.back(); // "Text", "Text1", ... in spawn order
        EXPECT_EQ(text->GetEffect(), k.style) << k.kind;
        EXPECT_FLOAT_EQ(text->GetVelocity().x, k.drift) << k.kind;
        EXPECT_FLOAT_EQ(text->GetHoldTime(), 3);
        // The script counts x over 1600 units centred on the screen and y from the middle: 100
        // gives 960 + 100 - 800 = 260, and -200 gives 400.
        ExpectAt(text->GetTextPosition(), 960 + 100 - 800, -200 + 600, 0, "anchor");
        EXPECT_STREQ(text->GetText()->GetText().CStr(), "One line");
        EXPECT_EQ(text->GetText()->GetFont() == menuFont, k.menuFont) << k.kind;
    }
    // a font argument other than 0 keeps the holder's own font
    size_t before = Texts().size();
    Run("guitext 0 PLAIN 48 100 -200 ff00ff00 ff0000ff 3 1");
    ASSERT_EQ(Texts().size(), before + 1);
    EXPECT_NE(Texts().back()->GetText()->GetFont(), menuFont);

    // no other kinds, and nothing while fast-forwarding
    before = Texts().size();
    // Kind numbers outside 0 to 4 make no holder, and neither does a valid kind while skipTime is
    // above zero.
    Run("guitext 5 PLAIN");
    Run("guitext -1 PLAIN");
    level->skipTime = 0.3f;
    Run("guitext 0 PLAIN");
    EXPECT_EQ(Texts().size(), before);
}

TEST_F(SceneTest, TwoLineTextsCrossAtTheAnchor)
{
    struct
    {
        const char* id;
        const char* first;
        // A text without a line break goes to the second holder, and the first gets a single
        // blank, so two holders are made in either case.
        const char* second;
    } cases[] = {{"HELLO", "Hello", "there"}, {"PLAIN", " ", "One line"}};
    for (const auto& c : cases)
    {
        size_t before = Texts().size();
        Run(std::string("guitext 2 ") + c.id + " 40 800 0 ffffffff ffffffff 6 0");
        std::vector<ceTextHolder*> texts = Texts();
        ASSERT_EQ(texts.size(), before + 2) << c.id;
        ceTextHolder* first = texts[before];
        ceTextHolder* second = texts[before + 1];
        EXPECT_STREQ(first->GetText()->GetText().CStr(), c.first);
        EXPECT_STREQ(second->GetText()->GetText().CStr(), c.second);
        // each travels 8 x (6 + 2) = 64 units over its life
        ExpectAt(first->GetTextPosition(), 960 - 32, 600 - 20, 0, "first line");
        // The second line starts at 992 and drifts left to 928 while the first goes from 928 to
        // 992, so both pass 960 halfway through. The vertical offset of 20 is half the text size
        // of 40.
        ExpectAt(second->GetTextPosition(), 960 + 32, 600 + 20, 0, "second line");
        EXPECT_EQ(first->GetEffect(), ceTextHolder::kSlideFromLeft);
        EXPECT_EQ(second->GetEffect(), ceTextHolder::kSlideFromRight);
        EXPECT_FLOAT_EQ(first->GetVelocity().x, 8);
        EXPECT_FLOAT_EQ(second->GetVelocity().x, -8);
    }
}

class NarrowSceneTest : public SceneTest
{
protected:
    // The virtual height is 1200, so 1024 by 768 gives a width of 1024 x 1200 / 768 = 1600.
    int ScreenWidth() const override { return 1024; } // a virtual width of 1600
    int ScreenHeight() const override { return 768; }
};

TEST_F(NarrowSceneTest, ScreenTextsAreAnchoredInTheMiddleAreaOfTheScreen)
{
    Run("guitext 3 PLAIN 64 800 0");
    ASSERT_EQ(Texts().size(), 1u);
    // The middle is now 800, so x = 800 + 800 - 800, where a width of 1920 would give 960. The
    // colours and times left out of the line do not affect the anchor.
    ExpectAt(Texts()[0]->GetTextPosition(), 800, 600, 0, "anchor at 1600");
}
