/*
 * Turns a list of ring steps into a triangle mesh of (segments + 1) rows with one vertex per side,
 * the first row lying wholly on the origin. The setters only store sides, segments and profile
 * points; Build reads them all and rewrites vertices and indices. Changing the sides while a
 * profile is in use zeroes its points, so they must be set again afterwards.
 */
#include "scene/cRadialPoly.h"

#include <cmath>
#include <cstring>

namespace
{

using Vertex = VertexDiffuse;

const float kPi = 3.14159265358979f;
const int kMaxVertices = 65536; // what 16-bit indices reach

} // namespace

cRadialPoly::cRadialPoly() : sides(3), useProfile(false), color(0x80000000)
{
    Build();
}

cRadialPoly::~cRadialPoly()
{
    profile.Clear();
    segments.Clear();
}

void cRadialPoly::SetSides(int n)
{
    sides = n;
    if (useProfile) ResetProfile();
}

void cRadialPoly::SetSegment(int i, const cVector3& record)
{
    // Copied as bytes, because a numeric conversion of the float would change the colour.
    uint32_t bits;
    std::memcpy(&bits, &record.z, sizeof bits);
    SetSegmentXYZ(i, record.x, record.y, bits);
}

void cRadialPoly::SetSegmentXYZ(int i, float radiusStep, float angleStep, uint32_t ringColor)
{
    if (i < 0) return;
    // A gap is filled with zero steps: such a ring lies on the one before it, with colour 0.
    while (segments.GetCount() <= i)
        segments.Add(Segment{0, 0, 0});
    segments[i] = Segment{radiusStep, angleStep, ringColor};
}

void cRadialPoly::ResetProfile()
{
    int n = sides > 0 ? sides : 0;
    profile.SetCount(n);
    for (int i = 0; i < n; i++)
        profile[i] = cVector3(0, 0, 0);
}

void cRadialPoly::SetProfilePoint(int i, float px, float py, float pz)
{
    // Only the first point sizes and zeroes the profile, so later calls keep the points already
    // set.
    if (!useProfile)
    {
        useProfile = true;
        ResetProfile();
    }
    // a point past the side count has no side to shape
    if (i < 0 || i >= profile.GetCount()) return;
    profile[i] = cVector3(px, py, pz);
}

void cRadialPoly::Build()
{
    vertexFormat = VERTEX_XYZ_DIFFUSE;
    EnsureSlots(1);
    int n = sides > 0 ? sides : 0;
    int s = segments.GetCount();
    // Widened before multiplying, so that a large count reaches the limit test without
    // overflowing.
    long long vertexCount = (long long)(s + 1) * n;
    if (vertexCount > kMaxVertices)
    {
        SetVertexCount(0, false);
        SetIndexCount(0, 0, false);
        return;
    }
    int vertexTotal = int(vertexCount);
    int indexTotal = 6 * s * n;
    SetVertexCount(vertexTotal, true);
    SetIndexCount(0, indexTotal, true);
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || GetVertexCount() != vertexTotal) return;

    for (int k = 0; k < n; k++)
        vertices[k] = {0, 0, 0, color};
    bool profiled = useProfile && profile.GetCount() >= n;
    // Half a turn at the start puts corner 0 of an untwisted regular ring at (0, -radius), before
    // any flip of y.
    float theta = kPi;
    float radius = 0;
    for (int seg = 0; seg < s; seg++)
    {
        // Steps add up from ring to ring: radius steps 2 and 3 give radii 2 and 5.
        theta += segments[seg].angleStep;
        radius += segments[seg].radiusStep;
        for (int k = 0; k < n; k++)
        {
            float px, py, pz;
            if (!profiled)
            {
                float a = theta + float(k) * (2 * kPi / float(n));
                px = -radius * std::sin(a);
                py = radius * std::cos(a);
                pz = 0;
            }
            else
            {
                float qx = radius * profile[k].x, qy = radius * profile[k].y, qz = radius * profile[k].z;
                px = qx * std::cos(theta) - qy * std::sin(theta);
                py = qx * std::sin(theta) + qy * std::cos(theta);
                pz = qz;
            }
            if (!yDown) py = -py;
            vertices[n * (seg + 1) + k] = {px, py, pz, segments[seg].ringColor};
        }
    }
    if (!indices || GetIndexCount(0) != indexTotal) return;
    for (int seg = 0; seg < s; seg++)
        for (int k = 0; k < n; k++)
        {
            // The last side wraps to corner 0: with n = 4, seg = 0, k = 3 the triangles are 7, 4,
            // 3 and 4, 0, 3. In the innermost ring the second has no area, as two of its corners
            // are at the origin.
            int k1 = (k + 1) % n;
            uint16_t* at = indices + 6 * (n * seg + k);
            at[0] = uint16_t(n * (seg + 1) + k);
            at[1] = uint16_t(n * (seg + 1) + k1);
            at[2] = uint16_t(n * seg + k);
            at[3] = uint16_t(n * (seg + 1) + k1);
            at[4] = uint16_t(n * seg + k1);
            at[5] = uint16_t(n * seg + k);
        }
}
