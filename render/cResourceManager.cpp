#include "render/cResourceManager.h"

#include "render/cMaterial.h"
#include "render/cTexture.h"

cResourceManager::cResourceManager() : initialised(false), shutDown(false)
{
    name = "ResourceManager";
    type = "RESOURCEMANAGER";
}

cResourceManager::~cResourceManager()
{
    if (initialised)
        Shutdown();
    DestroyAllMaterials();
    DestroyAllTextures();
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
    DestroyAllMaterials();
    DestroyAllTextures();
    initialised = false;
    shutDown = true;
}

void cResourceManager::OnLostDevice()
{
    for (int i = 0; i < textures.GetCount(); i++)
    {
        cTexture* texture = static_cast<cTexture*>(textures[i]);
        if (texture->GetKind() == TEXTUREKIND_DYNAMIC || texture->GetKind() == TEXTUREKIND_RENDERTARGET)
            texture->OnLostDevice();
    }
}

void cResourceManager::OnResetDevice()
{
    for (int i = 0; i < textures.GetCount(); i++)
    {
        cTexture* texture = static_cast<cTexture*>(textures[i]);
        if (texture->GetKind() == TEXTUREKIND_DYNAMIC || texture->GetKind() == TEXTUREKIND_RENDERTARGET)
            texture->Prepare();
    }
}

void cResourceManager::AddMaterial(cMaterial* material, const cString& materialName)
{
    if (!material)
        return;
    // the child list may make the name unique against a texture; the material list files the final name
    material->cSearchable::SetName(materialName);
    material->Attach(this);
    materials.AddUnique(material);
    material->SetManaged(true);
}

void cResourceManager::DestroyAllMaterials()
{
    while (materials.GetCount() > 0)
    {
        cMaterial* material = static_cast<cMaterial*>(materials[materials.GetCount() - 1]);
        materials.Remove(material);
        RemoveChild(material);
        material->SetManaged(false);
        delete material;
    }
}

cTexture* cResourceManager::GetTexture(const cString& textureName, bool load)
{
    cTexture* texture = static_cast<cTexture*>(textures.Find(textureName));
    if (texture || !load)
        return texture;
    LoadTexture(textureName, textureName, TEXTUREKIND_MIPMAPPED, false);
    texture = static_cast<cTexture*>(textures.Find(textureName));
    if (texture)
        texture->SetManaged(true);
    return texture;
}

cTexture* cResourceManager::LoadTexture(const cString& textureName, const cString& fileName, TextureKind kind,
                                        bool withChannels)
{
    cTexture* texture = new cTexture;
    // a missing or damaged file still gives the texture, empty
    texture->LoadVtx(fileName, textureName, kind, withChannels);
    return FileTexture(texture, textureName);
}

cTexture* cResourceManager::CreateTexture(const cString& textureName, int width, int height, TextureFormat format,
                                          TextureKind kind, bool withChannels)
{
    cTexture* texture = new cTexture;
    texture->Create(textureName, format, width, height, kind, withChannels);
    return FileTexture(texture, textureName);
}

cTexture* cResourceManager::FileTexture(cTexture* texture, const cString& textureName)
{
    if (cTexture* old = static_cast<cTexture*>(textures.Find(textureName)))
        DestroyTextureObject(old);
    texture->cSearchable::SetName(textureName);
    textures.AddUnique(texture);
    texture->Attach(this);
    return texture;
}

void cResourceManager::DestroyTextureObject(cTexture* texture)
{
    if (!texture)
        return;
    RemoveChild(texture);
    textures.Remove(texture);
    delete texture;
}

void cResourceManager::DestroyAllTextures()
{
    while (textures.GetCount() > 0)
        DestroyTextureObject(static_cast<cTexture*>(textures[textures.GetCount() - 1]));
}

cMaterial* cResourceManager::GetMaterial(const cString& materialName, bool)
{
    // materials are filed as children; there is no material script loader yet, so nothing is loaded
    cModule* child = FindChild(materialName);
    return child && child->GetType() == "MATERIAL" ? static_cast<cMaterial*>(child) : nullptr;
}

cMaterial* cResourceManager::AllocateMaterial(cModel* model, int slot, cMaterial* material)
{
    if (!material) return nullptr;
    if (!material->IsManaged())
    {
        Log(cString("Cannot allocate material '") + material->GetName() + "'. Not managed.", 3);
        return nullptr;
    }
    material->GetAllocations().Add(MaterialAllocation{model, slot});
    return material;
}

void cResourceManager::ReleaseMaterial(cMaterial* material, cModel* model, int slot)
{
    if (!material) return;
    if (!material->IsManaged())
    {
        Log(cString("Cannot release material '") + material->GetName() + "'. Not managed.", 3);
        return;
    }
    // one release undoes any number of equal entries
    if (material->GetAllocations().RemoveValue(MaterialAllocation{model, slot}) == 0)
        Log(cString("Releasing non-allocated material '") + material->GetName() + "'.", 3);
}

cTexture* cResourceManager::AllocateTexture(cModel* model, int slot, int stage, cTexture* texture)
{
    if (!texture) return nullptr;
    if (!texture->IsManaged())
    {
        Log(cString("Cannot allocate texture '") + texture->GetName() + "'. Not managed.", 3);
        return nullptr;
    }
    texture->GetModelAllocations().Add(TextureModelAllocation{model, slot, stage});
    return texture;
}

void cResourceManager::ReleaseTexture(cTexture* texture, cModel* model, int slot, int stage)
{
    if (!texture) return;
    if (!texture->IsManaged())
    {
        Log(cString("Cannot release texture '") + texture->GetName() + "'. Not managed.", 3);
        return;
    }
    if (texture->GetModelAllocations().RemoveValue(TextureModelAllocation{model, slot, stage}) == 0)
        Log(cString("Releasing non-allocated texture '") + texture->GetName() + "'.", 3);
}
