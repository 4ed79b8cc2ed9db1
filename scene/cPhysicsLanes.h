// A cVector3 in the first three SSE lanes, the fourth of no meaning, for the pair tests and the contact
// response. Each lane takes the very float operations, in the very order, that cVector3's own arithmetic
// would (no multiply-add is fused), so every result is the same bit for bit.
#pragma once

#include "base/cVector3.h"

#include <xmmintrin.h>

namespace cPhysicsLanes
{

inline __m128 Load(const cVector3& v)
{
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

inline cVector3 Vector(__m128 lanes)
{
    cVector3 v;
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), lanes);
    _mm_store_ss(&v.z, _mm_movehl_ps(lanes, lanes));
    return v;
}

inline __m128 Add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}

inline __m128 Sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}

inline __m128 Mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}

inline __m128 Scale(__m128 a, float s) // a × s
{
    return _mm_mul_ps(a, _mm_set1_ps(s));
}

inline __m128 Negate(__m128 a)
{
    return _mm_xor_ps(a, _mm_set1_ps(-0.0f));
}

inline __m128 Broadcast(__m128 first) // the first lane in all four
{
    return _mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 0, 0, 0));
}

inline __m128 Cross(__m128 a, __m128 b) // cVector3::Cross
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

inline __m128 Dot(__m128 a, __m128 b) // cVector3::Dot, in the first lane: x·x' + y·y' first, then z·z'
{
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(xy, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
}

inline float First(__m128 v)
{
    return _mm_cvtss_f32(v);
}

} // namespace cPhysicsLanes
