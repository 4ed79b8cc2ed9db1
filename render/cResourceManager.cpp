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
