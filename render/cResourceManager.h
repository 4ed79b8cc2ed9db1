// The module "ResourceManager": the single owner of materials and textures by name. This is its device
// set-up and release side and the textures' filing (lookup, loading from ".vtx", creation, destruction);
// it holds no material yet.
#pragma once

#include "base/cNamedList.h"
#include "core/cModule.h"
#include "render/cTexture.h"

class cMaterial;
class cModel;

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

    // textures: filed by name in the texture list and, as child modules, under this module
    cTexture* GetTexture(const cString& textureName, bool load); // a texture loaded here is managed
    cTexture* LoadTexture(const cString& textureName, const cString& fileName, TextureKind kind, bool withChannels);
    cTexture* CreateTexture(const cString& textureName, int width, int height, TextureFormat format, TextureKind kind,
                            bool withChannels);
    void DestroyTextureObject(cTexture* texture); // whatever its allocations
    void DestroyAllTextures();
    const cNamedList& GetTextures() const { return textures; }

    // materials: filed by name in the material list and, as child modules, under this module
    void AddMaterial(cMaterial* material, const cString& materialName); // managed from now on; the manager deletes it
    void DestroyAllMaterials();
    const cNamedList& GetMaterials() const { return materials; } // in name order: the frame's drawing order

    // the holders of materials and textures: one entry per model slot (and stage), managed resources only
    cMaterial* GetMaterial(const cString& materialName, bool load); // a child material of that name
    cMaterial* AllocateMaterial(cModel* model, int slot, cMaterial* material);
    void ReleaseMaterial(cMaterial* material, cModel* model, int slot);
    cTexture* AllocateTexture(cModel* model, int slot, int stage, cTexture* texture);
    void ReleaseTexture(cTexture* texture, cModel* model, int slot, int stage);

private:
    cTexture* FileTexture(cTexture* texture, const cString& textureName); // replaces one of that name

    bool initialised;
    bool shutDown;
    cNamedList materials; // sorted by name; the manager deletes what it removes
    cNamedList textures; // sorted by name; the manager deletes what it removes
};
