/*
 * Files materials and textures by name, hands them to models and takes them back, and registers
 * script commands for the same work. A lookup tries the named list first and, if asked, loads from
 * disk before looking again. Allocation entries kept on each resource record which model slots and
 * material stages use it; the destroy paths walk them so that users let go before the object is
 * deleted. The named lists, child list and entries are changed under one lock, while scripts run
 * outside it. CreateBuiltins fills the fixed set, and Shutdown empties it, materials before
 * textures.
 */
#include "render/cResourceManager.h"

#include "core/cConsole.h"
#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cOstra.h"
#include "render/cMaterial.h"
#include "render/cModel.h"
#include "render/cRenderer.h"
#include "render/cTextureGenerator.h"

#include <cstring>
#include <string>

namespace
{

// These ids tie a row of s_Commands to its case in OnCommand, so a new command needs an entry in
// all three places. The numbers only identify; registration follows the order of the table.
enum
{
    kLoadMaterial = 0,
    kCreateMaterial = 1,
    kDestroyMaterial = 2,
    kDestroyAllMaterials = 3,
    kCreateTexture = 4,
    kLoadTexture = 5,
    kCopyTexture = 6,
    kClearTexture = 7,
    kDestroyTexture = 8,
    kDestroyAllTextures = 9,
    kSpawn = 10,
    kDespawn = 11,
    kDespawnAll = 12,
    kCopyChannel = 13,
    kClearChannel = 14,
};

// in the order they are registered
const struct
{
    int id;
    // The command word comes first, then one word for each argument in the order OnCommand reads
    // them. For CreateTexture, argument 0 is the name, 1 the size, 2 the format, 3 the kind and 4
    // the channel flag.
    const char* signature;
} s_Commands[] = {
    {kCreateMaterial, "CreateMaterial null"},
    {kLoadMaterial, "LoadMaterial null"},
    {kDestroyMaterial, "DestroyMaterial null"},
    {kDestroyAllMaterials, "DestroyAllMaterials"},
    {kSpawn, "Spawn null null"},
    {kDespawn, "Despawn null"},
    {kDespawnAll, "DespawnAll"},
    {kCreateTexture, "CreateTexture null 256 argb32 mipmapped 0"},
    {kLoadTexture, "LoadTexture null mipmapped 0"},
    {kDestroyTexture, "DestroyTexture null"},
    {kDestroyAllTextures, "DestroyAllTextures"},
    {kCopyTexture, "CopyTexture null null off"},
    {kClearTexture, "ClearTexture null FF000000"},
    {kCopyChannel, "CopyChannel null a null a off"},
    {kClearChannel, "ClearChannel null a 0"},
};

// Words a script may write where a command expects a format, kind, channel or resampling mode.
// OnCommand turns them into these values through the interpreter, and nothing in the table says
// which argument a word fits.
const struct
{
    const char* word;
    int value;
} s_Constants[] = {
    {"a8", TEXTUREFORMAT_A8},
    {"argb32", TEXTUREFORMAT_A8R8G8B8},
    {"normal", TEXTUREKIND_NORMAL},
    {"mipmapped", TEXTUREKIND_MIPMAPPED},
    {"temporary", TEXTUREKIND_TEMPORARY},
    {"a", TEXTURECHANNEL_A},
    {"r", TEXTURECHANNEL_R},
    {"g", TEXTURECHANNEL_G},
    {"b", TEXTURECHANNEL_B},
    {"c", TEXTURECHANNEL_COLOR},
    {"all", TEXTURECHANNEL_ALL},
    {"off", TEXTURERESAMPLING_OFF},
    {"point", TEXTURERESAMPLING_POINT},
    {"linear", TEXTURERESAMPLING_LINEAR},
};

// Materials whose name starts with this are spared by DestroyUnused even when no model uses them.
// DestroyAllMaterials does not look at it.
const char* const kSystemPrefix = "SYSTEM/";
// Stage 0 carries the base texture, so the sphere-mapped reflection is laid over its result in the
// next stage.
const int kReflectionStage = 1;
// The limit itself still counts as small: a width of 960 gives no reflections, 961 does.
const int kLargestScreenWithoutReflections = 960;

// one built-in look: what differs from a new material
struct cBuiltin
{
    const char* name;
    uint32_t lighting;
    uint32_t zEnable;
    uint32_t zWriteEnable;
    uint32_t alphaBlendEnable;
    // INV lets the background show through by the source's transparency, while ONE adds the source
    // on top of it, which is how the two additive looks differ from the blended ones.
    uint32_t destBlend;
    // The rows with 64 both blend and write depth. The other rows use 1, including the blended
    // metals, which also write depth.
    uint32_t alphaRef;
    // Packed as alpha, red, green, blue. Its alpha is the mixing weight for BFA: 0xB0 is 176 of
    // 255, so about 0.69 of the first argument and 0.31 of the second.
    uint32_t textureFactor;
    bool wrap; // ADDRESSU and ADDRESSV
    uint32_t diffuse;
    uint32_t ambient;
    uint32_t emissive;
    uint32_t specular;
    float power;
    // Applied through SetTwoSided before the render states are written, because that call changes
    // states this table also sets.
    bool twoSided;
    bool unbatched;
    // The factor behind the modulate decides the brightness. Texture 0.5 times light 0.5 gives
    // 0.25 with M, 0.5 with M2 and 1.0 with M4, and results above 1 are clamped.
    uint32_t colorOp0;
    // Normally the texture. The one row without a texture takes the texture factor instead, whose
    // alpha 0x80 makes it about half transparent.
    uint32_t alphaArg2_0;
    // When this is null, or the screen is too small for reflections, stage 1 is left as a new
    // material has it and the three fields below are not read.
    const char* reflection; // the texture of the sphere-mapped stage 1, or null
    uint32_t reflectionColorOp;
    uint32_t reflectionAlphaOp;
    // When false, the first alpha argument of stage 1 stays as a new material sets it, instead of
    // taking the alpha that stage 0 produced.
    bool reflectionAlphaFromCurrent;
};

// Short names that keep each row of the table on one line. SEL passes its first argument through
// unchanged, and BFA mixes both arguments by the alpha of the texture factor.
const uint32_t M = D3DTOP_MODULATE;
const uint32_t M2 = D3DTOP_MODULATE2X;
const uint32_t M4 = D3DTOP_MODULATE4X;
const uint32_t BFA = D3DTOP_BLENDFACTORALPHA;
const uint32_t SEL = D3DTOP_SELECTARG1;
const uint32_t TEX = D3DTA_TEXTURE;
const uint32_t INV = D3DBLEND_INVSRCALPHA;
const uint32_t ONE = D3DBLEND_ONE;
const uint32_t W = 0xFFFFFFFFu;
const uint32_t GREY = 0xFF808080u;
const uint32_t AMB = 0xFF404040u;
const char* const R1 = "glass_reflection_01";
const char* const R2 = "glass_reflection_02";

// in order of creation
const cBuiltin s_Builtins[] = {
    // clang-format off
    // name                               L  Z  ZW AB dest ref tfactor      wrap diffuse     ambient      emissive     specular     power  2side unb  op0 aarg2 reflection
    {"SYSTEM/default",                    0, 1, 1, 0, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blended",                    0, 1, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blendedgui",                 0, 1, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, true,  M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blendedguiwrap",             0, 1, 0, 1, INV, 1, W,           true,  GREY,       AMB,         0,           0,           100.0f, false, true,  M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/a_blended",                  0, 1, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/xblended",                   0, 1, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/xblendedlighted",            1, 1, 0, 1, INV, 1, W,           false, W,          AMB,         0,           0,           100.0f, false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/b_creek_01",                 1, 1, 0, 1, INV, 1, W,           true,  W,          AMB,         0,           0,           100.0f, false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/yblended",                   0, 1, 1, 1, INV, 64, W,          false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/yblendednormal",             0, 1, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/zblended",                   0, 0, 0, 1, INV, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, false, false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/yblendednotexture",          1, 1, 0, 1, INV, 1, 0x80FFFFFFu, false, W,          0xFF101010u, 0,           0,           100.0f, false, false, M4, D3DTA_TFACTOR, nullptr, 0, 0, false},
    {"SYSTEM/xadditive",                  0, 1, 0, 1, ONE, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, true,  false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/zadditive",                  0, 1, 0, 1, ONE, 1, W,           false, GREY,       AMB,         0,           0,           100.0f, true,  false, M, TEX, nullptr, 0, 0, false},
    {"SYSTEM/lighted",                    1, 1, 1, 0, INV, 1, W,           false, W,          0xFF303030u, 0,           0,           100.0f, false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/lightedwrap",                1, 1, 1, 0, INV, 1, W,           true,  W,          0xFF303030u, 0,           0,           100.0f, false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/a_conveyor_01",              1, 1, 1, 0, INV, 1, W,           true,  W,          0xFF303030u, 0,           0,           100.0f, false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/lightedbright",              1, 1, 1, 0, INV, 1, W,           false, W,          AMB,         0,           0,           50.0f,  false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/lightedbright_red",          1, 1, 1, 0, INV, 1, W,           false, W,          AMB,         0xFF040100u, 0,           50.0f,  false, false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blendedlighted",             1, 1, 1, 1, INV, 64, W,          false, W,          AMB,         0,           0,           100.0f, true,  false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blendedlightedbright",       1, 1, 1, 1, INV, 64, W,          false, W,          0xFF202020u, 0,           0,           50.0f,  true,  false, M4, TEX, nullptr, 0, 0, false},
    {"SYSTEM/a_metal_01",                 1, 1, 1, 0, INV, 1, 0xB0FFFFFFu, false, W,          AMB,         0,           0,           100.0f, false, false, M, TEX, R1, D3DTOP_ADD, SEL, true},
    {"SYSTEM/a_metal_02",                 1, 1, 1, 0, INV, 1, 0xB0FFFFFFu, false, W,          AMB,         0,           0xFF101010u, 100.0f, false, false, M2, TEX, R2, BFA, BFA, true},
    {"SYSTEM/a_plastic_01",               1, 1, 1, 0, INV, 1, 0xD0FFFFFFu, false, W,          AMB,         0,           0,           100.0f, false, false, M2, TEX, R2, BFA, BFA, true},
    {"SYSTEM/a_metal_03",                 1, 1, 1, 0, INV, 1, 0x80FFFFFFu, false, W,          0xFF606060u, 0,           0xFF202020u, 50.0f,  false, false, M2, TEX, R1, M4, BFA, true},
    {"SYSTEM/b_metal_03",                 1, 1, 1, 1, INV, 1, 0x80FFFFFFu, false, W,          0xFF606060u, 0,           0xFF202020u, 50.0f,  true,  false, M2, TEX, R1, M4, SEL, true},
    {"SYSTEM/z_metal_03",                 1, 1, 1, 1, INV, 1, 0x80FFFFFFu, false, W,          0xFF606060u, 0,           0xFF202020u, 50.0f,  true,  false, M2, TEX, R1, M4, SEL, true},
    {"SYSTEM/a_glass_01",                 1, 1, 1, 0, INV, 1, 0x80FFFFFFu, false, W,          AMB,         0,           0xFF202020u, 50.0f,  false, false, M2, TEX, R2, M2, BFA, true},
    {"SYSTEM/a_glass_02",                 1, 1, 0, 1, INV, 1, 0x80FFFFFFu, false, W,          AMB,         0,           0xFF202020u, 50.0f,  true,  false, M2, TEX, R2, M2, BFA, true},
    {"SYSTEM/x_glass_01",                 1, 1, 0, 1, INV, 1, W,           false, W,          AMB,         0,           0xFF202020u, 50.0f,  true,  false, M2, TEX, R2, M2, M, false},
    {"SYSTEM/blendedlightedbright_red",   1, 1, 1, 1, INV, 64, W,          false, W,          AMB,         0xFF040100u, 0,           50.0f,  true,  false, M2, TEX, nullptr, 0, 0, false},
    {"SYSTEM/blendedlightedambient",      1, 1, 1, 1, INV, 64, W,          false, 0xFF020202u, 0xFF909090u, 0,          0,           100.0f, true,  false, M2, TEX, nullptr, 0, 0, false},
    // clang-format on
};

// Each pair holds the name the texture is filed under, then its image file. LoadImage takes them
// the other way round.
const char* const s_BrandLogos[][2] = {
    {"brandlogo1", "branding\\splash1.jpg"},
    {"brandlogo2", "branding\\splash2.jpg"},
    {"brandlogo3", "branding\\splash3.jpg"},
};

// The comparison is case sensitive and covers the seven characters of the prefix. The length test
// comes first, so a shorter name is turned down without being compared.
bool HasSystemPrefix(const cString& name)
{
    return name.GetLength() >= 7 && std::strncmp(name.CStr(), kSystemPrefix, 7) == 0;
}

// a size argument truncated toward zero; what no int can hold is no size
int SizeOf(float value)
{
    // The test is written as a negation so that NaN, which fails both comparisons, also gives 0.
    // Converting a float outside the range of int is undefined in C++, so the check has to precede
    // the cast. 256.9 becomes 256 and 3e9 becomes 0.
    if (!(value > -2147483648.0f && value < 2147483647.0f)) return 0;
    return int(value);
}

// every slot access of a model grows its slots: an entry's slot is looked at only while it exists
bool HasSlot(cModel* model, int slot)
{
    return model && slot >= 0 && slot < model->GetSlotCount();
}

// Takes this very object out of a typed list. The list finds it by its name; a resource renamed behind the
// list's back (a script's "setproperty Name") is found by identity and the list is rebuilt in order.
void RemoveFiled(cNamedList& list, cSearchable* object)
{
    // For an object filed as "a" and renamed "z", this looks under "z" and misses. The scan below
    // then finds the pointer still in the list, and the slow path takes over.
    list.Remove(object);
    bool stale = false;
    for (int i = 0; i < list.GetCount() && !stale; i++)
        stale = list[i] == object;
    // Usually the object is gone by now and the list needs no rebuilding.
    if (!stale) return;
    cArray<cSearchable*> rest;
    for (int i = 0; i < list.GetCount(); i++)
        if (list[i] != object) rest.Add(list[i]);
    // Refilling through AddUnique files each entry by its present name, so the order that the
    // lookups depend on is restored as well.
    list.RemoveAll();
    for (int i = 0; i < rest.GetCount(); i++)
        list.AddUnique(rest[i]);
}

} // namespace

// The type has to be set before RegisterCommands, which asks the interpreter whether that type is
// known. The lock is created here because every later access to the lists enters it.
cResourceManager::cResourceManager() : initialised(false), shutDown(false)
{
    name = "ResourceManager";
    type = "RESOURCEMANAGER";
    InitializeCriticalSection(&listLock);
    RegisterCommands();
}

// Shutdown does nothing unless the built-in set was made, so the same steps are repeated here for
// whatever else is filed; on empty lists they have no effect. Materials go before textures because
// DestroyAllTextures skips a texture that a living material owns. The lock is deleted last, since
// each of these calls enters it.
cResourceManager::~cResourceManager()
{
    if (initialised) Shutdown();
    // what was made outside a set-up (tests, a failed one) goes too
    DestroyAllMaterials(true);
    DeleteUnfiledMaterials();
    DestroyAllTextures();
    DespawnAll();
    DeleteCriticalSection(&listLock);
}

// Commands belong to the type, not to one instance: if the type is registered already, nothing is
// added a second time. Without an interpreter the manager still works, only without script
// commands.
void cResourceManager::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
    for (const auto& constant : s_Constants)
        interpreter->AddConstant(this, constant.value, constant.word);
}

// ---- materials ------------------------------------------------------------------------------------------

cMaterial* cResourceManager::GetMaterial(const cString& materialName, bool load)
{
    {
        cListLock hold(this);
        // A material found here is returned as it stands; only one that had to be loaded gets its
        // managed mark set below.
        if (cMaterial* material = static_cast<cMaterial*>(materials.Find(materialName))) return material;
    }
    if (!load) return nullptr;
    // the script runs without the lock: its lines take it themselves
    LoadMaterial(materialName);
    cListLock hold(this);
    // The lookup is by the name asked for. The result is null when there was no file, and also
    // when the script destroyed its material or gave it another name.
    cMaterial* material = static_cast<cMaterial*>(materials.Find(materialName));
    if (material) material->SetManaged(true);
    return material;
}

// Creates an empty material and lets its script fill it in, with the material as the module the
// script's lines act on. The name test comes before the file is touched, so a taken name costs no
// disk access.
void cResourceManager::LoadMaterial(const cString& materialName)
{
    cInterpreter* interpreter = cInterpreter::Get();
    // Running the script makes another module current. The caller may itself be a script in
    // progress, so the module it was working on is put back afterwards.
    cModule* remembered = interpreter ? interpreter->GetCurrentModule() : nullptr;
    {
        cListLock hold(this);
        if (materials.Find(materialName))
        {
            Log("Cannot load material '" + materialName + "'. Name already exists.", 3);
            return;
        }
    }
    cFileSystem* fileSystem = cFileSystem::GetFileSystem();
    cFS_File* file = fileSystem ? fileSystem->Open("Materials/" + materialName + ".vsc") : nullptr;
    // The file is opened to prove that the script exists before a material is made for it; RunFile
    // gets the path without the extension. A handle that was opened is closed on this path too.
    if (!file || !file->Exists())
    {
        Log("Material '" + materialName + "' not found.", 3);
        if (file) fileSystem->Close(file);
        return;
    }
    cMaterial* material = CreateMaterial(materialName);
    if (material && interpreter)
    {
        {
            cListLock hold(this);
            // While the material is in this list, AdoptLocalName can recognise textures named
            // after it. Scripts may load further materials, so the list can hold several at once,
            // the innermost last.
            scriptMaterials.Add(material);
        }
        interpreter->RunFile("Materials/" + materialName, material);
        interpreter->SetCurrentModule(remembered);
        cListLock hold(this);
        scriptMaterials.RemoveValue(material);
        // the script may have destroyed its own material: only one still filed is looked at again
        bool filed = false;
        // Only the pointer values are compared, because the material may be deleted by now and
        // reading its name would touch freed memory.
        for (int i = 0; i < materials.GetCount() && !filed; i++)
            filed = materials[i] == material;
        // a script that renamed its material leaves it filed under the new name, in order
        if (filed && !(material->GetName() == materialName))
        {
            // Taking it out and adding it again moves the entry to where its new name sorts. Left
            // at its old place, a lookup by the new name could miss it.
            RemoveFiled(materials, material);
            materials.AddUnique(material);
        }
    }
    fileSystem->Close(file);
}

cMaterial* cResourceManager::CreateMaterial(const cString& materialName)
{
    cMaterial* material = nullptr;
    {
        // The name test and the filing happen under one hold of the lock, so no other thread can
        // take the name in between. AddMaterial enters the lock again, which a critical section
        // allows on the same thread.
        cListLock hold(this);
        if (materials.Find(materialName))
        {
            Log("Cannot create material '" + materialName + "'. Name already exists.", 3);
            return nullptr;
        }
        material = NEW cMaterial;
        AddMaterial(material, materialName);
    }
    return material;
}

// Takes a finished material under a name and becomes its parent. A material that is managed
// already is left alone. If the name is taken, the material ends up unmanaged and out of the
// material list but still a child, and DeleteUnfiledMaterials deletes it later.
void cResourceManager::AddMaterial(cMaterial* material, const cString& materialName)
{
    if (!material || material->IsManaged()) return;
    cListLock hold(this);
    // The name is set before the material enters the list, which sorts and finds its entries by
    // it.
    material->cSearchable::SetName(materialName);
    material->SetManaged(true);
    material->GetAllocations().Clear();
    if (materials.Find(materialName))
    {
        ::Log("ResourceManager: Cannot add material '" + materialName + "'. Name already exists.", 0, "", "");
        Log("Cannot add material '" + materialName + "'. Name already exists.", 3);
        material->SetManaged(false);
    }
    else
    {
        materials.AddUnique(material);
        // FileChild returning true means the name is held in the child list and the parent has
        // been set already, so Attach must not follow.
        if (FileChild(material)) return;
    }
    material->Attach(this);
}

// Takes a managed material out of every list and deletes it; true means the pointer is dead.
// Without force, a material that a model slot still uses is refused. With force, those slots
// release it first.
bool cResourceManager::DestroyMaterialObject(cMaterial* material, bool force)
{
    if (!material) return false;
    cListLock hold(this);
    if (!material->IsManaged())
    {
        Log("Cannot destroy material '" + material->GetName() + "'. Not managed.", 2);
        return false;
    }
    if (material->GetAllocations().GetCount() > 0)
    {
        if (!force)
        {
            Log("Cannot destroy material '" + material->GetName() + "'. Still allocated.", 3);
            return false;
        }
        Log("Material '" + material->GetName() + "' still allocated. Destroying by force.", 2);
        // This comes while the material is still marked managed, because ReleaseMaterial turns
        // down an unmanaged one.
        DetachMaterialUsers(material);
    }
    // The lists find the material by its name, so it leaves both of them before it is deleted.
    LeaveChildList(material);
    RemoveFiled(materials, material);
    material->SetManaged(false);
    // the textures on its stages must not keep an entry for a material that is gone
    for (int stage = 0; stage < cMaterial::kStageCount; stage++)
        material->ClearStage(stage);
    scriptMaterials.RemoveValue(material); // its own script may be the one destroying it
    delete material;
    return true;
}

bool cResourceManager::DestroyMaterial(const cString& materialName, bool force)
{
    cListLock hold(this);
    cMaterial* material = static_cast<cMaterial*>(materials.Find(materialName));
    if (!material)
    {
        Log("Cannot destroy material '" + materialName + "'. Material not found.", 2);
        return false;
    }
    return DestroyMaterialObject(material, force);
}

void cResourceManager::DestroyAllMaterials(bool force)
{
    cListLock hold(this);
    int i = 0;
    // A destroyed material closes the gap in the list, so the index moves on only after a refusal.
    // With A, B, C and B in use: A goes, B is refused and the index becomes 1, C goes, and the
    // loop ends with B left.
    while (i < materials.GetCount())
        if (!DestroyMaterialObject(static_cast<cMaterial*>(materials[i]), force)) i++;
}

// a material handed over under a taken name stays a child of this manager, unmanaged: it goes with the rest
void cResourceManager::DeleteUnfiledMaterials()
{
    cListLock hold(this);
    // Counting down keeps the indices still to be visited valid while children are removed.
    for (int i = GetChildCount() - 1; i >= 0; i--)
    {
        cModule* child = GetChild(i);
        // The type is tested before the cast, since textures and other modules share the child
        // list. Managed materials are left to DestroyAllMaterials, which also takes them out of
        // the material list.
        if (child->GetType() != "MATERIAL" || static_cast<cMaterial*>(child)->IsManaged()) continue;
        RemoveChild(child);
        cMaterial* material = static_cast<cMaterial*>(child);
        for (int stage = 0; stage < cMaterial::kStageCount; stage++)
            material->ClearStage(stage);
        DetachMaterialUsers(material);
        delete material;
    }
}

// the models whose slots still draw with the material let go of it, so none keeps a dead pointer
void cResourceManager::DetachMaterialUsers(cMaterial* material)
{
    // The loop below works on a copy, so it stays correct if releasing a slot removes entries from
    // the material's own list, as ReleaseMaterial does.
    cArray<MaterialAllocation> users;
    cArray<MaterialAllocation>& allocations = material->GetAllocations();
    for (int i = 0; i < allocations.GetCount(); i++)
        users.Add(allocations[i]);
    // An entry can be out of date: the slot may no longer exist or may show another material by
    // now. Such a slot is left as it is.
    for (int i = 0; i < users.GetCount(); i++)
        if (HasSlot(users[i].model, users[i].slot) &&
            users[i].model->GetSlotMaterial(users[i].slot) == material)
            users[i].model->ReleaseSlotMaterial(users[i].slot);
    allocations.Clear();
}

// ---- textures -------------------------------------------------------------------------------------------

cTexture* cResourceManager::GetTexture(const cString& textureName, bool load)
{
    {
        cListLock hold(this);
        if (cTexture* texture = static_cast<cTexture*>(textures.Find(textureName))) return texture;
    }
    if (!load) return nullptr;
    LoadTexture(textureName, textureName, TEXTUREKIND_MIPMAPPED, false);
    cListLock hold(this);
    cTexture* texture = static_cast<cTexture*>(textures.Find(textureName));
    if (texture) texture->SetManaged(true);
    return texture;
}

cTexture* cResourceManager::LoadTexture(const cString& textureName, const cString& fileName, TextureKind kind,
                                        bool withChannels)
{
    {
        // a texture that is filed already takes the new content in place: whoever points at it still can
        cListLock hold(this);
        if (cTexture* existing = static_cast<cTexture*>(textures.Find(textureName)))
        {
            // The object stays the same and only its content is replaced, so the stages and slots
            // that hold the pointer need no update.
            existing->Release();
            existing->LoadVtx(fileName, textureName, kind, withChannels);
            return existing;
        }
    }
    // a new one is read outside the lock; a missing or damaged file still gives the texture, empty
    cTexture* texture = NEW cTexture;
    texture->LoadVtx(fileName, textureName, kind, withChannels);
    // The lock was free during the read, so the name has to be looked up once more before filing.
    // Otherwise two threads loading the same name could each try to file their own texture.
    cListLock hold(this);
    if (cTexture* existing = static_cast<cTexture*>(textures.Find(textureName)))
    {
        // the other thread filed the name meanwhile: the content goes into that one
        delete texture;
        existing->Release();
        existing->LoadVtx(fileName, textureName, kind, withChannels);
        return existing;
    }
    return FileTexture(texture, textureName);
}

cTexture* cResourceManager::LoadTexture(const cString& textureName, TextureKind kind, bool withChannels)
{
    return LoadTexture(textureName, textureName, kind, withChannels);
}

cTexture* cResourceManager::CreateTexture(const cString& textureName, int width, int height,
                                          TextureFormat format, TextureKind kind, bool withChannels)
{
    cListLock hold(this);
    if (cTexture* existing = static_cast<cTexture*>(textures.Find(textureName)))
    {
        // a stage that shows it keeps showing it: one that was prepared is prepared again
        bool wasPrepared = existing->IsPrepared();
        existing->Release();
        existing->Create(textureName, format, width, height, kind, withChannels);
        if (wasPrepared && kind != TEXTUREKIND_TEMPORARY) existing->Prepare();
        return existing;
    }
    // A new texture is filed but not prepared here; only a remade one that was prepared before
    // gets that done for it.
    cTexture* texture = NEW cTexture;
    texture->Create(textureName, format, width, height, kind, withChannels);
    return FileTexture(texture, textureName);
}

cTexture* cResourceManager::FileTexture(cTexture* texture, const cString& textureName)
{
    // The name comes first because both the texture list and the child list are keyed by it.
    texture->cSearchable::SetName(textureName);
    textures.AddUnique(texture);
    if (!FileChild(texture)) texture->Attach(this);
    return texture;
}

// Materials and textures share the child list, whose names are unique: a resource filed under a name that
// a resource of the other kind holds there keeps its name (its list knows it by that name) and stays out
// of the child list, with the manager as its parent all the same. True when that is the case.
bool cResourceManager::FileChild(cModule* resource)
{
    // Either the name is free or the resource is already the one listed, and then the caller
    // attaches it as usual. In the remaining case only the parent pointer is set.
    cModule* holder = FindChild(resource->GetName());
    if (!holder || holder == resource) return false;
    Log("'" + resource->GetName() + "' is not listed among this module's children: a " +
            (holder->GetType() == "MATERIAL" ? "material" : "resource") + " holds that name.",
        2);
    resource->SetParent(this);
    return true;
}

void cResourceManager::LeaveChildList(cModule* resource)
{
    // The place has to be empty before another resource is attached, because names in the child
    // list are unique.
    RemoveChild(resource);
    // a resource of the other kind that was kept out under the same name takes the place it leaves
    const cString& resourceName = resource->GetName();
    cModule* other = static_cast<cModule*>(materials.Find(resourceName));
    // The resource is usually still in its own list at this point, so the first search may return
    // the resource itself. That counts as no match and the textures are tried. If a material "x"
    // leaves, a texture "x" that was kept out becomes the child.
    if (!other || other == resource) other = static_cast<cModule*>(textures.Find(resourceName));
    if (other && other != resource && other->GetParent() == this && !FindChild(resourceName))
        other->Attach(this);
}

bool cResourceManager::IsLocalTexture(cTexture* texture) const
{
    cArray<TextureMaterialAllocation>& users = texture->GetMaterialAllocations();
    // A negative stage marks an entry of ownership, not of display: the material holds the texture
    // as its local one without that entry naming a stage.
    for (int i = 0; i < users.GetCount(); i++)
        if (users[i].stage < 0 && users[i].material) return true;
    return false;
}

// nobody may point at a texture once it is gone: stages of materials and model slots let go of it first
void cResourceManager::DetachTextureUsers(cTexture* texture)
{
    cArray<TextureMaterialAllocation>& materialUsers = texture->GetMaterialAllocations();
    for (int i = 0; i < materialUsers.GetCount(); i++)
    {
        cMaterial* material = materialUsers[i].material;
        int stage = materialUsers[i].stage;
        // The stage is cleared only if it still shows this texture, so one that has been given
        // another texture since keeps it.
        if (material && material->GetStageTexture(stage) == texture)
            material->SetStageTexture(stage, nullptr);
    }
    materialUsers.Clear();

    cArray<TextureModelAllocation> modelUsers;
    // Copied first, for the same reason as in DetachMaterialUsers: a release that reaches
    // ReleaseTexture takes entries out of the original list.
    for (int i = 0; i < texture->GetModelAllocations().GetCount(); i++)
        modelUsers.Add(texture->GetModelAllocations()[i]);
    for (int i = 0; i < modelUsers.GetCount(); i++)
    {
        const TextureModelAllocation& user = modelUsers[i];
        if (HasSlot(user.model, user.slot) && user.model->GetSlotTexture(user.slot, user.stage) == texture)
            user.model->ReleaseSlotTexture(user.slot, user.stage);
    }
    texture->GetModelAllocations().Clear();

    // and the slots that show it without an allocation (it was not loaded by name)
    cArray<TextureModelAllocation> slotUsers;
    for (int i = 0; i < texture->GetSlotUsers().GetCount(); i++)
        slotUsers.Add(texture->GetSlotUsers()[i]);
    for (int i = 0; i < slotUsers.GetCount(); i++)
    {
        const TextureModelAllocation& user = slotUsers[i];
        if (HasSlot(user.model, user.slot) && user.model->GetSlotTexture(user.slot, user.stage) == texture)
            user.model->ReleaseSlotTexture(user.slot, user.stage);
    }
    texture->GetSlotUsers().Clear();
}

void cResourceManager::DeleteTexture(cTexture* texture)
{
    // Users are detached while the texture is whole, and both lists are left while its name can
    // still be read. The delete has to come last.
    DetachTextureUsers(texture);
    LeaveChildList(texture);
    RemoveFiled(textures, texture);
    delete texture;
}

// The way in by name, which a script uses: a texture that a material owns is refused, and an
// unknown name is passed over without a message.
void cResourceManager::DestroyTexture(const cString& textureName)
{
    cListLock hold(this);
    cTexture* texture = static_cast<cTexture*>(textures.Find(textureName));
    if (!texture) return;
    if (IsLocalTexture(texture))
    {
        Log("Cannot destroy texture '" + textureName + "'. It belongs to a material.", 3);
        return;
    }
    DeleteTexture(texture);
}

// Unlike DestroyTexture, this makes no test for a material's ownership, so the owner itself can
// have its texture removed.
void cResourceManager::DestroyTextureObject(cTexture* texture)
{
    if (!texture) return;
    cListLock hold(this);
    DeleteTexture(texture);
}

void cResourceManager::DestroyAllTextures()
{
    cListLock hold(this);
    // from the last one; a living material's own textures die with it
    int i = textures.GetCount() - 1;
    while (i >= 0)
    {
        cTexture* texture = static_cast<cTexture*>(textures[i]);
        if (!IsLocalTexture(texture)) DeleteTexture(texture);
        // After a deletion the list may be shorter than the index, so it is clamped to the last
        // entry. With three textures, deleting number 2 leaves two and continues at 1; skipping
        // number 2 also continues at 1.
        i = i < textures.GetCount() ? i - 1 : textures.GetCount() - 1;
    }
}

// Materials go first: clearing their stages removes their entries on textures, so a texture that
// only an unused material showed becomes free in time for the second loop.
void cResourceManager::DestroyUnused()
{
    cListLock hold(this);
    // The index is advanced in the body, because a deletion moves the next entry into the current
    // place.
    for (int i = 0; i < materials.GetCount();)
    {
        cMaterial* material = static_cast<cMaterial*>(materials[i]);
        if (material->GetAllocations().GetCount() == 0 && !HasSystemPrefix(material->GetName()) &&
            DestroyMaterialObject(material, false))
            continue;
        i++;
    }

    // a texture a model slot shows without having allocated it (not loaded by name) is still in use
    for (int i = 0; i < textures.GetCount();)
    {
        cTexture* texture = static_cast<cTexture*>(textures[i]);
        // Four things hold a texture: an allocation by a model slot, an entry by a material, a
        // slot that merely shows it, and the keep mark, which the brand logos carry.
        bool held = texture->GetModelAllocations().GetCount() > 0 ||
                    texture->GetMaterialAllocations().GetCount() > 0 ||
                    texture->GetSlotUsers().GetCount() > 0 || texture->IsKept();
        if (held)
        {
            i++;
            continue;
        }
        DeleteTexture(texture);
    }
}

// ---- allocations ----------------------------------------------------------------------------------------

cMaterial* cResourceManager::AllocateMaterial(cModel* model, int slot, cMaterial* material)
{
    if (!material) return nullptr;
    cListLock hold(this);
    if (!material->IsManaged())
    {
        Log("Cannot allocate material '" + material->GetName() + "'. Not managed.", 3);
        return nullptr;
    }
    material->GetAllocations().Add(MaterialAllocation{model, slot});
    return material;
}

void cResourceManager::ReleaseMaterial(cMaterial* material, cModel* model, int slot)
{
    if (!material) return;
    cListLock hold(this);
    if (!material->IsManaged())
    {
        Log("Cannot release material '" + material->GetName() + "'. Not managed.", 3);
        return;
    }
    // Entries are matched by value, so the model and slot must be those given when allocating. A
    // mismatch removes nothing and is only logged.
    if (material->GetAllocations().RemoveValue(MaterialAllocation{model, slot}) == 0)
        Log("Releasing non-allocated material '" + material->GetName() + "'.", 3);
}

cTexture* cResourceManager::AllocateTexture(cModel* model, int slot, int stage, cTexture* texture)
{
    if (!texture) return nullptr;
    cListLock hold(this);
    if (!texture->IsManaged())
    {
        Log("Cannot allocate texture '" + texture->GetName() + "'. Not managed.", 3);
        return nullptr;
    }
    // The stage belongs to the entry, because one slot can override several stages of its material
    // with different textures.
    texture->GetModelAllocations().Add(TextureModelAllocation{model, slot, stage});
    return texture;
}

void cResourceManager::ReleaseTexture(cTexture* texture, cModel* model, int slot, int stage)
{
    if (!texture) return;
    cListLock hold(this);
    if (!texture->IsManaged())
    {
        Log("Cannot release texture '" + texture->GetName() + "'. Not managed.", 3);
        return;
    }
    if (texture->GetModelAllocations().RemoveValue(TextureModelAllocation{model, slot, stage}) == 0)
        Log("Releasing non-allocated texture '" + texture->GetName() + "'.", 3);
}

// For slots that show a texture without an allocation. A slot is listed once however often it is
// added, so a single RemoveSlotUser is enough. DestroyUnused and DetachTextureUsers rely on these
// entries.
void cResourceManager::AddSlotUser(cTexture* texture, cModel* model, int slot, int stage)
{
    if (!texture) return;
    cListLock hold(this);
    TextureModelAllocation user{model, slot, stage};
    if (texture->GetSlotUsers().Find(user) < 0) texture->GetSlotUsers().Add(user);
}

void cResourceManager::RemoveSlotUser(cTexture* texture, cModel* model, int slot, int stage)
{
    if (!texture) return;
    cListLock hold(this);
    // A missing entry is no error here, so a slot can call this without knowing whether it was
    // listed.
    texture->GetSlotUsers().RemoveValue(TextureModelAllocation{model, slot, stage});
}

// ---- device, editor, generators -------------------------------------------------------------------------

void cResourceManager::OnLostDevice()
{
    ForEachDeviceTexture(&cTexture::OnLostDevice);
}

void cResourceManager::OnResetDevice()
{
    ForEachDeviceTexture(&cTexture::Prepare);
}

void cResourceManager::ForEachDeviceTexture(void (cTexture::*call)())
{
    cListLock hold(this);
    for (int i = 0; i < textures.GetCount(); i++)
    {
        cTexture* texture = static_cast<cTexture*>(textures[i]);
        // Textures of other kinds are left out, so a lost device does not touch them.
        if (texture->GetKind() == TEXTUREKIND_DYNAMIC || texture->GetKind() == TEXTUREKIND_RENDERTARGET)
            (texture->*call)();
    }
}

// Sends the material names in list order, each followed by a line break. The text is put together
// under the lock and sent after it is released.
void cResourceManager::SendMaterialList()
{
    cOstra* application = GetApplication();
    if (!application) return;
    std::string list;
    {
        cListLock hold(this);
        for (int i = 0; i < materials.GetCount(); i++)
        {
            list += materials[i]->GetName().CStr();
            list += "\r\n";
        }
    }
    // the record holds only so much: whole names that fit go, and the rest is reported
    const size_t room = size_t(cOstra::kEditorBufferSize - cOstra::kEditorHeaderSize);
    if (list.size() > room)
    {
        // Searching back from room - 2 finds the last line break that ends within the space. With
        // room 6 and the names ab and cd, the 8 characters are cut after the first break at 2, so
        // 4 are kept and one name is reported.
        size_t cut = list.rfind("\r\n", room - 2);
        size_t kept = cut == std::string::npos ? 0 : cut + 2;
        size_t left = 0;
        // Each name ends with one line break, so counting the breaks behind the cut gives the
        // number of names lost. It has to be done before the resize drops them.
        for (size_t at = kept; (at = list.find("\r\n", at)) != std::string::npos; at += 2)
            left++;
        list.resize(kept);
        Log(cString("Material list too long for the editor; ") + cString::FromInt(int(left), 1) +
                " names left out.",
            2);
    }
    application->SendToEditor("materiallist", list.data(), int(list.size()));
}

// Finds the class by name and lets that prototype make the instance, so no generator type is named
// here. An unknown class gives null and a log line.
cTextureGenerator* cResourceManager::Spawn(const cString& instanceName, const cString& className)
{
    cTextureGenerator* prototype = nullptr;
    {
        cListLock hold(this);
        prototype = static_cast<cTextureGenerator*>(generatorClasses.Find(className));
    }
    if (!prototype)
    {
        Log("ResourceManager: Cannot spawn generator. Generator class '" + className + "' not found.", 3);
        return nullptr;
    }
    // the caller keeps the instance: it is filed nowhere here
    return prototype->Spawn(instanceName);
}

void cResourceManager::Despawn(const cString& instanceName)
{
    cListLock hold(this);
    cModule* generator = static_cast<cModule*>(spawnedGenerators.Find(instanceName));
    if (!generator) return;
    // The generator leaves both lists before the delete, so neither keeps a pointer to it.
    RemoveChild(generator);
    RemoveFiled(spawnedGenerators, generator);
    delete generator;
}

void cResourceManager::DespawnAll()
{
    cListLock hold(this);
    while (spawnedGenerators.GetCount() > 0)
    {
        // Taking the last entry each time avoids an index that the removals would make invalid.
        cModule* generator = static_cast<cModule*>(spawnedGenerators[spawnedGenerators.GetCount() - 1]);
        RemoveChild(generator);
        RemoveFiled(spawnedGenerators, generator);
        delete generator;
    }
}

// ---- the built-in set -----------------------------------------------------------------------------------

void cResourceManager::CreateBuiltins()
{
    // A second call while the set exists does nothing. Shutdown clears the mark and does its own
    // work only when the mark is set, so the two calls form a pair.
    if (initialised) return;
    CreateBuiltinMaterials();
    LoadBrandLogos();
    Log("Initialized.", 0);
    initialised = true;
}

void cResourceManager::CreateBuiltinMaterials()
{
    cOstra* application = GetApplication();
    int screenWidth = application ? application->GetScreenWidth() : 0;
    // A width of 0 means that no application or no size is known yet, and then reflections are
    // kept.
    bool reflections = screenWidth == 0 || screenWidth > kLargestScreenWithoutReflections;

    for (const cBuiltin& look : s_Builtins)
    {
        cMaterial* material = NEW cMaterial;
        if (look.twoSided) material->SetTwoSided(true);
        if (look.unbatched) material->SetUnbatched();
        // the table gives every state, so what SetTwoSided changed is put back where the look wants it
        RenderStateBlock& states = material->GetRenderStates();
        // A state missing from the table, such as the source blend factor, keeps the value a new
        // material has.
        states.lighting = look.lighting;
        states.zEnable = look.zEnable;
        states.zWriteEnable = look.zWriteEnable;
        states.alphaBlendEnable = look.alphaBlendEnable;
        states.destBlend = look.destBlend;
        states.alphaRef = look.alphaRef;
        states.textureFactor = look.textureFactor;
        if (look.wrap) states.addressU = states.addressV = D3DTADDRESS_WRAP;
        material->SetColours(
            MaterialColours{look.diffuse, look.ambient, look.emissive, look.specular, look.power});
        material->GetStage(0).colorOp = look.colorOp0;
        material->GetStage(0).alphaArg2 = look.alphaArg2_0;

        if (look.reflection && reflections)
        {
            cTexture* texture = GetTexture(look.reflection, true);
            if (texture)
            {
                texture->Prepare();
                cListLock hold(this);
                // The entry on the texture and the pointer on the stage belong together:
                // DetachTextureUsers finds the stage through the entry when the texture is
                // destroyed.
                texture->GetMaterialAllocations().Add(TextureMaterialAllocation{material, kReflectionStage});
                material->SetStageTexture(kReflectionStage, texture);
            }
            TextureStage& stage = material->GetStage(kReflectionStage);
            // The device derives the coordinates from the view-space normal and position, so the
            // models need no second set and the reflection shifts with the camera.
            stage.texCoordIndex = D3DTSS_TCI_SPHEREMAP;
            stage.colorOp = look.reflectionColorOp;
            // The first argument is what stage 0 produced. With BFA and a factor alpha of 0xD0, or
            // 208 of 255, the base keeps about 0.82 and the other argument gets 0.18.
            stage.colorArg1 = D3DTA_CURRENT;
            stage.alphaOp = look.reflectionAlphaOp;
            if (look.reflectionAlphaFromCurrent) stage.alphaArg1 = D3DTA_CURRENT;
        }
        // Filed only when every state is set, so a lookup from another thread cannot find a
        // half-made look.
        AddMaterial(material, look.name);
    }
}

void cResourceManager::LoadBrandLogos()
{
    int number = 1;
    for (const auto& logo : s_BrandLogos)
    {
        // The number counts rows of the table, not successes, so it still matches after an image
        // that failed to load.
        Log(cString("Loading brand logo ") + cString::FromInt(number++, 1) + ".", 0);
        cTexture* texture = NEW cTexture;
        if (!texture->LoadImage(logo[1], logo[0]))
        {
            // The texture is not in any list yet, so deleting it is all the cleaning up a failed
            // image needs.
            delete texture;
            continue;
        }
        // the menus show the logos long after the first world load: they are kept
        texture->SetKeep();
        cListLock hold(this);
        texture->cSearchable::SetName(logo[0]);
        textures.AddUnique(texture);
    }
}

// Uses force, so materials that models still draw with are taken from their slots. Spawned
// generators are not touched here; the destructor removes those.
void cResourceManager::Shutdown()
{
    if (!initialised) return;
    DestroyAllMaterials(true);
    DeleteUnfiledMaterials();
    DestroyAllTextures();
    initialised = false;
    shutDown = true;
}

// ---- commands -------------------------------------------------------------------------------------------

// A material's script makes the material's own textures by naming them after it, material name + "/" + local
// name: such a texture becomes the material's local one (held by it, put on stages by AssignLocalToStage)
// before the command gives it its size or file. The same name typed anywhere else is a plain texture.
void cResourceManager::AdoptLocalName(const cString& textureName, TextureKind kind)
{
    std::string full = textureName.CStr();
    cMaterial* owner = nullptr;
    size_t cut = full.rfind('/');
    {
        cListLock hold(this);
        // Tries the longest prefix first. For "a/b/c" the owner may be "a/b" with the local name
        // "c", or failing that "a" with "b/c". A slash at the very front ends the search, as it
        // leaves no material name before it.
        while (cut != std::string::npos && cut > 0 && !owner)
        {
            cString prefix = full.substr(0, cut).c_str();
            // Runs from the last entry, so of several scripts in progress the one started most
            // recently is asked first.
            for (int i = scriptMaterials.GetCount() - 1; i >= 0 && !owner; i--)
                if (scriptMaterials[i]->GetName() == prefix) owner = scriptMaterials[i];
            if (!owner) cut = full.rfind('/', cut - 1);
        }
    }
    // Nothing is adopted when no running script owns the prefix, when the name ends in a slash and
    // leaves no local part, or when the texture is local already.
    if (!owner || cut + 1 >= full.size() || owner->GetLocalTextures().Find(textureName)) return;
    owner->CreateLocalTexture(full.substr(cut + 1).c_str(), kind);
}

// Looks only among the filed textures and never loads, so a mistyped name in a command gives a log
// line, not a new empty texture.
cTexture* cResourceManager::FindTextureForCommand(const cString& textureName)
{
    cTexture* texture = GetTexture(textureName, false);
    if (!texture) Log("'Texture '" + textureName + "' not found. ", 3);
    return texture;
}

void cResourceManager::OnCommand(cCommand* command)
{
    cInterpreter* interpreter = cInterpreter::Get();
    // These helpers turn a missing argument into an empty text or 0, so a case can read its
    // positions without checking the count.
    auto text = [&](int i)
    { return i < command->GetArgumentCount() ? command->GetArgument(i)->GetText() : cString(); };
    auto number = [&](int i)
    { return i < command->GetArgumentCount() ? command->GetArgument(i)->GetFloat() : 0.0f; };
    // Looks the word up among this type's constants. Without an interpreter the answer is -1.
    auto word = [&](int i) { return interpreter ? interpreter->FindConstant(this, text(i)) : -1; };

    switch (command->GetId())
    {
    case kLoadMaterial:
        LoadMaterial(text(0));
        break;
    case kCreateMaterial:
        CreateMaterial(text(0));
        break;
    case kDestroyMaterial:
        // Scripts destroy without force, so a material that models still draw with stays and the
        // refusal is logged.
        DestroyMaterial(text(0), false);
        break;
    case kDestroyAllMaterials:
        DestroyAllMaterials(false);
        break;
    case kCreateTexture:
    {
        int size = SizeOf(number(1));
        // a script's size is outside input: what the device cannot hold is not made at all
        int largest = int(cRenderer::GetCaps().maxTextureSize);
        // When the device limits have not been read, the largest size is 0 and only the lower
        // bound counts. With a limit of 4096, sizes 1 to 4096 pass and 4097 is refused.
        if (size < 1 || (largest > 0 && size > largest))
        {
            Log("Cannot create texture '" + text(0) + "'. Size " + cString::FromInt(size, 1) +
                    " out of range.",
                3);
            break;
        }
        // Adoption has to come first. CreateTexture then finds the name filed and remakes that
        // texture in place, so it still belongs to its material.
        AdoptLocalName(text(0), TextureKind(word(3)));
        CreateTexture(text(0), size, size, TextureFormat(word(2)), TextureKind(word(3)), number(4) != 0.0f);
        break;
    }
    case kLoadTexture:
        AdoptLocalName(text(0), TextureKind(word(1)));
        LoadTexture(text(0), text(0), TextureKind(word(1)), number(2) != 0.0f);
        break;
    case kCopyTexture:
    {
        cTexture* destination = FindTextureForCommand(text(0));
        cTexture* source = FindTextureForCommand(text(1));
        // Both names are looked up before this test, so if both are missing, both are reported.
        if (destination && source)
            destination->CopyFrom(source, TEXTURECHANNEL_ALL, TEXTURECHANNEL_ALL, word(2));
        break;
    }
    case kClearTexture:
        if (cTexture* texture = FindTextureForCommand(text(0)))
            texture->ClearTexture(uint32_t(command->GetArgument(1)->GetInt()));
        break;
    case kDestroyTexture:
        DestroyTexture(text(0));
        break;
    case kDestroyAllTextures:
        DestroyAllTextures();
        break;
    case kSpawn:
        Spawn(text(0), text(1));
        break;
    case kDespawn:
        Despawn(text(0));
        break;
    case kDespawnAll:
        DespawnAll();
        break;
    case kCopyChannel:
    {
        cTexture* destination = FindTextureForCommand(text(0));
        cTexture* source = FindTextureForCommand(text(2));
        // A script writes the destination and its channel first, then the source and its channel,
        // while CopyFrom wants the source channel before the other. "CopyChannel x g y r"
        // therefore passes r, then g.
        if (destination && source) destination->CopyFrom(source, word(3), word(1), word(4));
        break;
    }
    case kClearChannel:
        if (cTexture* texture = FindTextureForCommand(text(0))) texture->ClearChannel(word(1), number(2));
        break;
    default:
        break;
    }
}
