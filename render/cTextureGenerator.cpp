/*
 * Supplies square textures whose channel planes a derived generator can fill on the processor.
 * ProvideTexture goes from the renderer to its resource manager and looks the name up there; it
 * then creates, recreates or reuses the texture and marks it modified, while FindTexture stops at
 * the lookup. Spawn makes named instances from a prototype.
 */
#include "render/cTextureGenerator.h"

#include "base/cMemoryPool.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

cTextureGenerator::cTextureGenerator() : className("TextureGenerator")
{
    cSearchable::SetName("TextureGenerator");
    type = "TEXTUREGENERATOR";
}

cTextureGenerator::~cTextureGenerator() {}

void cTextureGenerator::OnCommand(cCommand*) {}

// A derived generator has to override this, or its prototype yields a plain base object.
cTextureGenerator* cTextureGenerator::Spawn(const cString& newName)
{
    cTextureGenerator* generator = NEW cTextureGenerator();
    generator->SetName(newName);
    return generator;
}

cTexture* cTextureGenerator::FindTexture(const cString& textureName)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    return manager ? manager->GetTexture(textureName, false) : nullptr;
}

cTexture* cTextureGenerator::ProvideTexture(const cString& textureName, int size, TextureFormat format,
                                            TextureKind kind)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    if (!manager) return nullptr;
    cTexture* texture = manager->GetTexture(textureName, false);
    // A texture that differs in size, format or kind is created anew in the same object, so
    // pointers to it stay valid.
    if (!texture)
        texture = manager->CreateTexture(textureName, size, size, format, kind, true);
    else if (texture->GetWidth() != size || texture->GetHeight() != size || texture->GetFormat() != format ||
             texture->GetKind() != kind)
        texture->Create(textureName, format, size, size, kind, true);
    else if (!texture->HasChannelData())
    {
        // a fitting texture without planes (a loaded one): its texels become the planes' values
        texture->AllocateChannelData();
        texture->DownloadChannels();
    }
    if (texture) texture->SetModified();
    return texture;
}
