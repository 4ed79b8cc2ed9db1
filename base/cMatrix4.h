// A 4×4 matrix in the row-vector convention of Direct3D 9: element m[4 × row + column], rows 0-2 the
// images of the local axes, translation in m12-m14, and A × B applies A first. The default is the identity.
#pragma once

#include <emmintrin.h>

class cMatrix3;
class cVector3;

class cMatrix4
{
public:
    cMatrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    static cMatrix4 Identity() { return cMatrix4(); }
    void SetIdentity();

    static cMatrix4 Multiply(const cMatrix4& a, const cMatrix4& b);       // full product
    static cMatrix4 MultiplyAffine(const cMatrix4& a, const cMatrix4& b); // 3×3 parts and translations only
    static bool SameBits(const cMatrix4& a, const cMatrix4& b); // every element bit for bit (NaNs too)
    static void RotateX(cMatrix4& m, float a);                  // m = Rx(a) × m: about the object's own axis
    static void RotateY(cMatrix4& m, float a);
    static void RotateZ(cMatrix4& m, float a);
    static void PostRotateZ(cMatrix4& m, float a); // m = m × Rz(a): about the parent's Z axis
    static void SetRotationXYZ(cMatrix4& m, float a, float b,
                               float c); // the 3×3 part only: Rx(a) × Ry(b) × Rz(c)
    static cMatrix4 FromRotationPosition(const cMatrix3& r, const cVector3& p);
    static cMatrix4 InverseRigid(const cMatrix4& m); // rotation plus translation only
    static cMatrix4 Inverse(const cMatrix4& m); // Gauss-Jordan; a singular matrix gives non-finite elements
    static cMatrix4 LookAt(const cVector3& a, const cVector3& b, const cVector3& up,
                           float roll); // local Y from b towards a

    bool PerspectiveFov(float fovY, float aspect, float zNear,
                        float zFar); // left-handed; false leaves the matrix
    void OrthoOffCenter(float l, float r, float b, float t, float zn, float zf); // right-handed depth term

    cMatrix4 operator*(const cMatrix4& b) const { return Multiply(*this, b); }

    float m[16];
};

// inline, since the transform pass runs it for every body and model of the scene each frame
inline cMatrix4 cMatrix4::MultiplyAffine(const cMatrix4& a, const cMatrix4& b)
{
    // a row of the result is a0 × b's row 0 + a1 × row 1 + a2 × row 2 (+ row 3 for the translation), summed
    // in that order in each lane, so every element is rounded exactly as the element-wise sum; the fourth
    // lanes are masked to 0, and to 1 in the last row
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4), b2 = _mm_loadu_ps(b.m + 8);
    const __m128 b3 = _mm_loadu_ps(b.m + 12);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    cMatrix4 r;
    for (int row = 0; row < 4; row++)
    {
        const float* p = a.m + 4 * row;
        __m128 sum =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), b0), _mm_mul_ps(_mm_set1_ps(p[1]), b1)),
                       _mm_mul_ps(_mm_set1_ps(p[2]), b2));
        if (row == 3) sum = _mm_add_ps(sum, b3);
        sum = _mm_and_ps(sum, xyz);
        if (row == 3) sum = _mm_or_ps(sum, _mm_setr_ps(0, 0, 0, 1));
        _mm_storeu_ps(r.m + 4 * row, sum);
    }
    return r;
}

inline bool cMatrix4::SameBits(const cMatrix4& a, const cMatrix4& b)
{
    __m128i same = _mm_set1_epi32(-1);
    for (int row = 0; row < 4; row++)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.m + 4 * row));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.m + 4 * row));
        same = _mm_and_si128(same, _mm_cmpeq_epi32(x, y));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
}
