// Four live particles of a moving kind side by side in SSE lanes, for the kinds' per-particle passes. The
// lanes take the same float operations in the same order as one particle at a time would (packed division
// rounds correctly, as the single one does, and no multiply-add is fused), so every result is the same bit
// for bit; only the order in which independent particles are worked changes.
#pragma once

#include "scene/cpsDynamic.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace cpsLanes
{

// up to four slots in slot order; the lanes past the count repeat the first slot and are never stored
struct Group
{
    int slot[4];
    int count;
};

// process(group) for the slots of the first n that are alive, four at a time in slot order, the last group
// perhaps shorter; the live slots are collected a block at a time, and a group may span two blocks
template <typename Process> void ForLive(const cParticle* slots, int n, Process process)
{
    const int block = cParticleSystem::LIVE_BLOCK;
    int live[block + 4];
    int pending = 0; // collected slots not yet in a group, from live[0]
    Group group = {};
    for (int begin = 0; begin < n; begin += block)
    {
        pending +=
            cParticleSystem::CollectLive(slots, begin, begin + block < n ? begin + block : n, live + pending);
        int j = 0;
        for (; j + 4 <= pending; j += 4)
        {
            std::memcpy(group.slot, live + j, sizeof group.slot);
            group.count = 4;
            process(group);
        }
        for (int r = 0; j + r < pending; r++)
            live[r] = live[j + r];
        pending -= j;
    }
    if (pending == 0) return;
    for (int j = 0; j < 4; j++)
        group.slot[j] = live[j < pending ? j : 0];
    group.count = pending;
    process(group);
}

// work(group) for count collected live slots, four at a time, the last group perhaps shorter with its
// missing lanes repeating its first slot
template <typename Work>
__attribute__((always_inline)) inline void ForGroups(const int* live, int count, Work work)
{
    Group group;
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        std::memcpy(group.slot, live + j, sizeof group.slot);
        group.count = 4;
        work(group);
    }
    if (j == count) return;
    int rest = count - j;
    for (int k = 0; k < 4; k++)
        group.slot[k] = live[j + (k < rest ? k : 0)];
    group.count = rest;
    work(group);
}

// one float field of four records, lane j from the record of slot j
template <typename Record, typename Field>
inline __m128 Gather(const Record* records, const Group& g, Field field)
{
    return _mm_setr_ps(field(records[g.slot[0]]), field(records[g.slot[1]]), field(records[g.slot[2]]),
                       field(records[g.slot[3]]));
}

inline __m128 Select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128i SelectInt(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// value > 0 ? (value < 255 ? value truncated : 255) : 0, as an alpha byte is made from a float (NaN gives 0)
inline __m128i AlphaByte(__m128 value)
{
    __m128i below = _mm_castps_si128(_mm_cmplt_ps(value, _mm_set1_ps(255.0f)));
    __m128i byte = SelectInt(below, _mm_cvttps_epi32(value), _mm_set1_epi32(255));
    return _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(value, _mm_setzero_ps())), byte);
}

// four records' 16 bytes at one offset, transposed: lane j of vector i is float i of slot j's record
template <typename Record>
inline void LoadRows(const Record* records, const Group& g, size_t offset, __m128 out[4])
{
    const char* base = reinterpret_cast<const char*>(records) + offset;
    auto row = [&](int j)
    { return _mm_loadu_ps(reinterpret_cast<const float*>(base + sizeof(Record) * size_t(g.slot[j]))); };
    __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
}

// the way back: four vectors transposed into 16 bytes at one offset of each record that counts
template <typename Record>
inline void StoreRows(Record* records, const Group& g, size_t offset, __m128 r0, __m128 r1, __m128 r2,
                      __m128 r3)
{
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    char* base = reinterpret_cast<char*>(records) + offset;
    for (int j = 0; j < g.count; j++)
        _mm_storeu_ps(reinterpret_cast<float*>(base + sizeof(Record) * size_t(g.slot[j])), rows[j]);
}

// the motion of four particles: their places and angles, their records, and whether they live on
struct Motion
{
    __m128 x, y, z, rotation;
    __m128 spin, vx, vy, vz, age, lifetime;
    __m128 alive; // all bits set in a lane that lives on
    __m128 flags; // the first four bytes of each particle: its flag and the bytes after it
};

static_assert(offsetof(cParticle, position) == 4 && offsetof(cDynamicParticle, velocity) == 4 &&
                  offsetof(cDynamicParticle, lifetime) == offsetof(cDynamicParticle, age) + 4,
              "the layouts the lanes load");

// the ages and lifetimes of four records, side by side in each
inline void LoadAges(const cDynamicParticle* records, const Group& g, __m128& age, __m128& lifetime)
{
    auto pair = [&](int j)
    { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&records[g.slot[j]].age))); };
    __m128 low = _mm_unpacklo_ps(pair(0), pair(1)), high = _mm_unpacklo_ps(pair(2), pair(3));
    age = _mm_movelh_ps(low, high);
    lifetime = _mm_movehl_ps(high, low);
}

inline Motion LoadMotion(const cParticle* slots, const cDynamicParticle* records, const Group& g)
{
    Motion s;
    __m128 rows[4];
    LoadRows(slots, g, 0, rows);
    s.flags = rows[0];
    s.x = rows[1];
    s.y = rows[2];
    s.z = rows[3];
    LoadRows(records, g, 0, rows);
    s.spin = rows[0];
    s.vx = rows[1];
    s.vy = rows[2];
    s.vz = rows[3];
    LoadAges(records, g, s.age, s.lifetime);
    s.rotation = Gather(slots, g, [](const cParticle& p) { return p.rotation; });
    s.alive = _mm_castsi128_ps(_mm_set1_epi32(-1));
    return s;
}

// cpsDynamic::Advance in four lanes: aged, then turned and moved while within a positive lifetime, else dead
inline void Advance(Motion& s, float dt)
{
    const __m128 step = _mm_set1_ps(dt);
    const __m128 zero = _mm_setzero_ps();
    s.age = _mm_add_ps(s.age, step);
    s.alive = _mm_or_ps(_mm_cmple_ps(s.lifetime, zero), _mm_cmple_ps(s.age, s.lifetime));
    __m128 turning = _mm_and_ps(s.alive, _mm_cmpneq_ps(s.spin, zero));
    s.rotation = Select(turning, _mm_add_ps(s.rotation, _mm_mul_ps(s.spin, step)), s.rotation);
    __m128 still =
        _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(s.vx, zero), _mm_cmpeq_ps(s.vy, zero)), _mm_cmpeq_ps(s.vz, zero));
    __m128 moving = _mm_andnot_ps(still, s.alive);
    s.x = Select(moving, _mm_add_ps(s.x, _mm_mul_ps(s.vx, step)), s.x);
    s.y = Select(moving, _mm_add_ps(s.y, _mm_mul_ps(s.vy, step)), s.y);
    s.z = Select(moving, _mm_add_ps(s.z, _mm_mul_ps(s.vz, step)), s.z);
}

// the lanes of a vector as plain values, for the stores of the lanes that count
struct Unpacked
{
    alignas(16) float lane[4];
    explicit Unpacked(__m128 v) { _mm_store_ps(lane, v); }
    explicit Unpacked(__m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(lane), v); }
    float operator[](int j) const { return lane[j]; }
    uint32_t Bits(int j) const
    {
        uint32_t bits;
        std::memcpy(&bits, &lane[j], sizeof bits);
        return bits;
    }
};

// places, angles, ages and flags back into the records of the group's slots; the bytes that share the
// flag's four are written back as they were read
inline void StoreMotion(cParticle* slots, cDynamicParticle* records, const Group& g, const Motion& s)
{
    __m128i kept = _mm_and_si128(_mm_castps_si128(s.flags), _mm_set1_epi32(int(0xFFFFFF00u)));
    __m128i flag = _mm_and_si128(_mm_castps_si128(s.alive), _mm_set1_epi32(1));
    StoreRows(slots, g, 0, _mm_castsi128_ps(_mm_or_si128(kept, flag)), s.x, s.y, s.z);
    Unpacked rotation(s.rotation), age(s.age);
    for (int j = 0; j < g.count; j++)
    {
        slots[g.slot[j]].rotation = rotation[j];
        records[g.slot[j]].age = age[j];
    }
}

// cpsDynamic::Advance for the four particles of a group, read and written back
__attribute__((always_inline)) inline void Move(cParticle* slots, cDynamicParticle* records, const Group& g,
                                                float dt)
{
    Motion s = LoadMotion(slots, records, g);
    Advance(s, dt);
    StoreMotion(slots, records, g, s);
}

} // namespace cpsLanes

#endif
