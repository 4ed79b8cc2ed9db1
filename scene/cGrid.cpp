/*
 * Builds the grid in the z = 0 plane as an indexed line list, from the current field values.
 * Vertices lie in four runs of one entry per line, holding the two ends of the lines along y, then
 * those along x, and the index pairs join matching entries.
 */
#include "scene/cGrid.h"

namespace
{

using Vertex = VertexDiffuse;

} // namespace

cGrid::cGrid() : spacing(10.0f), size(25), color(0xFF303030), highlightColor(0xFF505050), highlightEvery(5)
{
    lineList = true;
    Build();
}

void cGrid::Build()
{
    vertexFormat = VERTEX_XYZ_DIFFUSE;
    EnsureSlots(1);
    int n = size < 0 ? 0 : size > kMaxSize ? kMaxSize : size;
    int lines = 2 * n + 1;
    SetVertexCount(4 * lines, true);
    SetIndexCount(0, 4 * lines, true);
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || !indices || GetVertexCount() != 4 * lines || GetIndexCount(0) != 4 * lines) return;

    float reach = float(n) * spacing;
    for (int k = 0; k < lines; k++)
    {
        float t = float(k) * spacing - reach;
        // With n = 25 and highlightEvery = 5, k = 20 gives -5 and remainder 0, so the test works
        // on both sides of the centre.
        bool highlighted = highlightEvery > 0 && (k - n) % highlightEvery == 0;
        uint32_t colour = highlighted ? highlightColor : color;
        vertices[k] = {t, -reach, 0, colour};
        vertices[lines + k] = {t, reach, 0, colour};
        vertices[2 * lines + k] = {-reach, t, 0, colour};
        vertices[3 * lines + k] = {reach, t, 0, colour};
        indices[2 * k] = uint16_t(k);
        indices[2 * k + 1] = uint16_t(lines + k);
        indices[2 * lines + 2 * k] = uint16_t(2 * lines + k);
        indices[2 * lines + 2 * k + 1] = uint16_t(3 * lines + k);
    }
}
