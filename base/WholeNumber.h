// A float read from a file or a line, as a whole number: toward zero, as a plain conversion goes, but held
// within an int, so that NaN, the infinities and numbers beyond an int's range never make it undefined.
#pragma once

#include <cmath>

// NaN reads as 0; from 2147483520 (the largest float below 2^31) up the largest int, below -2^31 the least
inline int ToWhole(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return int(value);
}
