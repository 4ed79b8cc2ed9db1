/*
 * Fills the vertex and index storage inherited from cModel with one coloured quad. The setters
 * only store values, so the geometry stays as it was until Build runs again. Build sizes the
 * storage first and writes after, because resizing may move the data.
 */
#include "render/cRectangle.h"

#include <cstring>

namespace
{

struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the layout of vertex format 1");

} // namespace

cRectangle::cRectangle() : corners{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, width(0), height(0) {}

void cRectangle::SetSize(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
}

void cRectangle::SetColors(uint32_t colour0, uint32_t colour1, uint32_t colour2, uint32_t colour3)
{
    corners[0] = colour0;
    corners[1] = colour1;
    corners[2] = colour2;
    corners[3] = colour3;
}

void cRectangle::Build()
{
    rebuild = false;
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    if (width == 0 || height == 0)
    {
        // the storage stays for the next size
        SetVertexCount(0, false);
        SetIndexCount(0, 0, false);
        return;
    }
    // Storage only grows here: 96 bytes hold the four vertices and 12 the six indices, so later
    // builds reuse them.
    if (allocatedVertexBytes < 4 * int(sizeof(Vertex))) ResizeVertices(4);
    SetVertexCount(4, false);
    if (GetAllocatedIndexBytes(0) < 6 * int(sizeof(uint16_t))) ResizeIndices(0, 6);
    SetIndexCount(0, 6, false);

    uint8_t* vertices = GetVertexData();
    uint8_t* indices = GetIndexData(0);
    if (vertices && GetVertexCount() == 4)
    {
        const Vertex quad[4] = {{0, 0, 0, corners[0], 0, 0},
                                {width, 0, 0, corners[1], 1, 0},
                                {0, height, 0, corners[2], 0, 1},
                                {width, height, 0, corners[3], 1, 1}};
        std::memcpy(vertices, quad, sizeof quad);
    }
    if (indices && GetIndexCount(0) == 6)
    {
        // Corners 1 and 2 are the shared diagonal. Both triangles wind the same way, so culling
        // treats the quad's halves alike.
        const uint16_t triangles[6] = {0, 1, 2, 3, 2, 1};
        std::memcpy(indices, triangles, sizeof triangles);
    }
}
