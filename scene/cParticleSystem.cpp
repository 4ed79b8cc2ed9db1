#include "scene/cParticleSystem.h"

#include "core/cConsole.h"

#include <cmath>

namespace
{

struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the layout of vertex format 1");

const uint32_t kDefaultSeed = 0xEA38A250u;

} // namespace

cParticleSystem::cParticleSystem()
    : frame(0), atlasGrid(1), worldSpace(false), drawnCount(0), cursor(0), forward(0, 0, 1), up(0, 1, 0),
      right(1, 0, 0), random(kDefaultSeed), indexedSlots(0), cellGrid(0), cellSize(0)
{
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    indexFormat = INDEX_16;
    particleTemplate.alive = true;
    particleTemplate.position = cVector3(0, 0, 0);
    particleTemplate.baseColour = 0;
    particleTemplate.colour = 0xFFFFFFFFu;
    particleTemplate.width = 1;
    particleTemplate.height = 1;
    particleTemplate.scale = 1;
    particleTemplate.rotation = 0;
    particleTemplate.frame = -1;
    SetBillboardAxes(cVector3(0, 0, 1), cVector3(0, 1, 0));
}

cParticleSystem::~cParticleSystem()
{
    particles.Clear();
    DestroyGeometry();
}

int cParticleSystem::ClampParticleCount(int n)
{
    return n > MAX_PARTICLES ? MAX_PARTICLES : n;
}

void cParticleSystem::SetParticleCount(uint16_t n)
{
    int count = ClampParticleCount(n);
    if (count < n)
        Log(cString("Particle count ") + cString::FromInt(n, 0) + " is more than the " +
                cString::FromInt(MAX_PARTICLES, 0) + " slots a system holds; " + cString::FromInt(count, 0) +
                " used.",
            2);
    int old = particles.GetCount();
    SetCountZeroingNew(particles, count);
    if (count > old) ResetParticles(uint16_t(old), uint16_t(count));
}

void cParticleSystem::ResetParticles(uint16_t first, uint16_t last)
{
    int end = last < particles.GetCount() ? last : particles.GetCount();
    for (int i = first; i < end; i++)
    {
        cParticle& p = particles[i];
        p.alive = false;
        p.position = cVector3(0, 0, 0);
        p.colour = 0;
        p.width = 0;
        p.height = 0;
        p.rotation = 0;
        p.frame = -1;
    }
    rebuild = true;
}

int cParticleSystem::AllocParticle()
{
    int n = particles.GetCount();
    if (n == 0) return -1;
    if (drawnCount >= n)
    {
        // every slot was live when last drawn: the one after the cursor is overwritten
        cursor++;
        if (cursor >= n) cursor = 0;
        return cursor;
    }
    if (cursor >= n || cursor < 0) cursor = 0;
    for (int looked = 0; looked < n; looked++)
    {
        if (!particles[cursor].alive) return cursor;
        cursor++;
        if (cursor >= n) cursor = 0;
    }
    return cursor;
}

void cParticleSystem::SetViewMatrix(const cMatrix4& view)
{
    cMatrix4 rotation = view;
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0;
    cMatrix4 inverse = cMatrix4::Inverse(rotation);
    right = cVector3(inverse.m[0], inverse.m[1], inverse.m[2]);
    up = cVector3(inverse.m[4], inverse.m[5], inverse.m[6]);
    forward = cVector3(inverse.m[8], inverse.m[9], inverse.m[10]);
}

void cParticleSystem::SetBillboardAxes(const cVector3& newForward, const cVector3& newUp)
{
    forward = newForward.IsZero() ? cVector3(0, 0, 1) : newForward;
    forward.Normalize();
    up = newUp.IsZero() ? cVector3(0, 1, 0) : newUp;
    up.Normalize();
    float along = cVector3::Dot(up, forward);
    if (along > 0.0001f)
    {
        up = up - forward * along;
        up.Normalize();
    }
    right = cVector3::Cross(up, forward);
}

void cParticleSystem::SetBounds(const cBox& box)
{
    localBounds = box;
    worldBounds = box;
}

void cParticleSystem::UpdateTransform(const cMatrix4& parent, bool mark)
{
    if (!worldSpace)
    {
        cModel::UpdateTransform(parent, mark);
        return;
    }
    cVector3 offset(parent.m[12], parent.m[13], parent.m[14]);
    worldBounds.min =
        cVector3(localBounds.min.x + offset.x, localBounds.min.y + offset.y, localBounds.min.z + offset.z);
    worldBounds.max =
        cVector3(localBounds.max.x + offset.x, localBounds.max.y + offset.y, localBounds.max.z + offset.z);
    cModel::UpdateTransform(cMatrix4::Identity(), mark);
}

void cParticleSystem::UpdateCells(int grid, float size)
{
    if (grid == cellGrid && size == cellSize) return;
    for (int f = -128; f < 128; f++)
    {
        cells[f + 128][0] = float(f % grid) * size;
        cells[f + 128][1] = float(f / grid) * size;
    }
    cellGrid = grid;
    cellSize = size;
}

void cParticleSystem::Build()
{
    int n = particles.GetCount();
    if (allocatedVertexBytes < 4 * n * int(sizeof(Vertex))) ResizeVertices(4 * n);
    if (GetAllocatedIndexBytes(0) < 6 * n * int(sizeof(uint16_t))) ResizeIndices(0, 6 * n);

    // the six indices of a quad depend only on its place among the drawn ones: written once per slot
    int indexed = GetAllocatedIndexBytes(0) / int(6 * sizeof(uint16_t));
    if (uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0)))
        for (int i = indexedSlots; i < indexed; i++)
        {
            uint16_t b = uint16_t(4 * i);
            uint16_t* q = indices + 6 * i;
            q[0] = b;
            q[1] = uint16_t(b + 1);
            q[2] = uint16_t(b + 2);
            q[3] = uint16_t(b + 3);
            q[4] = uint16_t(b + 2);
            q[5] = uint16_t(b + 1);
        }
    indexedSlots = GetIndexData(0) ? indexed : 0;

    // an atlas of no cells is taken as one cell, so that the cell arithmetic never divides by zero
    int grid = atlasGrid > 0 ? atlasGrid : 1;
    float k = 1, systemU = 0, systemV = 0;
    if (frame != -1)
    {
        k = 1.0f / float(grid);
        systemU = float(frame % grid) * k;
        systemV = float(frame / grid) * k;
    }

    drawnCount = 0;
    Vertex* vertices = reinterpret_cast<Vertex*>(vertexData);
    if (vertices && indexedSlots >= n)
    {
        UpdateCells(grid, k);
        for (int i = 0; i < n; i++)
        {
            const cParticle& p = particles[i];
            if (!p.alive) continue;
            float u = systemU, v = systemV;
            if (p.frame != -1)
            {
                u = cells[p.frame + 128][0];
                v = cells[p.frame + 128][1];
            }
            float hx = -p.width * 0.5f * p.scale;
            float hy = p.height * 0.5f * p.scale;
            float c0x = hx, c0y = hy;
            if (p.rotation != 0)
            {
                float c = std::cos(p.rotation), s = std::sin(p.rotation);
                c0x = hx * c - hy * s;
                c0y = hx * s + hy * c;
            }
            // the further corners are quarter turns clockwise of the first: (x, y) -> (y, -x)
            float c1x = c0y, c1y = -c0x;
            float c2x = c1y, c2y = -c1x;
            float c3x = c2y, c3y = -c2x;
            Vertex* q = vertices + 4 * drawnCount;
            const cVector3& at = p.position;
            // clang-format off
            q[0] = {at.x + c0x * right.x + c0y * up.x, at.y + c0x * right.y + c0y * up.y,
                    at.z + c0x * right.z + c0y * up.z, p.colour, u, v};
            q[1] = {at.x + c1x * right.x + c1y * up.x, at.y + c1x * right.y + c1y * up.y,
                    at.z + c1x * right.z + c1y * up.z, p.colour, u + k, v};
            q[3] = {at.x + c2x * right.x + c2y * up.x, at.y + c2x * right.y + c2y * up.y,
                    at.z + c2x * right.z + c2y * up.z, p.colour, u + k, v + k};
            q[2] = {at.x + c3x * right.x + c3y * up.x, at.y + c3x * right.y + c3y * up.y,
                    at.z + c3x * right.z + c3y * up.z, p.colour, u, v + k};
            // clang-format on
            drawnCount++;
        }
    }
    SetVertexCount(4 * drawnCount, false);
    SetIndexCount(0, 6 * drawnCount, false);
    rebuild = false;
}
