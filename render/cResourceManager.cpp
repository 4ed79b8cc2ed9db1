#include "render/cResourceManager.h"

cResourceManager::cResourceManager() : initialised(false), shutDown(false)
{
    name = "ResourceManager";
    type = "RESOURCEMANAGER";
}

cResourceManager::~cResourceManager()
{
    if (initialised)
        Shutdown();
}

void cResourceManager::CreateBuiltins()
{
    if (initialised)
        return;
    initialised = true;
}

void cResourceManager::Shutdown()
{
    if (!initialised)
        return;
    initialised = false;
    shutDown = true;
}

void cResourceManager::OnLostDevice()
{
    // holds no texture yet, so nothing stops a reset
}

void cResourceManager::OnResetDevice()
{
}
