/*
 * Turns a list of points into an indexed triangle mesh in the z = 0 plane. The setters and
 * ShadeByLight only change the point, colour and key arrays; Build reads them all and fills the
 * vertices, then indices that rely on the same column order. ShadeByLight takes its directions
 * from the points, so it must run after they are set, and setting a point again wipes its shade.
 */
#include "scene/cLine.h"

#include <cmath>

namespace
{

using Vertex = VertexDiffuse;

const int kMaxVertices = 65536; // what 16-bit indices reach

cVector3 Normalised(cVector3 v)
{
    v.Normalize();
    return v;
}

cVector3 Sum(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

cVector3 Perp(const cVector3& v)
{
    return cVector3(-v.y, v.x, v.z);
}

float Dot(const cVector3& a, const cVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Shifting by 8 divides by 256, not 255, so white does not preserve a channel exactly: 0xFF x 0xFF
// = 65025 gives 254.
uint32_t MultiplyColor(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) * ((b >> shift) & 0xFF)) >> 8) << shift;
    return out;
}

cLine::cLine() : color(0x80000000), closed(false), flatShaded(false)
{
    // With no points yet this takes Build's early exit and leaves an empty mesh.
    Build();
}

cLine::~cLine()
{
    pointColors.Clear();
    points.Clear();
    leftKeys.Clear();
    rightKeys.Clear();
}

void cLine::SetPoint(int i, float px, float py, float pz)
{
    if (i < 0) return;
    // A gap before i is filled with points at the origin, which Build draws like any others.
    while (points.GetCount() <= i)
        points.Add(cVector3(0, 0, 0));
    while (pointColors.GetCount() <= i)
        pointColors.Add(0xFFFFFFFF);
    points[i] = cVector3(px, py, pz);
    // ClearPoints leaves the colours behind, so a reused index would otherwise keep its old one.
    pointColors[i] = 0xFFFFFFFF;
}

void cLine::SetPointColor(int i, uint32_t argb)
{
    if (i < 0) return;
    while (pointColors.GetCount() <= i)
        pointColors.Add(0xFFFFFFFF);
    pointColors[i] = argb;
}

void cLine::ClearKeys()
{
    rightKeys.SetCount(0);
    leftKeys.SetCount(0);
}

void cLine::SetColorKey(float width, uint32_t argb)
{
    if (rightKeys.GetCount() < 1) rightKeys.Add(Key{0, 0});
    rightKeys[0] = Key{width, argb};
}

// Colour i comes from the edge leaving point i, the last edge running back to the first point. Its
// normal is tilted towards z by bias and compared with the reversed light direction: edge (1, 0,
// 0), bias 1 and light (0, 0, -1) give 0.707 x 255, grey 180.
void cLine::ShadeByLight(float bias, float lightX, float lightY, float lightZ, bool flip)
{
    int n = points.GetCount();
    cVector3 light = Normalised(cVector3(lightX, lightY, lightZ));
    for (int i = 0; i < n; i++)
    {
        cVector3 e = i + 1 < n ? points[i + 1] - points[i] : points[0] - points[n - 1];
        if (flip) e = cVector3(-e.x, -e.y, -e.z);
        cVector3 m = Normalised(cVector3(e.y, -e.x, 0));
        m = Normalised(cVector3(m.x, m.y, m.z + bias));
        float level = -Dot(light, m) * 255.0f;
        // Clamped before the cast, since converting a negative float to unsigned is undefined.
        if (level < 0) level = 0;
        uint32_t grey = uint32_t(level) > 255 ? 255 : uint32_t(level);
        SetPointColor(i, 0xFF000000 | grey << 16 | grey << 8 | grey);
    }
}

void cLine::Build()
{
    vertexFormat = VERTEX_XYZ_DIFFUSE;
    EnsureSlots(1);
    int n = points.GetCount();
    int a = rightKeys.GetCount(), b = leftKeys.GetCount();
    int k = a + b + 1;
    int columns = flatShaded ? 2 : 1;
    // Widened before multiplying, so that a huge line fails the limit instead of overflowing int.
    long long vertexCount = (long long)n * k * columns;
    if (n < 2 || vertexCount > kMaxVertices)
    {
        SetVertexCount(0, false);
        SetIndexCount(0, 0, false);
        return;
    }
    int segments = closed ? n : n - 1;
    int indexCount = 6 * (a + b) * segments;
    SetVertexCount(int(vertexCount), true);
    SetIndexCount(0, indexCount, true);
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || GetVertexCount() != int(vertexCount)) return;

    float leftWidth = 0;
    for (int j = 0; j < b; j++)
        leftWidth += leftKeys[j].width;

    int written = 0;
    for (int i = 0; i < n; i++)
    {
        cVector3 along, sum;
        if (i > 0 && i < n - 1)
        {
            along = Normalised(points[i + 1] - points[i]);
            sum = Sum(along, Normalised(points[i] - points[i - 1]));
        }
        else if (i == 0)
        {
            along = Normalised(points[1] - points[0]);
            sum = closed ? Sum(along, Normalised(points[0] - points[n - 1])) : along;
        }
        else
        {
            along = Normalised(points[n - 1] - points[n - 2]);
            sum = closed ? Sum(along, Normalised(points[0] - points[n - 1])) : along;
        }
        // Dividing by the cosine between the mitre and the segment's perpendicular lengthens the
        // offset at corners. Going +x then +y, w is (-0.707, 0.707), dot is 0.707 and the mitre is
        // (-1, 1). At an open end dot is 1.
        cVector3 w = Normalised(Perp(sum));
        float dot = Dot(w, Perp(along));
        cVector3 mitre = dot != 0 ? cVector3(w.x / dot, w.y / dot, w.z / dot) : w;

        for (int copy = 0; copy < columns; copy++)
        {
            uint32_t multiplier;
            // Flat shading doubles each column: copy 0 ends the previous segment in that segment's
            // colour, copy 1 starts the next in its own.
            if (flatShaded && copy == 0)
                multiplier = pointColors[i > 0 ? i - 1 : pointColors.GetCount() - 1];
            else
                multiplier = pointColors[i];
            // Runs from the outermost left key to the outermost right one. Left widths 2 and 3
            // with right width 4 put vertices at -5, -2, 0 and 4.
            float d = -leftWidth;
            for (int v = 0; v < k; v++)
            {
                uint32_t keyColour;
                if (v < b)
                {
                    keyColour = leftKeys[b - 1 - v].color;
                    vertices[written++] = {points[i].x - d * mitre.x, points[i].y - d * mitre.y, 0,
                                           MultiplyColor(keyColour, multiplier)};
                    d += leftKeys[b - 1 - v].width;
                    continue;
                }
                if (v == b)
                    keyColour = color;
                else
                {
                    d += rightKeys[v - b - 1].width;
                    keyColour = rightKeys[v - b - 1].color;
                }
                vertices[written++] = {points[i].x - d * mitre.x, points[i].y - d * mitre.y, 0,
                                       MultiplyColor(keyColour, multiplier)};
            }
        }
    }

    if (!indices || GetIndexCount(0) != indexCount) return;
    int bands = a + b;
    for (int i = 0; i < n - 1; i++)
    {
        // Each segment joins copy 1 of its first point to copy 0 of the next: with k = 2, segment
        // 1 has t = 6 and u = 8, or 2 and 4 when smooth.
        int t = flatShaded ? k * (2 * i + 1) : k * i;
        int u = flatShaded ? k * (2 * i + 2) : k * (i + 1);
        for (int j = 0; j < bands; j++)
        {
            uint16_t* at = indices + 6 * (bands * i + j);
            at[0] = uint16_t(u + j);
            at[1] = uint16_t(t + j);
            at[2] = uint16_t(t + j + 1);
            at[3] = uint16_t(t + j + 1);
            at[4] = uint16_t(u + j + 1);
            at[5] = uint16_t(u + j);
        }
    }
    if (closed)
    {
        // The closing segment returns to column 0, so its far side is plain j. Its quads split
        // along the other diagonal but keep the winding.
        int t = flatShaded ? k * (2 * n - 1) : k * (n - 1);
        for (int j = 0; j < bands; j++)
        {
            uint16_t* at = indices + 6 * (bands * (n - 1) + j);
            at[0] = uint16_t(j);
            at[1] = uint16_t(t + j);
            at[2] = uint16_t(j + 1);
            at[3] = uint16_t(t + j + 1);
            at[4] = uint16_t(j + 1);
            at[5] = uint16_t(t + j);
        }
    }
}
