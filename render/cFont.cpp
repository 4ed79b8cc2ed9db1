#include "render/cFont.h"

#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

namespace
{
const int kFileBytes = 512; // 256 advances of 16 bits; anything after them is ignored
}

cFont::cFont() : texture(nullptr), scale(1.0f)
{
    for (float& advance : advances)
        advance = 1.0f;
}

cFont::~cFont() {}

float cFont::GetAdvance(int code) const
{
    if (code < 0 || code >= kGlyphCount) return 1.0f;
    return advances[code];
}

cTexture* cFont::GetTexture() const
{
    // found again by name every time: a resource command or a display reset may have destroyed the texture
    // since the font was loaded, and a font must never hand out a dead one (a replaced texture keeps its
    // object, so the name finds the new content)
    if (!texture) return nullptr;
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    return manager ? manager->GetTexture("Fonts/" + name, false) : nullptr;
}

bool cFont::Load(const cString& fontName)
{
    name = fontName;

    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    texture =
        manager ? manager->LoadTexture("Fonts/" + fontName, "Fonts/" + fontName, TEXTUREKIND_MIPMAPPED, false)
                : nullptr;
    if (texture) texture->SetKeep(); // fonts outlive every world load

    for (float& advance : advances)
        advance = 1.0f;

    cFileSystem* fileSystem = cFileSystem::GetFileSystem();
    if (!fileSystem) return true;
    cFS_File* file = fileSystem->Open("FontMetrics/" + fontName + ".vfm");
    if (file->Exists() && file->HasData() && file->GetBuffer())
    {
        uint32_t bytes = file->GetSize() < uint32_t(kFileBytes) ? file->GetSize() : uint32_t(kFileBytes);
        const uint8_t* data = file->GetBuffer();
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
        {
            unsigned value = unsigned(data[i]) | unsigned(data[i + 1]) << 8;
            advances[i / 2] = float(value) * 0.015625f;
        }
    }
    fileSystem->Close(file);
    return true;
}
