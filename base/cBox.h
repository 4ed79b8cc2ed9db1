// An axis-aligned box given by its minimum and maximum corners, stored as passed (never reordered).
#pragma once

#include "base/cVector3.h"

class cBox
{
public:
    cBox() {}
    cBox(const cVector3& min, const cVector3& max) : min(min), max(max) {}

    float SizeX() const { return max.x - min.x; }
    float SizeY() const { return max.y - min.y; }
    float SizeZ() const { return max.z - min.z; }
    const cVector3& GetMax() const { return max; }
    const cVector3& GetMin() const { return min; }

    static bool IsDisjoint(const cBox& a, const cBox& b) // boxes that touch are not disjoint
    {
        return a.min.x > b.max.x || a.max.x < b.min.x || a.min.y > b.max.y || a.max.y < b.min.y ||
               a.min.z > b.max.z || a.max.z < b.min.z;
    }
    static bool Overlaps(const cBox& a, const cBox& b) { return !IsDisjoint(a, b); }
    // IsDisjoint with no branch between its six tests, for hot loops where which of them fails is as good
    // as random
    static bool IsDisjointNoBranch(const cBox& a, const cBox& b)
    {
        return int(a.min.x > b.max.x) | int(a.max.x < b.min.x) | int(a.min.y > b.max.y) |
               int(a.max.y < b.min.y) | int(a.min.z > b.max.z) | int(a.max.z < b.min.z);
    }

    cVector3 min;
    cVector3 max;
};
