// A named description of how geometry is drawn with the fixed-function pipeline: 15 render states, eight
// texture stages with their textures, lighting colours and power, the two-sided flag, and textures of its
// own ("local" textures). Applying it to the device is the renderer's; filing it by name is the manager's.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "core/cModule.h"
#include "render/RenderStateBlock.h"
#include "render/cRenderer.h"
#include "render/cTexture.h"

#include <cstdint>

class cModel;

// a model slot that draws with the material
struct MaterialAllocation
{
    cModel* model; // not owned
    int32_t slot;
    bool operator==(const MaterialAllocation& other) const
    {
        return model == other.model && slot == other.slot;
    }
};

class cMaterial : public cModule
{
public:
    static const int kStageCount = 8;

    cMaterial();
    ~cMaterial() override;

    void OnCommand(cCommand* command) override;
    virtual void Update(float dt); // uploads the modified channel data of the stage textures

    void AssignLocalToStage(const cString& localName, int32_t stage);
    void ClearStage(int32_t stage);
    cTexture* CreateLocalTexture(const cString& localName, TextureKind kind); // 128 x 128 A8R8G8B8
    cTexture* FindLocalTexture(const cString& localName);                     // nothing is loaded
    void DestroyLocalTextures();
    const cNamedList& GetLocalTextures() const { return localTextures; }

    void SetTwoSided(bool flag); // also blended and without depth writes, whatever the flag
    bool IsTwoSided() const { return twoSided; }
    void SetUnbatched() { unbatched = true; }
    bool IsUnbatched() const { return unbatched; }
    bool IsManaged() const { return managed; }
    void SetManaged(bool flag) { managed = flag; } // the resource manager's

    MaterialColours GetColours() const
    {
        return MaterialColours{diffuse, ambient, emissive, specular, power};
    }
    void SetColours(const MaterialColours& colours);
    RenderStateBlock& GetRenderStates() { return renderStates; }
    const RenderStateBlock& GetRenderStates() const { return renderStates; }
    TextureStage& GetStage(int index) { return stages[index]; }             // index 0 to 7
    const TextureStage& GetStage(int index) const { return stages[index]; } // index 0 to 7
    cTexture* GetStageTexture(int index) const; // null for none or an index outside 0 to 7
    // the built-in set's; the caller records the allocation
    void SetStageTexture(int index, cTexture* texture);
    cArray<MaterialAllocation>& GetAllocations() { return allocations; }

private:
    void RegisterCommands();
    cString LocalName(const cString& localName) const; // material name + "/" + local name

    bool managed;
    bool unbatched; // skipped by the 3-D layers' batches
    TextureStage stages[kStageCount];
    cTexture* stageTextures[kStageCount]; // not owned (local ones are owned through localTextures)
    bool twoSided;                        // back faces first, then front faces
    cArray<MaterialAllocation> allocations;
    RenderStateBlock renderStates;
    uint32_t diffuse; // ARGB
    uint32_t ambient;
    uint32_t emissive;
    uint32_t specular; // 0 turns specular lighting off
    float power;
    cNamedList localTextures; // owned; also filed with the resource manager
};
