#include "world/ceAnimated.h"

#include "base/cMemoryPool.h"

ceAnimated::ceAnimated() : animated(nullptr)
{
    type = "ANIMATED";
    RegisterCommands(); // the link commands under this type word
}

cBody* ceAnimated::Spawn(const cString& newName)
{
    ceAnimated* prop = NEW ceAnimated();
    prop->SetName(newName);
    return prop;
}

void ceAnimated::Init()
{
    ceStatic::Init();
    animated = modelObject;
}
