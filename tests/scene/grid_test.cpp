// The line grid: its runs of vertices, the highlighted lines and the guards on its fields.
#include "scene/cGrid.h"

#include "tests/scene/MeshReadback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using Vertex = VertexDiffuse;

TEST(GridTest, TheDefaultGridHas51LinesEachWayWithEveryFifthHighlighted)
{
    cGrid grid;
    EXPECT_TRUE(grid.IsLineList());
    std::vector<Vertex> v = Vertices<Vertex>(grid);
    ASSERT_EQ(v.size(), 204u);
    EXPECT_EQ(grid.GetIndexCount(0), 204);
    EXPECT_EQ(v[0].x, -250);
    EXPECT_EQ(v[0].y, -250);
    EXPECT_EQ(v[51 + 50].x, 250);
    EXPECT_EQ(v[51 + 50].y, 250);
    EXPECT_EQ(v[102].x, -250);
    EXPECT_EQ(v[153 + 25].y, 0);
    for (int k = 0; k < 51; k++)
    {
        bool highlighted = (k - 25) % 5 == 0;
        EXPECT_EQ(v[size_t(k)].colour, highlighted ? 0xFF505050u : 0xFF303030u) << k;
    }
    const uint16_t* at = reinterpret_cast<const uint16_t*>(grid.GetIndexData(0));
    EXPECT_EQ(at[0], 0);
    EXPECT_EQ(at[1], 51);
    EXPECT_EQ(at[102], 102);
    EXPECT_EQ(at[103], 153);
}

TEST(GridTest, FieldsOutsideTheirRangeAreGuarded)
{
    struct Case
    {
        int size, every;
        size_t vertices;
        int highlighted; // of the first run
    };
    const Case cases[] = {{0, 5, 4, 1},  {2, 1, 20, 5},
                          {2, 0, 20, 0}, {2, -3, 20, 0},
                          {-4, 5, 4, 1}, {100000, 5, size_t(4 * (2 * cGrid::kMaxSize + 1)), 3277}};
    for (const Case& c : cases)
    {
        cGrid grid;
        grid.size = c.size;
        grid.highlightEvery = c.every;
        grid.SetDirty();
        grid.UpdateTransform(cMatrix4(), false);
        EXPECT_TRUE(grid.IsDirty()); // rebuilt on every pass from now on
        std::vector<Vertex> v = Vertices<Vertex>(grid);
        ASSERT_EQ(v.size(), c.vertices) << c.size << " " << c.every;
        int highlighted = 0;
        for (size_t k = 0; k < v.size() / 4; k++)
            highlighted += v[k].colour == 0xFF505050u;
        EXPECT_EQ(highlighted, c.highlighted) << c.size << " " << c.every;
    }
    // a grid of size 0 is a cross of two lines of length 0 at the origin
    cGrid point;
    point.size = 0;
    point.Build();
    for (const Vertex& v : Vertices<Vertex>(point))
    {
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
    }
}

} // namespace
