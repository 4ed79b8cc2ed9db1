#include "scene/cParticleSystem.h"

#include "core/cConsole.h"
#include "render/QuadIndices.h"

#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the layout of vertex format 1");
static_assert(offsetof(cParticle, baseColour) == offsetof(cParticle, position) + 12,
              "the quad's place is read with the four bytes after it");

const uint32_t kDefaultSeed = 0xEA38A250u;

#if defined(__SSE2__)
// the camera's right and up axes, x, y, z and 0
struct Axes
{
    __m128 right, up;
};

// the four vertices of one quad: each corner (cx, cy) moves the centre along the camera's axes, at + cx ×
// right + cy × up added in that order on each axis, the three axes side by side with the same operations
// as one at a time (no fused multiply-add). The corners' factors are the first corner's coordinates and
// their negations, as the corners are its quarter turns: c1 = (c0y, -c0x), c2 = -c0, c3 = -c1; vertex 3
// takes corner c2 and vertex 2 corner c3. Each vertex is one 16-byte store of its place (the fourth
// float is overwritten by the colour), the colour and one 8-byte store of its texture coordinates
inline void WriteQuad(Vertex* q, const float* position, uint32_t colour, float c0x, float c0y,
                      const Axes& axes, float u, float v, float k)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // the place and the base colour after it, the latter cleared
    __m128 at = _mm_and_ps(_mm_loadu_ps(position), xyz);
    __m128 x = _mm_set1_ps(c0x), y = _mm_set1_ps(c0y), nx = _mm_set1_ps(-c0x), ny = _mm_set1_ps(-c0y);
    __m128 p0 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(x, axes.right)), _mm_mul_ps(y, axes.up));
    __m128 p1 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(y, axes.right)), _mm_mul_ps(nx, axes.up));
    __m128 p2 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(nx, axes.right)), _mm_mul_ps(ny, axes.up));
    __m128 p3 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(ny, axes.right)), _mm_mul_ps(x, axes.up));
    float u1 = u + k, v1 = v + k;
    __m128 across = _mm_setr_ps(u, v, u1, v1); // vertices 0 and 3
    __m128 down = _mm_setr_ps(u1, v, u, v1);   // vertices 1 and 2
    _mm_storeu_ps(&q[0].x, p0);
    q[0].colour = colour;
    _mm_storel_pi(reinterpret_cast<__m64*>(&q[0].u), across);
    _mm_storeu_ps(&q[1].x, p1);
    q[1].colour = colour;
    _mm_storel_pi(reinterpret_cast<__m64*>(&q[1].u), down);
    _mm_storeu_ps(&q[2].x, p3);
    q[2].colour = colour;
    _mm_storeh_pi(reinterpret_cast<__m64*>(&q[2].u), down);
    _mm_storeu_ps(&q[3].x, p2);
    q[3].colour = colour;
    _mm_storeh_pi(reinterpret_cast<__m64*>(&q[3].u), across);
}
#endif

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
            WriteQuadIndices(indices, i);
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

    // the axes and the count in locals: the vertex stores could otherwise alias them
    const cVector3 r = right, w = up;
#if defined(__SSE2__)
    const Axes axes = {_mm_setr_ps(r.x, r.y, r.z, 0), _mm_setr_ps(w.x, w.y, w.z, 0)};
#endif
    int drawn = 0;
    Vertex* vertices = reinterpret_cast<Vertex*>(vertexData);
    if (vertices && indexedSlots >= n)
    {
        UpdateCells(grid, k);
        const cParticle* slots = particles.GetData();
        int live[LIVE_BLOCK];
        for (int begin = 0; begin < n; begin += LIVE_BLOCK)
        {
            int count = CollectLive(slots, begin, begin + LIVE_BLOCK < n ? begin + LIVE_BLOCK : n, live);
            for (int j = 0; j < count; j++)
            {
                const cParticle& p = slots[live[j]];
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
                Vertex* q = vertices + 4 * drawn;
#if defined(__SSE2__)
                WriteQuad(q, &p.position.x, p.colour, c0x, c0y, axes, u, v, k);
#else
                // the further corners are quarter turns clockwise of the first: (x, y) -> (y, -x), so c1
                // is (c0y, -c0x), c2 is -c0 and c3 is -c1; vertex 3 takes corner c2 and vertex 2 corner c3
                const cVector3& at = p.position;
                // clang-format off
                q[0] = {at.x + c0x * r.x + c0y * w.x, at.y + c0x * r.y + c0y * w.y, at.z + c0x * r.z + c0y * w.z,
                        p.colour, u, v};
                q[1] = {at.x + c0y * r.x - c0x * w.x, at.y + c0y * r.y - c0x * w.y, at.z + c0y * r.z - c0x * w.z,
                        p.colour, u + k, v};
                q[3] = {at.x - c0x * r.x - c0y * w.x, at.y - c0x * r.y - c0y * w.y, at.z - c0x * r.z - c0y * w.z,
                        p.colour, u + k, v + k};
                q[2] = {at.x - c0y * r.x + c0x * w.x, at.y - c0y * r.y + c0x * w.y, at.z - c0y * r.z + c0x * w.z,
                        p.colour, u, v + k};
                // clang-format on
#endif
                drawn++;
            }
        }
    }
    drawnCount = drawn;
    SetVertexCount(4 * drawnCount, false);
    SetIndexCount(0, 6 * drawnCount, false);
    rebuild = false;
}
