// A point or a direction of three floats; points multiply matrices as row vectors, translation included.
// No allocation, no w component.
#pragma once

#include "base/cMatrix4.h"

#include <cmath>

class cVector3
{
public:
    cVector3() {}
    cVector3(float x, float y, float z) : x(x), y(y), z(z) {}

    cVector3 operator*(float s) const { return cVector3(x * s, y * s, z * s); }
    cVector3 operator-(const cVector3& b) const { return cVector3(x - b.x, y - b.y, z - b.z); }
    cVector3 operator*(const cMatrix4& matrix) const // p × M
    {
        const float* m = matrix.m;
        return cVector3(x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                        x * m[2] + y * m[6] + z * m[10] + m[14]);
    }
    cVector3& operator*=(const cMatrix4& m);

    float Length() const { return std::sqrt(LengthSquared()); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float DistanceSquared(const cVector3& b) const { return (*this - b).LengthSquared(); }
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    void Normalize() // a zero vector stays as it is
    {
        float length = Length();
        if (length == 0.0f) return;
        *this = *this * (1.0f / length);
    }
    void SetLength(float newLength) // a zero vector stays as it is
    {
        float length = Length();
        // scaling a zero vector has no direction to keep
        if (length == 0.0f) return;
        *this = *this * (newLength / length);
    }

    static float Dot(const cVector3& a, const cVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static cVector3 Cross(const cVector3& a, const cVector3& b)
    {
        return cVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
