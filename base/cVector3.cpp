/*
 * Transforms in place by assigning the by-value product, so the components being read are not
 * overwritten midway.
 */
#include "base/cVector3.h"

cVector3& cVector3::operator*=(const cMatrix4& matrix)
{
    *this = *this * matrix;
    return *this;
}
