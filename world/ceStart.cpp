#include "world/ceStart.h"

#include "base/cMemoryPool.h"

ceStart::ceStart()
{
    type = "START";
    RegisterCommands(); // the link commands under this type word
}

cBody* ceStart::Spawn(const cString& newName)
{
    ceStart* start = NEW ceStart();
    start->SetName(newName);
    return start;
}
