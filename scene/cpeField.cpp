#include "scene/cpeField.h"

#include "scene/cpsDynamic.h"
#include "scene/cpsLanes.h"

#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

namespace
{

// what a field does to the velocity of each live slot, the age after it in the same vector and written
// back as it was read
struct Push
{
    __m128 add, toward, pull;
    bool pulled;
};

inline void PushOne(const Push& push, cDynamicParticle& record)
{
    float* at = &record.velocity.x;
    __m128 old = _mm_loadu_ps(at);
    __m128 v = _mm_add_ps(old, push.add);
    if (push.pulled) v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(push.toward, v), push.pull));
    _mm_storeu_ps(at, cpsLanes::Select(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), v, old));
}

void PushSlots(const Push& push, const cParticle* slots, cDynamicParticle* records, int n)
{
    for (int i = 0; i < n; i++)
        if (slots[i].alive) PushOne(push, records[i]);
}

#define FIELD_WIDE __attribute__((target("avx2")))

// four records in a row are 24 floats, three AVX vectors; these are the lanes of each that hold a
// velocity, and the velocity's axis in them (0 x, 1 y, 2 z; -1 none)
constexpr int kAxes[3][8] = {
    {-1, 0, 1, 2, -1, -1, -1, 0}, {1, 2, -1, -1, -1, 0, 1, 2}, {-1, -1, -1, 0, 1, 2, -1, -1}};
static_assert(sizeof(cDynamicParticle) == 24 && offsetof(cDynamicParticle, velocity) == 4,
              "the layout the rows of four are read by");

// by the four flags of a row (bit j for its record j), the lanes of its three vectors that hold the
// velocity of a live record: all bits set, else none
struct RowLanes
{
    alignas(32) int32_t mask[16][3][8];
    constexpr RowLanes() : mask()
    {
        for (int alive = 0; alive < 16; alive++)
            for (int part = 0; part < 3; part++)
                for (int lane = 0; lane < 8; lane++)
                {
                    int record = (8 * part + lane) / 6;
                    mask[alive][part][lane] = kAxes[part][lane] >= 0 && (alive >> record & 1) ? -1 : 0;
                }
    }
};
constexpr RowLanes kRowLanes;

template <bool Pulled, int Part>
FIELD_WIDE inline void PushPart(float* at, __m256i lanes, __m256 add, __m256 toward, __m256 pull)
{
    __m256 v = _mm256_add_ps(_mm256_loadu_ps(at + 8 * Part), add);
    if (Pulled) v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(toward, v), pull));
    _mm256_maskstore_ps(at + 8 * Part, lanes, v);
}

// the velocities of a row of four records by its flags, the other bytes of the row not written
template <bool Pulled>
FIELD_WIDE inline void PushRow(float* at, const __m256i lanes[3], const __m256 add[3], const __m256 toward[3],
                               __m256 pull)
{
    PushPart<Pulled, 0>(at, lanes[0], add[0], toward[0], pull);
    PushPart<Pulled, 1>(at, lanes[1], add[1], toward[1], pull);
    PushPart<Pulled, 2>(at, lanes[2], add[2], toward[2], pull);
}

template <bool Pulled>
FIELD_WIDE inline void PushRow(float* at, int alive, const __m256i full[3], const __m256 add[3],
                               const __m256 toward[3], __m256 pull)
{
    if (alive == 15)
    {
        PushRow<Pulled>(at, full, add, toward, pull);
        return;
    }
    if (alive == 0) return;
    const __m256i* table = reinterpret_cast<const __m256i*>(&kRowLanes.mask[alive][0][0]);
    const __m256i lanes[3] = {_mm256_load_si256(table), _mm256_load_si256(table + 1),
                              _mm256_load_si256(table + 2)};
    PushRow<Pulled>(at, lanes, add, toward, pull);
}

// the flags of eight slots in a row, bit j for slot j, from one gather of the words they begin
FIELD_WIDE inline unsigned Flags8(const cParticle* slots)
{
    const __m256i offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(slots),
                               _mm256_mullo_epi32(offsets, _mm256_set1_epi32(sizeof(cParticle))), 1);
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(words, 31))));
}

// the slots 64 at a time by eight looks at their flags: a stretch all alive, as grains are, is pushed row
// after row, and otherwise the rows with any live record are found from the flags, so that dead stretches
// cost little; then eight, four and the rest one by one
template <bool Pulled>
FIELD_WIDE void PushRows(const Push& push, const __m256 add[3], const __m256 toward[3], __m256 pull,
                         const cParticle* slots, cDynamicParticle* records, int n)
{
    const __m256i* table = reinterpret_cast<const __m256i*>(&kRowLanes.mask[15][0][0]);
    const __m256i full[3] = {_mm256_load_si256(table), _mm256_load_si256(table + 1),
                             _mm256_load_si256(table + 2)};
    int i = 0;
    for (; i + 64 <= n; i += 64)
    {
        uint64_t alive = 0;
        for (int k = 0; k < 8; k++)
            alive |= uint64_t(Flags8(slots + i + 8 * k)) << (8 * k);
        float* at = reinterpret_cast<float*>(records + i);
        if (alive == ~uint64_t(0))
        {
#pragma GCC unroll 16
            for (int row = 0; row < 16; row++)
                PushRow<Pulled>(at + 24 * row, full, add, toward, pull);
            continue;
        }
        while (alive != 0)
        {
            int row = __builtin_ctzll(alive) / 4;
            PushRow<Pulled>(at + 24 * row, int(alive >> (4 * row) & 15), full, add, toward, pull);
            alive &= ~(uint64_t(15) << (4 * row));
        }
    }
    for (; i + 8 <= n; i += 8)
    {
        unsigned alive = Flags8(slots + i);
        if (alive == 0) continue;
        float* at = reinterpret_cast<float*>(records + i);
        PushRow<Pulled>(at, int(alive & 15), full, add, toward, pull);
        PushRow<Pulled>(at + 24, int(alive >> 4), full, add, toward, pull);
    }
    if (i + 4 <= n)
    {
        int alive = int(slots[i].alive) + 2 * int(slots[i + 1].alive) + 4 * int(slots[i + 2].alive) +
                    8 * int(slots[i + 3].alive);
        PushRow<Pulled>(reinterpret_cast<float*>(records + i), alive, full, add, toward, pull);
        i += 4;
    }
    PushSlots(push, slots + i, records + i, n - i);
}

// the live slots of a system, a row of four records at a time
FIELD_WIDE void PushWide(const Push& push, const cVector3& a, const cVector3& wind, const cParticle* slots,
                         cDynamicParticle* records, int n)
{
    __m256 add[3], toward[3];
    for (int part = 0; part < 3; part++)
    {
        alignas(32) float by[8], to[8];
        for (int j = 0; j < 8; j++)
        {
            int axis = kAxes[part][j];
            by[j] = axis < 0 ? 0.0f : (&a.x)[axis];
            to[j] = axis < 0 ? 0.0f : (&wind.x)[axis];
        }
        add[part] = _mm256_load_ps(by);
        toward[part] = _mm256_load_ps(to);
    }
    const __m256 pull = _mm256_set1_ps(_mm_cvtss_f32(push.pull));
    if (push.pulled)
        PushRows<true>(push, add, toward, pull, slots, records, n);
    else
        PushRows<false>(push, add, toward, pull, slots, records, n);
}

} // namespace

#endif

cFieldPush cpeField::GetPush(float dt) const
{
    cFieldPush push;
    push.add = acceleration * dt;
    push.wind = wind;
    push.pull = strength * dt;
    push.pulled = strength != 0;
    return push;
}

void cpeField::PushLive(const cFieldPush& by, const cParticle* slots, cDynamicParticle* records, int n)
{
#if defined(__SSE2__)
    Push push;
    push.add = _mm_setr_ps(by.add.x, by.add.y, by.add.z, 0);
    push.toward = _mm_setr_ps(by.wind.x, by.wind.y, by.wind.z, 0);
    push.pull = _mm_set1_ps(by.pull);
    push.pulled = by.pulled;
    if (cParticleSystem::HasWideLanes())
        PushWide(push, by.add, by.wind, slots, records, n);
    else
        PushSlots(push, slots, records, n);
#else
    for (int i = 0; i < n; i++)
    {
        if (!slots[i].alive) continue;
        cVector3& v = records[i].velocity;
        v.x += by.add.x;
        v.y += by.add.y;
        v.z += by.add.z;
        if (by.pulled)
        {
            v.x += (by.wind.x - v.x) * by.pull;
            v.y += (by.wind.y - v.y) * by.pull;
            v.z += (by.wind.z - v.z) * by.pull;
        }
    }
#endif
}

void cpeField::Apply(float dt)
{
    const cFieldPush push = GetPush(dt);
    for (int t = 0; t < targets.GetCount(); t++)
    {
        cpsDynamic* system = targets[t] ? targets[t]->AsDynamic() : nullptr;
        if (!system) continue;
        if (system->TakesPushInPass())
        {
            system->TakePush(push);
            continue;
        }
        cParticle* slots = system->GetSlotsToWrite();
        PushLive(push, slots, system->GetMotionToWrite(), system->GetMotionCount());
    }
}
