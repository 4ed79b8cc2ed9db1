// Line ribbons: columns across the line, mitred corners, key and point colours, and shading by a light.
#include "scene/cLine.h"

#include "tests/scene/MeshReadback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using Vertex = VertexDiffuse;

// The vertex count is points times columns, where each key adds one column to the one on the line
// itself. One point builds nothing at all. Two points without keys still write their 2 vertices,
// but a single column spans no width, so there are no indices.
TEST(LineTest, TooFewPointsOrNoKeysGiveNoTriangles)
{
    cLine line;
    EXPECT_EQ(line.GetVertexCount(), 0);
    line.SetColorKey(2, 0xFFFFFFFF);
    line.SetPoint(0, 1, 1, 0);
    line.Build();
    EXPECT_EQ(line.GetVertexCount(), 0);
    EXPECT_EQ(line.GetIndexCount(0), 0);
    line.ClearKeys();
    line.SetPoint(1, 5, 1, 0);
    line.Build();
    EXPECT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetIndexCount(0), 0);
}

TEST(LineTest, ARibbonOfOneKeyAlongX)
{
    cLine line;
    line.SetColor(0xFFFFFFFF);
    line.SetColorKey(2, 0xFF0000FF);
    line.SetPoint(0, 0, 0, 0);
    line.SetPoint(1, 10, 0, 0);
    line.Build();
    std::vector<Vertex> v = Vertices<Vertex>(line);
    ASSERT_EQ(v.size(), 4u);
    // Vertices run point by point, the line's own column first, so point p has 2p and 2p + 1. For
    // a line along +x the key's distance of 2 is laid off towards -y.
    const float places[4][2] = {{0, 0}, {0, -2}, {10, 0}, {10, -2}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(v[i].x, places[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, places[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        // Multiplying two colours drops the low byte of each channel's product, so even white
        // times white darkens: 255 * 255 >> 8 = 254, or 0xFE.
        EXPECT_EQ(v[i].colour, i % 2 ? 0xFE0000FEu : 0xFEFEFEFEu) << i;
    }
    EXPECT_EQ(Indices(line), (std::vector<int>{2, 0, 1, 1, 3, 2}));
    EXPECT_EQ(MultiplyColor(0x80FF4000, 0xFF808080), 0x7F7F2000u);
}

TEST(LineTest, ClosedCornersAreMitredAndTheLastSegmentJoinsTheFirst)
{
    cLine line;
    line.SetColorKey(1, 0xFFFFFFFF);
    const float square[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; i++)
        line.SetPoint(i, square[i][0], square[i][1], 0);
    line.SetClosed();
    line.Build();
    std::vector<Vertex> v = Vertices<Vertex>(line);
    ASSERT_EQ(v.size(), 8u);
    // the outer vertex of each corner lies on the diagonal, sqrt 2 from the corner
    const float outer[4][2] = {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_NEAR(v[2 * i + 1].x, outer[i][0], 1e-5) << i;
        EXPECT_NEAR(v[2 * i + 1].y, outer[i][1], 1e-5) << i;
    }
    std::vector<int> indices = Indices(line);
    ASSERT_EQ(indices.size(), 24u);
    // The closing segment runs from point 3 (vertices 6 and 7) back to point 0 (0 and 1). It
    // reuses those vertices and splits its quad along 1-6, the opposite diagonal to the open
    // segments, with the same winding.
    EXPECT_EQ(std::vector<int>(indices.begin() + 18, indices.end()), (std::vector<int>{0, 6, 1, 7, 1, 6}));
}

TEST(LineTest, ALineTurningBackCollapsesAtTheTurn)
{
    cLine line;
    line.SetColorKey(3, 0xFFFFFFFF);
    line.SetPoint(0, 0, 0, 0);
    line.SetPoint(1, 10, 0, 0);
    line.SetPoint(2, 0, 0, 0);
    line.Build();
    std::vector<Vertex> v = Vertices<Vertex>(line);
    ASSERT_EQ(v.size(), 6u);
    // The normals of the two segments, (0, -1) and (0, 1), cancel, so there is no mitre direction
    // and the key's column falls onto the line despite its distance of 3.
    EXPECT_EQ(v[2].x, 10);
    EXPECT_EQ(v[3].x, 10);
    EXPECT_EQ(v[3].y, 0);
}

TEST(LineTest, FlatShadingWritesEveryColumnTwiceWithTheNeighboursColours)
{
    cLine line;
    line.SetColor(0xFFFFFFFF);
    line.SetColorKey(1, 0xFFFFFFFF);
    line.SetPoint(0, 0, 0, 0);
    line.SetPoint(1, 10, 0, 0);
    line.SetPointColor(0, 0xFF808080);
    line.SetPointColor(1, 0xFF404040);
    line.SetFlatShaded();
    line.Build();
    std::vector<Vertex> v = Vertices<Vertex>(line);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].colour, 0xFE3F3F3Fu); // point 0's first copy takes the last colour
    EXPECT_EQ(v[2].colour, 0xFE7F7F7Fu);
    EXPECT_EQ(v[4].colour, 0xFE7F7F7Fu); // point 1's first copy takes point 0's colour
    EXPECT_EQ(v[6].colour, 0xFE3F3F3Fu);
    // The segment joins point 0's second copy (2, 3) to point 1's first (4, 5). Both carry point
    // 0's colour, so nothing is interpolated along it.
    EXPECT_EQ(Indices(line), (std::vector<int>{4, 2, 3, 3, 5, 4}));
}

TEST(LineTest, ShadingByLightGivesGreyLevelsAndSetPointResetsThem)
{
    cLine line;
    line.SetPoint(0, 0, 0, 0);
    line.SetPoint(1, 10, 0, 0);
    // the edge normals point down (0, -1) from point 0 and up from point 1, which wraps to point 0
    line.ShadeByLight(0, 0, 1, 0, false);
    EXPECT_EQ(line.GetPointColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(line.GetPointColor(1), 0xFF000000u);
    // The flag reverses the light, swapping the lit and unlit points. Levels facing away stop at
    // black.
    line.ShadeByLight(0, 0, 1, 0, true);
    EXPECT_EQ(line.GetPointColor(0), 0xFF000000u);
    EXPECT_EQ(line.GetPointColor(1), 0xFFFFFFFFu);
    line.ShadeByLight(1, 0, 1, 0, false); // tilted by 45 degrees
    // cos 45° * 255 = 180.3, which gives 180, or 0xB4.
    EXPECT_EQ(line.GetPointColor(0), 0xFFB4B4B4u);
    // The position is unchanged, yet the colour returns to white, so points must be set before
    // they are coloured or shaded.
    line.SetPoint(0, 0, 0, 0);
    EXPECT_EQ(line.GetPointColor(0), 0xFFFFFFFFu);
}

} // namespace
