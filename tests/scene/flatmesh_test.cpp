// Sprites, filled polygons and ring polygons: the vertices and indices their builds write (a sprite's when
// they are first read, as its build left them).
#include "tests/render/TextureFixture.h"

#include "base/cMemoryPool.h"
#include "scene/cRadialPoly.h"
#include "scene/cShape.h"
#include "scene/cSprite.h"
#include "tests/scene/MeshReadback.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using TexturedVertex = VertexDiffuseTex1;
using ColourVertex = VertexDiffuse;

using SpriteTest = TextureTest;

// Builds sprites, filled polygons and ring polygons and compares their vertices and indices with
// values worked out by hand or with those of a second object brought to the same state another
// way. A sprite's build leaves its geometry pending, and the first read writes the corners. Much
// of the sprite part therefore changes fields, textures or storage between a build and a read, or
// between two builds, and checks which state the corners show. The texture tests put files in
// place through the fixture, load them with its manager and empty the sprite's slot before they
// end.
TEST_F(SpriteTest, ANewSpriteIsACentredWhiteQuadThatStaysMarkedForRebuilding)
{
    cSprite sprite;
    EXPECT_EQ(sprite.GetVertexFormat(), VERTEX_XYZ_DIFFUSE_TEX1);
    EXPECT_TRUE(sprite.IsBillboard());
    sprite.UpdateTransform(cMatrix4(), true);
    // Updating the transform leaves the dirty mark set, so a caller cannot wait for it to clear as
    // a sign that the quad is there.
    EXPECT_TRUE(sprite.IsDirty());
    std::vector<TexturedVertex> v = Vertices<TexturedVertex>(sprite);
    ASSERT_EQ(v.size(), 4u);
    // Each row is x, y, u, v, in the order top left, top right, bottom left, bottom right. The
    // default size is 256 by 256, so the centred corners lie 128 either side of zero.
    const float expected[4][4] = {{-128, 128, 0, 0}, {128, 128, 1, 0}, {-128, -128, 0, 1}, {128, -128, 1, 1}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    // The two triangles share the diagonal from vertex 1 to vertex 2. The second starts at the far
    // corner, 3, which keeps both wound the same way.
    EXPECT_EQ(Indices(sprite), (std::vector<int>{0, 1, 2, 3, 2, 1}));
}

TEST_F(SpriteTest, AnImageSmallerThanItsTextureIsMappedUpsideDownToItsOwnPart)
{
    Put("Data/Textures/half.vtx", Vtx(1024, 1024, 512, 256, 1024 * 1024));
    cTexture* texture = manager->GetTexture("half", true);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetImageWidth(), 512);
    cSprite sprite;
    sprite.SetSlotTexture(0, texture, 0);
    sprite.Build();
    std::vector<TexturedVertex> v = Vertices<TexturedVertex>(sprite);
    ASSERT_EQ(v.size(), 4u);
    // The image fills 512 of the texture's 1024 columns. Its right edge maps to the last of them,
    // 511 / 1024, not to 512 / 1024.
    const float u[4] = {0, 511.0f / 1024, 0, 511.0f / 1024};
    // The two top corners come first and take row 255 of the 256 the image has, the bottom ones
    // row 0. So v falls from top to bottom here, while in the untextured sprite above it rises.
    const float vv[4] = {255.0f / 1024, 255.0f / 1024, 0, 0};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(v[i].u, u[i]) << i;
        EXPECT_FLOAT_EQ(v[i].v, vv[i]) << i;
    }
    // Empties the slot before the sprite goes out of scope, while the texture is still loaded.
    sprite.SetSlotTexture(0, nullptr, 0);
}

TEST_F(SpriteTest, AtlasFramesCountRowByRowFromTheTopLeft)
{
    struct Case
    {
        int frame, perRow;
        float u0, v0, u1, v1;
    };
    // The column is frame % perRow, the row frame / perRow, and a cell is 1 / perRow wide and
    // high. Frame 5 with four per row is column 1, row 1, so it spans 0.25 to 0.5 both ways. With
    // one per row a cell is the whole texture, and frame 2 spans v from 2 to 3: a frame past the
    // last row is neither wrapped nor clamped.
    const Case cases[] = {
        {5, 4, 0.25f, 0.25f, 0.5f, 0.5f}, {0, 2, 0.0f, 0.0f, 0.5f, 0.5f},
        {3, 2, 0.5f, 0.5f, 1.0f, 1.0f},   {2, 0, 0.0f, 2.0f, 1.0f, 3.0f}, // no frames per row counts as one
        {1, -3, 0.0f, 1.0f, 1.0f, 2.0f},                                  // and so does a negative count
    };
    for (const Case& c : cases)
    {
        cSprite sprite;
        sprite.SetFramesPerRow(c.perRow);
        sprite.SetFrame(c.frame);
        sprite.Build();
        std::vector<TexturedVertex> v = Vertices<TexturedVertex>(sprite);
        ASSERT_EQ(v.size(), 4u);
        // Vertices 0 and 3 are opposite corners, so these two fix the whole rectangle of the cell.
        EXPECT_FLOAT_EQ(v[0].u, c.u0) << c.frame << "/" << c.perRow;
        EXPECT_FLOAT_EQ(v[0].v, c.v0) << c.frame << "/" << c.perRow;
        EXPECT_FLOAT_EQ(v[3].u, c.u1) << c.frame << "/" << c.perRow;
        EXPECT_FLOAT_EQ(v[3].v, c.v1) << c.frame << "/" << c.perRow;
    }
}

TEST_F(SpriteTest, EdgesByAnchorAndYAxis)
{
    struct Case
    {
        bool corner, yDown;
        float left, top, right, bottom;
    };
    // 100 x 50 with offsets left 0.1, top 0.2, right 0.3, bottom 0.4
    const Case cases[] = {
        {false, false, -40, 15, 80, -45},
        {true, false, 10, 40, 130, -20},
        {false, true, -40, -15, 80, 45},
        {true, true, 10, 10, 130, 70},
    };
    for (const Case& c : cases)
    {
        cSprite sprite;
        sprite.SetSize(100, 50);
        sprite.SetCornerAnchor(c.corner);
        // Offsets are fractions of the size and push an edge right or down when positive. Centred
        // with y up, left is -50 + 10 = -40, right 50 + 30 = 80, top 25 - 10 = 15 and bottom -25 -
        // 20 = -45. With the corner anchor the quad starts from 0 to 100 and 0 to 50 instead.
        sprite.SetEdgeOffsets(0.1f, 0.2f, 0.3f, 0.4f);
        // With y down the vertical offsets are added instead of taken off: the centred top is -25
        // + 10 = -15 and the bottom 25 + 20 = 45. Vertex 0 stays the top left corner as seen on
        // screen.
        if (c.yDown) sprite.SetYDown();
        sprite.Build();
        std::vector<TexturedVertex> v = Vertices<TexturedVertex>(sprite);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.corner << c.yDown;
        EXPECT_FLOAT_EQ(v[0].y, c.top) << c.corner << c.yDown;
        EXPECT_FLOAT_EQ(v[3].x, c.right) << c.corner << c.yDown;
        EXPECT_FLOAT_EQ(v[3].y, c.bottom) << c.corner << c.yDown;
    }
}

TEST_F(SpriteTest, AFadeOfTheModelColourWinsOverTheSpriteColour)
{
    cSprite sprite;
    sprite.SetColor(0xFF00FF00);
    // The sprite has a colour of its own besides the model's. Setting it writes the model colour
    // too, and that is the one a fade runs on.
    EXPECT_EQ(sprite.cModel::GetColor(), 0xFF00FF00u);
    sprite.FadeTo(0x80FF0000, 1.0f);
    sprite.Animate(0.25f);
    uint32_t during = sprite.cModel::GetColor();
    sprite.SetColor(0xFF00FF00); // the same value: the running fade keeps its value
    EXPECT_EQ(sprite.cModel::GetColor(), during);
    EXPECT_EQ(sprite.GetFadeDuration(), 1.0f);
    // The steps add up to 1.25, past the duration of 1, so the fade ends exactly on its target.
    sprite.Animate(1.0f);
    sprite.Build();
    // The build takes the model colour into the sprite's own, so both the field and the corners
    // now hold the faded value and no longer the green set before.
    EXPECT_EQ(sprite.GetColor(), 0x80FF0000u);
    for (const TexturedVertex& v : Vertices<TexturedVertex>(sprite))
        EXPECT_EQ(v.colour, 0x80FF0000u);
}

TEST_F(SpriteTest, CornersWrittenAtTheFirstReadAreThoseOfTheFieldsAsBuilt)
{
    Put("Data/Textures/half.vtx", Vtx(1024, 1024, 512, 256, 1024 * 1024));
    cTexture* texture = manager->GetTexture("half", true);
    ASSERT_NE(texture, nullptr);
    // None of these values is what the cases below change it to, so a change that leaked into an
    // earlier build would show in the corners.
    auto setUp = [](cSprite& sprite, int frame)
    {
        sprite.SetSize(30, 20);
        sprite.SetColor(0xFF336699);
        sprite.SetUVRect(0.25f, 0, 0.75f, 0.5f);
        sprite.SetEdgeOffsets(0.1f, 0, 0, 0.2f);
        sprite.SetFrame(frame);
    };
    // each change comes between a build and the first read; the read finds what a sprite read right after
    // the same build holds, and the next build lays out the change
    struct Case
    {
        const char* what;
        // At -1 the UV rectangle decides the texture coordinates. The row length matters only once
        // a frame is chosen, so that case starts from frame 3.
        int frame;
        std::function<void(cSprite&)> change;
    };
    const Case cases[] = {
        {"size", -1, [](cSprite& s) { s.SetSize(8, 8); }},
        {"colour", -1, [](cSprite& s) { s.SetColor(0x80FFFFFF); }},
        {"UV rectangle", -1, [](cSprite& s) { s.SetUVRect(0, 0, 1, 1); }},
        {"frame", -1, [](cSprite& s) { s.SetFrame(2); }},
        {"frames per row", 3, [](cSprite& s) { s.SetFramesPerRow(2); }},
        {"corner anchor", -1, [](cSprite& s) { s.SetCornerAnchor(true); }},
        {"edge offsets", -1, [](cSprite& s) { s.SetEdgeOffsets(0, 0, 0, 0); }},
        {"downward y", -1, [](cSprite& s) { s.SetYDown(); }},
        {"texture", -1, [&](cSprite& s) { s.SetSlotTexture(0, texture, 0); }},
        // a colour fade changes the model colour, which the build has taken already
        {"model colour", -1, [](cSprite& s) { s.cModel::SetColor(0xFF00FF00); }},
    };
    for (const Case& c : cases)
    {
        cSprite eager, sprite;
        setUp(eager, c.frame);
        setUp(sprite, c.frame);
        eager.Build();
        // The reference is read right after its build, before anything can change. It is kept as a
        // string, so one comparison covers the whole used geometry.
        const std::string expected = UsedGeometry(eager);
        sprite.Build();
        // The corners are still unwritten, yet the counts already answer for the finished quad.
        // Asking for them does not count as a read.
        EXPECT_TRUE(sprite.IsGeometryPending()) << c.what;
        EXPECT_EQ(sprite.GetVertexCount(), 4) << c.what;
        EXPECT_EQ(sprite.GetIndexCount(0), 6) << c.what;
        c.change(sprite);
        // This is the first read, and it comes after the change. It must still give the state at
        // the build, so the build has to keep what it took from the fields.
        EXPECT_EQ(UsedGeometry(sprite), expected) << c.what;
        sprite.Build();
        // The change was held back, not lost. This also proves that the case alters the geometry
        // at all, without which the check above would say nothing.
        EXPECT_NE(UsedGeometry(sprite), expected) << c.what;
        sprite.SetSlotTexture(0, nullptr, 0);
    }

    // a build after an unread one lays out the later fields
    cSprite sprite;
    sprite.Build();
    sprite.SetSize(12, 12);
    sprite.Build();
    // Half of the new width of 12. The default width would have given 128, had the first, unread
    // build been the one laid out. This read also ends the pending state checked next.
    EXPECT_EQ(Vertices<TexturedVertex>(sprite)[3].x, 6.0f);
    EXPECT_FALSE(sprite.IsGeometryPending());
}

// the second of two builds with no read between them lays out whatever changed in between, as a sprite
// built once in the final state does
TEST_F(SpriteTest, ABuildAfterAnUnreadOneTakesEveryChangeOfWhatItReads)
{
    Put("Data/Textures/half.vtx", Vtx(1024, 1024, 512, 256, 1024 * 1024));
    Put("Data/Textures/small.vtx", Vtx(64, 32, 40, 20, 64 * 32));
    // This file and the three after it each differ from "small" in a single number: image width 24
    // for 40, image height 30 for 20, texture width 128 for 64, texture height 64 for 32. A build
    // that overlooked one of the four would fail just that case.
    Put("Data/Textures/narrower.vtx", Vtx(64, 32, 24, 20, 64 * 32));
    Put("Data/Textures/taller.vtx", Vtx(64, 32, 40, 30, 64 * 32));
    Put("Data/Textures/wider.vtx", Vtx(128, 32, 40, 20, 128 * 32));
    Put("Data/Textures/higher.vtx", Vtx(64, 64, 40, 20, 64 * 64));
    cTexture* texture = manager->GetTexture("half", true);
    cTexture* other = manager->GetTexture("small", true);
    // Filed under a name other than its file's, so that other files can later be loaded under the
    // same name.
    cTexture* reloaded = manager->LoadTexture("reloaded", "small", TEXTUREKIND_MIPMAPPED, false);
    ASSERT_TRUE(texture && other && reloaded);
    ASSERT_EQ(reloaded->GetImageWidth(), 40);
    auto setUp = [&](cSprite& sprite)
    {
        sprite.SetSize(30, 20);
        sprite.SetColor(0xFF336699);
        // All four edges, and the four offsets below, are non-zero and inside the texture, so each
        // can be changed alone and still show.
        sprite.SetUVRect(0.25f, 0.125f, 0.75f, 0.5f);
        sprite.SetEdgeOffsets(0.1f, 0.3f, 0.2f, 0.4f);
        sprite.SetSlotTexture(0, texture, 0);
    };
    using Step = std::function<void(cSprite&)>;
    const Step nothing = [](cSprite&) {};
    // The step leaves the sprite alone and changes only the texture behind it, so no setter can
    // tell the sprite. The file pointer is captured by value because the step runs after this call
    // has returned; it points at a string literal, which outlives it.
    auto reload = [&](const char* file) -> Step
    { return [=, this](cSprite&) { manager->LoadTexture("reloaded", file, TEXTUREKIND_MIPMAPPED, false); }; };
    struct Case
    {
        const char* what;
        Step before; // on top of setUp, before the first build
        Step change;
    };
    // The case from +0 to -0 is there because the two compare equal as floats though their bits
    // differ. A build that looked for changes with == would miss it, and the corners would keep
    // zeros of the old sign.
    const Case cases[] = {
        {"width", nothing, [](cSprite& s) { s.SetSize(8, 20); }},
        {"height", nothing, [](cSprite& s) { s.SetSize(30, 8); }},
        {"width +0 to -0", [](cSprite& s) { s.SetSize(0, 20); }, [](cSprite& s) { s.SetSize(-0.0f, 20); }},
        {"sprite colour", nothing, [](cSprite& s) { s.SetColor(0x80FFFFFF); }},
        {"model colour", nothing, [](cSprite& s) { s.cModel::SetColor(0xFF00FF00); }},
        {"model colour fading", nothing,
         [](cSprite& s)
         {
             s.FadeTo(0x80FF0000, 1.0f);
             s.Animate(0.5f);
         }},
        {"UV left", nothing, [](cSprite& s) { s.SetUVRect(0, 0.125f, 0.75f, 0.5f); }},
        {"UV top", nothing, [](cSprite& s) { s.SetUVRect(0.25f, 0, 0.75f, 0.5f); }},
        {"UV right", nothing, [](cSprite& s) { s.SetUVRect(0.25f, 0.125f, 1, 0.5f); }},
        {"UV bottom", nothing, [](cSprite& s) { s.SetUVRect(0.25f, 0.125f, 0.75f, 1); }},
        {"left offset", nothing, [](cSprite& s) { s.SetEdgeOffsets(0, 0.3f, 0.2f, 0.4f); }},
        {"top offset", nothing, [](cSprite& s) { s.SetEdgeOffsets(0.1f, 0, 0.2f, 0.4f); }},
        {"right offset", nothing, [](cSprite& s) { s.SetEdgeOffsets(0.1f, 0.3f, 0, 0.4f); }},
        {"bottom offset", nothing, [](cSprite& s) { s.SetEdgeOffsets(0.1f, 0.3f, 0.2f, 0); }},
        {"frame", nothing, [](cSprite& s) { s.SetFrame(2); }},
        {"frames per row", [](cSprite& s) { s.SetFrame(4); }, [](cSprite& s) { s.SetFramesPerRow(3); }},
        {"corner anchor", nothing, [](cSprite& s) { s.SetCornerAnchor(true); }},
        {"downward y", nothing, [](cSprite& s) { s.SetYDown(); }},
        {"texture put", [](cSprite& s) { s.SetSlotTexture(0, nullptr, 0); },
         [&](cSprite& s) { s.SetSlotTexture(0, texture, 0); }},
        {"texture taken", nothing, [](cSprite& s) { s.SetSlotTexture(0, nullptr, 0); }},
        {"other texture", nothing, [&](cSprite& s) { s.SetSlotTexture(0, other, 0); }},
        // the manager loads a filed texture again in place: the same texture with one size of it or of its
        // image changed
        {"image width reloaded", [&](cSprite& s) { s.SetSlotTexture(0, reloaded, 0); }, reload("narrower")},
        {"image height reloaded", [&](cSprite& s) { s.SetSlotTexture(0, reloaded, 0); }, reload("taller")},
        {"width reloaded", [&](cSprite& s) { s.SetSlotTexture(0, reloaded, 0); }, reload("wider")},
        {"height reloaded", [&](cSprite& s) { s.SetSlotTexture(0, reloaded, 0); }, reload("higher")},
    };
    for (const Case& c : cases)
    {
        // A reload case leaves another file under this name, so each round starts by loading
        // "small" again.
        manager->LoadTexture("reloaded", "small", TEXTUREKIND_MIPMAPPED, false);
        cSprite before;
        setUp(before);
        c.before(before);
        before.Build();
        // Must be read before the change runs: a reload alters the texture that all three sprites
        // share.
        const std::string unchanged = UsedGeometry(before);

        cSprite sprite;
        setUp(sprite);
        c.before(sprite);
        // Nothing reads this build, so the second one meets geometry that is still pending and
        // must not take it for up to date.
        sprite.Build();
        c.change(sprite);
        sprite.Build();

        cSprite fresh;
        setUp(fresh);
        c.before(fresh);
        c.change(fresh);
        fresh.Build();
        const std::string expected = UsedGeometry(fresh);
        // Guards the case itself: if the change made no difference, the comparison after it would
        // pass even for a build that ignored it.
        EXPECT_NE(expected, unchanged) << c.what;
        EXPECT_EQ(UsedGeometry(sprite), expected) << c.what;
        // The sprite's own colour is compared as well, since a build takes it from the model.
        EXPECT_EQ(sprite.GetColor(), fresh.GetColor()) << c.what;
        for (cSprite* s : {&before, &sprite, &fresh})
            s->SetSlotTexture(0, nullptr, 0);
    }
}

// what others do to the storage between two builds is undone by the second, read or not
TEST_F(SpriteTest, ABuildLaysItsQuadOverWhatWasDoneToTheStorageSinceTheLastOne)
{
    cSprite fresh;
    fresh.SetSize(30, 20);
    fresh.Build();
    const std::string expected = UsedGeometry(fresh);
    struct Case
    {
        const char* what;
        std::function<void(cSprite&)> change;
    };
    // The overwriting cases go through the data pointers and so read the first build; 12 bytes are
    // the six 16-bit indices. The cut to 4 bytes leaves two of them. No sprite field changes in
    // any case, so a build that compared only its fields would wrongly keep the damaged storage.
    const Case cases[] = {
        {"vertices written over",
         [](cSprite& s) { std::memset(s.GetVertexData(), 0x7F, 4 * sizeof(TexturedVertex)); }},
        {"indices written over", [](cSprite& s) { std::memset(s.GetIndexData(0), 0, 12); }},
        {"fewer vertices", [](cSprite& s) { s.SetVertexCount(2, false); }},
        {"slot's indices cut", [](cSprite& s) { s.GetSlot(0).usedIndexBytes = 4; }},
        {"other vertex format", [](cSprite& s) { s.SetVertexFormat(VERTEX_XYZ_DIFFUSE); }},
    };
    for (const Case& c : cases)
    {
        cSprite sprite;
        sprite.SetSize(30, 20);
        sprite.Build();
        c.change(sprite);
        sprite.Build();
        EXPECT_EQ(UsedGeometry(sprite), expected) << c.what;
        // The build must put back the format too, or the same bytes would be read with another
        // vertex layout.
        EXPECT_EQ(sprite.GetVertexFormat(), VERTEX_XYZ_DIFFUSE_TEX1) << c.what;
    }
}

TEST(ShapeTest, EarClippingFansByTheCornerTest)
{
    struct Case
    {
        const char* what;
        std::vector<std::array<float, 2>> points;
        std::vector<int> indices;
    };
    // Each triple is a corner between its two neighbours. In the counter-clockwise square corner 0
    // is cut first, between 3 and 1, and what is left gives 3, 1, 2. The clockwise square starts
    // at corner 3 instead. A polygon of n points gives n - 2 triangles, three for the pentagon.
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 0}}, {}},
        {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 0, 1, 3, 1, 2}},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {2, 3, 0, 1, 2, 0}},
        {"counter-clockwise pentagon",
         {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}},
         {4, 0, 1, 4, 1, 2, 4, 2, 3}},
    };
    for (const Case& c : cases)
    {
        cShape shape;
        shape.SetColor(0xFF102030);
        // The z of 7 is given to show that it is dropped: the vertices checked below lie at z 0.
        for (size_t i = 0; i < c.points.size(); i++)
            shape.SetPoint(int(i), c.points[i][0], c.points[i][1], 7.0f);
        shape.Build();
        EXPECT_EQ(Indices(shape), c.indices) << c.what;
        std::vector<ColourVertex> v = Vertices<ColourVertex>(shape);
        // Too few points for a triangle leave no vertices either, not just no indices.
        EXPECT_EQ(v.size(), c.indices.empty() ? 0u : c.points.size()) << c.what;
        for (const ColourVertex& vertex : v)
        {
            EXPECT_EQ(vertex.z, 0.0f) << c.what;
            EXPECT_EQ(vertex.colour, 0xFF102030u) << c.what;
        }
    }
}

TEST(ShapeTest, SetPointGrowsWithZeroPointsAndClearingKeepsNothing)
{
    cShape shape;
    // Setting point 2 of an empty shape also creates points 0 and 1, both at zero.
    shape.SetPoint(2, 5, 6, 0);
    EXPECT_EQ(shape.GetPointCount(), 3);
    shape.Build(); // (0,0), (0,0), (5,6): a straight corner still qualifies
    EXPECT_EQ(Indices(shape), (std::vector<int>{2, 0, 1}));
    shape.ClearPoints();
    // The shape still holds the triangle of the last build, so a build without points has to empty
    // the mesh, not leave it as it was.
    shape.Build();
    EXPECT_EQ(shape.GetVertexCount(), 0);
    EXPECT_EQ(shape.GetIndexCount(0), 0);
}

TEST(RadialPolyTest, ANewPolyIsThreeCentreVerticesAndNoTriangles)
{
    cRadialPoly poly;
    // Read without a build or any setting: a new poly has three sides and no segments, so only the
    // centre vertices exist.
    std::vector<ColourVertex> v = Vertices<ColourVertex>(poly);
    ASSERT_EQ(v.size(), 3u);
    for (const ColourVertex& vertex : v)
        EXPECT_EQ(vertex.colour, 0x80000000u);
    EXPECT_EQ(poly.GetIndexCount(0), 0);
}

TEST(RadialPolyTest, ARingRunsClockwiseFromTheTopInEitherYConvention)
{
    for (bool yDown : {false, true})
    {
        cRadialPoly poly;
        if (yDown) poly.SetYDown();
        poly.SetSides(4);
        poly.SetColor(0xFF112233);
        poly.SetSegmentXYZ(0, 10, 0, 0x00FFFFFF);
        poly.Build();
        std::vector<ColourVertex> v = Vertices<ColourVertex>(poly);
        // There is one vertex per side for the centre and for each segment: 4 * (1 + 1) = 8. The
        // centre's come first, so the ring starts at 4.
        ASSERT_EQ(v.size(), 8u);
        // With y down the top of the screen is at -10. Flipping the sign keeps the ring clockwise
        // to the eye and lets both conventions share the same indices.
        float sign = yDown ? -1.0f : 1.0f;
        const float ring[4][2] = {{0, 10}, {10, 0}, {0, -10}, {-10, 0}};
        for (int k = 0; k < 4; k++)
        {
            EXPECT_EQ(v[k].colour, 0xFF112233u);
            EXPECT_NEAR(v[4 + k].x, ring[k][0], 1e-5) << k;
            EXPECT_NEAR(v[4 + k].y, sign * ring[k][1], 1e-5) << k;
            EXPECT_EQ(v[4 + k].colour, 0x00FFFFFFu);
        }
        // Side k makes two triangles between the rings: outer k, outer k + 1, inner k, then outer
        // k + 1, inner k + 1, inner k. The last side wraps round to the first vertices, 7, 4, 3
        // and 4, 0, 3, which closes the ring without a doubled vertex.
        EXPECT_EQ(Indices(poly),
                  (std::vector<int>{4, 5, 0, 5, 1, 0, 5, 6, 1, 6, 2, 1, 6, 7, 2, 7, 3, 2, 7, 4, 3, 4, 0, 3}));
    }
}

TEST(RadialPolyTest, AProfileIsScaledByTheRadiusAndTurnedByTheRingRotation)
{
    cRadialPoly poly;
    poly.SetSides(2);
    poly.SetProfilePoint(0, 1, 0, 0.5f);
    poly.SetProfilePoint(1, 0, 1, 0);
    poly.SetProfilePoint(5, 9, 9, 9);        // past the sides: no side to shape
    poly.SetSegmentXYZ(1, 2, 0, 0xFF0000FF); // segment 0 stays all zero
    poly.Build();
    std::vector<ColourVertex> v = Vertices<ColourVertex>(poly);
    // Two sides times three rings: the centre, the unset segment 0 and segment 1, whose vertices
    // are 4 and 5.
    ASSERT_EQ(v.size(), 6u);
    // ring 2 at radius 2 turned by pi: (1, 0) becomes (-2, 0) and (0, 1) becomes (0, -2), then y flips
    EXPECT_NEAR(v[4].x, -2, 1e-5);
    EXPECT_NEAR(v[4].y, 0, 1e-5);
    // The profile's z is scaled by the radius as well, 0.5 * 2 = 1, but neither turned nor
    // flipped.
    EXPECT_NEAR(v[4].z, 1, 1e-6);
    EXPECT_NEAR(v[5].x, 0, 1e-5);
    EXPECT_NEAR(v[5].y, 2, 1e-5);
    // changing the sides with a profile in use starts the profile again from zero
    poly.SetSides(3);
    poly.Build();
    // A zero profile point stays at zero whatever the radius, so all vertices fall on the centre.
    for (const ColourVertex& vertex : Vertices<ColourVertex>(poly))
    {
        EXPECT_EQ(vertex.x, 0.0f);
        EXPECT_EQ(vertex.y, 0.0f);
    }
}

TEST(RadialPolyTest, SegmentRecordsCarryTheColourBitsInTheirThirdComponent)
{
    cRadialPoly poly;
    uint32_t bits = 0xC0FFFFFF;
    float z;
    // Copies the bits, since a conversion would turn the colour into a large number. As a float
    // this pattern is an ordinary value just above -8, not a NaN, so it passes through the vector
    // unchanged.
    std::memcpy(&z, &bits, sizeof z);
    poly.SetSegment(0, cVector3(3, 0, z));
    poly.Build();
    std::vector<ColourVertex> v = Vertices<ColourVertex>(poly);
    ASSERT_EQ(v.size(), 6u);
    // With the default three sides the centre takes vertices 0 to 2, so 3 is the first of the
    // ring.
    EXPECT_EQ(v[3].colour, 0xC0FFFFFFu);
}

} // namespace
