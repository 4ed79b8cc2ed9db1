#include "scene/cParticleSystem.h"

#include "core/cConsole.h"
#include "platform/cpu.h"
#include "scene/cpsLanes.h"
#include "render/QuadIndices.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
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
static_assert(offsetof(cParticle, baseColour) == offsetof(cParticle, position) + 12 &&
                  offsetof(cParticle, width) == offsetof(cParticle, colour) + 4 &&
                  offsetof(cParticle, height) == offsetof(cParticle, colour) + 8 &&
                  offsetof(cParticle, scale) == offsetof(cParticle, colour) + 12,
              "the fields the quads read sixteen bytes at a time");

const uint32_t kDefaultSeed = 0xEA38A250u;

// the first corner of a live particle's quad: half its size, turned by its rotation
struct alignas(8) FirstCorner // read eight bytes at a time
{
    float x, y;
};

inline FirstCorner TurnedCorner(const cParticle& p)
{
    float hx = -p.width * 0.5f * p.scale;
    float hy = p.height * 0.5f * p.scale;
    if (p.rotation == 0) return {hx, hy};
    float c = std::cos(p.rotation), s = std::sin(p.rotation);
    return {hx * c - hy * s, hx * s + hy * c};
}

#if defined(__SSE2__)
// the camera's right and up axes, x, y, z and 0
struct Axes
{
    __m128 right, up;
};

// the turns of the first count live particles, one call each, with little to keep across the calls; those
// from count to groups unturned
__attribute__((always_inline)) inline void Turns(const cParticle* slots, const int* live, int count,
                                                 int groups, float* cosines, float* sines)
{
    for (int j = 0; j < groups; j++)
    {
        float c = 1, s = 0;
        float a = j < count ? slots[live[j]].rotation : 0.0f;
        if (a != 0)
        {
            c = std::cos(a);
            s = std::sin(a);
        }
        cosines[j] = c;
        sines[j] = s;
    }
}

// the first corners of count live particles, four at a time as TurnedCorner works them out one at a time;
// live holds count rounded up to four slots or more
__attribute__((always_inline)) inline void TurnCorners(const cParticle* slots, const int* live, int count,
                                                       FirstCorner* corners)
{
    alignas(16) float cosines[cParticleSystem::LIVE_BLOCK], sines[cParticleSystem::LIVE_BLOCK];
    int groups = (count + 3) & ~3;
    Turns(slots, live, count, groups, cosines, sines);
    const __m128 sign = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    for (int j = 0; j < groups; j += 4)
    {
        const cParticle* p[4] = {slots + live[j], slots + live[j + 1], slots + live[j + 2],
                                 slots + live[j + 3]};
        // colour, width, height and scale of the four
        __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(&p[0]->colour));
        __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(&p[1]->colour));
        __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(&p[2]->colour));
        __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(&p[3]->colour));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        __m128 hx = _mm_mul_ps(_mm_mul_ps(_mm_xor_ps(r1, sign), half), r3);
        __m128 hy = _mm_mul_ps(_mm_mul_ps(r2, half), r3);
        __m128 rotation = _mm_setr_ps(p[0]->rotation, p[1]->rotation, p[2]->rotation, p[3]->rotation);
        __m128 turned = _mm_cmpneq_ps(rotation, zero);
        __m128 c = _mm_load_ps(cosines + j), s = _mm_load_ps(sines + j);
        __m128 x = cpsLanes::Select(turned, _mm_sub_ps(_mm_mul_ps(hx, c), _mm_mul_ps(hy, s)), hx);
        __m128 y = cpsLanes::Select(turned, _mm_add_ps(_mm_mul_ps(hx, s), _mm_mul_ps(hy, c)), hy);
        _mm_storeu_ps(&corners[j].x, _mm_unpacklo_ps(x, y));
        _mm_storeu_ps(&corners[j + 2].x, _mm_unpackhi_ps(x, y));
    }
}

// the quads of count live particles from their first corners: each corner (cx, cy) moves the centre along
// the camera's axes, at + cx × right + cy × up added in that order on each axis, the three axes side by
// side with the same operations as one at a time (no fused multiply-add). The corners are quarter turns of
// the first, c1 = (c0y, -c0x), c2 = -c0, c3 = -c1, so their factors are the first corner's coordinates and
// their negations; vertex 3 takes corner c2 and vertex 2 corner c3. Each vertex is one 16-byte store of its
// place (its fourth float then overwritten by the colour), the colour and one 8-byte store of its texture
// coordinates. cells holds the top-left corner of each frame's cell by frame + 128, the system's own in
// place of frame -1
void WriteQuads(Vertex* q, const cParticle* slots, const int* live, int count, const Axes& axes,
                const float (*cells)[2], float k)
{
    FirstCorner corners[cParticleSystem::LIVE_BLOCK];
    TurnCorners(slots, live, count, corners);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 side = _mm_setr_ps(0, 0, k, k);
    const __m128 right = axes.right, up = axes.up; // kept in registers: the stores could alias them
    for (int j = 0; j < count; j++, q += 4)
    {
        const cParticle& p = slots[live[j]];
        const uint32_t colour = p.colour;
        // the place and the base colour after it, the latter cleared
        __m128 at = _mm_and_ps(_mm_loadu_ps(&p.position.x), xyz);
        __m128 c0 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&corners[j])));
        __m128 x = _mm_shuffle_ps(c0, c0, 0x00), y = _mm_shuffle_ps(c0, c0, 0x55);
        __m128 nx = _mm_xor_ps(x, sign), ny = _mm_xor_ps(y, sign);
        __m128 p0 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(x, right)), _mm_mul_ps(y, up));
        __m128 p1 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(y, right)), _mm_mul_ps(nx, up));
        __m128 p2 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(nx, right)), _mm_mul_ps(ny, up));
        __m128 p3 = _mm_add_ps(_mm_add_ps(at, _mm_mul_ps(ny, right)), _mm_mul_ps(x, up));
        // u, v, u + k, v + k, as the cell's corners add up one at a time
        __m128 cell = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(cells[p.frame + 128])));
        __m128 across = _mm_add_ps(_mm_movelh_ps(cell, cell), side);           // vertices 0 and 3
        __m128 down = _mm_shuffle_ps(across, across, _MM_SHUFFLE(3, 0, 1, 2)); // vertices 1 and 2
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
}

// the colour, width, height and scale of one particle in the low half and of another in the high one
__attribute__((target("avx2"), always_inline)) inline __m256 LookPair(const cParticle* low,
                                                                      const cParticle* high)
{
    return _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(&low->colour))),
        _mm_loadu_ps(reinterpret_cast<const float*>(&high->colour)), 1);
}

// TurnCorners with eight particles in the wider registers, the low four in the low half; live holds count
// rounded up to eight slots
__attribute__((target("avx2"), always_inline)) inline void
TurnCornersWide(const cParticle* slots, const int* live, int count, FirstCorner* corners)
{
    alignas(32) float cosines[cParticleSystem::LIVE_BLOCK], sines[cParticleSystem::LIVE_BLOCK];
    int groups = (count + 7) & ~7;
    Turns(slots, live, count, groups, cosines, sines);
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    for (int j = 0; j < groups; j += 8)
    {
        const cParticle* p[8];
        for (int i = 0; i < 8; i++)
            p[i] = slots + live[j + i];
        __m256 r0 = LookPair(p[0], p[4]), r1 = LookPair(p[1], p[5]);
        __m256 r2 = LookPair(p[2], p[6]), r3 = LookPair(p[3], p[7]);
        __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        __m256 width = _mm256_shuffle_ps(t0, t1, 0xEE), height = _mm256_shuffle_ps(t2, t3, 0x44);
        __m256 scale = _mm256_shuffle_ps(t2, t3, 0xEE);
        __m256 hx = _mm256_mul_ps(_mm256_mul_ps(_mm256_xor_ps(width, sign), half), scale);
        __m256 hy = _mm256_mul_ps(_mm256_mul_ps(height, half), scale);
        __m256 rotation = _mm256_setr_ps(p[0]->rotation, p[1]->rotation, p[2]->rotation, p[3]->rotation,
                                         p[4]->rotation, p[5]->rotation, p[6]->rotation, p[7]->rotation);
        __m256 turned = _mm256_cmp_ps(rotation, zero, _CMP_NEQ_UQ);
        __m256 c = _mm256_load_ps(cosines + j), s = _mm256_load_ps(sines + j);
        __m256 x =
            _mm256_or_ps(_mm256_and_ps(turned, _mm256_sub_ps(_mm256_mul_ps(hx, c), _mm256_mul_ps(hy, s))),
                         _mm256_andnot_ps(turned, hx));
        __m256 y =
            _mm256_or_ps(_mm256_and_ps(turned, _mm256_add_ps(_mm256_mul_ps(hx, s), _mm256_mul_ps(hy, c))),
                         _mm256_andnot_ps(turned, hy));
        __m256 low = _mm256_unpacklo_ps(x, y), high = _mm256_unpackhi_ps(x, y);
        _mm_storeu_ps(&corners[j].x, _mm256_castps256_ps128(low));
        _mm_storeu_ps(&corners[j + 2].x, _mm256_castps256_ps128(high));
        _mm_storeu_ps(&corners[j + 4].x, _mm256_extractf128_ps(low, 1));
        _mm_storeu_ps(&corners[j + 6].x, _mm256_extractf128_ps(high, 1));
    }
}

// WriteQuads with two vertices side by side in the wider registers: vertices 0 and 1 in one, 3 and 2 in
// the other, each half with the same operations on its three axes as one vertex alone. The fourth float
// of each place, which the colour overwrites, is the colour at once
__attribute__((target("avx2"))) void WriteQuadsWide(Vertex* q, const cParticle* slots, const int* live,
                                                    int count, const Axes& axes, const float (*cells)[2],
                                                    float k)
{
    FirstCorner corners[cParticleSystem::LIVE_BLOCK];
    TurnCornersWide(slots, live, count, corners);
    const __m128 side = _mm_setr_ps(0, 0, k, k);
    // per half, which coordinate of the first corner is the factor and whether it is negated: vertex 0
    // takes (x, y), 1 (y, -x), 2 (-y, x) and 3 (-x, -y)
    const __m256i pickX = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1),
                  pickY = _mm256_setr_epi32(1, 1, 1, 1, 0, 0, 0, 0);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 signY01 = _mm256_setr_ps(0, 0, 0, 0, -0.0f, -0.0f, -0.0f, -0.0f);
    const __m256 signX23 = _mm256_setr_ps(-0.0f, -0.0f, -0.0f, -0.0f, 0, 0, 0, 0);
    const __m256 right = _mm256_broadcast_ps(&axes.right), up = _mm256_broadcast_ps(&axes.up);
    for (int j = 0; j < count; j++, q += 4)
    {
        const cParticle& p = slots[live[j]];
        __m256 at = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&p.position.x));
        __m256 c0 = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(&corners[j])));
        __m256 xy = _mm256_permutevar_ps(c0, pickX), yx = _mm256_permutevar_ps(c0, pickY);
        // vertices 0 and 1: (x, y) and (y, -x); vertices 3 and 2: (-x, -y) and (-y, x)
        __m256 x01 = xy, y01 = _mm256_xor_ps(yx, signY01);
        __m256 x32 = _mm256_xor_ps(xy, sign), y32 = _mm256_xor_ps(yx, signX23);
        __m256 p01 = _mm256_add_ps(_mm256_add_ps(at, _mm256_mul_ps(x01, right)), _mm256_mul_ps(y01, up));
        __m256 p32 = _mm256_add_ps(_mm256_add_ps(at, _mm256_mul_ps(x32, right)), _mm256_mul_ps(y32, up));
        const __m256 colour = _mm256_broadcast_ss(reinterpret_cast<const float*>(&p.colour));
        p01 = _mm256_blend_ps(p01, colour, 0x88);
        p32 = _mm256_blend_ps(p32, colour, 0x88);
        __m128 cell = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(cells[p.frame + 128])));
        __m128 across = _mm_add_ps(_mm_movelh_ps(cell, cell), side);           // vertices 0 and 3
        __m128 down = _mm_shuffle_ps(across, across, _MM_SHUFFLE(3, 0, 1, 2)); // vertices 1 and 2
        _mm_storeu_ps(&q[0].x, _mm256_castps256_ps128(p01));
        _mm_storel_pi(reinterpret_cast<__m64*>(&q[0].u), across);
        _mm_storeu_ps(&q[1].x, _mm256_extractf128_ps(p01, 1));
        _mm_storel_pi(reinterpret_cast<__m64*>(&q[1].u), down);
        _mm_storeu_ps(&q[2].x, _mm256_extractf128_ps(p32, 1));
        _mm_storeh_pi(reinterpret_cast<__m64*>(&q[2].u), down);
        _mm_storeu_ps(&q[3].x, _mm256_castps256_ps128(p32));
        _mm_storeh_pi(reinterpret_cast<__m64*>(&q[3].u), across);
    }
}

#endif

} // namespace

cParticleSystem::cParticleSystem()
    : frame(0), atlasGrid(1), worldSpace(false), drawnCount(0), cursor(0), forward(0, 0, 1), up(0, 1, 0),
      right(1, 0, 0), random(kDefaultSeed), indexedSlots(0), liveKept(-1), windowEnd(0), windowLength(-1),
      advanced(0), cellGrid(0), cellSize(0), quadRight(1, 0, 0), quadUp(0, 1, 0)
{
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    indexFormat = INDEX_16;
    hiddenIdle = false; // a system in world space moves its bounds hidden or not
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

#if defined(__SSE2__)
namespace
{

// by a byte of eight flags, the places of its set bits from the lowest, and their number
struct LiveBits
{
    uint8_t places[256][8];
    uint8_t count[256];
    constexpr LiveBits() : places(), count()
    {
        for (int m = 0; m < 256; m++)
        {
            int k = 0;
            for (int b = 0; b < 8; b++)
                if (m & (1 << b)) places[m][k++] = uint8_t(b);
            count[m] = uint8_t(k);
        }
    }
};
constexpr LiveBits kLiveBits;

} // namespace

// 32 slots at a time: their flags put byte by byte into one register (a gather of the records' first words
// costs more than the plain loads) and the live ones found at once, so that dead slots cost no store; the
// places of the live ones stored from the table eight flags at a time, as runs of eight (those past the
// live ones are overwritten by the next run)
__attribute__((target("avx2"))) int cParticleSystem::CollectLiveWide(const cParticle* slots, int begin,
                                                                     int end, int* live)
{
    int count = 0;
    // the flag bytes of the sixteen slots from i, nonzero for a live one
    auto sixteen = [&](int i) __attribute__((target("avx2"), always_inline))
    {
        auto flag = [&](int k) __attribute__((always_inline))
        {
            unsigned char byte;
            std::memcpy(&byte, &slots[i + k].alive, 1);
            return int(byte);
        };
        __m128i flags = _mm_cvtsi32_si128(flag(0));
        flags = _mm_insert_epi8(flags, flag(1), 1);
        flags = _mm_insert_epi8(flags, flag(2), 2);
        flags = _mm_insert_epi8(flags, flag(3), 3);
        flags = _mm_insert_epi8(flags, flag(4), 4);
        flags = _mm_insert_epi8(flags, flag(5), 5);
        flags = _mm_insert_epi8(flags, flag(6), 6);
        flags = _mm_insert_epi8(flags, flag(7), 7);
        flags = _mm_insert_epi8(flags, flag(8), 8);
        flags = _mm_insert_epi8(flags, flag(9), 9);
        flags = _mm_insert_epi8(flags, flag(10), 10);
        flags = _mm_insert_epi8(flags, flag(11), 11);
        flags = _mm_insert_epi8(flags, flag(12), 12);
        flags = _mm_insert_epi8(flags, flag(13), 13);
        flags = _mm_insert_epi8(flags, flag(14), 14);
        return _mm_insert_epi8(flags, flag(15), 15);
    };
    auto eight = [&](unsigned bits, int first) __attribute__((target("avx2"), always_inline))
    {
        __m256i places =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLiveBits.places[bits])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(live + count),
                            _mm256_add_epi32(places, _mm256_set1_epi32(first)));
        count += kLiveBits.count[bits];
    };
    int i = begin;
    for (; i + 32 <= end; i += 32)
    {
        __m256i flags = _mm256_inserti128_si256(_mm256_castsi128_si256(sixteen(i)), sixteen(i + 16), 1);
        unsigned bits = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(flags, _mm256_setzero_si256())));
        if (bits == 0) continue;
        for (int k = 0; k < 4; k++)
            eight((bits >> (8 * k)) & 0xFFu, i + 8 * k);
    }
    for (; i + 16 <= end; i += 16)
    {
        unsigned bits =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen(i), _mm_setzero_si128()))) ^ 0xFFFFu;
        eight(bits & 0xFFu, i);
        eight(bits >> 8, i + 8);
    }
    return count + CollectLiveOneByOne(slots, i, end, live + count);
}
#else
int cParticleSystem::CollectLiveWide(const cParticle* slots, int begin, int end, int* live)
{
    return CollectLiveOneByOne(slots, begin, end, live);
}
#endif

bool cParticleSystem::HasWideLanes()
{
#if defined(__SSE2__) && defined(__GNUC__)
    return platform::HasAvx2();
#else
    return false;
#endif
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
    BeginRewrite();
    int old = particles.GetCount();
    SetCountZeroingNew(particles, count);
    if (count > old) ResetParticles(uint16_t(old), uint16_t(count));
}

void cParticleSystem::ResetParticles(uint16_t first, uint16_t last)
{
    BeginRewrite();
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
    // a build supersedes quads left pending by one before it that nobody read
    geometryPending = false;
    int n = particles.GetCount();
    if (allocatedVertexBytes < 4 * n * int(sizeof(Vertex))) ResizeVertices(4 * n);
    if (GetAllocatedIndexBytes(0) < 6 * n * int(sizeof(uint16_t))) ResizeIndices(0, 6 * n);
    // slot 0 exists from here on; its storage is not resized again by this build
    cModelSlot& indexSlot = slots[0];

    // the six indices of a quad depend only on its place among the drawn ones: written once per slot
    int indexed = indexSlot.allocatedIndexBytes / int(6 * sizeof(uint16_t));
    uint16_t* indices = reinterpret_cast<uint16_t*>(indexSlot.indexData);
    if (indices)
        for (int i = indexedSlots; i < indexed; i++)
            WriteQuadIndices(indices, i);
    indexedSlots = indices ? indexed : 0;
    // an atlas of no cells is taken as one cell, so that the cell arithmetic never divides by zero
    int grid = atlasGrid > 0 ? atlasGrid : 1;
    float k = 1, systemU = 0, systemV = 0;
    if (frame != -1)
    {
        k = 1.0f / float(grid);
        systemU = float(frame % grid) * k;
        systemV = float(frame / grid) * k;
    }

    // the quads themselves are written when first read, from the slots as they are now and from the axes
    // and cells kept here
    int drawn = 0;
    if (vertexData && indexedSlots >= n)
    {
        UpdateCells(grid, k);
        cells[128 - 1][0] = systemU;
        cells[128 - 1][1] = systemV;
        quadRight = right;
        quadUp = up;
        drawn = liveKept >= 0 ? liveKept : CountLive(particles.GetData(), n);
    }
    liveKept = -1; // one build's
    drawnCount = drawn;
    // the used sizes of the drawn count, as SetVertexCount and SetIndexCount without growing set them
    const int vertexBytes = 4 * drawn * int(sizeof(Vertex)), indexBytes = 6 * drawn * int(sizeof(uint16_t));
    usedVertexBytes = vertexBytes < allocatedVertexBytes ? vertexBytes : allocatedVertexBytes;
    indexSlot.usedIndexBytes =
        indexBytes < indexSlot.allocatedIndexBytes ? indexBytes : indexSlot.allocatedIndexBytes;
    rebuild = false;
    geometryPending = drawn > 0;
}

namespace
{

// the first four bytes of a slot: its flag in the lowest, then what follows it
inline uint32_t FirstWord(const cParticle* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

} // namespace

int cParticleSystem::CountLive(const cParticle* slots, int n)
{
    // a flag is 0 or 1 and the lowest byte of its slot's first word. The first words of fewer than 256
    // slots added up carry only upward out of that byte, so the lowest byte of their sum is the number of
    // live ones among them, whatever the bytes after the flags hold: one plain load and add a slot
    static_assert(offsetof(cParticle, alive) == 0 && sizeof(bool) == 1 && sizeof(cParticle) >= 4,
                  "the flag opens the record");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the flag is the word's lowest byte");
    constexpr int kRun = 240; // whole groups of sixteen, fewer than 256
    int count = 0;
    int i = 0;
    while (i < n)
    {
        const int end = n - i > kRun ? i + kRun : n;
        uint32_t sum = 0;
        for (; i + 16 <= end; i += 16)
        {
            const cParticle* p = slots + i;
            uint32_t low = ((FirstWord(p) + FirstWord(p + 1)) + (FirstWord(p + 2) + FirstWord(p + 3))) +
                           ((FirstWord(p + 4) + FirstWord(p + 5)) + (FirstWord(p + 6) + FirstWord(p + 7)));
            uint32_t high =
                ((FirstWord(p + 8) + FirstWord(p + 9)) + (FirstWord(p + 10) + FirstWord(p + 11))) +
                ((FirstWord(p + 12) + FirstWord(p + 13)) + (FirstWord(p + 14) + FirstWord(p + 15)));
            sum += low + high;
        }
        for (; i + 4 <= end; i += 4)
        {
            const cParticle* p = slots + i;
            sum += (FirstWord(p) + FirstWord(p + 1)) + (FirstWord(p + 2) + FirstWord(p + 3));
        }
        for (; i < end; i++)
            sum += FirstWord(slots + i);
        count += int(sum & 0xFFu);
    }
    return count;
}

int cParticleSystem::LiveRanges(int* begins, int* ends) const
{
    const int n = particles.GetCount();
    const int span = windowLength >= 0 ? windowLength + advanced : n;
    if (span >= n || windowEnd < 0 || windowEnd >= n)
    {
        begins[0] = 0;
        ends[0] = n;
        return 1;
    }
    // the window ends at the cursor
    int begin = windowEnd - windowLength + 1;
    if (begin < 0) begin += n;
    if (begin >= n) begin -= n;
    begins[0] = begin;
    ends[0] = begin + span < n ? begin + span : n;
    if (begin + span <= n) return 1;
    begins[1] = 0;
    ends[1] = begin + span - n;
    return 2;
}

void cParticleSystem::KeepLiveWindow(int first)
{
    const int n = particles.GetCount();
    advanced = 0;
    windowEnd = cursor;
    if (cursor < 0 || cursor >= n)
        windowLength = -1;
    else if (first < 0)
        windowLength = 1; // the cursor's slot, where the next emitted particle can go
    else
        windowLength = (cursor >= first ? cursor - first : cursor - first + n) + 1;
}

void cParticleSystem::WriteGeometry()
{
    Settle();
    // the axes and the count in locals: the vertex stores could otherwise alias them
    const cVector3 r = quadRight, w = quadUp;
    const float k = cellSize;
    const int n = particles.GetCount(), quads = drawnCount;
    int drawn = 0;
    Vertex* vertices = reinterpret_cast<Vertex*>(vertexData);
    if (!vertices) return;
    const cParticle* slots = particles.GetData();
#if defined(__SSE2__)
    const Axes axes = {_mm_setr_ps(r.x, r.y, r.z, 0), _mm_setr_ps(w.x, w.y, w.z, 0)};
    auto write = HasWideLanes() ? WriteQuadsWide : WriteQuads;
#endif
    // a block at a time: its live slots, their first corners (the turns call out, with little to keep
    // across the calls), then their quads; never more than the build counted
    int live[LIVE_BLOCK];
    for (int begin = 0; begin < n && drawn < quads; begin += LIVE_BLOCK)
    {
        int count = CollectLive(slots, begin, begin + LIVE_BLOCK < n ? begin + LIVE_BLOCK : n, live);
        if (count > quads - drawn) count = quads - drawn;
#if defined(__SSE2__)
        if (count == 0) continue;
        // whole groups of eight: the lanes past the count repeat the first slot, and write nothing
        for (int j = count; j < ((count + 7) & ~7); j++)
            live[j] = live[0];
        write(vertices + 4 * drawn, slots, live, count, axes, cells, k);
        drawn += count;
#else
        FirstCorner corners[LIVE_BLOCK];
        for (int j = 0; j < count; j++)
            corners[j] = TurnedCorner(slots[live[j]]);
        for (int j = 0; j < count; j++, drawn++)
        {
            // the further corners are quarter turns clockwise of the first: (x, y) -> (y, -x), so c1
            // is (c0y, -c0x), c2 is -c0 and c3 is -c1; vertex 3 takes corner c2 and vertex 2 corner c3
            const cParticle& p = slots[live[j]];
            float u = cells[p.frame + 128][0], v = cells[p.frame + 128][1];
            float c0x = corners[j].x, c0y = corners[j].y;
            Vertex* q = vertices + 4 * drawn;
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
        }
#endif
    }
}
