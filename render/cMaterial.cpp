/*
 * Holds the state of a material and manages the textures bound to its eight stages. A local
 * texture is made through the resource manager under a name prefixed with the material's, listed
 * in localTextures, and put on a stage by a separate assignment, from code or by command. Such a
 * texture also carries entries that name this material and a stage, with -1 for plain ownership.
 * Update later uploads channel data that changed on the stage textures.
 */
#include "render/cMaterial.h"

#include "core/cCommand.h"
#include "core/cInterpreter.h"
#include "render/cResourceManager.h"

#include <atomic>

namespace
{

enum
{
    kAssignLocalToStage = 0,
    kClearStage = 1,
};

const struct
{
    int id;
    const char* signature;
} s_Commands[] = {
    {kAssignLocalToStage, "AssignLocalToStage null 0"},
    {kClearStage, "ClearStage 0"},
};

// every material ever built counts, whatever name it takes later; materials are built on both threads
std::atomic<int> s_MaterialCount{0};

// a stage argument truncated toward zero; what no int can hold is no stage
int32_t StageOf(float value)
{
    // The test is written in the negative because NaN fails both comparisons and so also yields
    // -1. 2.9 becomes stage 2, and -0.5 becomes 0, not -1.
    if (!(value > -2147483648.0f && value < 2147483647.0f)) return -1;
    return int32_t(value);
}

bool IsStage(int32_t stage)
{
    return stage >= 0 && stage < cMaterial::kStageCount;
}

cResourceManager* Manager()
{
    cRenderer* renderer = cRenderer::GetRenderer();
    return renderer ? renderer->GetResourceManager() : nullptr;
}

} // namespace

cMaterial::cMaterial()
    : managed(false), unbatched(false), stages(), stageTextures(), twoSided(false), renderStates(),
      diffuse(0xFF808080u), ambient(0xFF404040u), emissive(0), specular(0), power(100.0f)
{
    type = "MATERIAL";
    // The increment is atomic, so two threads building materials at once still get different
    // numbers.
    name = "mat" + cString::FromInt(s_MaterialCount++, 1);

    renderStates.lighting = 0;
    renderStates.zEnable = 1;
    renderStates.zWriteEnable = 1;
    renderStates.alphaBlendEnable = 0;
    renderStates.srcBlend = D3DBLEND_SRCALPHA;
    renderStates.destBlend = D3DBLEND_INVSRCALPHA;
    // With a reference of 1 the alpha test drops only pixels whose alpha is 0.
    renderStates.alphaFunc = D3DCMP_GREATEREQUAL;
    renderStates.alphaRef = 1;
    renderStates.alphaTestEnable = 1;
    renderStates.magFilter = D3DTEXF_LINEAR;
    renderStates.minFilter = D3DTEXF_LINEAR;
    renderStates.mipFilter = D3DTEXF_LINEAR;
    renderStates.textureFactor = 0xFFFFFFFFu;
    renderStates.addressU = D3DTADDRESS_CLAMP;
    renderStates.addressV = D3DTADDRESS_CLAMP;

    for (TextureStage& stage : stages)
    {
        stage.colorOp = D3DTOP_MODULATE;
        stage.colorArg1 = D3DTA_DIFFUSE;
        stage.colorArg2 = D3DTA_TEXTURE;
        stage.alphaOp = D3DTOP_MODULATE;
        stage.alphaArg1 = D3DTA_DIFFUSE;
        stage.alphaArg2 = D3DTA_TEXTURE;
        stage.texCoordIndex = 0;
        stage.textureTransformFlags = D3DTTFF_DISABLE;
        stage.textureMatrix = cMatrix4();
    }

    // Must follow the assignment of type, which is the key that registration checks.
    RegisterCommands();
}

cMaterial::~cMaterial()
{
    DestroyLocalTextures();
    localTextures.RemoveAll();
    allocations.Clear();
}

void cMaterial::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    // Commands are registered once per type: the first material that finds an interpreter adds
    // them and later ones return here.
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

void cMaterial::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kAssignLocalToStage:
        // A command with too few arguments is ignored; extra ones are not read.
        if (command->GetArgumentCount() >= 2)
            AssignLocalToStage(command->GetArgument(0)->GetText(),
                               StageOf(command->GetArgument(1)->GetFloat()));
        break;
    case kClearStage:
        if (command->GetArgumentCount() >= 1) ClearStage(StageOf(command->GetArgument(0)->GetFloat()));
        break;
    default:
        break;
    }
}

void cMaterial::Update(float)
{
    for (cTexture* texture : stageTextures)
        if (texture && texture->HasChannelData() && texture->IsModified()) texture->UploadChannels();
}

cString cMaterial::LocalName(const cString& localName) const
{
    // Uses the material's name at the time of the call, so after a rename the same local name
    // leads to a different full name.
    return GetName() + "/" + localName;
}

void cMaterial::AssignLocalToStage(const cString& localName, int32_t stage)
{
    if (!IsStage(stage)) return;
    cTexture* texture = static_cast<cTexture*>(localTextures.Find(LocalName(localName)));
    if (!texture)
    {
        // the stage keeps what it has rather than take a texture that is not the material's own
        Log("Local texture '" + LocalName(localName) + "' not found.", 3);
        return;
    }
    texture->Prepare();
    texture->GetMaterialAllocations().Add(TextureMaterialAllocation{this, stage});
    stageTextures[stage] = texture;
}

void cMaterial::ClearStage(int32_t stage)
{
    if (!IsStage(stage) || !stageTextures[stage]) return;
    // The entry is matched by material and stage together, so the ownership entry with stage -1
    // stays, and the texture remains in localTextures for a later assignment.
    stageTextures[stage]->GetMaterialAllocations().RemoveValue(TextureMaterialAllocation{this, stage});
    stageTextures[stage] = nullptr;
}

cTexture* cMaterial::CreateLocalTexture(const cString& localName, TextureKind kind)
{
    cResourceManager* manager = Manager();
    if (!manager)
    {
        Log("Cannot create local texture '" + LocalName(localName) + "'. No resource manager.", 3);
        return nullptr;
    }
    // the manager makes a texture of a filed name again in place: the same object stays in the list, on its
    // stages and in its entries, which are not taken twice
    cTexture* old = static_cast<cTexture*>(localTextures.Find(LocalName(localName)));
    cTexture* texture =
        manager->CreateTexture(LocalName(localName), 128, 128, TEXTUREFORMAT_A8R8G8B8, kind, false);
    // With no earlier texture a null result also returns here, before anything is filed.
    if (texture == old) return texture;
    if (old)
    {
        // A different object has taken the name, so the old pointer must go from the list and the
        // stages before the new one is filed.
        localTextures.Remove(old);
        for (cTexture*& stageTexture : stageTextures)
            if (stageTexture == old) stageTexture = nullptr;
    }
    localTextures.AddUnique(texture);
    texture->GetMaterialAllocations().Add(TextureMaterialAllocation{this, -1});
    return texture;
}

cTexture* cMaterial::FindLocalTexture(const cString& localName)
{
    cResourceManager* manager = Manager();
    // Asks the manager rather than localTextures, so the answer is whatever is filed there under
    // the full name.
    return manager ? manager->GetTexture(LocalName(localName), false) : nullptr;
}

void cMaterial::DestroyLocalTextures()
{
    cResourceManager* manager = Manager();
    for (int i = 0; i < localTextures.GetCount(); i++)
    {
        cTexture* texture = static_cast<cTexture*>(localTextures[i]);
        // a stage must not keep a texture that is gone
        for (cTexture*& stageTexture : stageTextures)
            if (stageTexture == texture) stageTexture = nullptr;
        // The manager files local textures as well, so destruction goes through it while it
        // exists; without one the material deletes them as their owner.
        if (manager)
            manager->DestroyTextureObject(texture);
        else
            delete texture;
    }
    localTextures.RemoveAll();
}

void cMaterial::SetTwoSided(bool flag)
{
    twoSided = flag;
    // These two are set for false as well; going back to an opaque material takes explicit writes
    // to alphaBlendEnable and zWriteEnable.
    renderStates.alphaBlendEnable = 1;
    renderStates.zWriteEnable = 0;
}

void cMaterial::SetColours(const MaterialColours& colours)
{
    diffuse = colours.diffuse;
    ambient = colours.ambient;
    emissive = colours.emissive;
    specular = colours.specular;
    power = colours.power;
}

cTexture* cMaterial::GetStageTexture(int index) const
{
    return IsStage(index) ? stageTextures[index] : nullptr;
}

void cMaterial::SetStageTexture(int index, cTexture* texture)
{
    if (IsStage(index)) stageTextures[index] = texture;
}
