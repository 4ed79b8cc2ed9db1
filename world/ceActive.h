// A rigid sphere that steers itself: in every physics step it turns its heading part of the way toward a
// target direction, pushes itself forward along the heading and caps its speed, then runs the rigid-body
// step. It is the base of the bugs, which steer it only through its five values; the world keeps no
// prototype of it, so an "ACTIVE" entity never exists by itself.
#pragma once

#include "base/cVector3.h"
#include "scene/cpSphere.h"

class ceActive : public cpSphere
{
public:
    static constexpr int kFirstProperty = 26;

    ceActive();

    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Update(float step, float dt) override; // steering uses step only

    virtual void RegisterCommands(); // the link commands under this body's own type word, once per type

    int activeMode;           // 0 steers; any other value leaves the body to the rigid-body step
    cVector3 targetDirection; // need not be of unit length; its z is kept within -0.25 to 0.25
    float directionFactor;    // share of the way to the target direction per second
    float targetSpeed;        // speed cap, world units per second
    float acceleration;       // forward push along the heading, units per second squared
};
