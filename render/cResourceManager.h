// The module "ResourceManager": the single owner of the system's materials and textures, kept by name. It
// finds them, loads them on demand, records which model slots hold them, destroys what nothing holds after a
// world load, answers the resource commands and builds the built-in "SYSTEM/" set. Drawing is the renderer's.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "core/cModule.h"
#include "platform/threads.h"
#include "render/cTexture.h"

class cMaterial;
class cModel;
class cTextureGenerator;

class cResourceManager : public cModule
{
public:
    cResourceManager();
    ~cResourceManager() override;

    void OnCommand(cCommand* command) override; // the resource commands

    // materials: the managed ones are filed by name and are children of this module
    cMaterial* GetMaterial(const cString& materialName, bool load); // loading runs "Materials/" + name
    void LoadMaterial(const cString& materialName);
    cMaterial* CreateMaterial(const cString& materialName); // null when the name is taken
    void AddMaterial(cMaterial* material, const cString& materialName);
    bool DestroyMaterialObject(cMaterial* material,
                               bool force); // force detaches the model slots still using it
    bool DestroyMaterial(const cString& materialName, bool force);
    void DestroyAllMaterials(bool force = true);

    // textures: filed by name in the texture list and, as child modules, under this module. A name that is
    // filed already keeps its object, which takes the new content, so nobody is left pointing at a dead one
    cTexture* GetTexture(const cString& textureName, bool load); // a texture loaded here is managed
    cTexture* LoadTexture(const cString& textureName, const cString& fileName, TextureKind kind,
                          bool withChannels);
    cTexture* LoadTexture(const cString& textureName, TextureKind kind = TEXTUREKIND_MIPMAPPED,
                          bool withChannels = false);
    cTexture* CreateTexture(const cString& textureName, int width, int height, TextureFormat format,
                            TextureKind kind, bool withChannels);
    void DestroyTexture(const cString& textureName); // a material's own local texture dies only with it
    void DestroyTextureObject(cTexture* texture);    // its users are detached first
    void DestroyAllTextures();
    void DestroyUnused(); // after a world load: what no model slot or material holds, "SYSTEM/" spared

    // the holders, one entry per model slot (and stage); managed resources only
    cMaterial* AllocateMaterial(cModel* model, int slot, cMaterial* material);
    void ReleaseMaterial(cMaterial* material, cModel* model, int slot);
    cTexture* AllocateTexture(cModel* model, int slot, int stage, cTexture* texture);
    void ReleaseTexture(cTexture* texture, cModel* model, int slot, int stage);
    // every slot stage that shows a texture, managed or not, so that none keeps one that is deleted
    void AddSlotUser(cTexture* texture, cModel* model, int slot, int stage);
    void RemoveSlotUser(cTexture* texture, cModel* model, int slot, int stage);

    void OnLostDevice();  // dynamic and render-target textures let go of their device side
    void OnResetDevice(); // and prepare it again
    void SendMaterialList();

    cTextureGenerator* Spawn(const cString& instanceName, const cString& className);
    void Despawn(const cString& instanceName);
    void DespawnAll();

    void CreateBuiltins(); // once: the built-in "SYSTEM/" set and the brand logos
    void Shutdown();       // every material and texture destroyed
    bool IsInitialised() const { return initialised; }
    bool IsShutDown() const { return shutDown; }

    // The frame walks the lists on the main thread while world loading changes them on the job thread:
    // every change and every walk holds this lock, for as short a time as it can.
    void LockLists() { EnterCriticalSection(&listLock); }
    void UnlockLists() { LeaveCriticalSection(&listLock); }
    class cListLock
    {
    public:
        explicit cListLock(cResourceManager* manager) : manager(manager) { manager->LockLists(); }
        ~cListLock() { manager->UnlockLists(); }
        cListLock(const cListLock&) = delete;
        cListLock& operator=(const cListLock&) = delete;

    private:
        cResourceManager* manager;
    };

    const cNamedList& GetMaterials() const { return materials; } // under the lock
    const cNamedList& GetTextures() const { return textures; }   // under the lock

private:
    void RegisterCommands();
    void CreateBuiltinMaterials();
    void LoadBrandLogos();
    cTexture* FileTexture(cTexture* texture, const cString& textureName); // under the lock
    bool FileChild(cModule* resource);      // the parent only, when the child list holds the name already
    void LeaveChildList(cModule* resource); // and a namesake of the other kind kept out takes its place
    bool IsLocalTexture(cTexture* texture) const; // a living material's own
    void DetachTextureUsers(cTexture* texture);
    void DetachMaterialUsers(cMaterial* material);
    void DeleteUnfiledMaterials();         // the unmanaged materials among the children
    void DeleteTexture(cTexture* texture); // out of both lists, users detached, deleted; under the lock
    cTexture* FindTextureForCommand(const cString& textureName);
    void AdoptLocalName(const cString& textureName, TextureKind kind);
    void ForEachDeviceTexture(void (cTexture::*call)()); // dynamic and render-target textures, under the lock

    bool initialised;
    bool shutDown;
    cNamedList materials;               // managed materials, sorted by name; deleted by this manager
    cNamedList generatorClasses;        // one prototype per generator class; nothing registers any
    cNamedList textures;                // sorted by name; deleted by this manager
    cNamedList spawnedGenerators;       // generator instances by name
    CRITICAL_SECTION listLock;          // recursive: destroying a material destroys its local textures
    cArray<cMaterial*> scriptMaterials; // not owned; the materials whose scripts run now, innermost last
};
