#include "world/ceActive.h"

#include "base/cMemoryPool.h"

ceActive::ceActive()
{
    type = "ACTIVE";
}

cBody* ceActive::Spawn(const cString& newName)
{
    ceActive* active = NEW ceActive();
    active->SetName(newName);
    return active;
}
