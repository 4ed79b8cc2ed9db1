// A rigid sphere that steers itself: the base of the bugs. The world keeps no prototype of it and it has no
// factory of its own, so an "ACTIVE" entity never exists by itself; its steering is its own class's work.
#pragma once

#include "scene/cpSphere.h"

class ceActive : public cpSphere
{
public:
    ceActive();
};
