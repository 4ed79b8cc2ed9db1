// The module "ResourceManager": the single owner of materials and textures by name. This is its device
// set-up and release side only (the built-in set marked created, the shutdown); it holds no resource yet.
#pragma once

#include "core/cModule.h"

class cResourceManager : public cModule
{
public:
    cResourceManager();
    ~cResourceManager() override;

    void CreateBuiltins(); // once: the built-in "SYSTEM/" set
    void Shutdown();       // every material and texture destroyed
    void OnLostDevice();   // gives up the Direct3D textures of the default pool
    void OnResetDevice();  // makes them again after a reset
    bool IsInitialised() const { return initialised; }
    bool IsShutDown() const { return shutDown; }

private:
    bool initialised;
    bool shutDown;
};
