#include "base/cVector3.h"

#include "base/cMatrix4.h"

#include <cmath>

float cVector3::Length() const
{
    return std::sqrt(LengthSquared());
}

void cVector3::Normalize()
{
    float length = Length();
    if (length == 0.0f) return;
    *this = *this * (1.0f / length);
}

void cVector3::SetLength(float newLength)
{
    float length = Length();
    // scaling a zero vector has no direction to keep
    if (length == 0.0f) return;
    *this = *this * (newLength / length);
}

cVector3 cVector3::operator*(const cMatrix4& matrix) const
{
    const float* m = matrix.m;
    return cVector3(x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                    x * m[2] + y * m[6] + z * m[10] + m[14]);
}

cVector3& cVector3::operator*=(const cMatrix4& matrix)
{
    *this = *this * matrix;
    return *this;
}
