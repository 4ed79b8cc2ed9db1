// Panels: the fill rectangle or polygon, the border band with its shading, and the soft shadow.
#include "GuiFixture.h"

#include "gui/cPanel.h"
#include "render/cRectangle.h"
#include "scene/cLine.h"
#include "scene/cShape.h"

#include <cstring>

namespace
{

using PanelTest = GuiTest;

// The setters only store values; the models get their geometry in UpdateTransform. A test
// therefore calls this after its changes and before it reads sizes, colours or vertex counts.
void Lay(cPanel& panel)
{
    panel.UpdateTransform(cMatrix4(), false);
}

TEST_F(PanelTest, APlainPanelIsAGradientRectangleWithABlackBorderAndNoShadow)
{
    cPanel panel;
    EXPECT_EQ(panel.GetType(), "PANEL");
    EXPECT_EQ(panel.GetName(), "Panel");
    ASSERT_EQ(panel.GetModelCount(), 5);
    EXPECT_EQ(panel.GetModel(0), panel.GetShadowRectangle());
    EXPECT_EQ(panel.GetModel(4), panel.GetBorder());
    EXPECT_EQ(panel.GetModel(2)->GetSlotMaterialName(0), "SYSTEM/blendedgui");
    panel.SetRect(10, 20, 100, 50);
    panel.SetStyle(0xFF112233, 0xFF445566, BORDER_FLAT, 0xFF000000, 2);
    Lay(panel);
    cRectangle* fill = panel.GetFillRectangle();
    EXPECT_EQ(fill->GetWidth(), 100);
    EXPECT_EQ(fill->GetHeight(), 50);
    // The first style colour goes to corners 0 and 1, the second to corners 2 and 3, which makes
    // the gradient.
    EXPECT_EQ(fill->GetCornerColor(0), 0xFF112233u);
    EXPECT_EQ(fill->GetCornerColor(1), 0xFF112233u);
    EXPECT_EQ(fill->GetCornerColor(2), 0xFF445566u);
    EXPECT_EQ(fill->GetCornerColor(3), 0xFF445566u);
    EXPECT_EQ(fill->GetVertexCount(), 4);
    cLine* border = panel.GetBorder();
    EXPECT_EQ(border->GetPointCount(), 4);
    // Each of the four points gives two vertices, one for either side of the band. Its four edges
    // are quads of two triangles, so 4 x 6 = 24 indices close the loop.
    EXPECT_EQ(border->GetVertexCount(), 8);
    EXPECT_EQ(border->GetIndexCount(0), 24);
    EXPECT_EQ(border->GetPointColor(0), 0xFFFFFFFFu); // flat: no shading
    EXPECT_EQ(panel.GetShadowRectangle()->GetVertexCount(), 0);
    EXPECT_EQ(panel.GetShadowBand()->GetVertexCount(), 0);
    EXPECT_EQ(panel.GetFillPolygon()->GetVertexCount(), 0);
    EXPECT_FALSE(panel.IsDirty());
}

TEST_F(PanelTest, AThirdOutlinePointSwitchesTheFillToThePolygon)
{
    cPanel panel;
    panel.SetSize(100, 50);
    panel.SetStyle(0xFF112233, 0xFF445566, BORDER_RAISED, 0xFF808080, 3);
    panel.SetPoint(0, 0, 0, 0);
    panel.SetPoint(1, 100, 0, 0);
    Lay(panel);
    // Two points enclose no area, so the fill is still the rectangle and the polygon stays empty.
    EXPECT_EQ(panel.GetFillRectangle()->GetWidth(), 100);
    EXPECT_EQ(panel.GetFillPolygon()->GetVertexCount(), 0);
    panel.SetPoint(2, 50, 50, 0);
    EXPECT_TRUE(panel.IsDirty());
    Lay(panel);
    // Only one of the two fills may hold vertices at a time, so the rectangle laid out before is
    // emptied when the polygon takes over.
    EXPECT_EQ(panel.GetFillRectangle()->GetVertexCount(), 0);
    cShape* polygon = panel.GetFillPolygon();
    EXPECT_EQ(polygon->GetVertexCount(), 3);
    EXPECT_EQ(polygon->GetIndexCount(0), 3);
    // The polygon has a single colour, the first of the style; the second, used for the gradient,
    // plays no part here.
    EXPECT_EQ(polygon->GetColor(), 0xFF112233u);
    EXPECT_EQ(panel.GetBorder()->GetPointCount(), 3);
    // the raised border is shaded: its edges get different grey levels
    EXPECT_NE(panel.GetBorder()->GetPointColor(0), panel.GetBorder()->GetPointColor(1));
    panel.ClearShape();
    // The point list empties at once, but the three vertices already built are still there after
    // the next layout.
    EXPECT_EQ(panel.GetFillPolygon()->GetPointCount(), 0);
    Lay(panel);
    EXPECT_EQ(panel.GetFillPolygon()->GetVertexCount(), 3);
}

TEST_F(PanelTest, TheShadowNeedsAColourAndItsBandAWidth)
{
    struct Case
    {
        uint32_t colour;
        float width;
        bool rectangle, band;
    };
    // A zero colour turns off both shadow parts whatever the width. With a colour, a zero width
    // drops the band alone.
    const Case cases[] = {{0, 5, false, false}, {0x80000000, 5, true, true}, {0x80000000, 0, true, false}};
    for (const Case& c : cases)
    {
        // A new panel for each case, so no geometry of the previous case can satisfy the checks.
        cPanel panel;
        panel.SetSize(100, 50);
        panel.shadowColor = c.colour;
        panel.shadowWidth = c.width;
        panel.shadowOffset = cVector3(4, 6, 0);
        for (int i = 0; i < 3; i++) // a polygon fill keeps a rectangular shadow
            panel.SetPoint(i, float(i * 40), float(i % 2 * 50), 0);
        Lay(panel);
        cRectangle* shadow = panel.GetShadowRectangle();
        EXPECT_EQ(shadow->GetVertexCount() == 4, c.rectangle) << c.colour << " " << c.width;
        EXPECT_EQ(panel.GetShadowBand()->GetVertexCount() > 0, c.band) << c.colour << " " << c.width;
        if (c.rectangle)
        {
            EXPECT_EQ(shadow->GetWidth(), 100);
            // The offset sits in the translation of the shadow's own matrix, so its size stays
            // that of the panel.
            EXPECT_EQ(shadow->GetLocalMatrix().m[12], 4);
            EXPECT_EQ(shadow->GetLocalMatrix().m[13], 6);
            EXPECT_EQ(shadow->GetCornerColor(2), c.colour);
        }
        if (c.band)
        {
            // the band fades from the shadow colour to its transparent self
            std::vector<uint32_t> colours(8);
            // A band vertex takes 16 bytes: three floats of position, then the colour at byte 12.
            // Copying it out avoids reading the byte buffer through a pointer of another type.
            const uint8_t* data = panel.GetShadowBand()->GetVertexData();
            for (int i = 0; i < 8; i++)
                std::memcpy(&colours[i], data + 16 * i + 12, 4);
            // Vertex 0 lies on the shadow's side and vertex 1 on the transparent one. The alpha
            // comes out as 0x7F, one below the 0x80 that was set.
            EXPECT_EQ(colours[0] >> 24, 0x7Fu);
            EXPECT_EQ(colours[1] >> 24, 0u);
        }
    }
}

TEST_F(PanelTest, NoWidthOrNoHeightGivesAnEmptyFill)
{
    cPanel panel;
    panel.SetSize(0, 50);
    Lay(panel);
    EXPECT_EQ(panel.GetFillRectangle()->GetVertexCount(), 0);
    // Each side is zero once while the other is not, so one missing side is enough to empty the
    // fill.
    panel.SetSize(40, 0);
    Lay(panel);
    EXPECT_EQ(panel.GetFillRectangle()->GetVertexCount(), 0);
}

} // namespace
