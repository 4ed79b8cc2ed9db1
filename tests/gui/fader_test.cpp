// The fader: its four states, the level's timing and the colour of its full-screen quad.
#include "GuiFixture.h"

#include "gui/cFader.h"
#include "render/cRectangle.h"

namespace
{

using FaderTest = GuiTest;

// Runs the fader in equal small steps. The added 0.5 rounds the step count to the nearest whole
// number, so 1.98 / 0.01 gives 198 steps even where the float quotient falls just short.
void Advance(cFader& fader, float seconds, float step = 0.01f)
{
    for (int i = 0, n = int(seconds / step + 0.5f); i < n; i++)
        fader.Update(step, step);
}

TEST_F(FaderTest, ABuiltFaderIsClearHiddenAndFullScreen)
{
    cFader fader;
    EXPECT_EQ(fader.GetType(), "FADER");
    EXPECT_EQ(fader.GetName(), "Fader");
    EXPECT_TRUE(fader.IsMouseTransparent());
    fader.Build();
    fader.Build(); // once
    ASSERT_EQ(fader.GetModelCount(), 1);
    EXPECT_EQ(fader.GetModel(0)->GetSlotMaterialName(0), "SYSTEM/blendedgui");
    EXPECT_FALSE(fader.IsVisible());
    EXPECT_EQ(fader.GetState(), FADER_CLEAR);
    Advance(fader, 1);
    EXPECT_FALSE(fader.IsVisible());
    EXPECT_EQ(fader.GetRectangle()->GetWidth(), 0.0f); // nothing laid out, nothing drawn
    fader.DestroyVisuals();
    EXPECT_EQ(fader.GetModelCount(), 0);
    EXPECT_EQ(fader.GetRectangle(), nullptr);
}

TEST_F(FaderTest, CoverThenFadeOutClearsAfterTwoSeconds)
{
    cFader fader;
    fader.Build();
    fader.Cover();
    fader.FadeOut(2);
    EXPECT_TRUE(fader.IsVisible());
    EXPECT_EQ(fader.GetLevel(), 1.0f);
    // 198 of the 200 steps leave the level near 0.01, so the fade is still running. The four
    // further steps pass the two-second mark by 0.02, which absorbs the rounding of the summed
    // steps.
    Advance(fader, 1.98f);
    EXPECT_EQ(fader.GetState(), FADER_FADINGOUT);
    EXPECT_TRUE(fader.IsVisible());
    Advance(fader, 0.04f);
    EXPECT_EQ(fader.GetState(), FADER_CLEAR);
    EXPECT_EQ(fader.GetLevel(), 0.0f);
    EXPECT_FALSE(fader.IsVisible());
    EXPECT_EQ(fader.GetRectangle()->GetCornerColor(0), 0x00000000u);
    EXPECT_EQ(fader.GetRectangle()->GetWidth(), 1600.0f);
    EXPECT_EQ(fader.GetRectangle()->GetHeight(), 1200.0f);
}

TEST_F(FaderTest, CoverBecomesCoveredInTheNextUpdateAndOvershootKeepsLevelOne)
{
    cFader fader;
    fader.Build();
    fader.Cover();
    // Cover puts the level at one but leaves the state at fading in; it takes an Update to turn
    // that into covered.
    EXPECT_EQ(fader.GetState(), FADER_FADINGIN);
    fader.Update(0.5f, 0.5f);
    EXPECT_EQ(fader.GetState(), FADER_COVERED);
    EXPECT_EQ(fader.GetRectangle()->GetCornerColor(3), 0xFF000000u);

    cFader other;
    other.Build();
    other.FadeIn(1);
    other.Update(0.4f, 0.4f);
    EXPECT_FLOAT_EQ(other.GetLevel(), 0.4f);
    other.FadeIn(1); // from where it is
    // 59 steps take the level from 0.4 to about 0.99. Had the second FadeIn restarted at zero, the
    // 0.25 step would reach only 0.84 and the fader would not be covered.
    Advance(other, 0.59f);
    EXPECT_EQ(other.GetState(), FADER_FADINGIN);
    other.Update(0.25f, 0.25f);
    EXPECT_EQ(other.GetState(), FADER_COVERED);
    EXPECT_EQ(other.GetLevel(), 1.0f);
    Advance(other, 1);
    EXPECT_EQ(other.GetLevel(), 1.0f);
    EXPECT_TRUE(other.IsVisible());
}

TEST_F(FaderTest, TheQuadsAlphaIsTheColoursAlphaTimesTheLevel)
{
    cFader fader;
    fader.Build();
    fader.SetColor(0x80FFFFFF);
    fader.FadeIn(1);
    // Half of a one-second fade gives level 0.5: alpha 0x80 (128) becomes 64, which is 0x40, while
    // the red, green and blue bytes stay unscaled.
    fader.Update(0.5f, 0.5f);
    for (int corner = 0; corner < 4; corner++)
        EXPECT_EQ(fader.GetRectangle()->GetCornerColor(corner), 0x40FFFFFFu) << corner;
    EXPECT_EQ(fader.GetRectangle()->GetVertexCount(), 4);
}

TEST_F(FaderTest, AFadeWithoutTimeEndsAtOnce)
{
    cFader fader;
    fader.Build();
    // No Update follows: with zero or negative seconds the call itself sets the end state, the
    // level and the visibility.
    fader.FadeIn(0);
    EXPECT_EQ(fader.GetState(), FADER_COVERED);
    EXPECT_EQ(fader.GetLevel(), 1.0f);
    EXPECT_TRUE(fader.IsVisible());
    EXPECT_EQ(fader.GetRectangle()->GetCornerColor(0), 0xFF000000u);
    fader.FadeOut(-1);
    EXPECT_EQ(fader.GetState(), FADER_CLEAR);
    EXPECT_EQ(fader.GetLevel(), 0.0f);
    EXPECT_FALSE(fader.IsVisible());
}

} // namespace
