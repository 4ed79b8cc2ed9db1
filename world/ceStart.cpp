#include "world/ceStart.h"

#include "base/cMemoryPool.h"

ceStart::ceStart()
{
    type = "START";
}

cBody* ceStart::Spawn(const cString& newName)
{
    ceStart* start = NEW ceStart();
    start->SetName(newName);
    return start;
}
