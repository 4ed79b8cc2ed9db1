// The grass model: planting in circles and rectangles from the tick-count seed, the atlas cells of its
// quads, the drawing order by y, the wind and the blade limit of 16-bit indices.
#include "scene/cFoliage.h"

#include "platform/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Plants blades of grass under a fixed clock and checks their placing, quads, drawing order and
// sway. Planting appends blades and a group, sorting changes only the drawing order, Animate moves
// the wind and the sway, and Build writes four vertices and six indices for each blade. The
// vertices are copied into a plain struct laid out like the model's vertex format, then compared
// with what the blades themselves say. The wind clock is shared by all foliage, so the fixture
// saves it and puts it back.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

std::vector<Vertex> Vertices(cModel& model)
{
    std::vector<Vertex> out(size_t(model.GetVertexCount()));
    // A raw copy, so the struct must have the fields of the model's vertex format in the same
    // order and without gaps: 36 bytes each. An empty model is skipped and its data pointer never
    // used.
    if (!out.empty()) std::memcpy(out.data(), model.GetVertexData(), out.size() * sizeof(Vertex));
    return out;
}

// The direction given to each planting here; the blades then lean mainly along y and are broad
// along x.
const cVector3 kAlongY(0, 1, 0);

// every quad and its indices as the blades say, in drawing order
void ExpectQuadsOfTheBlades(cFoliage& foliage)
{
    std::vector<Vertex> v = Vertices(foliage);
    int n = foliage.GetBladeCount();
    // In a helper, ASSERT leaves only the helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(v.size(), size_t(4 * n));
    ASSERT_EQ(foliage.GetIndexCount(0), 6 * n);
    const uint16_t* index = reinterpret_cast<const uint16_t*>(foliage.GetIndexData(0));
    int perRow = foliage.GetCellsPerRow();
    for (int p = 0; p < n; p++)
    {
        // Quads lie in drawing order while blades keep their planting index, so the order has to
        // translate position p into a blade.
        cFoliage::cBlade blade = foliage.GetBlade(foliage.GetOrder(p));
        // A negative slot takes the whole texture. Otherwise a cell is 1 / perRow on each side:
        // with two per row, slot 3 is column 1, row 1 and starts at 0.5, 0.5.
        float size = blade.slot < 0 ? 1 : 1.0f / float(perRow);
        float u = blade.slot < 0 ? 0 : float(blade.slot % perRow) * size;
        float w = blade.slot < 0 ? 0 : float(blade.slot / perRow) * size;
        // The corners run base left, base right, top left, top right. The sway is added to the
        // tops alone, and in x and y only, so the roots stay put.
        cVector3 at[4] = {
            blade.baseLeft, blade.baseRight,
            cVector3(blade.topLeft.x + blade.sway.x, blade.topLeft.y + blade.sway.y, blade.topLeft.z),
            cVector3(blade.topRight.x + blade.sway.x, blade.topRight.y + blade.sway.y, blade.topRight.z)};
        // The base takes the larger v, as v grows downwards in the atlas.
        float us[4] = {u, u + size, u, u + size}, vs[4] = {w + size, w + size, w, w};
        for (int k = 0; k < 4; k++)
        {
            const Vertex& x = v[size_t(4 * p + k)];
            bool same = x.x == at[k].x && x.y == at[k].y && x.z == at[k].z && x.nx == 0 && x.ny == 0 &&
                        x.nz == -1 && x.colour == blade.color && x.u == us[k] && x.v == vs[k];
            if (!same)
            {
                ADD_FAILURE() << "vertex " << k << " of the quad drawn at " << p;
                // Stops at the first wrong vertex, so one broken build does not report every quad.
                return;
            }
        }
        const uint16_t* i = index + 6 * p;
        uint16_t b = uint16_t(4 * p);
        std::vector<uint16_t> expected = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)};
        if (std::vector<uint16_t>(i, i + 6) != expected)
        {
            ADD_FAILURE() << "indices of the quad drawn at " << p;
            return;
        }
    }
}

// every planting call of one test reads the same millisecond
class FoliageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TestClock clock;
        // Planting seeds itself from the tick count. Held still, two plantings draw the same
        // random numbers, and the results do not vary between runs.
        clock.tick = 123456;
        platform::SetTestClock(clock);
        // The wind clock is static and outlives each foliage; without saving it, a test would pass
        // its wind on to the next.
        savedClock = cFoliage::GetWindClock();
    }
    void TearDown() override
    {
        cFoliage::SetWindClock(savedClock);
        platform::ClearTestClock();
    }
    float savedClock = 0;
};

TEST_F(FoliageTest, AnEmptyFoliageBuildsNothing)
{
    cFoliage foliage;
    EXPECT_FALSE(foliage.IsBillboard());
    // Sorting and building must cope with having no blades at all.
    foliage.SortBlades();
    foliage.Build();
    EXPECT_EQ(foliage.GetVertexCount(), 0);
    EXPECT_EQ(foliage.GetIndexCount(0), 0);
    EXPECT_EQ(foliage.GetVertexFormat(), VERTEX_XYZ_NORMAL_DIFFUSE_TEX1);
}

TEST_F(FoliageTest, GroupsPlantedInOneMillisecondWithEqualParametersMatch)
{
    cFoliage foliage;
    foliage.AddBladesInCircle(20, 0, 1, 3, 0xFF00FF00, 7, 10, 20, 5, 30, kAlongY);
    foliage.AddBladesInCircle(20, 0, 1, 3, 0xFF00FF00, 7, 10, 20, 5, 30, kAlongY);
    foliage.AddBladesInRectangle(20, 1, 2, 4, 0xFF00FF00, 3, -10, 30, 15, 25, 0, kAlongY);
    foliage.AddBladesInRectangle(20, 1, 2, 4, 0xFF00FF00, 3, -10, 30, 15, 25, 0, kAlongY);
    ASSERT_EQ(foliage.GetGroupCount(), 4);
    ASSERT_EQ(foliage.GetBladeCount(), 80);
    EXPECT_EQ(foliage.GetGroup(1).firstBlade, 20);
    EXPECT_EQ(foliage.GetGroup(3).function, 3);
    // Each pair of equal groups is compared blade by blade: 0 to 19 with 20 to 39, then 40 to 59
    // with 60 to 79.
    for (int g : {0, 2})
        for (int i = 0; i < 20; i++)
        {
            const cFoliage::cBlade& a = foliage.GetBlade(g * 20 + i);
            const cFoliage::cBlade& b = foliage.GetBlade(g * 20 + 20 + i);
            EXPECT_EQ(a.position.x, b.position.x);
            EXPECT_EQ(a.position.y, b.position.y);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.lean.x, b.lean.x);
        }
    // a later millisecond plants elsewhere
    platform::AdvanceTestClock(1);
    foliage.AddBladesInCircle(20, 0, 1, 3, 0xFF00FF00, 7, 10, 20, 5, 30, kAlongY);
    // Blade 80 is the first of the fifth group. It has the parameters of blade 0, so only the tick
    // can make it differ.
    EXPECT_NE(foliage.GetBlade(80).position.x, foliage.GetBlade(0).position.x);
}

TEST_F(FoliageTest, BladesStayInsideTheirShapesWithTheirSizesAndCorners)
{
    cFoliage foliage;
    foliage.AddBladesInCircle(200, 0, 1, 3, 0xFF112233, 0, 10, 20, 5, 30, kAlongY);
    foliage.AddBladesInRectangle(200, 2, 2, 4, 0xFF445566, 0, -10, 30, 15, 25, -1, kAlongY);
    for (int b = 0; b < 400; b++)
    {
        const cFoliage::cBlade& blade = foliage.GetBlade(b);
        bool circle = b < 200;
        if (circle)
        {
            // The small slack allows for rounding at the rim of the circle of radius 30.
            EXPECT_LE(std::hypot(blade.position.x - 10, blade.position.y - 20), 30.001f);
            EXPECT_EQ(blade.position.z, 5);
        }
        else
        {
            EXPECT_GE(blade.position.x, -10);
            EXPECT_LT(blade.position.x, 30);
            EXPECT_GE(blade.position.y, 15);
            EXPECT_LT(blade.position.y, 25);
            EXPECT_EQ(blade.position.z, -1);
        }
        EXPECT_GE(blade.width, circle ? 1 : 2);
        // Sizes include the lower bound but not the upper one.
        EXPECT_LT(blade.width, circle ? 3 : 4);
        EXPECT_EQ(blade.height, blade.width);
        EXPECT_EQ(blade.color, circle ? 0xFF112233u : 0xFF445566u);
        EXPECT_EQ(blade.slot, circle ? 0 : 2);
        // the jitter moves the lean in x only; the side lies in the ground, across the lean
        EXPECT_NEAR(std::hypot(blade.lean.x, blade.lean.y, blade.lean.z), 1, 1e-5);
        EXPECT_GT(blade.lean.y, 0);
        EXPECT_EQ(blade.side.x, blade.lean.y);
        // Swapping the lean's x and y with one sign changed gives a vector at right angles to it,
        // as their products cancel out.
        EXPECT_EQ(blade.side.y, -blade.lean.x);
        EXPECT_EQ(blade.side.z, 0);
        // Up is towards negative z, so the top lies at the height subtracted from the ground.
        EXPECT_NEAR(blade.topLeft.z, blade.position.z - blade.height, 1e-5);
        EXPECT_NEAR(blade.baseRight.x - blade.baseLeft.x, blade.width * blade.side.x, 1e-4);
        // Planting gives no sway, and without a sort the drawing order is the planting order.
        EXPECT_EQ(blade.sway.x, 0);
        EXPECT_EQ(foliage.GetOrder(b), b);
    }
}

TEST_F(FoliageTest, AtlasCellsOfTheQuads)
{
    struct Case
    {
        int slot;
        float u0, u1, v0, v1; // v0 at the top edge
    } cases[] = {
        {3, 0.5f, 1, 0.5f, 1}, {0, 0, 0.5f, 0, 0.5f}, {1, 0.5f, 1, 0, 0.5f},
        {2, 0, 0.5f, 0.5f, 1}, {-1, 0, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        cFoliage foliage;
        foliage.SetAtlas2x2();
        // Equal smallest and largest size give an exact one, so a single blade is enough for each
        // cell.
        foliage.AddBladesInRectangle(1, c.slot, 2, 2, 0xFF808080, 0, 0, 1, 0, 1, 0, kAlongY);
        foliage.Build();
        std::vector<Vertex> v = Vertices(foliage);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].u, c.u0);
        // Vertices 0 and 1 are the base and take the lower edge of the cell, v1; the tops, 2 and
        // 3, take v0.
        EXPECT_EQ(v[0].v, c.v1);
        EXPECT_EQ(v[1].u, c.u1);
        EXPECT_EQ(v[1].v, c.v1);
        EXPECT_EQ(v[2].u, c.u0);
        EXPECT_EQ(v[2].v, c.v0);
        EXPECT_EQ(v[3].u, c.u1);
        EXPECT_EQ(v[3].v, c.v0);
        for (const Vertex& vertex : v)
        {
            EXPECT_EQ(vertex.nz, -1);
            EXPECT_EQ(vertex.colour, 0xFF808080u);
        }
        const uint16_t* i = reinterpret_cast<const uint16_t*>(foliage.GetIndexData(0));
        ASSERT_EQ(foliage.GetIndexCount(0), 6);
        EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
    }
}

TEST_F(FoliageTest, SortedBladesAreDrawnInAscendingY)
{
    cFoliage foliage;
    foliage.AddBladesInCircle(300, 0, 1, 2, 0xFFFFFFFF, 0, 0, 0, 0, 50, kAlongY);
    foliage.AddBladesInRectangle(5, 0, 1, 2, 0xFFFFFFFF, 0, 0, 10, 7, 7, 0, kAlongY); // equal y
    foliage.SortBlades();
    foliage.Build();
    std::vector<Vertex> v = Vertices(foliage);
    ASSERT_EQ(v.size(), 4u * 305);
    std::vector<bool> seen(305, false);
    for (int p = 0; p < 305; p++)
    {
        int b = foliage.GetOrder(p);
        // No blade may come up twice. With 305 positions and 305 blades that also means none is
        // left out.
        ASSERT_FALSE(seen[size_t(b)]);
        seen[size_t(b)] = true;
        if (p > 0)
        {
            // Not strictly ascending: the five blades planted on the line y = 7 tie.
            EXPECT_LE(foliage.GetBlade(foliage.GetOrder(p - 1)).position.y, foliage.GetBlade(b).position.y);
        }
        EXPECT_EQ(v[size_t(4 * p)].x, foliage.GetBlade(b).baseLeft.x);
    }
}

TEST_F(FoliageTest, BladesKeepTheirPlantingIndicesThroughSortsAndLaterGroups)
{
    cFoliage foliage;
    foliage.AddBladesInRectangle(40, 1, 1, 2, 0xFF0000FF, 0, 0, 10, -50, 50, 0, kAlongY);
    // Copies, not references, so that later sorts and plantings cannot change what is compared.
    std::vector<cFoliage::cBlade> first;
    for (int b = 0; b < 40; b++)
        first.push_back(foliage.GetBlade(b));
    foliage.SortBlades();
    foliage.AddBladesInCircle(30, 2, 1, 2, 0xFF00FF00, 0, 100, 0, 0, 40, kAlongY); // planted after a sort
    // The first pass looks at blades planted after a sort, the second at the same blades once
    // sorted again.
    for (int pass = 0; pass < 2; pass++)
    {
        SCOPED_TRACE(pass);
        for (int b = 0; b < 40; b++)
        {
            EXPECT_EQ(foliage.GetBlade(b).position.y, first[size_t(b)].position.y);
            EXPECT_EQ(foliage.GetBlade(b).color, 0xFF0000FFu);
        }
        for (int b = 40; b < 70; b++)
            EXPECT_EQ(foliage.GetBlade(b).color, 0xFF00FF00u);
        foliage.SortBlades();
    }
    // the wind and the quads reach the blades by their indices and in drawing order
    cFoliage::SetWindClock(0.5f);
    // The wind clock moves on before the sway is worked out: 0.5 + 0.25 gives the 0.75 used below.
    foliage.Animate(0.25f);
    foliage.Build();
    std::vector<Vertex> v = Vertices(foliage);
    ASSERT_EQ(v.size(), 4u * 70);
    for (int p = 0; p < 70; p++)
    {
        const cFoliage::cBlade& blade = foliage.GetBlade(foliage.GetOrder(p));
        if (p > 0)
        {
            EXPECT_LE(foliage.GetBlade(foliage.GetOrder(p - 1)).position.y, blade.position.y);
        }
        // The sway is a sine of place and time scaled by a quarter of the width, so a blade of
        // width 2 moves at most 0.5 to either side.
        EXPECT_FLOAT_EQ(blade.sway.x,
                        blade.width * 0.25f *
                            std::sin(blade.position.x * 0.01f + 0.75f * 1.1f + blade.position.y * 0.025f));
        EXPECT_EQ(v[size_t(4 * p)].x, blade.baseLeft.x);
        EXPECT_EQ(v[size_t(4 * p + 3)].y, blade.topRight.y + blade.sway.y);
        EXPECT_EQ(v[size_t(4 * p)].colour, blade.color);
    }
}

// frames after the first build move the quads' tops in place; what they leave must be what a whole
// build writes, through sorts, later plantings, an atlas change and a smaller grass
TEST_F(FoliageTest, FramesKeepTheQuadsAsTheBladesSay)
{
    cFoliage foliage;
    // 70 blades here and 50 below, so the ones planted later start at index 120. The slots 0, -1
    // and 3 mix atlas cells with whole textures.
    foliage.AddBladesInCircle(70, 0, 1, 3, 0xFF102030, 0, 10, 20, 5, 30, kAlongY);
    foliage.AddBladesInRectangle(50, -1, 2, 4, 0xFF405060, 0, -10, 30, 15, 25, 0, kAlongY);
    foliage.SortBlades();
    foliage.Build();
    cFoliage::SetWindClock(3);
    for (int frame = 0; frame < 3; frame++)
    {
        foliage.Animate(0.5f);
        foliage.Build();
    }
    SCOPED_TRACE("sorted");
    ExpectQuadsOfTheBlades(foliage);
    // Without any sway the comparison above would hold even if the tops never moved.
    EXPECT_NE(foliage.GetBlade(0).sway.x, 0);

    // blades planted after the last frame have no sway until the next
    foliage.AddBladesInRectangle(17, 3, 1, 2, 0xFF708090, 0, -40, 40, -40, 40, 0, kAlongY);
    foliage.Build();
    for (int b = 120; b < 137; b++)
        EXPECT_EQ(foliage.GetBlade(b).sway.x, 0);
    {
        SCOPED_TRACE("planted after a frame");
        ExpectQuadsOfTheBlades(foliage);
    }
    // Two frames: the new blades must get their sway in the first and go on moving in the next.
    foliage.Animate(0.5f);
    foliage.Build();
    foliage.Animate(0.5f);
    foliage.Build();
    {
        SCOPED_TRACE("frames after planting");
        ExpectQuadsOfTheBlades(foliage);
    }
    // A new atlas changes the texture coordinates of all blades with a slot, so moving the tops is
    // not enough for the next build.
    foliage.SetAtlas2x2();
    foliage.Animate(0.5f);
    foliage.Build();
    {
        SCOPED_TRACE("atlas changed");
        ExpectQuadsOfTheBlades(foliage);
    }
    foliage.Clear();
    // From 137 blades down to 5: the mesh must shrink from 548 vertices to 20 and keep no quads of
    // the old grass.
    foliage.AddBladesInCircle(5, 1, 1, 3, 0xFF102030, 0, 0, 0, 0, 10, kAlongY);
    foliage.Build();
    foliage.Animate(0.5f);
    foliage.Build();
    SCOPED_TRACE("smaller");
    ExpectQuadsOfTheBlades(foliage);
}

TEST_F(FoliageTest, TheSwayAtClockZeroAndLater)
{
    cFoliage foliage;
    foliage.AddBladesInRectangle(50, 0, 1, 5, 0xFFFFFFFF, 0, -100, 100, -100, 100, 0, kAlongY);
    foliage.Build();
    // Animate adds its step first, so -0.25 + 0.25 puts the clock at exactly 0.
    cFoliage::SetWindClock(-0.25f);
    foliage.Animate(0.25f);
    EXPECT_EQ(cFoliage::GetWindClock(), 0);
    EXPECT_TRUE(foliage.IsDirty());
    foliage.Build();
    std::vector<Vertex> v = Vertices(foliage);
    for (int b = 0; b < 50; b++)
    {
        const cFoliage::cBlade& blade = foliage.GetBlade(b);
        // At clock 0 the time term drops out and only the blade's place sets the phase.
        float expected = blade.width * 0.25f * std::sin(blade.position.x * 0.01f + blade.position.y * 0.025f);
        EXPECT_FLOAT_EQ(blade.sway.x, expected);
        // The sway in y is the one in x times a tilt that follows the clock: zero at clock 0,
        // sin(0.7) at clock 1, as checked further down.
        EXPECT_EQ(blade.sway.y, 0);
        // the bases stay, the tops move by the sway
        EXPECT_EQ(v[size_t(4 * b)].x, blade.baseLeft.x);
        EXPECT_EQ(v[size_t(4 * b + 2)].x, blade.topLeft.x + blade.sway.x);
    }
    foliage.Animate(1);
    float tilt = std::sin(0.7f);
    for (int b = 0; b < 50; b++)
    {
        const cFoliage::cBlade& blade = foliage.GetBlade(b);
        EXPECT_FLOAT_EQ(blade.sway.y, blade.sway.x * tilt);
    }
}

TEST_F(FoliageTest, CountsAreBoundedByWhatSixteenBitIndicesReach)
{
    cFoliage foliage;
    // A negative count plants nothing but still files a group, which is why the third call below
    // is group 2.
    foliage.AddBladesInCircle(-5, 0, 1, 2, 0xFFFFFFFF, 0, 0, 0, 0, 10, kAlongY);
    EXPECT_EQ(foliage.GetBladeCount(), 0);
    foliage.AddBladesInCircle(10000, 0, 1, 2, 0xFFFFFFFF, 0, 0, 0, 0, 10, kAlongY);
    foliage.AddBladesInRectangle(10000, 0, 1, 2, 0xFFFFFFFF, 0, 0, 10, 0, 10, 0, kAlongY);
    EXPECT_EQ(foliage.GetBladeCount(), cFoliage::kMaxBlades);
    // The last group is cut to the room left and records the number really planted, not the 10000
    // asked for.
    EXPECT_EQ(foliage.GetGroup(2).count, cFoliage::kMaxBlades - 10000);
    foliage.SortBlades();
    foliage.Build();
    EXPECT_EQ(foliage.GetVertexCount(), 4 * cFoliage::kMaxBlades);
    const uint16_t* i = reinterpret_cast<const uint16_t*>(foliage.GetIndexData(0));
    // The fourth index of the last quad is its highest vertex, 4 * kMaxBlades - 1. That this is
    // 65535 puts the limit at 16384 blades; one more would wrap round to vertex 0.
    EXPECT_EQ(i[6 * cFoliage::kMaxBlades - 3], 65535);
    // emptied, it plants afresh
    foliage.Clear();
    // Clear drops the groups along with the blades, so the room is free again and the count starts
    // at one.
    foliage.AddBladesInCircle(3, 0, 1, 2, 0xFFFFFFFF, 0, 0, 0, 0, 10, kAlongY);
    EXPECT_EQ(foliage.GetBladeCount(), 3);
    EXPECT_EQ(foliage.GetGroupCount(), 1);
}

} // namespace
