#include "base/cVector3.h"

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

cVector3& cVector3::operator*=(const cMatrix4& matrix)
{
    *this = *this * matrix;
    return *this;
}
