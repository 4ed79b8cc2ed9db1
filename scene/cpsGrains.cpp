#include "scene/cpsGrains.h"

#include "scene/cpsLanes.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstddef>

namespace
{

// the generator's state after k steps from s is times[k] × s + plus[k] (32-bit wrap), for as many steps as
// four grains' draws take
struct Jumps
{
    uint32_t times[25], plus[25];
    constexpr Jumps() : times{1}, plus{0}
    {
        for (int k = 1; k < 25; k++)
        {
            times[k] = times[k - 1] * cRandom::kTimes;
            plus[k] = plus[k - 1] * cRandom::kTimes + cRandom::kPlus;
        }
    }
};
constexpr Jumps kJumps;

// a grain's push on one axis from the generator's state before its draw
inline float Jitter(uint32_t before)
{
    return 0.8f * cRandom(before).Float(1.0f) - 0.4f;
}

} // namespace

cpsGrains::cpsGrains() : alphaMaximum(128.0f)
{
    SetBounds(cBox(cVector3(-70, -180, -60), cVector3(100, 100, 10)));
    worldSpace = true;
    pushInPass = true; // the pass reads and writes every grain anyway
}

void cpsGrains::ResetParticles(uint16_t first, uint16_t last)
{
    BeginRewrite(); // the quads of the grains as they were built, before they are placed anew
    const cVector3& lo = worldBounds.min;
    const cVector3& hi = worldBounds.max;
    int end = last < particles.GetCount() ? last : particles.GetCount();
    if (end > motion.GetCount()) end = motion.GetCount();
    // the order of the draws is part of the placement: the same seed gives the same grains
    for (int i = first; i < end; i++)
    {
        cParticle& p = particles[i];
        p = particleTemplate;
        p.position.z = lo.z + random.Float(1.0f) * (hi.z - lo.z);
        p.position.y = lo.y + random.Float(1.0f) * (hi.y - lo.y);
        p.position.x = lo.x + random.Float(1.0f) * (hi.x - lo.x);
        p.width = p.height = 6 + 9 * random.Float(1.0f);
        p.alive = true;
        p.colour = 0xCF788070u + uint32_t(random.IntBelow(0x40));
        p.rotation = 0;
        p.frame = random.IntBelow(100) < 50 ? 2 : 3;
        cDynamicParticle& m = motion[i];
        m.velocity.y = 8 * random.Float(1.0f) - 4;
        m.velocity.x = 8 * random.Float(1.0f) - 4;
        m.velocity.z = 4;
        m.spin = 0;
    }
    alphaMaximum = 128.0f;
    rebuild = true;
}

float cpsGrains::WrapOutside(float value, float lo, float hi)
{
    float extent = hi - lo;
    if (!(extent > 0) || !std::isfinite(extent) || std::isinf(value))
        return value > hi ? hi : value < lo ? lo : value;
    // a grain rarely leaves the box by more than an extent: step as the drift needs, then finish by the
    // remainder, which a far-off coordinate would otherwise take millions of steps to reach
    for (int step = 0; step < 4 && value > hi; step++)
        value -= extent;
    for (int step = 0; step < 4 && value < lo; step++)
        value += extent;
    if (value > hi)
    {
        // value - hi = whole extents + r: stepping ends r above the bottom, or on the top when r is 0
        float r = std::fmod(value - hi, extent);
        return r == 0 ? hi : hi - extent + r;
    }
    if (value < lo)
    {
        float r = std::fmod(lo - value, extent);
        return r == 0 ? lo : lo + extent - r;
    }
    return value;
}

#if defined(__SSE2__)

namespace
{

// the states 3j + 1 + a steps on from s in lane j, for axis a (0 z, 1 y, 2 x): the draws of four grains in
// a row. The products come from two unsigned multiplies of lanes 0 and 2 each, lanes 0 and 1 from the
// first and lanes 2 and 3 from the second
struct LaneJumps
{
    alignas(16) uint32_t first[3][4], second[3][4], plus[3][4];
    constexpr LaneJumps() : first{}, second{}, plus{}
    {
        for (int a = 0; a < 3; a++)
            for (int j = 0; j < 4; j++)
            {
                int k = 3 * j + 1 + a;
                (j < 2 ? first : second)[a][2 * (j % 2)] = kJumps.times[k];
                plus[a][j] = kJumps.plus[k];
            }
    }
};
constexpr LaneJumps kLaneJumps;

inline __m128i Load(const uint32_t (&v)[4])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

inline __m128i LaneStates(__m128i seed, int axis)
{
    __m128i a = _mm_mul_epu32(seed, Load(kLaneJumps.first[axis]));
    __m128i b = _mm_mul_epu32(seed, Load(kLaneJumps.second[axis]));
    __m128 low = _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_add_epi32(_mm_castps_si128(low), Load(kLaneJumps.plus[axis]));
}

// what every group of grains in a frame shares
struct Frame
{
    __m128 lo[3], hi[3];
    __m128 extent[3]; // not a number on an axis that cannot be stepped
    __m128 step, bottom, height, alphaMaximum;
    __m128 one, sixteenBits, halfScale, fullScale, belowOne, spread, half;
    __m128 add[3], wind[3], pull; // a field's push by axis, when pushed
    bool fades, pushed, pulled;
};

inline __m128 Inside(__m128 v, __m128 lo, __m128 hi)
{
    return _mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi));
}

// cRandom::Float(1) of four states, scaled and centred as a grain's push: the state rounded to a float
// once (its two halves are exact and their sum rounds as the whole would), times 2^-32, kept below 1
inline __m128 Push(__m128i state, const Frame& f)
{
    __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(state, 16));
    __m128 low = _mm_cvtepi32_ps(_mm_and_si128(state, _mm_castps_si128(f.sixteenBits)));
    __m128 unit = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(high, f.halfScale), low), f.fullScale);
    return _mm_sub_ps(_mm_mul_ps(f.spread, _mm_min_ps(unit, f.belowOne)), f.half);
}

// the lanes of one axis that stepping by one extent does not bring inside, wrapped one at a time
void WrapEach(const float* in, float* result, int lanes, int count, const cBox& box, int axis)
{
    for (int j = 0; j < count; j++)
        if (lanes & (1 << j)) result[j] = cpsGrains::Wrap(in[j], (&box.min.x)[axis], (&box.max.x)[axis]);
}

// the axes of four grains of which some that live on lie outside: stepped back by one extent, which is
// where stepping ends for nearly all, the rest wrapped one at a time
__attribute__((noinline)) void WrapLanes(__m128 place[3], __m128 live, const Frame& f, const cBox& box,
                                         int real)
{
    for (int a = 0; a < 3; a++)
    {
        __m128 v = place[a];
        __m128 out = _mm_andnot_ps(Inside(v, f.lo[a], f.hi[a]), live);
        if ((_mm_movemask_ps(out) & real) == 0) continue;
        __m128 stepped =
            cpsLanes::Select(_mm_cmpgt_ps(v, f.hi[a]), _mm_sub_ps(v, f.extent[a]),
                             cpsLanes::Select(_mm_cmplt_ps(v, f.lo[a]), _mm_add_ps(v, f.extent[a]), v));
        place[a] = cpsLanes::Select(out, stepped, v);
        int alone = _mm_movemask_ps(_mm_andnot_ps(Inside(stepped, f.lo[a], f.hi[a]), out)) & real;
        if (alone == 0) continue;
        alignas(16) float in[4], result[4];
        _mm_store_ps(in, v);
        _mm_store_ps(result, place[a]);
        WrapEach(in, result, alone, 4, box, a);
        place[a] = _mm_load_ps(result);
    }
}

// one frame of a system's grains: where they are, what every group shares, and the generator's state
struct Grains
{
    cParticle* slots;
    cDynamicParticle* records;
    const cBox* box;
    float dt;
    uint32_t seed;
    int live; // the grains that live on so far
    Frame f;
};

// up to four live grains, any slots in slot order, aged, wrapped, faded and pushed
void Four(Grains& c, const cpsLanes::Group& g)
{
    using namespace cpsLanes;
    const Frame& f = c.f;
    const int real = (1 << g.count) - 1;
    __m128 place[4], move[4];
    LoadRows(c.slots, g, offsetof(cParticle, position), place); // x, y, z, base colour
    LoadRows(c.records, g, 0, move);                            // spin, velocity
    if (f.pushed)
        for (int a = 0; a < 3; a++)
        {
            __m128 v = _mm_add_ps(move[a + 1], f.add[a]);
            if (f.pulled) v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(f.wind[a], v), f.pull));
            move[a + 1] = v;
        }
    __m128 pairs[4];
    for (int j = 0; j < 4; j++)
        pairs[j] = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&c.records[g.slot[j]].age)));
    __m128 low = _mm_unpacklo_ps(pairs[0], pairs[1]), high = _mm_unpacklo_ps(pairs[2], pairs[3]);
    __m128 age = _mm_movelh_ps(low, high), lifetime = _mm_movehl_ps(high, low);

    // aged, turned and moved as cpsDynamic::Advance does
    const __m128 zero = _mm_setzero_ps();
    age = _mm_add_ps(age, f.step);
    __m128 live = _mm_or_ps(_mm_cmple_ps(lifetime, zero), _mm_cmple_ps(age, lifetime));
    const int lives = _mm_movemask_ps(live) & real;
    c.live += __builtin_popcount(unsigned(lives));
    if (int spinning = _mm_movemask_ps(_mm_and_ps(live, _mm_cmpneq_ps(move[0], zero))) & real)
        for (int j = 0; j < g.count; j++)
            if (spinning & (1 << j)) c.slots[g.slot[j]].rotation += c.records[g.slot[j]].spin * c.dt;
    __m128 still = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(move[1], zero), _mm_cmpeq_ps(move[2], zero)),
                              _mm_cmpeq_ps(move[3], zero));
    __m128 moving = _mm_andnot_ps(still, live);
    for (int a = 0; a < 3; a++)
        place[a] = Select(moving, _mm_add_ps(place[a], _mm_mul_ps(move[a + 1], f.step)), place[a]);

    // wrapped into the box, then faded by height
    __m128 inside =
        _mm_and_ps(_mm_and_ps(Inside(place[0], f.lo[0], f.hi[0]), Inside(place[1], f.lo[1], f.hi[1])),
                   Inside(place[2], f.lo[2], f.hi[2]));
    if (_mm_movemask_ps(_mm_andnot_ps(inside, live)) & real) WrapLanes(place, live, f, *c.box, real);
    __m128 alpha = f.alphaMaximum;
    if (f.fades)
        alpha = _mm_mul_ps(_mm_sub_ps(f.one, _mm_div_ps(_mm_sub_ps(place[2], f.bottom), f.height)), alpha);
    __m128i bytes = AlphaByte(alpha);
    bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
    uint32_t alphas = uint32_t(_mm_cvtsi128_si32(bytes));

    // the draws, z, y then x for each grain that lives on, in slot order
    uint32_t seed = c.seed;
    __m128i states[3];
    int taken = 4;
    if (lives == 15)
    {
        __m128i s = _mm_set1_epi32(int(seed));
        for (int a = 0; a < 3; a++)
            states[a] = LaneStates(s, a);
        for (int a = 0; a < 3; a++)
            move[3 - a] = _mm_add_ps(move[3 - a], Push(states[a], f));
    }
    else
    {
        alignas(16) uint32_t ranked[3][4] = {};
        taken = 0;
        for (int j = 0; j < g.count; j++)
            if (lives & (1 << j))
            {
                for (int a = 0; a < 3; a++)
                    ranked[a][j] = kJumps.times[3 * taken + 1 + a] * seed + kJumps.plus[3 * taken + 1 + a];
                taken++;
            }
        for (int a = 0; a < 3; a++)
            move[3 - a] = Select(live, _mm_add_ps(move[3 - a], Push(Load(ranked[a]), f)), move[3 - a]);
    }
    c.seed = kJumps.times[3 * taken] * seed + kJumps.plus[3 * taken];

    StoreRows(c.slots, g, offsetof(cParticle, position), place[0], place[1], place[2], place[3]);
    StoreRows(c.records, g, 0, move[0], move[1], move[2], move[3]);
    __m128 first = _mm_unpacklo_ps(age, lifetime), second = _mm_unpackhi_ps(age, lifetime);
    auto at = [&](int j) { return reinterpret_cast<__m64*>(&c.records[g.slot[j]].age); };
    auto top = [&](int j) { return reinterpret_cast<uint8_t*>(&c.slots[g.slot[j]].colour) + 3; };
    if (g.count == 4 && lives == 15)
    {
        _mm_storel_pi(at(0), first);
        _mm_storeh_pi(at(1), first);
        _mm_storel_pi(at(2), second);
        _mm_storeh_pi(at(3), second);
        for (int j = 0; j < 4; j++)
            *top(j) = uint8_t(alphas >> (8 * j));
        return;
    }
    for (int j = 0; j < g.count; j++)
    {
        __m128 pair = j < 2 ? first : second;
        if (j % 2)
            _mm_storeh_pi(at(j), pair);
        else
            _mm_storel_pi(at(j), pair);
        if (lives & (1 << j))
            *top(j) = uint8_t(alphas >> (8 * j));
        else
            c.slots[g.slot[j]].alive = false;
    }
}

// eight grains in a row of slots side by side in the two halves of AVX registers, slots 0 to 3 of the row
// in the low half and 4 to 7 in the high one
#define GRAINS_WIDE __attribute__((target("avx2")))

// the states 3j + 1 + a steps on from s for grain j of eight and axis a (0 z, 1 y, 2 x)
struct WideJumps
{
    alignas(32) uint32_t times[3][8], plus[3][8];
    constexpr WideJumps() : times{}, plus{}
    {
        for (int a = 0; a < 3; a++)
            for (int j = 0; j < 8; j++)
            {
                times[a][j] = kJumps.times[3 * j + 1 + a];
                plus[a][j] = kJumps.plus[3 * j + 1 + a];
            }
    }
};
constexpr WideJumps kWideJumps;

struct WideFrame
{
    __m256 lo[3], hi[3], extent[3];
    __m256 step, bottom, height, alphaMaximum;
    // the constants of a row, read from here as operands rather than made anew in every row
    __m256 one, byteMost, lowScale, unitMost, spread, half;
    __m256 add[3], wind[3], pull; // a field's push by axis
    bool fades;
    int pushes; // 0 no push, 1 the acceleration only, 2 with the pull
};

// 16 bytes at one offset of eight records in a row, transposed: element j of vector i is float i of
// record j
template <typename Record>
GRAINS_WIDE inline void LoadRows8(const Record* first, size_t offset, __m256 out[4])
{
    const char* base = reinterpret_cast<const char*>(first) + offset;
    auto row = [base](int j) { return reinterpret_cast<const float*>(base + sizeof(Record) * size_t(j)); };
    __m256 r[4];
    for (int j = 0; j < 4; j++)
        r[j] =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row(j))), _mm_loadu_ps(row(j + 4)), 1);
    __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
    __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    out[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

template <typename Record>
GRAINS_WIDE inline void StoreRows8(Record* first, size_t offset, __m256 v0, __m256 v1, __m256 v2, __m256 v3)
{
    char* base = reinterpret_cast<char*>(first) + offset;
    auto row = [base](int j) { return reinterpret_cast<float*>(base + sizeof(Record) * size_t(j)); };
    __m256 t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpacklo_ps(v2, v3);
    __m256 t2 = _mm256_unpackhi_ps(v0, v1), t3 = _mm256_unpackhi_ps(v2, v3);
    const __m256 r[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    for (int j = 0; j < 4; j++)
    {
        _mm_storeu_ps(row(j), _mm256_castps256_ps128(r[j]));
        _mm_storeu_ps(row(j + 4), _mm256_extractf128_ps(r[j], 1));
    }
}

GRAINS_WIDE inline __m256 Inside8(__m256 v, __m256 lo, __m256 hi)
{
    return _mm256_and_ps(_mm256_cmp_ps(v, lo, _CMP_GE_OQ), _mm256_cmp_ps(v, hi, _CMP_LE_OQ));
}

// as Push, eight at a time, in units of 2^-16: the halves' sum rounds as the state would, and the scales
// that are powers of two are exact, so the push is the same to the bit
GRAINS_WIDE inline __m256 Push8(__m256i state, const WideFrame& w)
{
    __m256 high = _mm256_cvtepi32_ps(_mm256_srli_epi32(state, 16));
    __m256 low = _mm256_cvtepi32_ps(_mm256_blend_epi16(state, _mm256_setzero_si256(), 0xAA));
    __m256 unit = _mm256_min_ps(_mm256_add_ps(high, _mm256_mul_ps(low, w.lowScale)), w.unitMost);
    return _mm256_sub_ps(_mm256_mul_ps(w.spread, unit), w.half);
}

// the axes of eight grains of which some lie outside, as WrapLanes does for four
GRAINS_WIDE __attribute__((noinline)) void WrapRow(__m256 place[3], const WideFrame& w, const cBox& box)
{
    for (int a = 0; a < 3; a++)
    {
        __m256 v = place[a];
        __m256 out = _mm256_xor_ps(Inside8(v, w.lo[a], w.hi[a]), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
        if (_mm256_movemask_ps(out) == 0) continue;
        __m256 stepped =
            _mm256_blendv_ps(v, _mm256_add_ps(v, w.extent[a]), _mm256_cmp_ps(v, w.lo[a], _CMP_LT_OQ));
        stepped =
            _mm256_blendv_ps(stepped, _mm256_sub_ps(v, w.extent[a]), _mm256_cmp_ps(v, w.hi[a], _CMP_GT_OQ));
        place[a] = _mm256_blendv_ps(v, stepped, out);
        int alone = _mm256_movemask_ps(_mm256_andnot_ps(Inside8(stepped, w.lo[a], w.hi[a]), out));
        if (alone == 0) continue;
        alignas(32) float in[8], result[8];
        _mm256_store_ps(in, v);
        _mm256_store_ps(result, place[a]);
        WrapEach(in, result, alone, 8, box, a);
        place[a] = _mm256_load_ps(result);
    }
}

// the eight grains from p and m on when all of them are alive, live on, move and do not turn, which is
// how grains are nearly always; false, with nothing written, otherwise. seed is the generator's state
// before their draws; Pushes is w.pushes
template <bool Fades, int Pushes>
GRAINS_WIDE inline bool Eight(cParticle* p, cDynamicParticle* m, const WideFrame& w, const cBox& box,
                              uint32_t seed)
{
    __m256 place[4], move[4], later[4];
    LoadRows8(p, 0, place); // flag, x, y, z
    LoadRows8(m, 0, move);  // spin, velocity
    LoadRows8(m, 8, later); // velocity y and z, age, lifetime
    for (int a = 0; a < 3 && Pushes > 0; a++)
    {
        __m256 v = _mm256_add_ps(move[a + 1], w.add[a]);
        if (Pushes > 1) v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_sub_ps(w.wind[a], v), w.pull));
        move[a + 1] = v;
    }
    const __m256 zero = _mm256_setzero_ps();
    __m256 age = _mm256_add_ps(later[2], w.step), lifetime = later[3];
    __m256i flag = _mm256_and_si256(_mm256_castps_si256(place[0]), _mm256_set1_epi32(0xFF));
    __m256 alive = _mm256_castsi256_ps(_mm256_cmpeq_epi32(flag, _mm256_setzero_si256()));
    // neither lifetime <= 0 nor age <= lifetime, as where either is not a number
    __m256 dies =
        _mm256_and_ps(_mm256_cmp_ps(lifetime, zero, _CMP_NLE_UQ), _mm256_cmp_ps(age, lifetime, _CMP_NLE_UQ));
    __m256 turns = _mm256_cmp_ps(move[0], zero, _CMP_NEQ_UQ);
    // every axis of the velocity a zero of either sign
    __m256i axes =
        _mm256_or_si256(_mm256_or_si256(_mm256_castps_si256(move[1]), _mm256_castps_si256(move[2])),
                        _mm256_castps_si256(move[3]));
    __m256 still = _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(axes, _mm256_set1_epi32(0x7FFFFFFF)), _mm256_setzero_si256()));
    // alive is set where the flag is clear: every lane must be clear of it, of turning, standing and dying
    if (_mm256_movemask_ps(_mm256_or_ps(_mm256_or_ps(alive, turns), _mm256_or_ps(still, dies))) != 0)
        return false;

    for (int a = 0; a < 3; a++)
        place[a + 1] = _mm256_add_ps(place[a + 1], _mm256_mul_ps(move[a + 1], w.step));
    __m256 inside =
        _mm256_and_ps(_mm256_and_ps(Inside8(place[1], w.lo[0], w.hi[0]), Inside8(place[2], w.lo[1], w.hi[1])),
                      Inside8(place[3], w.lo[2], w.hi[2]));
    if (_mm256_movemask_ps(inside) != 0xFF)
    {
        __m256 wrapped[3] = {place[1], place[2], place[3]}; // the call takes them through memory
        WrapRow(wrapped, w, box);
        place[1] = wrapped[0];
        place[2] = wrapped[1];
        place[3] = wrapped[2];
    }
    __m256 alpha = w.alphaMaximum;
    if (Fades)
        alpha = _mm256_mul_ps(
            _mm256_sub_ps(w.one, _mm256_div_ps(_mm256_sub_ps(place[3], w.bottom), w.height)), alpha);
    // alpha > 0 ? (alpha < 255 ? alpha truncated : 255) : 0: the minimum keeps a NaN, which truncates to
    // the least integer as anything below zero does, and the packs saturate that to 0
    __m256i byte = _mm256_cvttps_epi32(_mm256_min_ps(w.byteMost, alpha));
    byte = _mm256_packus_epi16(_mm256_packs_epi32(byte, byte), byte);
    const __m128i low = _mm256_castsi256_si128(byte), high = _mm256_extracti128_si256(byte, 1);

    const __m256i seeds = _mm256_set1_epi32(int(seed));
    for (int a = 0; a < 3; a++)
    {
        __m256i state = _mm256_add_epi32(
            _mm256_mullo_epi32(seeds,
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(kWideJumps.times[a]))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kWideJumps.plus[a])));
        move[3 - a] = _mm256_add_ps(move[3 - a], Push8(state, w));
    }

    StoreRows8(p, 0, place[0], place[1], place[2], place[3]);
    StoreRows8(m, 4, move[1], move[2], move[3], age);
    auto top = [p](int j) { return reinterpret_cast<uint8_t*>(&p[j].colour) + 3; };
    *top(0) = uint8_t(_mm_extract_epi8(low, 0));
    *top(1) = uint8_t(_mm_extract_epi8(low, 1));
    *top(2) = uint8_t(_mm_extract_epi8(low, 2));
    *top(3) = uint8_t(_mm_extract_epi8(low, 3));
    *top(4) = uint8_t(_mm_extract_epi8(high, 0));
    *top(5) = uint8_t(_mm_extract_epi8(high, 1));
    *top(6) = uint8_t(_mm_extract_epi8(high, 2));
    *top(7) = uint8_t(_mm_extract_epi8(high, 3));
    return true;
}

// rows of eight grains from slot i on as long as they take the common path; the slot of the first that
// does not, or of the rest that is less than a row
template <bool Fades, int Pushes> GRAINS_WIDE int Rows(Grains& c, const WideFrame& w, int i, int n)
{
    const int first = i;
    cParticle* p = c.slots + i;
    cDynamicParticle* m = c.records + i;
    const cBox& box = *c.box;
    uint32_t seed = c.seed;
    for (; i + 8 <= n && Eight<Fades, Pushes>(p, m, w, box, seed); i += 8, p += 8, m += 8)
        seed = kJumps.times[24] * seed + kJumps.plus[24];
    c.seed = seed;
    c.live += i - first;
    return i;
}

template <bool Fades> GRAINS_WIDE int Rows(Grains& c, const WideFrame& w, int i, int n)
{
    switch (w.pushes)
    {
    case 0:
        return Rows<Fades, 0>(c, w, i, n);
    case 1:
        return Rows<Fades, 1>(c, w, i, n);
    default:
        return Rows<Fades, 2>(c, w, i, n);
    }
}

// the frame's grains: rows of eight where they can be, the rest in groups of four live ones, in slot order
GRAINS_WIDE void Wide(Grains& c, int n, float alphaMaximum)
{
    WideFrame w;
    const cBox& box = *c.box;
    for (int a = 0; a < 3; a++)
    {
        float lo = (&box.min.x)[a], hi = (&box.max.x)[a], extent = hi - lo;
        w.lo[a] = _mm256_set1_ps(lo);
        w.hi[a] = _mm256_set1_ps(hi);
        w.extent[a] = _mm256_set1_ps(extent > 0 && std::isfinite(extent) ? extent : NAN);
    }
    w.step = _mm256_set1_ps(c.dt);
    w.bottom = _mm256_set1_ps(box.min.z);
    w.height = _mm256_set1_ps(box.max.z - box.min.z);
    w.fades = box.max.z - box.min.z > 0;
    w.alphaMaximum = _mm256_set1_ps(alphaMaximum);
    w.one = _mm256_set1_ps(1.0f);
    w.byteMost = _mm256_set1_ps(255.0f);
    w.lowScale = _mm256_set1_ps(0x1p-16f);
    w.unitMost = _mm256_set1_ps(0x1.fffffep-1f * 65536.0f);
    w.spread = _mm256_set1_ps(0.8f * 0x1p-16f);
    w.half = _mm256_set1_ps(0.4f);
    for (int a = 0; a < 3; a++)
    {
        w.add[a] = _mm256_insertf128_ps(_mm256_castps128_ps256(c.f.add[a]), c.f.add[a], 1);
        w.wind[a] = _mm256_insertf128_ps(_mm256_castps128_ps256(c.f.wind[a]), c.f.wind[a], 1);
    }
    w.pull = _mm256_insertf128_ps(_mm256_castps128_ps256(c.f.pull), c.f.pull, 1);
    w.pushes = c.f.pushed ? c.f.pulled ? 2 : 1 : 0;

    cpsLanes::Group g;
    g.count = 0;
    int retry = 0; // a row that fails is not tried again until its slots are past
    for (int i = 0; i < n;)
    {
        if (g.count == 0 && i >= retry)
        {
            i = w.fades ? Rows<true>(c, w, i, n) : Rows<false>(c, w, i, n);
            retry = i + 8;
            if (i == n) break;
        }
        g.slot[g.count] = i;
        g.count += c.slots[i].alive ? 1 : 0;
        i++;
        if (g.count == 4)
        {
            Four(c, g);
            g.count = 0;
        }
    }
    if (g.count == 0) return;
    for (int j = g.count; j < 4; j++)
        g.slot[j] = g.slot[0];
    Four(c, g);
}
} // namespace

void cpsGrains::AnimateLanes(float dt)
{
    Grains c;
    c.slots = particles.GetData();
    c.records = motion.GetData();
    c.box = &worldBounds;
    c.dt = dt;
    c.seed = random.seed;
    c.live = 0;
    const cBox& box = worldBounds;
    Frame& f = c.f;
    for (int a = 0; a < 3; a++)
    {
        float lo = (&box.min.x)[a], hi = (&box.max.x)[a], extent = hi - lo;
        f.lo[a] = _mm_set1_ps(lo);
        f.hi[a] = _mm_set1_ps(hi);
        f.extent[a] = _mm_set1_ps(extent > 0 && std::isfinite(extent) ? extent : NAN);
    }
    f.step = _mm_set1_ps(dt);
    f.bottom = _mm_set1_ps(box.min.z);
    f.height = _mm_set1_ps(box.max.z - box.min.z);
    f.fades = box.max.z - box.min.z > 0;
    f.alphaMaximum = _mm_set1_ps(alphaMaximum);
    f.one = _mm_set1_ps(1.0f);
    f.sixteenBits = _mm_castsi128_ps(_mm_set1_epi32(0xFFFF));
    f.halfScale = _mm_set1_ps(65536.0f);
    f.fullScale = _mm_set1_ps(0x1p-32f);
    f.belowOne = _mm_set1_ps(0x1.fffffep-1f);
    f.spread = _mm_set1_ps(0.8f);
    f.half = _mm_set1_ps(0.4f);
    f.pushed = (unsettled & kSettleMotion) != 0;
    f.pulled = pendingPush.pulled;
    for (int a = 0; a < 3; a++)
    {
        f.add[a] = _mm_set1_ps((&pendingPush.add.x)[a]);
        f.wind[a] = _mm_set1_ps((&pendingPush.wind.x)[a]);
    }
    f.pull = _mm_set1_ps(pendingPush.pull);

    int n = GetMotionCount();
    const bool wide = HasWideLanes();
    if (wide)
        Wide(c, n, alphaMaximum);
    else
        cpsLanes::ForLive(c.slots, n, [&](const cpsLanes::Group& g) { Four(c, g); });
    random.seed = c.seed;
    if (n == GetParticleCount()) KeepLiveCount(c.live); // the next Build need not count them
    unsettled = uint8_t(unsettled & ~kSettleMotion);
}

#endif

void cpsGrains::Animate(float dt)
{
    // each grain is aged and moved, then wrapped, faded and jittered, in the order of the slots, so the
    // draws come in the order two passes would take them
#if defined(__SSE2__)
    AnimateLanes(dt); // a pending push included
#else
    Settle(kSettleMotion);
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
    const cVector3& lo = worldBounds.min;
    const cVector3& hi = worldBounds.max;
    float height = hi.z - lo.z;
    for (int i = 0; i < n; i++)
    {
        cParticle& p = slots[i];
        if (!p.alive) continue;
        cDynamicParticle& m = records[i];
        Advance(p, m, dt);
        if (!p.alive) continue;
        p.position.x = Wrap(p.position.x, lo.x, hi.x);
        p.position.y = Wrap(p.position.y, lo.y, hi.y);
        p.position.z = Wrap(p.position.z, lo.z, hi.z);
        float alpha = height > 0 ? (1 - (p.position.z - lo.z) / height) * alphaMaximum : alphaMaximum;
        uint32_t a = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
        p.colour = (a << 24) | (p.colour & 0x00FFFFFFu);
        uint32_t seed = random.seed;
        m.velocity.z += Jitter(seed);
        m.velocity.y += Jitter(kJumps.times[1] * seed + kJumps.plus[1]);
        m.velocity.x += Jitter(kJumps.times[2] * seed + kJumps.plus[2]);
        random.seed = kJumps.times[3] * seed + kJumps.plus[3];
    }
#endif
    rebuild = true;
    cModel::Animate(dt);
}
