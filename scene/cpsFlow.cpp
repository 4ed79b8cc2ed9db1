#include "scene/cpsFlow.h"

#include "scene/cpsLanes.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>

namespace
{

using namespace cpsLanes;

// curves of up to this many keys, in strictly increasing order, find the keys of the lanes by comparing
const int kComparedKeys = 16;

// the two keys around four lanes' t, as the curve's own search finds them: the key at or after t and the
// one before it (clamped to the keys), with their values' bits; first and last mark the lanes before
// the first key or after the last
struct Segment
{
    __m128 t0, t1;
    __m128i v0, v1;
    __m128i first, last;
};

// the same for eight lanes, slots 0 to 3 in the low half and 4 to 7 in the high one
struct Segment8
{
    __m256 t0, t1;
    __m256i v0, v1;
    __m256i first, last;
};

// four 16-byte rows in each half, transposed within each half: lane j of vector i is float i of row j
__attribute__((target("avx2"), always_inline)) inline void Transpose8(__m256& r0, __m256& r1, __m256& r2,
                                                                      __m256& r3)
{
    __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t1, 0x44);
    r1 = _mm256_shuffle_ps(t0, t1, 0xEE);
    r2 = _mm256_shuffle_ps(t2, t3, 0x44);
    r3 = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// 16 bytes at low in the low half and at high in the high one
__attribute__((target("avx2"), always_inline)) inline __m256 LoadPair(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Both(__m128i low)
{
    return _mm256_insertf128_si256(_mm256_castsi128_si256(low), low, 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256 Both(__m128 low)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), low, 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256 Join(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Join(__m128i low, __m128i high)
{
    return _mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i SelectInt8(__m256i mask, __m256i yes,
                                                                         __m256i no)
{
    return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no));
}

__attribute__((target("avx2"), always_inline)) inline __m256 Select8(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

// a curve as the lanes read it, its values as 32-bit patterns. For keys in strictly increasing order the
// curve's binary search finds the number of keys before t (none before a NaN): the lanes count the keys
// they compare after, and each lane reads its keys around t from a table by that count. Other curves are
// searched lane by lane
template <typename Curve, typename Bits> class LaneCurve
{
public:
    LaneCurve(const Curve& curve, Bits bits) : curve(curve), bits(bits), count(curve.GetKeyCount())
    {
        if (count > 0)
        {
            first = _mm_set1_epi32(int(bits(curve.GetKey(0))));
            last = _mm_set1_epi32(int(bits(curve.GetKey(count - 1))));
            counted = _mm_set1_epi32(count);
        }
        compared = count <= kComparedKeys;
        for (int i = 0; compared && i < count; i++)
        {
            const typename Curve::cKey& key = curve.GetKey(i);
            t[i] = _mm_set1_ps(key.t);
            if (i > 0 && !(curve.GetKey(i - 1).t < key.t)) compared = false;
        }
        // by the number of keys before t: the last of them (or the first key), the next (or the last key)
        for (int i = 0; compared && i <= count; i++)
        {
            const typename Curve::cKey& before = curve.GetKey(i > 0 ? i - 1 : 0);
            const typename Curve::cKey& after = curve.GetKey(i < count ? i : count - 1);
            uint32_t v0 = bits(before), v1 = bits(after);
            segments[i][0] = before.t;
            segments[i][1] = after.t;
            std::memcpy(&segments[i][2], &v0, sizeof v0);
            std::memcpy(&segments[i][3], &v1, sizeof v1);
        }
    }

    int Count() const { return count; }

    __attribute__((always_inline)) Segment Find(__m128 at) const // count > 0
    {
        Segment s;
        if (compared)
        {
            __m128i before = _mm_setzero_si128(); // in each lane, the keys before its t
            for (int k = 0; k < count; k++)
                before = _mm_sub_epi32(before, _mm_castps_si128(_mm_cmplt_ps(t[k], at)));
            alignas(16) int index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), before);
            __m128 r0 = _mm_load_ps(segments[index[0]]), r1 = _mm_load_ps(segments[index[1]]);
            __m128 r2 = _mm_load_ps(segments[index[2]]), r3 = _mm_load_ps(segments[index[3]]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            s.t0 = r0;
            s.t1 = r1;
            s.v0 = _mm_castps_si128(r2);
            s.v1 = _mm_castps_si128(r3);
            s.first = _mm_cmpeq_epi32(before, _mm_setzero_si128());
            s.last = _mm_cmpeq_epi32(before, counted);
            return s;
        }
        Unpacked lanes(at);
        int before[4], after[4];
        alignas(16) int index[4];
        for (int j = 0; j < 4; j++)
        {
            index[j] = curve.FindKey(lanes[j]);
            before[j] = index[j] > 0 ? index[j] - 1 : 0;
            after[j] = index[j] < count ? index[j] : count - 1;
        }
        auto key = [&](const int* i, int j) -> const typename Curve::cKey& { return curve.GetKey(i[j]); };
        s.t0 = _mm_setr_ps(key(before, 0).t, key(before, 1).t, key(before, 2).t, key(before, 3).t);
        s.t1 = _mm_setr_ps(key(after, 0).t, key(after, 1).t, key(after, 2).t, key(after, 3).t);
        s.v0 = _mm_setr_epi32(int(bits(key(before, 0))), int(bits(key(before, 1))), int(bits(key(before, 2))),
                              int(bits(key(before, 3))));
        s.v1 = _mm_setr_epi32(int(bits(key(after, 0))), int(bits(key(after, 1))), int(bits(key(after, 2))),
                              int(bits(key(after, 3))));
        __m128i i = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
        s.first = _mm_cmpeq_epi32(i, _mm_setzero_si128());
        s.last = _mm_cmpeq_epi32(i, _mm_set1_epi32(count));
        return s;
    }

    // Find in eight lanes, the low and the high four as Find finds them
    __attribute__((target("avx2"), always_inline)) Segment8 Find8(__m256 at) const // count > 0
    {
        Segment8 s;
        if (compared)
        {
            __m256i before = _mm256_setzero_si256();
            for (int k = 0; k < count; k++)
                before =
                    _mm256_sub_epi32(before, _mm256_castps_si256(_mm256_cmp_ps(Both(t[k]), at, _CMP_LT_OS)));
            alignas(32) int index[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(index), before);
            __m256 r0 = LoadPair(segments[index[0]], segments[index[4]]);
            __m256 r1 = LoadPair(segments[index[1]], segments[index[5]]);
            __m256 r2 = LoadPair(segments[index[2]], segments[index[6]]);
            __m256 r3 = LoadPair(segments[index[3]], segments[index[7]]);
            Transpose8(r0, r1, r2, r3);
            s.t0 = r0;
            s.t1 = r1;
            s.v0 = _mm256_castps_si256(r2);
            s.v1 = _mm256_castps_si256(r3);
            s.first = _mm256_cmpeq_epi32(before, _mm256_setzero_si256());
            s.last = _mm256_cmpeq_epi32(before, Both(counted));
            return s;
        }
        Segment low = Find(_mm256_castps256_ps128(at)), high = Find(_mm256_extractf128_ps(at, 1));
        s.t0 = Join(low.t0, high.t0);
        s.t1 = Join(low.t1, high.t1);
        s.v0 = Join(low.v0, high.v0);
        s.v1 = Join(low.v1, high.v1);
        s.first = Join(low.first, high.first);
        s.last = Join(low.last, high.last);
        return s;
    }

    template <typename Blend>
    __attribute__((target("avx2"), always_inline)) __m256i Evaluate8(__m256 at, Blend blend) const
    {
        if (count == 0) return _mm256_setzero_si256();
        Segment8 s = Find8(at);
        __m256 f = _mm256_div_ps(_mm256_sub_ps(at, s.t0), _mm256_sub_ps(s.t1, s.t0));
        __m256i value = blend(s.v0, s.v1, f);
        value = SelectInt8(s.first, Both(first), value);
        return SelectInt8(s.last, Both(last), value);
    }

    // the fraction between the two keys, then the first or last value outside the keys, else the blend
    template <typename Blend> __attribute__((always_inline)) __m128i Evaluate(__m128 at, Blend blend) const
    {
        if (count == 0) return _mm_setzero_si128();
        Segment s = Find(at);
        __m128 f = _mm_div_ps(_mm_sub_ps(at, s.t0), _mm_sub_ps(s.t1, s.t0));
        __m128i value = blend(s.v0, s.v1, f);
        value = SelectInt(s.first, first, value);
        return SelectInt(s.last, last, value);
    }

private:
    const Curve& curve;
    Bits bits;
    int count;
    bool compared;
    __m128i first, last, counted; // the values of the first and last keys; the key count
    __m128 t[kComparedKeys];      // the keys' t, each in all four lanes
    // by the number of keys before t: t and value bits of the keys around it
    alignas(16) float segments[kComparedKeys + 1][4];
};

// cColorGradient::Blend of four colours at once, channel by channel: a × (1 − f) + b × f truncated, then
// kept within 0 to 255 by the same saturating packs
__attribute__((always_inline)) inline __m128i Blend(__m128i a, __m128i b, __m128 f)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
    auto channel = [&](__m128i ca, __m128i cb)
    {
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(ca, byte)), g),
                                           _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(cb, byte)), f)));
    };
    __m128i blue = channel(a, b);
    __m128i green = channel(_mm_srli_epi32(a, 8), _mm_srli_epi32(b, 8));
    __m128i red = channel(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
    __m128i alpha = channel(_mm_srli_epi32(a, 24), _mm_srli_epi32(b, 24));
    // bytes blue 0-3, red 0-3, green 0-3, alpha 0-3; then interleaved back into one colour per lane
    __m128i planes = _mm_packus_epi16(_mm_packs_epi32(blue, red), _mm_packs_epi32(green, alpha));
    __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// a channel of Blend in eight lanes
__attribute__((target("avx2"), always_inline)) inline __m256i Channel8(__m256i a, __m256i b, __m256 f,
                                                                       __m256 g)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(a, byte)), g),
                      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(b, byte)), f)));
}

// Blend in eight lanes: the packs and interleaves work within each half as the four-lane ones do
__attribute__((target("avx2"), always_inline)) inline __m256i Blend8(__m256i a, __m256i b, __m256 f)
{
    const __m256 g = _mm256_sub_ps(_mm256_set1_ps(1.0f), f);
    __m256i blue = Channel8(a, b, f, g);
    __m256i green = Channel8(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(b, 8), f, g);
    __m256i red = Channel8(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16), f, g);
    __m256i alpha = Channel8(_mm256_srli_epi32(a, 24), _mm256_srli_epi32(b, 24), f, g);
    __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(blue, red), _mm256_packs_epi32(green, alpha));
    __m256i pairs = _mm256_unpacklo_epi8(planes, _mm256_srli_si256(planes, 8));
    return _mm256_unpacklo_epi16(pairs, _mm256_srli_si256(pairs, 8));
}

uint32_t SizeBits(const cCharacteristicKey& key)
{
    uint32_t bits;
    std::memcpy(&bits, &key.value, sizeof bits);
    return bits;
}

uint32_t ColourBits(const cColorGradientKey& key)
{
    return key.colour;
}

// cCharacteristic's blend in four lanes: a × (1 − f) + b × f
__attribute__((always_inline)) inline __m128i SizeBlend(__m128i a, __m128i b, __m128 f)
{
    return _mm_castps_si128(_mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(a), _mm_sub_ps(_mm_set1_ps(1.0f), f)),
                                       _mm_mul_ps(_mm_castsi128_ps(b), f)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i SizeBlend8(__m256i a, __m256i b, __m256 f)
{
    return _mm256_castps_si256(
        _mm256_add_ps(_mm256_mul_ps(_mm256_castsi256_ps(a), _mm256_sub_ps(_mm256_set1_ps(1.0f), f)),
                      _mm256_mul_ps(_mm256_castsi256_ps(b), f)));
}

// the fades of the flow kind, in all four lanes
struct Fades
{
    __m128 in, out;
};

// the look of four particles from their ages before the frame: colour and size from the curves, alpha faded
template <typename Colours, typename Sizes>
__attribute__((always_inline)) inline void Look(cParticle* slots, const cDynamicParticle* records,
                                                const Group& g, const Colours& colours, const Sizes& sizes,
                                                const Fades& fades)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 age, lifetime;
    LoadAges(records, g, age, lifetime);
    // base colour, colour, width and height
    __m128 look[4];
    LoadRows(slots, g, offsetof(cParticle, baseColour), look);
    __m128i base = _mm_castps_si128(look[0]);
    // a particle that never dies of age has no life fraction: it keeps the look of its start, unfaded
    // toward an end it never reaches
    __m128 mortal = _mm_cmpgt_ps(lifetime, zero);
    __m128 f = _mm_and_ps(mortal, _mm_div_ps(age, lifetime));
    __m128i c = SelectInt(_mm_cmpeq_epi32(base, _mm_setzero_si128()), colours.Evaluate(f, Blend), base);
    __m128 size = _mm_castsi128_ps(sizes.Evaluate(f, SizeBlend));
    __m128 in = Select(_mm_cmplt_ps(age, fades.in), _mm_div_ps(age, fades.in), one);
    __m128 ending = _mm_and_ps(mortal, _mm_cmplt_ps(_mm_sub_ps(lifetime, fades.out), age));
    __m128 out = Select(ending, _mm_div_ps(_mm_sub_ps(lifetime, age), fades.out), one);
    __m128 alpha = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(c, 24)), _mm_min_ps(in, out));
    // ages outside the life (a record written by hand) must not wrap the byte
    __m128i colour =
        _mm_or_si128(_mm_slli_epi32(AlphaByte(alpha), 24), _mm_and_si128(c, _mm_set1_epi32(0x00FFFFFF)));
    StoreRows(slots, g, offsetof(cParticle, baseColour), look[0], _mm_castsi128_ps(colour), size, size);
}

// Look for the eight live slots from live, from their ages and lifetimes, the low four in the low half of
// each vector
template <typename Colours, typename Sizes>
__attribute__((target("avx2"), always_inline)) inline void
Look8(cParticle* slots, const int* live, __m256 age, __m256 lifetime, const Colours& colours,
      const Sizes& sizes, const Fades& fades)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    // base colour, colour, width and height
    const size_t offset = offsetof(cParticle, baseColour);
    auto row = [&](int j) __attribute__((always_inline))
    {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(slots + live[j]) + offset);
    };
    __m256 r0 = LoadPair(row(0), row(4)), r1 = LoadPair(row(1), row(5));
    __m256 r2 = LoadPair(row(2), row(6)), r3 = LoadPair(row(3), row(7));
    Transpose8(r0, r1, r2, r3);
    __m256i base = _mm256_castps_si256(r0);
    __m256 mortal = _mm256_cmp_ps(lifetime, zero, _CMP_GT_OS);
    __m256 f = _mm256_and_ps(mortal, _mm256_div_ps(age, lifetime));
    __m256i c =
        SelectInt8(_mm256_cmpeq_epi32(base, _mm256_setzero_si256()), colours.Evaluate8(f, Blend8), base);
    __m256 size = _mm256_castsi256_ps(sizes.Evaluate8(f, SizeBlend8));
    const __m256 fadeIn = Both(fades.in), fadeOut = Both(fades.out);
    __m256 in = Select8(_mm256_cmp_ps(age, fadeIn, _CMP_LT_OS), _mm256_div_ps(age, fadeIn), one);
    __m256 ending = _mm256_and_ps(mortal, _mm256_cmp_ps(_mm256_sub_ps(lifetime, fadeOut), age, _CMP_LT_OS));
    __m256 out = Select8(ending, _mm256_div_ps(_mm256_sub_ps(lifetime, age), fadeOut), one);
    __m256 alpha = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24)), _mm256_min_ps(in, out));
    // AlphaByte in eight lanes
    __m256i below = _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(255.0f), _CMP_LT_OS));
    __m256i byte = SelectInt8(below, _mm256_cvttps_epi32(alpha), _mm256_set1_epi32(255));
    byte = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(alpha, zero, _CMP_GT_OS)), byte);
    __m256i colour =
        _mm256_or_si256(_mm256_slli_epi32(byte, 24), _mm256_and_si256(c, _mm256_set1_epi32(0x00FFFFFF)));
    r1 = _mm256_castsi256_ps(colour);
    r2 = r3 = size;
    Transpose8(r0, r1, r2, r3);
    auto store = [&](int j, __m128 v) __attribute__((always_inline))
    {
        _mm_storeu_ps(const_cast<float*>(row(j)), v);
    };
    store(0, _mm256_castps256_ps128(r0));
    store(1, _mm256_castps256_ps128(r1));
    store(2, _mm256_castps256_ps128(r2));
    store(3, _mm256_castps256_ps128(r3));
    store(4, _mm256_extractf128_ps(r0, 1));
    store(5, _mm256_extractf128_ps(r1, 1));
    store(6, _mm256_extractf128_ps(r2, 1));
    store(7, _mm256_extractf128_ps(r3, 1));
}

// the ages and lifetimes of the eight records of the live slots from live
__attribute__((target("avx2"), always_inline)) inline void
LoadAges8(const cDynamicParticle* records, const int* live, __m256& age, __m256& lifetime)
{
    Group low, high;
    std::memcpy(low.slot, live, sizeof low.slot);
    std::memcpy(high.slot, live + 4, sizeof high.slot);
    low.count = high.count = 4;
    __m128 ageLow, lifetimeLow, ageHigh, lifetimeHigh;
    LoadAges(records, low, ageLow, lifetimeLow);
    LoadAges(records, high, ageHigh, lifetimeHigh);
    age = Join(ageLow, ageHigh);
    lifetime = Join(lifetimeLow, lifetimeHigh);
}

// Move for the eight live slots from live, from their ages and lifetimes before the frame:
// cpsLanes::Advance in eight lanes, the low four in the low half
__attribute__((target("avx2"), always_inline)) inline void
Move8(cParticle* slots, cDynamicParticle* records, const int* live, __m256 age, __m256 lifetime, float dt)
{
    const __m256 step = _mm256_set1_ps(dt), zero = _mm256_setzero_ps();
    auto slot = [&](int j) __attribute__((always_inline))
    {
        return reinterpret_cast<float*>(slots + live[j]);
    };
    auto record = [&](int j) __attribute__((always_inline))
    {
        return reinterpret_cast<float*>(records + live[j]);
    };
    // the flag's four bytes and the place; the spin and the velocity
    __m256 flags = LoadPair(slot(0), slot(4)), x = LoadPair(slot(1), slot(5));
    __m256 y = LoadPair(slot(2), slot(6)), z = LoadPair(slot(3), slot(7));
    Transpose8(flags, x, y, z);
    __m256 spin = LoadPair(record(0), record(4)), vx = LoadPair(record(1), record(5));
    __m256 vy = LoadPair(record(2), record(6)), vz = LoadPair(record(3), record(7));
    Transpose8(spin, vx, vy, vz);
    __m256 rotation = _mm256_setr_ps(
        slots[live[0]].rotation, slots[live[1]].rotation, slots[live[2]].rotation, slots[live[3]].rotation,
        slots[live[4]].rotation, slots[live[5]].rotation, slots[live[6]].rotation, slots[live[7]].rotation);

    age = _mm256_add_ps(age, step);
    __m256 alive =
        _mm256_or_ps(_mm256_cmp_ps(lifetime, zero, _CMP_LE_OS), _mm256_cmp_ps(age, lifetime, _CMP_LE_OS));
    __m256 turning = _mm256_and_ps(alive, _mm256_cmp_ps(spin, zero, _CMP_NEQ_UQ));
    rotation = Select8(turning, _mm256_add_ps(rotation, _mm256_mul_ps(spin, step)), rotation);
    __m256 still =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(vx, zero, _CMP_EQ_OQ), _mm256_cmp_ps(vy, zero, _CMP_EQ_OQ)),
                      _mm256_cmp_ps(vz, zero, _CMP_EQ_OQ));
    __m256 moving = _mm256_andnot_ps(still, alive);
    x = Select8(moving, _mm256_add_ps(x, _mm256_mul_ps(vx, step)), x);
    y = Select8(moving, _mm256_add_ps(y, _mm256_mul_ps(vy, step)), y);
    z = Select8(moving, _mm256_add_ps(z, _mm256_mul_ps(vz, step)), z);

    // the bytes that share the flag's four written back as they were read
    __m256i kept = _mm256_and_si256(_mm256_castps_si256(flags), _mm256_set1_epi32(int(0xFFFFFF00u)));
    __m256i flag = _mm256_and_si256(_mm256_castps_si256(alive), _mm256_set1_epi32(1));
    flags = _mm256_castsi256_ps(_mm256_or_si256(kept, flag));
    Transpose8(flags, x, y, z);
    const __m256 rows[4] = {flags, x, y, z};
    for (int j = 0; j < 4; j++)
    {
        _mm_storeu_ps(slot(j), _mm256_castps256_ps128(rows[j]));
        _mm_storeu_ps(slot(j + 4), _mm256_extractf128_ps(rows[j], 1));
    }
    alignas(32) float turned[8], aged[8];
    _mm256_store_ps(turned, rotation);
    _mm256_store_ps(aged, age);
    for (int j = 0; j < 8; j++)
    {
        slots[live[j]].rotation = turned[j];
        records[live[j]].age = aged[j];
    }
}

// a block of slots at a time: the look of its live particles, then their motion (the two touch different
// fields but the age, which the look reads before the motion advances it)
template <typename Colours, typename Sizes>
void AnimatePlain(cParticle* slots, cDynamicParticle* records, int n, const Colours& colours,
                  const Sizes& sizes, const Fades& fades, float dt)
{
    int live[cParticleSystem::LIVE_BLOCK];
    for (int begin = 0; begin < n; begin += cParticleSystem::LIVE_BLOCK)
    {
        int end = begin + cParticleSystem::LIVE_BLOCK < n ? begin + cParticleSystem::LIVE_BLOCK : n;
        int count = cParticleSystem::CollectLive(slots, begin, end, live);
        ForGroups(
            live, count, [&](const Group& g) __attribute__((always_inline)) {
                Look(slots, records, g, colours, sizes, fades);
            });
        ForGroups(
            live, count, [&](const Group& g) __attribute__((always_inline)) { Move(slots, records, g, dt); });
    }
}

// the same operations in the wider instructions, eight particles at a time
template <typename Colours, typename Sizes>
__attribute__((target("avx2"))) void AnimateWide(cParticle* slots, cDynamicParticle* records, int n,
                                                 const Colours& colours, const Sizes& sizes,
                                                 const Fades& fades, float dt)
{
    // the live slots collected a block at a time, eight at a time worked whole (look, then motion), those
    // left over carried into the next block; the last few four at a time
    int live[cParticleSystem::LIVE_BLOCK + 8];
    int pending = 0; // collected slots not yet worked, from live[0]
    for (int begin = 0; begin < n; begin += cParticleSystem::LIVE_BLOCK)
    {
        int end = begin + cParticleSystem::LIVE_BLOCK < n ? begin + cParticleSystem::LIVE_BLOCK : n;
        pending += cParticleSystem::CollectLive(slots, begin, end, live + pending);
        int j = 0;
        for (; j + 8 <= pending; j += 8)
        {
            __m256 age, lifetime;
            LoadAges8(records, live + j, age, lifetime);
            Look8(slots, live + j, age, lifetime, colours, sizes, fades);
            Move8(slots, records, live + j, age, lifetime, dt);
        }
        for (int r = 0; j + r < pending; r++)
            live[r] = live[j + r];
        pending -= j;
    }
    ForGroups(
        live, pending, [&](const Group& g) __attribute__((always_inline)) {
            Look(slots, records, g, colours, sizes, fades);
        });
    ForGroups(
        live, pending, [&](const Group& g) __attribute__((always_inline)) { Move(slots, records, g, dt); });
}

} // namespace
#endif

cpsFlow::cpsFlow() : fadeOutTime(1.0f), fadeInTime(0.5f)
{
    colourCurve.AddColor(0.0f, 0x7FFFFFFFu);
    colourCurve.AddColor(1.0f, 0x3F404040u);
    sizeCurve.AddValue(0.0f, 1.0f);
    sizeCurve.AddValue(0.5f, 2.0f);
    sizeCurve.AddValue(1.0f, 4.0f);
    motionTemplate.lifetime = 2.0f;
    worldSpace = true;
}

cpsFlow::~cpsFlow()
{
    colourCurve.Clear();
    sizeCurve.Clear();
}

void cpsFlow::SetFade(float fadeIn, float fadeOut)
{
    fadeInTime = fadeIn;
    fadeOutTime = fadeOut;
}

void cpsFlow::Animate(float dt)
{
    // the look of each particle comes from its age before this frame, then it is aged and moved, four
    // particles at a time, as the dynamic kind's own pass would after this one
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
#if defined(__SSE2__)
    const LaneCurve colours(colourCurve, ColourBits);
    const LaneCurve sizes(sizeCurve, SizeBits);
    const Fades fades = {_mm_set1_ps(fadeInTime), _mm_set1_ps(fadeOutTime)};
    if (HasWideLanes())
        AnimateWide(slots, records, n, colours, sizes, fades, dt);
    else
        AnimatePlain(slots, records, n, colours, sizes, fades, dt);
#else
    for (int i = 0; i < n; i++)
    {
        cParticle& p = slots[i];
        if (!p.alive) continue;
        cDynamicParticle& m = records[i];
        bool mortal = m.lifetime > 0;
        float f = mortal ? m.age / m.lifetime : 0.0f;
        uint32_t c = p.baseColour ? p.baseColour : colourCurve.Evaluate(f);
        p.width = p.height = sizeCurve.Evaluate(f);
        float fadeIn = m.age < fadeInTime ? m.age / fadeInTime : 1.0f;
        float fadeOut =
            mortal && m.lifetime - fadeOutTime < m.age ? (m.lifetime - m.age) / fadeOutTime : 1.0f;
        float k = fadeIn < fadeOut ? fadeIn : fadeOut;
        float alpha = float(c >> 24) * k;
        uint32_t a = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
        p.colour = (a << 24) | (c & 0x00FFFFFFu);
        Advance(p, m, dt);
    }
#endif
    rebuild = true;
    cModel::Animate(dt);
}
