/*
 * Keeps a list of corners and turns it into a one-colour mesh. SetPoint only edits the list. Build
 * sizes the geometry, writes one vertex per corner and has Triangulate fill the indices.
 */
#include "scene/cShape.h"

#include <cstring>

namespace
{

using Vertex = VertexDiffuse;

// 16-bit indices reach this many corners
const int kMaxCorners = 65536;

} // namespace

cShape::cShape() : color(0xFFFFFFFF) {}

cShape::~cShape()
{
    workList.Clear();
    points.Clear();
}

void cShape::SetPoint(int i, float px, float py, float pz)
{
    if (i < 0) return;
    while (points.GetCount() <= i)
        points.Add(cVector3(0, 0, 0));
    points[i] = cVector3(px, py, pz);
}

void cShape::Build()
{
    vertexFormat = VERTEX_XYZ_DIFFUSE;
    int n = points.GetCount();
    EnsureSlots(1);
    // Fewer than three corners make no triangle, and a corner past 65535 would not fit a uint16_t
    // index; both leave the mesh empty.
    if (n < 3 || n > kMaxCorners)
    {
        SetVertexCount(0, false);
        SetIndexCount(0, 0, false);
        return;
    }
    SetVertexCount(n, true);
    int indexCount = 3 * (n - 2);
    SetIndexCount(0, indexCount, true);
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || !indices || GetVertexCount() != n || GetIndexCount(0) != indexCount) return;

    for (int i = 0; i < n; i++)
        vertices[i] = {points[i].x, points[i].y, 0.0f, color};
    Triangulate(&points[0], n, workList, indices);
}

void cShape::Triangulate(const cVector3* corners, int n, cArray<int>& work, uint16_t* indices)
{
    work.SetCount(0);
    for (int i = 0; i < n; i++)
        work.Add(i);

    int written = 0;
    while (work.GetCount() >= 3)
    {
        int m = work.GetCount() - 1;
        // If no corner passes the turn test the last one is clipped, so each round removes a
        // corner and n - 2 triangles come out.
        int clip = m;
        for (int i = 0; i <= m; i++)
        {
            const cVector3& c = corners[work[i]];
            const cVector3& pn = corners[work[i == m ? 0 : i + 1]];
            const cVector3& pp = corners[work[i == 0 ? m : i - 1]];
            // Cross product of the edges to the next and previous corner: positive for a left turn
            // with y up, zero when straight. The square (0,0), (1,0), (1,1), (0,1) gives 3,0,1
            // then 3,1,2.
            if ((pn.x - c.x) * (pp.y - c.y) - (pn.y - c.y) * (pp.x - c.x) >= 0)
            {
                clip = i;
                break;
            }
        }
        indices[written++] = uint16_t(work[clip == 0 ? m : clip - 1]);
        indices[written++] = uint16_t(work[clip]);
        indices[written++] = uint16_t(work[clip == m ? 0 : clip + 1]);
        work.RemoveAt(clip);
    }
    work.SetCount(0);
}
