#include "world/ceActive.h"

#include "base/cMemoryPool.h"

ceActive::ceActive()
{
    type = "ACTIVE";
    RegisterCommands(); // the link commands under this type word
}

cBody* ceActive::Spawn(const cString& newName)
{
    ceActive* active = NEW ceActive();
    active->SetName(newName);
    return active;
}
