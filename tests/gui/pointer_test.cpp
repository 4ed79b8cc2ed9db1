// The mouse pointer: its cursor textures and their size and hot spot, and the procedural arrow.
#include "GuiFixture.h"

#include "gui/cMousePointer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"
#include "scene/cRadialPoly.h"
#include "scene/cSprite.h"

#include <cmath>

namespace
{

using PointerTest = GuiTest;

TEST_F(PointerTest, ACursorTextureGivesAScaledSpriteWithItsHotSpotAtTheMouse)
{
    WriteTexture("cursor32", 32, 32, 0xFFFFFFFF);
    cMousePointer pointer;
    EXPECT_EQ(pointer.key, 4000);
    EXPECT_EQ(pointer.GetType(), "MOUSEPOINTER");
    EXPECT_EQ(pointer.GetName(), "MousePointer");
    pointer.Build();
    pointer.Build();
    EXPECT_EQ(pointer.GetModelCount(), 3);
    pointer.SetTexture("cursor32");
    EXPECT_EQ(pointer.GetMode(), 1);
    cSprite* sprite = pointer.GetSprite();
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 41.6f);
    EXPECT_FLOAT_EQ(sprite->GetHeight(), 41.6f);
    pointer.SetRect(500, 300, 0, 0);
    pointer.UpdateTransform(cMatrix4(), true);
    EXPECT_TRUE(sprite->IsVisible());
    EXPECT_FALSE(pointer.GetArrow()->IsVisible());
    EXPECT_FALSE(pointer.GetShadow()->IsVisible());
    EXPECT_EQ(sprite->GetWorldMatrix().m[12], 484.0f);
    EXPECT_EQ(sprite->GetWorldMatrix().m[13], 274.0f);
    const float* v = reinterpret_cast<const float*>(sprite->GetVertexData());
    EXPECT_EQ(v[0], 0.0f); // the top-left corner at the origin, the quad reaching down and right
    EXPECT_FLOAT_EQ(v[1], 41.6f);
    EXPECT_FLOAT_EQ(v[18], 41.6f);
    EXPECT_EQ(v[19], 0.0f);

    // a name no file has: the mode changes, the texture and size stay
    cTexture* before = sprite->GetSlotTexture(0, 0);
    pointer.SetTexture("nothing/here");
    EXPECT_EQ(sprite->GetSlotTexture(0, 0), before);
    EXPECT_FLOAT_EQ(sprite->GetWidth(), 41.6f);
    EXPECT_EQ(pointer.GetMode(), 1);
}

TEST_F(PointerTest, TheProceduralArrowPointsUpTheLeftWithItsShadow)
{
    cMousePointer pointer;
    pointer.Build();
    EXPECT_EQ(pointer.GetMode(), 0);
    EXPECT_TRUE(pointer.IsDirty());
    pointer.UpdateTransform(cMatrix4(), true);
    cRadialPoly* arrow = pointer.GetArrow();
    cRadialPoly* shadow = pointer.GetShadow();
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_TRUE(shadow->IsVisible());
    EXPECT_FALSE(pointer.GetSprite()->IsVisible());
    EXPECT_EQ(arrow->GetVertexCount(), 12);
    EXPECT_EQ(shadow->GetVertexCount(), 32);
    EXPECT_EQ(arrow->GetColor(), 0x400000FFu);
    EXPECT_EQ(shadow->GetColor(), 0x600000FFu);
    EXPECT_NEAR(arrow->GetLocalMatrix().m[12], 24 * 0.8660254f, 1e-4);
    EXPECT_NEAR(arrow->GetLocalMatrix().m[13], 12.0f, 1e-4);
    EXPECT_NEAR(shadow->GetLocalMatrix().m[12], 30 * 0.8660254f, 1e-4);
    EXPECT_NEAR(shadow->GetLocalMatrix().m[13], 15.0f, 1e-4);
    // the arrow's tip: profile point (0, 1) at radius 24, turned by pi - 60 degrees, y down
    const float* v = reinterpret_cast<const float*>(arrow->GetVertexData());
    float angle = 3.14159265f - 1.0471976f;
    EXPECT_NEAR(v[4 * 4 + 0], -24 * std::sin(angle), 1e-3);
    EXPECT_NEAR(v[4 * 4 + 1], 24 * std::cos(angle), 1e-3);
}

} // namespace
