// Floating texts: the three phases and their timing, the effects' layouts in the world and on the screen,
// the drift, and a text's end: off the HUD, out of the world and its group.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "core/cJobHandler.h"
#include "gui/cText.h"
#include "scene/cSprite.h"
#include "world/ceTextHolder.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The alpha sits in the top byte: 255 here and 128 below, so a fade shows up in that byte alone
// while the lower three stay FFFFFF.
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kHalfWhite = 0x80FFFFFFu;

// Updates the holder directly and leaves the world out of it. A holder that ends is then only
// marked as killed and stays in memory, so a test can still read its state afterwards.
void Steps(ceTextHolder* holder, int count, float step)
{
    for (int i = 0; i < count; i++)
        holder->Update(step, step);
}
} // namespace

class TextHolderTest : public WorldTest
{
protected:
    // Returns a holder that has been shown but not yet updated, so a test's first step starts at
    // time 0 of the appearing phase. It is named "Text" on each call.
    ceTextHolder* Show(bool inWorld, int effect, float appear, float hold, float disappear, bool autoHide,
                       cVector3 where = cVector3(100, 200, -30), float size = 64)
    {
        ceTextHolder* holder = Spawn<ceTextHolder>("Text", "TEXTHOLDER");
        EXPECT_NE(holder, nullptr);
        holder->Show(inWorld, effect, appear, hold, disappear, autoHide, where, "#CaScore\n$10", size, kWhite,
                     kHalfWhite);
        return holder;
    }
};

TEST_F(TextHolderTest, AFadingTextAppearsHoldsAndDisappearsOnTime)
{
    Load();
    // With steps of 1/8 s the phases end at steps 8, 40 and 56, which are 1 s, 1 + 4 s and 1 + 4 +
    // 2 s.
    ceTextHolder* holder = Show(true, ceTextHolder::kFade, 1, 4, 2, true);
    cText* text = holder->GetText();
    EXPECT_EQ(holder->GetState(), ceTextHolder::kAppearing);
    EXPECT_EQ(text->GetParent(), holder);
    struct Moment
    {
        int steps; // of 1/8 s from the show
        int state;
        uint32_t top, bottom;
    };
    // A fade scales alpha by a whole number up to 255, then divides by 256 and drops the
    // remainder. Halfway the factor is 127: 255 x 127 / 256 gives 126 (7E) and 128 x 127 / 256
    // gives 63 (3F). A full factor of 255 still loses one, giving FE and 7F at step 40, whereas
    // holding shows the colours unscaled.
    const Moment moments[] = {
        {4, ceTextHolder::kAppearing, 0x7EFFFFFFu, 0x3FFFFFFFu}, // halfway in: alpha x 127 / 256
        {8, ceTextHolder::kHolding, kWhite, kHalfWhite},
        {39, ceTextHolder::kHolding, kWhite, kHalfWhite},
        {40, ceTextHolder::kDisappearing, 0xFEFFFFFFu, 0x7FFFFFFFu}, // the fade out starts from full
        {48, ceTextHolder::kDisappearing, 0x7EFFFFFFu, 0x3FFFFFFFu},
        {56, ceTextHolder::kIdle, 0, 0}, // ended
    };
    int done = 0;
    for (const Moment& m : moments)
    {
        // The table counts steps from the show, so only the difference to the previous row is run.
        // 0.125 is exact in binary, so the sums meet the phase limits without rounding.
        Steps(holder, m.steps - done, 0.125f);
        done = m.steps;
        EXPECT_EQ(holder->GetState(), m.state) << m.steps;
        // The zeros in the last row are not compared: once the holder is idle, its text is no
        // longer read.
        if (m.state == ceTextHolder::kIdle) break;
        EXPECT_EQ(text->GetTopColor(), m.top) << m.steps;
        EXPECT_EQ(text->GetBottomColor(), m.bottom) << m.steps;
        EXPECT_FLOAT_EQ(text->charHeight, 64) << m.steps;
    }
    EXPECT_TRUE(holder->IsKilled());
}

TEST_F(TextHolderTest, WithoutAutoHideTheTextHoldsForGood)
{
    Load();
    ceTextHolder* holder = Show(true, ceTextHolder::kPlain, 0.5f, 1, 1, false);
    // 100 s, far beyond the 1.5 s after which the text would otherwise begin to leave.
    Steps(holder, 800, 0.125f);
    EXPECT_EQ(holder->GetState(), ceTextHolder::kHolding);
    EXPECT_FALSE(holder->IsKilled());
    holder->SetAutoHide(true); // let go, it leaves within its hold and disappear times
    // 17 steps are 2.125 s, just over the hold and disappear times of 1 s each.
    Steps(holder, 17, 0.125f);
    EXPECT_TRUE(holder->IsKilled());
}

// Phases without length must all be passed within a single update, not one per update.
TEST_F(TextHolderTest, AllTimesZeroWithAutoHideEndInTheFirstUpdate)
{
    Load();
    ceTextHolder* holder = Show(true, ceTextHolder::kFade, 0, 0, 0, true);
    holder->Update(0.01f, 0.01f);
    EXPECT_EQ(holder->GetState(), ceTextHolder::kIdle);
    EXPECT_TRUE(holder->IsKilled());
}

TEST_F(TextHolderTest, AZoomOnTheScreenShrinksOntoItsSizeAndSwellsAway)
{
    Load();
    ceTextHolder* holder = Show(false, ceTextHolder::kZoom, 1, 1, 1, true);
    cText* text = holder->GetText();
    // A power of two, so 128 steps add up to exactly 1 s and the phase changes fall on exact
    // steps.
    const float step = 1.0f / 128;
    holder->Update(step, step);
    // The scale is s = 2 - p, here 127.5 high. The offset is half of the extra height, 31.75, and
    // falls to 0 together with it.
    EXPECT_FLOAT_EQ(text->charHeight, 64 * (2 - step));        // almost 128
    EXPECT_FLOAT_EQ(text->GetOffset().y, 64 * (1 - step) / 2); // almost 32
    EXPECT_FLOAT_EQ(text->GetOffset().x, 0);
    EXPECT_FLOAT_EQ(text->GetX(), 100);
    EXPECT_FLOAT_EQ(text->GetY(), 200);
    Steps(holder, 127, step);
    EXPECT_EQ(holder->GetState(), ceTextHolder::kHolding);
    EXPECT_FLOAT_EQ(text->charHeight, 64);
    EXPECT_FLOAT_EQ(text->GetOffset().y, 0);
    // 128 of these steps use up the hold and 64 reach p = 0.5, where 64 x 1.5 = 96 and half of the
    // extra 32 is 16.
    Steps(holder, 192, step); // the hold, then halfway out: s = 1.5
    EXPECT_EQ(holder->GetState(), ceTextHolder::kDisappearing);
    EXPECT_FLOAT_EQ(text->charHeight, 96);
    EXPECT_FLOAT_EQ(text->GetOffset().y, 16);
}

TEST_F(TextHolderTest, SlidesComeFromTheirSideWithAnEaseOutAndLeaveTheOtherWay)
{
    Load();
    struct Case
    {
        int effect;
        float sign; // where phase 1 starts, left (-1) or right (+1)
    };
    for (Case c : {Case{ceTextHolder::kSlideFromLeft, -1}, Case{ceTextHolder::kSlideFromRight, 1}})
    {
        ceTextHolder* holder = Show(false, c.effect, 1, 1, 1, true);
        cText* text = holder->GetText();
        holder->Update(0.0625f, 0.0625f);
        // The distance left is 1024 x (1 - p) squared. At p = 1/16 that is 900, which puts x at
        // -800 from the left or 1000 from the right.
        EXPECT_FLOAT_EQ(text->GetX(), 100 + c.sign * 1024 * (1 - 0.0625f) * (1 - 0.0625f)) << c.effect;
        Steps(holder, 7, 0.0625f); // p = 0.5: three quarters of the way already
        EXPECT_FLOAT_EQ(text->GetX(), 100 + c.sign * 256) << c.effect;
        Steps(holder, 8, 0.0625f);
        EXPECT_FLOAT_EQ(text->GetX(), 100) << c.effect; // holding at its place
        // 16 steps finish the hold and 8 go into the way out. The text has then moved 256 to the
        // side opposite the one it came from.
        Steps(holder, 24, 0.0625f);                     // phase 3, p = 0.5
        EXPECT_FLOAT_EQ(text->GetX(), 100 - c.sign * 256) << c.effect;
        EXPECT_FLOAT_EQ(text->charHeight, 64);
        // The next round spawns a holder of the same name, so this one has to go first.
        world->DespawnBody(holder);
    }
}

TEST_F(TextHolderTest, AnArrowInTheWorldGrowsFromNothingAndDropsIntoPlace)
{
    Load();
    ceTextHolder* holder = Show(true, ceTextHolder::kArrow, 1, 2, 1, true, cVector3(10, 20, -30), 2);
    cText* text = holder->GetText();
    cSprite* arrow = holder->GetArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetColor(), 0x00FFFFFFu);
    holder->Update(0.5f, 0.5f); // p = 0.5, s = 0.5
    EXPECT_FLOAT_EQ(text->charHeight, 1);
    // A quarter of the 25 units is still to go, so z is -36.25.
    EXPECT_FLOAT_EQ(holder->GetPosition().z, -30 - 25 * 0.25f);
    EXPECT_FLOAT_EQ(holder->GetPosition().x, 10);
    // 3.5 S s + S (s - 1) / 2 + 2 - sin(pi t) at t = 0.5
    EXPECT_NEAR(text->GetOffset().y, 3.5f - 0.5f + 2 - 1, 1e-5f);
    EXPECT_FLOAT_EQ(text->GetOffset().x, -64);
    // The arrow's own full alpha is 207; with the factor 127 it comes to 102.
    EXPECT_EQ(arrow->GetColor(), (uint32_t((207 * 127) >> 8) << 24) | 0xFFFFFFu);
    EXPECT_FLOAT_EQ(arrow->GetWidth(), 2.5f);
    EXPECT_FLOAT_EQ(arrow->GetHeight(), 5);
    Steps(holder, 2, 0.5f); // holding at t = 1.5: the text bobs above the arrow, which keeps its size
    EXPECT_EQ(holder->GetState(), ceTextHolder::kHolding);
    // With S = 2 and s = 1 the middle term vanishes and sin(1.5 pi) is -1, so the offset is 7 + 2
    // + 1 = 10.
    EXPECT_NEAR(text->GetOffset().y, 3.5f * 2 + 2 + 1, 1e-5f);
    EXPECT_FLOAT_EQ(holder->GetPosition().z, -30);
    EXPECT_FLOAT_EQ(arrow->GetWidth(), 2.5f);
}

TEST_F(TextHolderTest, ADriftingTextKeepsMovingInEveryPhase)
{
    Load();
    ceTextHolder* holder = Show(true, ceTextHolder::kFade, 1, 1, 1, true, cVector3(0, 0, -6));
    holder->SetVelocity(cVector3(0, 0, -1));
    for (int phase = ceTextHolder::kAppearing; phase <= ceTextHolder::kDisappearing; phase++)
    {
        // Two steps lead to the middle of a phase and the two at the loop's end finish it, so each
        // round starts on a phase limit. The expected z values are -6.5, -7.5 and -8.5.
        Steps(holder, 2, 0.25f);
        EXPECT_EQ(holder->GetState(), phase);
        EXPECT_FLOAT_EQ(holder->GetPosition().z, -6 - 0.5f - 1.0f * (phase - 1)) << phase;
        Steps(holder, 2, 0.25f);
    }
}

// and its end says nothing: the menu font's texture it showed is the font's, not lent to its glyphs
TEST_F(TextHolderTest, AScreenTextLiesOnTheHudWhileShownAndAnEndedHolderLeavesNothingBehind)
{
    Load();
    // Takes away what the load has logged, so that the lines read at the end belong to the text
    // alone.
    Logged();
    cGameInterface* hud = world->GetHud();
    int hudChildren = hud->GetChildCount();
    const cNamedList& group = cInterpreter::Get()->GetGroup("TextHolders")->GetMembers();
    ceTextHolder* holder = Show(false, ceTextHolder::kFade, 0.02f, 0.02f, 0.02f, true);
    ASSERT_NE(holder, nullptr);
    // Kept by value, because the world deletes the holder below and it can then only be looked up
    // by name.
    cString name = holder->GetName();
    cText* text = holder->GetText();
    EXPECT_EQ(text->GetParent(), hud);
    EXPECT_EQ(hud->GetChildCount(), hudChildren + 1);
    EXPECT_EQ(group.Find(name), holder);
    EXPECT_TRUE(text->IsPositionSync());
    EXPECT_FLOAT_EQ(text->GetWidth(), 1600);

    // The world is updated here, not the holder, since removing a killed body is the world's work.
    // The three phases take 0.06 s, or three frames; the rest leave room for the removal.
    for (int frame = 0; frame < 6 && world->FindEntity(name); frame++)
        world->Update(0.02f, 0.02f);
    EXPECT_EQ(world->FindEntity(name), nullptr); // killed, then removed by the world
    EXPECT_EQ(hud->GetChildCount(), hudChildren);
    EXPECT_EQ(group.Find(name), nullptr);
    std::vector<std::string> logged = Logged();
    EXPECT_TRUE(logged.empty()) << logged[0];
}

TEST_F(TextHolderTest, AHolderDeletedWhileItsTextIsOnTheHudTakesTheTextAlong)
{
    Load();
    cGameInterface* hud = world->GetHud();
    int hudChildren = hud->GetChildCount();
    ceTextHolder* holder = Show(false, ceTextHolder::kPlain, 1, 1, 1, false);
    EXPECT_EQ(hud->GetChildCount(), hudChildren + 1);
    // The text's parent is the HUD, not the holder, so deleting the holder's children would not
    // reach it.
    world->DespawnBody(holder);
    EXPECT_EQ(hud->GetChildCount(), hudChildren);
}

TEST_F(TextHolderTest, AClearOnTheJobThreadLeavesAHudTextToTheMainThread)
{
    Load();
    cGameInterface* hud = world->GetHud();
    int hudChildren = hud->GetChildCount();
    Show(false, ceTextHolder::kPlain, 1, 1, 1, false);
    ASSERT_EQ(hud->GetChildCount(), hudChildren + 1);
    ClearJob clearing(world);
    game->GetJobHandler()->AddJob(&clearing, 0, "Clear");
    // Waits up to 5 s for the job thread.
    for (int i = 0; i < 250 && !clearing.done; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(clearing.done);
    EXPECT_EQ(world->FindEntity("Text"), nullptr);
    EXPECT_EQ(hud->GetChildCount(), hudChildren + 1); // the GUI's tree is left alone on that thread
    // The main thread's tick takes the leftover text off the HUD, so the count above has to be
    // checked before it.
    game->Tick(0.01f);
    EXPECT_EQ(hud->GetChildCount(), hudChildren);
}
