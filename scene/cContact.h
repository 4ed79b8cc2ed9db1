// The result of a pair test between two rigid bodies, copied by value. A and B are set by every test;
// the point, the normal (from A towards B; a plane's normal for plane contacts) and the depth mean
// something only for a hit.
#pragma once

#include "base/cVector3.h"

class cPhysicsEntity;

struct cContact
{
    bool hit = false;
    cPhysicsEntity* a = nullptr; // not owned
    cPhysicsEntity* b = nullptr; // not owned
    cVector3 point;
    cVector3 normal;
    float depth = 0.0f;

    cPhysicsEntity* Other(const cPhysicsEntity* body) const { return body == a ? b : a; }
};
