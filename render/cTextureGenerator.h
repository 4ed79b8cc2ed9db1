// The base of the texture generators: modules that compute textures on the processor into the channel
// planes of textures the resource manager holds. A generator class is known by its class name, and its
// prototype makes new instances; the base computes nothing and takes no commands.
#pragma once

#include "base/cString.h"
#include "core/cModule.h"
#include "render/cTexture.h"

class cTextureGenerator : public cModule
{
public:
    cTextureGenerator();
    ~cTextureGenerator() override;

    void OnCommand(cCommand* command) override;               // nothing
    virtual cTextureGenerator* Spawn(const cString& newName); // a new instance of the same class, so named

    const cString& GetClassName() const { return className; }

    // the resource manager's texture of exactly this name, or null; nothing is loaded
    static cTexture* FindTexture(const cString& textureName);
    // a size x size texture of this format and kind with channel planes, reused in place when it already
    // fits; marked modified in every case. Null only without a resource manager
    static cTexture* ProvideTexture(const cString& textureName, int size, TextureFormat format,
                                    TextureKind kind);

protected:
    cString className;
};
