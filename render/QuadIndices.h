// The six indices of the two triangles of quad number q in a list of quads of four vertices each:
// (0, 1, 2) and (3, 2, 1) of its corners, counted from 4 q.
#pragma once

#include <cstdint>

inline void WriteQuadIndices(uint16_t* indices, int q)
{
    uint16_t base = uint16_t(4 * q);
    uint16_t* at = indices + 6 * q;
    at[0] = base;
    at[1] = uint16_t(base + 1);
    at[2] = uint16_t(base + 2);
    at[3] = uint16_t(base + 3);
    at[4] = uint16_t(base + 2);
    at[5] = uint16_t(base + 1);
}
