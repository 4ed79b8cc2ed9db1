#include "scene/cpsFlow.h"

#include "base/cMemoryPool.h"
#include "scene/cpsLanes.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>

namespace
{

using namespace cpsLanes;

// curves of up to this many keys, in strictly increasing order, find the keys of the lanes by comparing;
// their segments (one more than the keys) fit the two eight-lane tables the wide lanes read
const int kComparedKeys = 15;
// what the wide lanes read of the two keys around t: the t of the key before, the width to the next, the
// bits of both values and the four 8-bit channels of each value as floats
const int kColumns = 12;

// the two keys around four lanes' t, as the curve's own search finds them: the t of the key before t
// (clamped to the keys) and the width to the key at or after it, with their values' bits; first and last
// mark the lanes before the first key or after the last
struct Segment
{
    __m128 t0, width;
    __m128i v0, v1;
    __m128i first, last;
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

__attribute__((target("avx2"), always_inline)) inline __m256 Join(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Join(__m128i low, __m128i high)
{
    return _mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1);
}

// a curve as the lanes read it, its values as 32-bit patterns. For keys in strictly increasing order the
// curve's binary search finds the number of keys before t (none before a NaN): the lanes count the keys
// they compare after, and each lane reads its keys around t from a table by that count, as rows of four
// for four lanes, or as columns of eight for the wide ones, which look them up within their register.
// Other curves are searched lane by lane
template <typename Curve, typename Bits> class LaneCurve
{
public:
    LaneCurve(const Curve& curve, Bits bits, bool wide)
        : curve(curve), bits(bits), count(curve.GetKeyCount()), compared(count <= kComparedKeys)
    {
        if (count > 0)
        {
            first = _mm_set1_epi32(int(bits(curve.GetKey(0))));
            last = _mm_set1_epi32(int(bits(curve.GetKey(count - 1))));
            counted = _mm_set1_epi32(count);
        }
        for (int i = 1; compared && i < count; i++)
            if (!(curve.GetKey(i - 1).t < curve.GetKey(i).t)) compared = false;
        shape = compared ? count : kComparedKeys + 1;
        if (!compared || count == 0) return;
        for (int i = 0; i < count; i++)
        {
            t[i] = curve.GetKey(i).t;
            for (int j = 0; wide && j < 8; j++)
                wideT[i][j] = t[i];
        }
        // by the number of keys before t: the last of them (or the first key), the next (or the last key)
        for (int i = 0; i <= count; i++)
        {
            const typename Curve::cKey& before = curve.GetKey(i > 0 ? i - 1 : 0);
            const typename Curve::cKey& after = curve.GetKey(i < count ? i : count - 1);
            float row[kColumns] = {before.t, after.t - before.t};
            uint32_t v0 = bits(before), v1 = bits(after);
            std::memcpy(&row[2], &v0, sizeof v0);
            std::memcpy(&row[3], &v1, sizeof v1);
            for (int c = 0; c < 4; c++)
            {
                row[4 + c] = float((v0 >> (8 * c)) & 0xFF);
                row[8 + c] = float((v1 >> (8 * c)) & 0xFF);
            }
            for (int c = 0; c < (wide ? kColumns : 4); c++)
                (wide ? columns[c][i] : segments[i][c]) = row[c];
        }
    }

    __attribute__((always_inline)) Segment Find(__m128 at) const // count > 0
    {
        Segment s;
        if (compared)
        {
            __m128i before = _mm_setzero_si128(); // in each lane, the keys before its t
            for (int k = 0; k < count; k++)
                before = _mm_sub_epi32(before, _mm_castps_si128(_mm_cmplt_ps(_mm_set1_ps(t[k]), at)));
            alignas(16) int index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), before);
            __m128 r0 = _mm_load_ps(segments[index[0]]), r1 = _mm_load_ps(segments[index[1]]);
            __m128 r2 = _mm_load_ps(segments[index[2]]), r3 = _mm_load_ps(segments[index[3]]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            s.t0 = r0;
            s.width = r1;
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
        s.width =
            _mm_sub_ps(_mm_setr_ps(key(after, 0).t, key(after, 1).t, key(after, 2).t, key(after, 3).t), s.t0);
        s.v0 = _mm_setr_epi32(int(bits(key(before, 0))), int(bits(key(before, 1))), int(bits(key(before, 2))),
                              int(bits(key(before, 3))));
        s.v1 = _mm_setr_epi32(int(bits(key(after, 0))), int(bits(key(after, 1))), int(bits(key(after, 2))),
                              int(bits(key(after, 3))));
        __m128i i = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
        s.first = _mm_cmpeq_epi32(i, _mm_setzero_si128());
        s.last = _mm_cmpeq_epi32(i, _mm_set1_epi32(count));
        return s;
    }

    // the curve at eight lanes' t (a curve built wide): the fraction between the two keys, then the first
    // or last value outside the keys, else blend(look, fraction), where look(c) gives column c of each
    // lane's entry (the t of the key before, the width, the two values' bits, the channels of each value)
    template <typename Blend>
    __attribute__((target("avx2"), always_inline)) __m256i Evaluate8(__m256 at, Blend blend) const
    {
        // in each lane, the keys before its t: the compares from the count's own case on, without a test
        // between them, then the entries from one column of eight, or from two for a count of 8 or more
        __m256i before = _mm256_setzero_si256();
        auto after = [&](int k) __attribute__((target("avx2"), always_inline))
        {
            __m256 beyond = _mm256_cmp_ps(at, _mm256_loadu_ps(wideT[k]), _CMP_GT_OS); // the key before at
            before = _mm256_sub_epi32(before, _mm256_castps_si256(beyond));
        };
        auto finish = [&](auto look) __attribute__((target("avx2"), always_inline))
        {
            __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi32(before, _mm256_setzero_si256()),
                                           _mm256_cmpeq_epi32(before, _mm256_broadcastsi128_si256(counted)));
            return Finish(at, look, ends, blend);
        };
        auto one = [&](int c) __attribute__((target("avx2"), always_inline))
        {
            return _mm256_permutevar8x32_ps(_mm256_loadu_ps(columns[c]), before);
        };
        auto upper = [&](int c) __attribute__((target("avx2"), always_inline))
        {
            return _mm256_permutevar8x32_ps(_mm256_loadu_ps(columns[c] + 8), before);
        };
        auto two = [&](int c) __attribute__((target("avx2"), always_inline))
        {
            __m256 high = _mm256_castsi256_ps(_mm256_cmpgt_epi32(before, _mm256_set1_epi32(7)));
            return _mm256_blendv_ps(one(c), upper(c), high);
        };
        switch (shape)
        {
        case 0:
            return _mm256_setzero_si256();
        case 15:
            after(14);
            [[fallthrough]];
        case 14:
            after(13);
            [[fallthrough]];
        case 13:
            after(12);
            [[fallthrough]];
        case 12:
            after(11);
            [[fallthrough]];
        case 11:
            after(10);
            [[fallthrough]];
        case 10:
            after(9);
            [[fallthrough]];
        case 9:
            after(8);
            [[fallthrough]];
        case 8:
            for (int k = 7; k >= 0; k--)
                after(k);
            // all lanes in one of the two columns, or some in each
            switch (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(before, _mm256_set1_epi32(7)))))
            {
            case 0:
                return finish(one);
            case 0xFF:
                return finish(upper);
            default:
                return finish(two);
            }
        case 7:
            after(6);
            [[fallthrough]];
        case 6:
            after(5);
            [[fallthrough]];
        case 5:
            after(4);
            [[fallthrough]];
        case 4:
            after(3);
            [[fallthrough]];
        case 3:
            after(2);
            [[fallthrough]];
        case 2:
            after(1);
            [[fallthrough]];
        case 1:
            after(0);
            return finish(one);
        default:
            break;
        }
        // searched: the low and the high four as Find finds them; the channels from the values' bits
        Segment low = Find(_mm256_castps256_ps128(at)), high = Find(_mm256_extractf128_ps(at, 1));
        const __m256 rows[4] = {Join(low.t0, high.t0), Join(low.width, high.width),
                                _mm256_castsi256_ps(Join(low.v0, high.v0)),
                                _mm256_castsi256_ps(Join(low.v1, high.v1))};
        auto look = [&](int c) __attribute__((target("avx2"), always_inline))
        {
            if (c < 4) return rows[c];
            __m256i bits = _mm256_castps_si256(rows[c < 8 ? 2 : 3]);
            bits = _mm256_and_si256(_mm256_srli_epi32(bits, 8 * (c % 4)), _mm256_set1_epi32(0xFF));
            return _mm256_cvtepi32_ps(bits);
        };
        return Finish(at, look, _mm256_or_si256(Join(low.first, high.first), Join(low.last, high.last)),
                      blend);
    }

    template <typename Blend> __attribute__((always_inline)) __m128i Evaluate(__m128 at, Blend blend) const
    {
        if (count == 0) return _mm_setzero_si128();
        Segment s = Find(at);
        __m128i value = blend(s.v0, s.v1, _mm_div_ps(_mm_sub_ps(at, s.t0), s.width));
        value = SelectInt(s.first, first, value);
        return SelectInt(s.last, last, value);
    }

private:
    template <typename Look, typename Blend>
    __attribute__((target("avx2"), always_inline)) static __m256i Finish(__m256 at, Look look, __m256i ends,
                                                                         Blend blend)
    {
        __m256i value = blend(look, _mm256_div_ps(_mm256_sub_ps(at, look(0)), look(1)));
        return _mm256_blendv_epi8(value, _mm256_castps_si256(look(2)), ends);
    }

    const Curve& curve;
    Bits bits;
    int count;
    bool compared;
    int shape; // for the wide lanes: the key count when compared, else past the compared counts
    __m128i first, last, counted;  // the values of the first and last keys; the key count
    float t[kComparedKeys];        // the keys' t
    float wideT[kComparedKeys][8]; // each in eight lanes, for a curve built wide
    // by the number of keys before t: the t of the key before it, the width to the next and the value
    // bits of both, as rows for four lanes or as columns for eight
    union
    {
        alignas(16) float segments[kComparedKeys + 1][4];
        float columns[kColumns][kComparedKeys + 1];
    };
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

// Blend in eight lanes, from the channels of the two colours as floats (columns 4 to 7 and 8 to 11 of the
// curve's entries): the same products and sums, the same saturating packs, the bytes then interleaved back
// into one colour per lane
template <typename Look>
__attribute__((target("avx2"), always_inline)) inline __m256i Blend8(Look look, __m256 f)
{
    const __m256 g = _mm256_sub_ps(_mm256_set1_ps(1.0f), f);
    auto channel = [&](int c) __attribute__((target("avx2"), always_inline))
    {
        return _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(look(4 + c), g), _mm256_mul_ps(look(8 + c), f)));
    };
    // bytes blue 0-3, green 0-3, red 0-3, alpha 0-3 in each half
    __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(channel(0), channel(1)),
                                         _mm256_packs_epi32(channel(2), channel(3)));
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(planes, interleave);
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

template <typename Look>
__attribute__((target("avx2"), always_inline)) inline __m256i SizeBlend8(Look look, __m256 f)
{
    return _mm256_castps_si256(_mm256_add_ps(_mm256_mul_ps(look(2), _mm256_sub_ps(_mm256_set1_ps(1.0f), f)),
                                             _mm256_mul_ps(look(3), f)));
}

// the fades of the flow kind
struct Fades
{
    float in, out;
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
    const __m128 fadeIn = _mm_set1_ps(fades.in), fadeOut = _mm_set1_ps(fades.out);
    __m128 in = Select(_mm_cmplt_ps(age, fadeIn), _mm_div_ps(age, fadeIn), one);
    __m128 ending = _mm_and_ps(mortal, _mm_cmplt_ps(_mm_sub_ps(lifetime, fadeOut), age));
    __m128 out = Select(ending, _mm_div_ps(_mm_sub_ps(lifetime, age), fadeOut), one);
    __m128 alpha = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(c, 24)), _mm_min_ps(in, out));
    // ages outside the life (a record written by hand) must not wrap the byte
    __m128i colour =
        _mm_or_si128(_mm_slli_epi32(AlphaByte(alpha), 24), _mm_and_si128(c, _mm_set1_epi32(0x00FFFFFF)));
    StoreRows(slots, g, offsetof(cParticle, baseColour), look[0], _mm_castsi128_ps(colour), size, size);
}

// the slots and records of eight lanes: those of eight live slots from a list, or of a run of eight slots
// from the first (whose places are then known without the list)
struct Listed
{
    // the places of the slots and of the records, worked out at once
    __attribute__((target("avx2"), always_inline))
    Listed(cParticle* slots, cDynamicParticle* records, const int* live)
    {
        __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live));
        auto place = [&](void* base, int size, void** at) __attribute__((target("avx2"), always_inline))
        {
            __m256i start = _mm256_set1_epi64x(int64_t(reinterpret_cast<uintptr_t>(base)));
            __m256i step = _mm256_set1_epi64x(size);
            __m256i low = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(index));
            __m256i high = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(index, 1));
            _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                               _mm256_add_epi64(start, _mm256_mul_epu32(low, step)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + 4),
                               _mm256_add_epi64(start, _mm256_mul_epu32(high, step)));
        };
        place(slots, int(sizeof(cParticle)), slotAt);
        place(records, int(sizeof(cDynamicParticle)), recordAt);
    }
    cParticle* Slot(int j) const { return static_cast<cParticle*>(slotAt[j]); }
    cDynamicParticle* Record(int j) const { return static_cast<cDynamicParticle*>(recordAt[j]); }

    alignas(32) void* slotAt[8];
    alignas(32) void* recordAt[8];
};

struct Run
{
    cParticle* slots;
    cDynamicParticle* records;
    cParticle* Slot(int j) const { return slots + j; }
    cDynamicParticle* Record(int j) const { return records + j; }
};

// four floats at an offset of each of eight lanes' slots (or records), transposed: lane j of vector i is
// float i; and the way back
template <typename At>
__attribute__((target("avx2"), always_inline)) inline void Rows8(At at, size_t offset, __m256& r0, __m256& r1,
                                                                 __m256& r2, __m256& r3)
{
    r0 = LoadPair(at(0, offset), at(4, offset));
    r1 = LoadPair(at(1, offset), at(5, offset));
    r2 = LoadPair(at(2, offset), at(6, offset));
    r3 = LoadPair(at(3, offset), at(7, offset));
    Transpose8(r0, r1, r2, r3);
}

template <typename At>
__attribute__((target("avx2"), always_inline)) inline void StoreRows8(At at, size_t offset, __m256 r0,
                                                                      __m256 r1, __m256 r2, __m256 r3)
{
    Transpose8(r0, r1, r2, r3);
    auto row = [&](int j, __m256 r) __attribute__((target("avx2"), always_inline))
    {
        _mm_storeu_ps(at(j, offset), _mm256_castps256_ps128(r));
        _mm_storeu_ps(at(j + 4, offset), _mm256_extractf128_ps(r, 1));
    };
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
}

// the fields at an offset of lane j's slot, and of its record
template <typename Lanes> struct SlotsOf
{
    const Lanes& lanes;
    __attribute__((always_inline)) float* operator()(int j, size_t offset) const
    {
        return reinterpret_cast<float*>(reinterpret_cast<char*>(lanes.Slot(j)) + offset);
    }
};

template <typename Lanes> struct RecordsOf
{
    const Lanes& lanes;
    __attribute__((always_inline)) float* operator()(int j, size_t offset) const
    {
        return reinterpret_cast<float*>(reinterpret_cast<char*>(lanes.Record(j)) + offset);
    }
};

// the ages and lifetimes of eight lanes, side by side in each record
template <typename Lanes>
__attribute__((target("avx2"), always_inline)) inline void Ages8(const Lanes& lanes, __m256& age,
                                                                 __m256& lifetime)
{
    RecordsOf<Lanes> record{lanes};
    auto pair = [&](int j) __attribute__((always_inline))
    {
        const double* at = reinterpret_cast<const double*>(record(j, offsetof(cDynamicParticle, age)));
        return _mm_castpd_ps(_mm_load_sd(at));
    };
    __m256d even = _mm256_castps_pd(Join(_mm_unpacklo_ps(pair(0), pair(1)),
                                         _mm_unpacklo_ps(pair(4), pair(5)))); // a0 a1 l0 l1 | a4 a5 l4 l5
    __m256d odd =
        _mm256_castps_pd(Join(_mm_unpacklo_ps(pair(2), pair(3)), _mm_unpacklo_ps(pair(6), pair(7))));
    age = _mm256_castpd_ps(_mm256_unpacklo_pd(even, odd));
    lifetime = _mm256_castpd_ps(_mm256_unpackhi_pd(even, odd));
}

// the look of the particles of eight lanes from their ages before the frame: Look in eight lanes, the low
// four in the low half of each vector. Lanes may repeat a slot: they write what the first of them does
template <typename Lanes, typename Colours, typename Sizes>
__attribute__((target("avx2"), always_inline)) inline void Look8(const Lanes& lanes, const Colours& colours,
                                                                 const Sizes& sizes, const Fades& fades,
                                                                 __m256 age, __m256 lifetime)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    SlotsOf<Lanes> slot{lanes};
    // base colour, colour, width and height
    __m256 look, unused1, unused2, unused3;
    Rows8(slot, offsetof(cParticle, baseColour), look, unused1, unused2, unused3);
    __m256i base = _mm256_castps_si256(look);
    // a particle that never dies of age has no life fraction: it keeps the look of its start, unfaded
    // toward an end it never reaches
    __m256 mortal = _mm256_cmp_ps(lifetime, zero, _CMP_GT_OS);
    __m256 f = _mm256_and_ps(mortal, _mm256_div_ps(age, lifetime));
    __m256i c =
        _mm256_blendv_epi8(base,
                           colours.Evaluate8(
                               f, [](auto look, __m256 t) __attribute__((target("avx2"), always_inline)) {
                                   return Blend8(look, t);
                               }),
                           _mm256_cmpeq_epi32(base, _mm256_setzero_si256()));
    __m256 size = _mm256_castsi256_ps(sizes.Evaluate8(
        f, [](auto look, __m256 t)
               __attribute__((target("avx2"), always_inline)) { return SizeBlend8(look, t); }));
    const __m256 fadeIn = _mm256_set1_ps(fades.in), fadeOut = _mm256_set1_ps(fades.out);
    __m256 in = _mm256_blendv_ps(one, _mm256_div_ps(age, fadeIn), _mm256_cmp_ps(age, fadeIn, _CMP_LT_OS));
    __m256 ending = _mm256_and_ps(mortal, _mm256_cmp_ps(_mm256_sub_ps(lifetime, fadeOut), age, _CMP_LT_OS));
    __m256 out = _mm256_blendv_ps(one, _mm256_div_ps(_mm256_sub_ps(lifetime, age), fadeOut), ending);
    __m256 alpha = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24)), _mm256_min_ps(in, out));
    // AlphaByte in eight lanes: ages outside the life (a record written by hand) must not wrap the byte
    __m256i byte =
        _mm256_blendv_epi8(_mm256_set1_epi32(255), _mm256_cvttps_epi32(alpha),
                           _mm256_castps_si256(_mm256_cmp_ps(alpha, _mm256_set1_ps(255.0f), _CMP_LT_OS)));
    byte = _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(alpha, zero, _CMP_GT_OS)), byte);
    __m256i colour =
        _mm256_or_si256(_mm256_slli_epi32(byte, 24), _mm256_and_si256(c, _mm256_set1_epi32(0x00FFFFFF)));
    StoreRows8(slot, offsetof(cParticle, baseColour), look, _mm256_castsi256_ps(colour), size, size);
}

// the looks a pass left for their first reader: by group of eight lanes, the slots and their ages before
// the pass (the only input of the look that the pass changed)
struct LeftLooks
{
    int* slots;
    float* ages;
    int count; // whole groups of eight
};

// a field's push in eight lanes: the acceleration over its time and the wind, by axis, and the pull
struct Push8
{
    __m256 add[3], wind[3], pull;
    bool pulled;
};

// the look and then the motion of the particles of eight lanes, from their ages before the frame: Look8
// and cpsLanes::Advance in eight lanes, after a field's push on the velocities where one is given (as the
// field does it: v + a, then v + (w - v) × pull, by axis). Lanes may repeat a slot: every field is read in
// all lanes before it is written, so such lanes write what the first of them does. Where left is given and
// no lane dies, the look is left to the first reader (the lanes' slots from index). The lanes alive after,
// by bit
template <typename Lanes, typename Colours, typename Sizes>
__attribute__((target("avx2"), always_inline)) inline unsigned
Work8(const Lanes& lanes, const Colours& colours, const Sizes& sizes, const Fades& fades, float dt,
      LeftLooks* left, const int* index, const Push8* push)
{
    const __m256 zero = _mm256_setzero_ps();
    SlotsOf<Lanes> slot{lanes};
    RecordsOf<Lanes> record{lanes};
    // the ages and lifetimes first, and the ages after the frame stored at once (so that few addresses are
    // held at a time)
    __m256 age, lifetime;
    Ages8(lanes, age, lifetime);
    const __m256 step = _mm256_set1_ps(dt);
    const __m256 aged = _mm256_add_ps(age, step);
    {
        alignas(32) float ages[8];
        _mm256_store_ps(ages, aged);
        for (int j = 0; j < 8; j++)
            *record(j, offsetof(cDynamicParticle, age)) = ages[j];
    }
    __m256 alive =
        _mm256_or_ps(_mm256_cmp_ps(lifetime, zero, _CMP_LE_OS), _mm256_cmp_ps(aged, lifetime, _CMP_LE_OS));
    const unsigned living = unsigned(_mm256_movemask_ps(alive));
    if (left && living == 0xFFu)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(left->slots + left->count),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index)));
        _mm256_storeu_ps(left->ages + left->count, age);
        left->count += 8;
    }
    else
        Look8(lanes, colours, sizes, fades, age, lifetime);

    // the motion: the spin and the velocity; the flag's four bytes and the place; the angle
    __m256 spin, vx, vy, vz, flags, x, y, z;
    Rows8(record, 0, spin, vx, vy, vz);
    if (push)
    {
        vx = _mm256_add_ps(vx, push->add[0]);
        vy = _mm256_add_ps(vy, push->add[1]);
        vz = _mm256_add_ps(vz, push->add[2]);
        if (push->pulled)
        {
            vx = _mm256_add_ps(vx, _mm256_mul_ps(_mm256_sub_ps(push->wind[0], vx), push->pull));
            vy = _mm256_add_ps(vy, _mm256_mul_ps(_mm256_sub_ps(push->wind[1], vy), push->pull));
            vz = _mm256_add_ps(vz, _mm256_mul_ps(_mm256_sub_ps(push->wind[2], vz), push->pull));
        }
        StoreRows8(record, 0, spin, vx, vy, vz);
    }
    Rows8(slot, 0, flags, x, y, z);
    __m256 still =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(vx, zero, _CMP_EQ_OQ), _mm256_cmp_ps(vy, zero, _CMP_EQ_OQ)),
                      _mm256_cmp_ps(vz, zero, _CMP_EQ_OQ));
    __m256 moving = _mm256_andnot_ps(still, alive);
    x = _mm256_blendv_ps(x, _mm256_add_ps(x, _mm256_mul_ps(vx, step)), moving);
    y = _mm256_blendv_ps(y, _mm256_add_ps(y, _mm256_mul_ps(vy, step)), moving);
    z = _mm256_blendv_ps(z, _mm256_add_ps(z, _mm256_mul_ps(vz, step)), moving);
    // the bytes that share the flag's four written back as they were read
    __m256i kept = _mm256_and_si256(_mm256_castps_si256(flags), _mm256_set1_epi32(int(0xFFFFFF00u)));
    __m256i flag = _mm256_and_si256(_mm256_castps_si256(alive), _mm256_set1_epi32(1));
    StoreRows8(slot, 0, _mm256_castsi256_ps(_mm256_or_si256(kept, flag)), x, y, z);
    // the angles, of lanes that turn (none, where no particle spins)
    __m256 turning = _mm256_and_ps(alive, _mm256_cmp_ps(spin, zero, _CMP_NEQ_UQ));
    if (_mm256_movemask_ps(turning) == 0) return living;
    const size_t turn = offsetof(cParticle, rotation);
    __m256 rotation = _mm256_setr_ps(*slot(0, turn), *slot(1, turn), *slot(2, turn), *slot(3, turn),
                                     *slot(4, turn), *slot(5, turn), *slot(6, turn), *slot(7, turn));
    rotation = _mm256_blendv_ps(rotation, _mm256_add_ps(rotation, _mm256_mul_ps(spin, step)), turning);
    alignas(32) float turned[8];
    _mm256_store_ps(turned, rotation);
    for (int j = 0; j < 8; j++)
        *slot(j, turn) = turned[j];
    return living;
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

// where a pass looks for live slots (ranges of slots, in order) and what it finds there: of the slots it
// leaves alive, the first and the first after the cursor
struct Scan
{
    int begins[2], ends[2];
    int ranges;
    int cursor;
    int first = -1, firstAfter = -1;

    __attribute__((always_inline)) void Living(const int* index, unsigned living)
    {
        if (living == 0) return;
        if (first < 0) first = index[__builtin_ctz(living)];
        if (firstAfter >= 0) return;
        for (int k = 0; k < 8; k++)
            if ((living >> k & 1) && index[k] > cursor)
            {
                firstAfter = index[k];
                return;
            }
    }
};

// the same operations in the wider instructions, eight particles at a time, over the live slots of the
// scan's ranges; the looks of groups where no particle dies left in left when given. The live slots after
template <typename Colours, typename Sizes>
__attribute__((target("avx2"))) int AnimateWide(cParticle* slots, cDynamicParticle* records, Scan& scan,
                                                const Colours& colours, const Sizes& sizes, Fades fades,
                                                float dt, LeftLooks* left, const cFieldPush* by)
{
    // the push in eight lanes, when one is left for the pass
    Push8 eight;
    const Push8* push = nullptr;
    if (by)
    {
        const float add[3] = {by->add.x, by->add.y, by->add.z},
                    wind[3] = {by->wind.x, by->wind.y, by->wind.z};
        for (int axis = 0; axis < 3; axis++)
        {
            eight.add[axis] = _mm256_set1_ps(add[axis]);
            eight.wind[axis] = _mm256_set1_ps(wind[axis]);
        }
        eight.pull = _mm256_set1_ps(by->pull);
        eight.pulled = by->pulled;
        push = &eight;
    }
    // the live slots collected a block at a time, eight at a time worked whole, those left over carried
    // into the next block; the last few with lanes that repeat the first of them
    int live[cParticleSystem::LIVE_BLOCK + 8];
    int pending = 0; // collected slots not yet worked, from live[0]
    int collected = 0, died = 0;
    for (int r = 0; r < scan.ranges; r++)
        for (int begin = scan.begins[r]; begin < scan.ends[r]; begin += cParticleSystem::LIVE_BLOCK)
        {
            const int last = scan.ends[r];
            int end = last - begin > cParticleSystem::LIVE_BLOCK ? begin + cParticleSystem::LIVE_BLOCK : last;
            int found = cParticleSystem::CollectLiveWide(slots, begin, end, live + pending);
            collected += found;
            pending += found;
            int j = 0;
            for (; j + 8 <= pending; j += 8)
            {
                unsigned living = live[j + 7] - live[j] == 7
                                      ? Work8(Run{slots + live[j], records + live[j]}, colours, sizes, fades,
                                              dt, left, live + j, push)
                                      : Work8(Listed{slots, records, live + j}, colours, sizes, fades, dt,
                                              left, live + j, push);
                if (living != 0xFFu) died += __builtin_popcount(~living & 0xFFu);
                scan.Living(live + j, living);
            }
            for (int k = 0; j + k < pending; k++)
                live[k] = live[j + k];
            pending -= j;
        }
    if (pending == 0) return collected - died;
    for (int j = pending; j < 8; j++)
        live[j] = live[0];
    unsigned living = Work8(Listed{slots, records, live}, colours, sizes, fades, dt, left, live, push) &
                      ((1u << pending) - 1);
    scan.Living(live, living);
    return collected - died - (pending - __builtin_popcount(living));
}

// the looks left by AnimateWide, as it would have made them
template <typename Colours, typename Sizes>
__attribute__((target("avx2"))) void LookLeft(cParticle* slots, cDynamicParticle* records,
                                              const LeftLooks& left, const Colours& colours,
                                              const Sizes& sizes, Fades fades)
{
    for (int j = 0; j < left.count; j += 8)
    {
        const int* index = left.slots + j;
        const __m256 age = _mm256_loadu_ps(left.ages + j);
        __m256 unused, lifetime;
        if (index[7] - index[0] == 7)
        {
            Run lanes{slots + index[0], records + index[0]};
            Ages8(lanes, unused, lifetime);
            Look8(lanes, colours, sizes, fades, age, lifetime);
        }
        else
        {
            Listed lanes{slots, records, index};
            Ages8(lanes, unused, lifetime);
            Look8(lanes, colours, sizes, fades, age, lifetime);
        }
    }
}

// the keys of a curve copied, and whether a curve has those very keys
template <typename Curve, typename Key> void KeepKeys(const Curve& curve, cArray<Key>& keys)
{
    keys.SetCount(curve.GetKeyCount());
    for (int i = 0; i < keys.GetCount(); i++)
        keys[i] = curve.GetKey(i);
}

template <typename Curve, typename Key> bool SameKeys(const Curve& curve, const cArray<Key>& keys)
{
    static_assert(sizeof(Key) == 8, "a key's t and value");
    if (curve.GetKeyCount() != keys.GetCount()) return false;
    for (int i = 0; i < keys.GetCount(); i++)
    {
        uint64_t a, b;
        std::memcpy(&a, &curve.GetKey(i), sizeof a);
        std::memcpy(&b, &keys[i], sizeof b);
        if (a != b) return false;
    }
    return true;
}

} // namespace

// the curves as the passes read them, kept while the curves hold the keys they were read from
struct cpsFlow::cLanes
{
    cLanes(const cpsFlow& flow, bool wide)
        : colours(flow.colourCurve, ColourBits, wide), sizes(flow.sizeCurve, SizeBits, wide), wide(wide)
    {
        KeepKeys(flow.colourCurve, colourKeys);
        KeepKeys(flow.sizeCurve, sizeKeys);
    }
    bool Reads(const cpsFlow& flow, bool forWide) const
    {
        return wide == forWide && SameKeys(flow.colourCurve, colourKeys) &&
               SameKeys(flow.sizeCurve, sizeKeys);
    }

    const LaneCurve<cColorGradient, uint32_t (*)(const cColorGradientKey&)> colours;
    const LaneCurve<cCharacteristic, uint32_t (*)(const cCharacteristicKey&)> sizes;
    cArray<cColorGradientKey> colourKeys;
    cArray<cCharacteristicKey> sizeKeys;
    const bool wide; // read as the eight-lane pass reads them, else as the four-lane one
};
#else
struct cpsFlow::cLanes
{
};
#endif

cpsFlow::cpsFlow() : fadeOutTime(1.0f), fadeInTime(0.5f), lanes(nullptr), leftCount(0)
{
    colourCurve.AddColor(0.0f, 0x7FFFFFFFu);
    colourCurve.AddColor(1.0f, 0x3F404040u);
    sizeCurve.AddValue(0.0f, 1.0f);
    sizeCurve.AddValue(0.5f, 2.0f);
    sizeCurve.AddValue(1.0f, 4.0f);
    motionTemplate.lifetime = 2.0f;
    worldSpace = true;
    pushInPass = true;
}

cpsFlow::~cpsFlow()
{
    delete lanes;
    colourCurve.Clear();
    sizeCurve.Clear();
}

void cpsFlow::SetFade(float fadeIn, float fadeOut)
{
    Settle(kSettleLook);
    fadeInTime = fadeIn;
    fadeOutTime = fadeOut;
}

void cpsFlow::Animate(float dt)
{
    AnimateWith(dt, HasWideLanes());
}

void cpsFlow::AnimateWith(float dt, bool wide)
{
    // the look of each particle comes from its age before this frame, then it is aged and moved, four
    // particles at a time, as the dynamic kind's own pass would after this one
    // (the looks a pass before left are remade by this one: every slot they name is live, since only
    // settled writes or the pass itself end a life)
    // (a field's push left for this pass is done by the eight-lane one as it loads the velocities; the
    // others find it done first)
#if defined(__SSE2__)
    wide = wide && HasWideLanes();
#else
    wide = false;
#endif
    if (!wide) Settle(kSettleMotion);
    unsettled &= uint8_t(~kSettleLook);
    leftCount = 0;
    KeepLiveCount(-1); // only a pass over every slot leaves a count for the next Build
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
#if defined(__SSE2__)
    if (!lanes || !lanes->Reads(*this, wide))
    {
        delete lanes;
        lanes = NEW cLanes(*this, wide);
    }
    const Fades fades = {fadeInTime, fadeOutTime};
    if (wide)
    {
        // the looks of groups where nobody dies are left to the first reader
        if (leftSlots.GetCount() < n + 8)
        {
            leftSlots.SetCount(n + 8);
            leftAges.SetCount(n + 8);
        }
        LeftLooks left = {leftSlots.GetData(), leftAges.GetData(), 0};
        // where the last pass and the emitters since left live slots, when nothing else wrote the slots
        Scan scan;
        const bool whole = n == particles.GetCount();
        if (whole)
            scan.ranges = LiveRanges(scan.begins, scan.ends);
        else
        {
            scan.ranges = 1;
            scan.begins[0] = 0;
            scan.ends[0] = n;
        }
        const bool everywhere = scan.ranges == 1 && scan.begins[0] == 0 && scan.ends[0] == n;
        scan.cursor = cursor;
        const bool pushed = unsettled & kSettleMotion;
        int live = AnimateWide(slots, records, scan, lanes->colours, lanes->sizes, fades, dt, &left,
                               pushed ? &pendingPush : nullptr);
        unsettled &= uint8_t(~kSettleMotion);
        leftCount = left.count;
        if (leftCount > 0) unsettled |= uint8_t(kSettleLook);
        if (whole)
        {
            KeepLiveCount(live);
            KeepLiveWindow(everywhere && scan.firstAfter >= 0 ? scan.firstAfter : scan.first);
        }
    }
    else
        AnimatePlain(slots, records, n, lanes->colours, lanes->sizes, fades, dt);
#else
    (void)wide;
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

void cpsFlow::SettleSlots(unsigned parts)
{
#if defined(__SSE2__)
    if ((parts & kSettleLook) && leftCount > 0) // looks are left only by a pass with its lanes
    {
        const LeftLooks left = {leftSlots.GetData(), leftAges.GetData(), leftCount};
        LookLeft(particles.GetData(), motion.GetData(), left, lanes->colours, lanes->sizes,
                 Fades{fadeInTime, fadeOutTime});
    }
#endif
    if (parts & kSettleLook) leftCount = 0;
    cpsDynamic::SettleSlots(parts);
}
