// The bug's frame: what every bug does in each physics step of the world.
#include "world/ceBug.h"

void ceBug::Update(float step, float dt)
{
    if (IsKilled())
    {
        cPhysicsEntity::Update(step, dt);
        return;
    }
    AdoptStagedClass();
    if (!classReady) return;
    if (dt > 0) SetFrozen(false);
    ceActive::Update(step, dt);
}
