// The coloured rectangle: its quad, its corner colours and the storage it keeps between sizes.
#include "render/cRectangle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Matches vertex format 1 byte for byte: 12 bytes of position, 4 of colour and 8 of texture
// coordinates make 24, so one memcpy fills it.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Copies the bytes out instead of casting the storage pointer, which would assume alignment and
// type. The offset uses the 24-byte stride, so i = 3 reads bytes 72 to 95; i is not checked
// against the storage.
Vertex VertexAt(cRectangle& rectangle, int i)
{
    Vertex vertex;
    std::memcpy(&vertex, rectangle.GetVertexData() + 24 * i, sizeof vertex);
    return vertex;
}

TEST(Rectangle, BuildsTwoTrianglesWithTheCornerColours)
{
    cRectangle rectangle;
    for (int corner = 0; corner < 4; corner++)
        EXPECT_EQ(rectangle.GetCornerColor(corner), 0xFFFFFFFFu);
    rectangle.SetColor(0xFF00FF00u); // the tint is not applied to a rectangle
    rectangle.SetSize(200, 50);
    rectangle.SetColors(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
    rectangle.Build();
    EXPECT_FALSE(rectangle.IsDirty());

    EXPECT_EQ(rectangle.GetVertexFormat(), 1);
    EXPECT_EQ(rectangle.GetIndexFormat(), 0);
    ASSERT_EQ(rectangle.GetVertexCount(), 4);
    ASSERT_EQ(rectangle.GetIndexCount(0), 6);
    // Bit 0 of the corner number picks the far x edge and bit 1 the far y edge, and u and v follow
    // the same bits: corner 2 is x 0, y 50, u 0, v 1.
    const Vertex expected[4] = {{0, 0, 0, 0x11111111u, 0, 0},
                                {200, 0, 0, 0x22222222u, 1, 0},
                                {0, 50, 0, 0x33333333u, 0, 1},
                                {200, 50, 0, 0x44444444u, 1, 1}};
    for (int i = 0; i < 4; i++)
    {
        Vertex vertex = VertexAt(rectangle, i);
        EXPECT_EQ(vertex.x, expected[i].x) << i;
        EXPECT_EQ(vertex.y, expected[i].y) << i;
        EXPECT_EQ(vertex.z, 0.0f) << i;
        EXPECT_EQ(vertex.colour, expected[i].colour) << i;
        EXPECT_EQ(vertex.u, expected[i].u) << i;
        EXPECT_EQ(vertex.v, expected[i].v) << i;
    }
    uint16_t indices[6];
    std::memcpy(indices, rectangle.GetIndexData(0), sizeof indices);
    // Both triangles share the edge between corners 1 and 2. Starting the second at 3 and running
    // 3, 2, 1 gives it the same winding as 0, 1, 2, so culling treats the halves alike.
    const uint16_t triangles[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(indices[i], triangles[i]) << i;
}

TEST(Rectangle, AnEmptySizeDrawsNothingAndKeepsTheStorage)
{
    cRectangle rectangle;
    rectangle.SetSize(10, 10);
    rectangle.Build();
    uint8_t* vertices = rectangle.GetVertexData();
    uint8_t* indices = rectangle.GetIndexData(0);

    // One side is zero at a time, because either alone must bring both counts to 0.
    const float sizes[][2] = {{0, 10}, {10, 0}};
    for (const auto& size : sizes)
    {
        rectangle.SetSize(size[0], size[1]);
        rectangle.Build();
        EXPECT_EQ(rectangle.GetVertexCount(), 0);
        EXPECT_EQ(rectangle.GetIndexCount(0), 0);
        EXPECT_EQ(rectangle.GetVertexData(), vertices);
        EXPECT_EQ(rectangle.GetIndexData(0), indices);
    }

    // storage that is large enough already is used as it is
    rectangle.ResizeVertices(8);
    rectangle.ResizeIndices(0, 12);
    // Growing to 8 vertices and 12 indices may move the storage, so the pointers to compare with
    // are taken again.
    vertices = rectangle.GetVertexData();
    indices = rectangle.GetIndexData(0);
    rectangle.SetSize(3, 4);
    rectangle.Build();
    EXPECT_EQ(rectangle.GetVertexData(), vertices);
    EXPECT_EQ(rectangle.GetIndexData(0), indices);
    EXPECT_EQ(rectangle.GetVertexCount(), 4);
    EXPECT_EQ(rectangle.GetIndexCount(0), 6);
    EXPECT_EQ(VertexAt(rectangle, 3).x, 3.0f);

    // a dirty rectangle rebuilds in the transform pass
    rectangle.SetSize(7, 4);
    rectangle.SetDirty();
    // Build is not called here, so the 7 read below can only have come from the rebuild inside
    // UpdateTransform.
    rectangle.UpdateTransform(cMatrix4(), true);
    EXPECT_EQ(VertexAt(rectangle, 3).x, 7.0f);
}

} // namespace
