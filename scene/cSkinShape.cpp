/*
 * Builds its mesh from the rest positions in the skinning records, one vertex per record, and
 * borrows cShape's triangulation for the indices.
 */
#include "scene/cSkinShape.h"

#include "scene/cShape.h"

namespace
{

struct Vertex
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(Vertex) == 16, "the layout of vertex format 0");

const int kMaxCorners = 65536; // what 16-bit indices reach

} // namespace

cSkinShape::cSkinShape() {}

cSkinShape::~cSkinShape()
{
    workList.Clear();
}

void cSkinShape::Build()
{
    rebuild = false;
    // Once this format is set, cSkin::Skin returns at once, which keeps its 36-byte vertices out
    // of this 16-byte layout.
    vertexFormat = VERTEX_XYZ_DIFFUSE;
    int n = GetRecordCount();
    EnsureSlots(1);
    if (n < 3 || n > kMaxCorners)
    {
        SetVertexCount(0, false);
        SetIndexCount(0, 0, false);
        return;
    }
    SetVertexCount(n, true);
    SetIndexCount(0, 3 * (n - 2), true);
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || !indices || GetVertexCount() != n || GetIndexCount(0) != 3 * (n - 2)) return;
    // Copied because Triangulate steps through packed cVector3 values, while the records hold
    // normals and influences in between.
    cArray<cVector3> corners;
    for (int i = 0; i < n; i++)
    {
        const cVector3& p = GetRecord(i).position;
        vertices[i] = {p.x, p.y, 0.0f, 0xFFFFFFFFu};
        corners.Add(cVector3(p.x, p.y, 0));
    }
    cShape::Triangulate(&corners[0], n, workList, indices);
    corners.Clear();
}
