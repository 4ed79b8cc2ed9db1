// A rigid sphere that steers itself: the base of the bugs. The world keeps no prototype of it and it has no
// factory of its own, so an "ACTIVE" entity never exists by itself; its steering is its own class's work.
#pragma once

#include "base/cVector3.h"
#include "scene/cpSphere.h"

class ceActive : public cpSphere
{
public:
    ceActive();

    int activeMode;           // 0 steers; any other value leaves the body to the rigid-body step
    cVector3 targetDirection; // the heading it turns toward
    float directionFactor;    // share of the way turned per second
    float targetSpeed;        // the speed cap
    float acceleration;       // the forward push
};
