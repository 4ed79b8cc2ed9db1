/*
 * Builds, runs and tears down the garden, whose bodies are copies of prototypes held as children
 * of the world. CreateBodyClasses has to come before any spawn, SpawnPresets adds the standing
 * particle systems, jars and items, and OnWorldLoaded finishes the load and sets the flag that
 * makes Update treat the world as live. A frame applies posted changes, removes killed children,
 * runs whole fixed steps and then refreshes sounds, views and seed counts. Clear may run on a job
 * thread, so it waits for a running Update, and work for sounds and the HUD is posted under a lock
 * until the main thread picks it up.
 */
#include "world/cGameWorld.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/cProperty.h"
#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "editor/ceGrid.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "gui/cInterface.h"
#include "platform/time.h"
#include "render/cLayer.h"
#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "scene/cFoliage.h"
#include "scene/cpsFlow.h"
#include "scene/cpsGrains.h"
#include "screens/cGameInterface.h"
#include "world/cBodyWatcher.h"
#include "world/ceAnimated.h"
#include "world/ceBug.h"
#include "world/ceCamera.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceFoliageControl.h"
#include "world/ceItem.h"
#include "world/ceJar.h"
#include "world/ceLight.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceMouseRayCast.h"
#include "world/ceParticleHolder.h"
#include "world/ceStart.h"
#include "world/ceStatic.h"
#include "world/ceTextHolder.h"
#include "world/ceWayPoint.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <cstdlib>

namespace
{
// Set at the end of the constructor; the destructor clears it only if it still points at the world
// being destroyed.
cGameWorld* theWorld = nullptr;

// Ids of the world's own properties, from kFirstProperty on. UpdateProperty and CommitProperty
// hand ids they do not know to cBody.
enum WorldProperty
{
    kFogType = cGameWorld::kFirstProperty,
    kFogColor,
    kFogStart,
    kFogEnd,
    kOffset,
    kWidth,
    kHeight,
    kFlyHeight,
    kMaxCamDistance,
    kMinCamDistance,
    kMinAngle,
    kMaxYaw,
    kAmbientSfx,
    kAmbient2Sfx,
};

// Starts at 2 because 0 and 1 are the body's link commands, which RegisterCommands adds under this
// type word too.
enum WorldCommand
{
    kSpawnEntity = 2,
    kDespawnEntity = 3,
};

const float kMaxFrame = 0.2f;     // a longer frame adds no physics steps
const float kCreekScroll = 0.15f; // u per second
const int kClearPollMs = 100;
const uint32_t kUnplayableRetryMs = 1000; // between looks for an ambient sound that could not be played

bool IsType(const cModule* module, const char* typeWord)
{
    return module && module->GetType() == typeWord;
}

// Null for anything that is not a bug and for bugs that are no pests, so the click code can test
// and use the result in one go.
ceBug* AsPest(cBody* body)
{
    ceBug* bug = IsType(body, "BUG") ? dynamic_cast<ceBug*>(body) : nullptr;
    return bug && bug->IsPest() ? bug : nullptr;
}

// Eight digits and the end mark fit the buffer. Leading zeros are dropped, which does no harm:
// CommitProperty reads the text back as a hexadecimal number.
cString HexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return cString(text);
}

// The property is looked for first because items of other kinds may lack it. The module must not
// be null.
bool IsSeedItem(cModule* module)
{
    return module->HasProperty("ItemClass") && module->StringPropertyIs("ItemClass", "seed");
}

const float kPi = 3.14159265358979f;

struct cSizeKey
{
    float t, size;
};
struct cColourKey
{
    float t;
    uint32_t colour;
};

// the particle systems every garden has, found by name through their holders
struct cPreset
{
    const char* name;
    int particles;
    const char* texture;
    const char* material;
    std::initializer_list<cSizeKey> sizes;     // empty: the kind's own curve
    std::initializer_list<cColourKey> colours; // empty: the kind's own gradient
    float lifetime;                            // 0: the kind's own
    float fadeIn, fadeOut;                     // negative: the kind's own
    float spin;                                // negative: the kind's own
    int atlas;                                 // 0: the kind's own
    int field;
};

// Each row names its field itself, so the order of rows is free. The values follow the order of
// the members of cPreset, so a new member there needs a place in the rows. The row for kRain is
// the one that SpawnPresets builds as grains instead of a flow.
const cPreset kPresets[] = {
    // clang-format off
    {"ps_smoke", 1000, "Particles/sprites_smoke", "SYSTEM/yblendednormal", {{0, 5}, {0.2f, 12}, {1, 15}}, {},
     2.5f, 0.1f, 1.0f, kPi / 2, 2, cGameWorld::kSmoke},
    {"ps_projectilesmoke", 100, "Particles/sprites_fire_rain", "SYSTEM/xadditive", {{0, 0.5f}, {0.2f, 2}, {1, 3}},
     {}, 1.0f, 0.1f, 0.9f, 0, 2, cGameWorld::kProjectileSmoke},
    {"ps_spark", 500, "gui/main/drop_a_a", "SYSTEM/xadditive", {{0, 0.8f}, {0.5f, 2}, {1, 5}},
     {{0, 0x2F304050}, {0.7f, 0x1F80C0FF}, {1, 0x0FFFFFFF}}, 1.2f, -1, -1, -1, 0, cGameWorld::kSparks},
    {"ps_compost", 150, "Particles/sprites_compost", "SYSTEM/yblended", {{0, 2}, {0.5f, 3}, {1, 3}},
     {{0, 0xFF404040}, {0.7f, 0xFF808080}, {1, 0x0F404040}}, 1.5f, -1, -1, kPi / 4, 2, cGameWorld::kCompost},
    {"ps_gravityspark", 1000, "Particles/sprites_stars", "SYSTEM/xadditive", {{0, 0.5f}, {0.7f, 5}, {1, 3}},
     // clang-format on
     {{0, 0x4FFF0000},
      {0.18f, 0x6FFF0000},
      {0.2f, 0x8FFFFFFF},
      {0.25f, 0x40FF8000},
      {0.48f, 0x20FFCF80},
      {0.5f, 0x8FFFFFFF},
      {0.55f, 0x40FFFFFF},
      {0.78f, 0x20FFFFFF},
      {0.8f, 0x8FFFFFFF},
      {1, 0x00FFFFFF}},
     1.8f,
     -1,
     -1,
     kPi / 2,
     2,
     cGameWorld::kGravitySparks},
    {"ps_rainobject0",
     1500,
     "Particles/sprites_fire_rain",
     "SYSTEM/yblendednormal",
     {},
     {},
     0,
     -1,
     -1,
     -1,
     2,
     cGameWorld::kRain},
};

// Acceleration and wind of one particle field; OnWorldLoaded copies entry i into field i, so the
// table must keep the order of the field numbers.
struct cFieldSetting
{
    cVector3 acceleration, wind;
    float strength;
};
// in the order of the world's fields
const cFieldSetting kFieldSettings[cGameWorld::kFieldCount] = {
    {cVector3(0, 0, 0), cVector3(0, 0, 0), 0.85f}, {cVector3(0, 0, 8), cVector3(0, 0, 0), 0.4f},
    {cVector3(0, 0, 0), cVector3(0, 0, -1), 0.5f}, {cVector3(0, 0, 18), cVector3(0, 0, 0), 0.25f},
    {cVector3(0, 0, 8), cVector3(4, 5, 45), 0.3f}, {cVector3(0, 0, 18), cVector3(0, 0, 0), 0.25f},
};

// Fills the slots the model already has, so a model without slots needs EnsureSlots first. If the
// texture is not found the model keeps what it had.
void GiveTexture(cModel* model, const cString& textureName)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    cTexture* texture = resources ? resources->GetTexture(textureName, true) : nullptr;
    if (!texture) return;
    for (int i = 0; i < model->GetSlotCount(); i++)
        model->SetSlotTexture(i, texture, 0);
}

// the leading hexadecimal digits of a text; none gives 0
uint32_t LeadingHex(const cString& text)
{
    // Each digit shifts the value by 4 bits: "3Fx" gives 3 * 16 + 15 = 63 and stops at the x.
    // Beyond eight digits the upper ones are shifted out.
    uint32_t value = 0;
    for (const char* c = text.CStr(); c && std::isxdigit(static_cast<unsigned char>(*c)); c++)
        value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(*c))
                                          ? *c - '0'
                                          : std::tolower(static_cast<unsigned char>(*c)) - 'a' + 10);
    return value;
}

// The lengths are compared first, and two empty texts are equal without their pointers being
// touched.
bool SameText(const cString& a, const cString& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.CStr(), b.CStr(), size_t(a.GetLength())) == 0);
}

// Without an application or a job handler the answer is false, and the callers then act directly
// instead of posting.
bool OnJobThread()
{
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    return jobs && jobs->IsJobThread();
}
} // namespace

cGameWorld* GetGameWorld()
{
    return theWorld;
}

cGameWorld::cGameWorld()
    : step(0.01f), fogType(0), fogColor(0xFF000000u), fogStart(0), fogEnd(1000), offset(0, -50, 0),
      width(280), height(200), flyHeight(60), maxCamDistance(300), minCamDistance(150), minAngle(0.8975979f),
      maxYaw(1.5f), stepAccumulator(0), paused(false), editMode(false), menuMode(false), cameraView(0),
      seedHeldTime(0), pickedSeedType(-1), explosionLight(nullptr), projectileLight(nullptr),
      grassBody(nullptr), layer(nullptr), physicsWorld(nullptr), hud(nullptr), built(false), inUpdate(false),
      loaded(false), treeChanged(false), camera(nullptr), rayCast(nullptr), hovered(nullptr),
      walkingChildren(false), childBodiesAt(0), killScanKills(0), killScanChildren(0), postedHudMode(-1),
      postedHudFreeze(-1), creekMaterial("SYSTEM/b_creek_01"), creekFound(nullptr), creekFoundIn(nullptr),
      creekFoundAt(0), creekFoundNames(0)
{
    // Set before the registrations below, which use the type word to see whether its commands are
    // known already.
    type = "GAMEWORLD";
    cSearchable::SetName("GameWorld");
    SetVisible(true);
    for (cAmbientLoop& loop : ambient)
        loop = cAmbientLoop{0, 0, 0.5f, nullptr};
    for (float& count : seedCounts)
        count = 0;
    for (cBody*& jar : jars)
        jar = nullptr;

    hud = NEW cGameInterface();
    hud->SetEventHandler(this);
    hud->SetWidgetId(0);
    hud->SetFrozen(true); // nothing to show until a world is loaded
    if (cInterface* gui = cInterface::Get())
    {
        gui->AddObject(hud, hud->GetName());
        gui->SortRoots();
    }

    RegisterProperties();
    random = cRandom(GetTickCount());
    cInterpreter* interpreter = cInterpreter::Get();
    // Commands belong to the type word, not to one world, so a later world finds them registered
    // and skips this.
    if (interpreter && !interpreter->IsTypeRegistered(type)) RegisterCommands();
    theWorld = this;
}

// Release does nothing for a world that was not built, so the HUD made in the constructor is
// deleted here in that case. After a real release hud is null and the block is skipped.
cGameWorld::~cGameWorld()
{
    Release();
    if (hud)
    {
        if (cInterface* gui = cInterface::Get()) gui->RemoveObject(hud);
        delete hud;
        hud = nullptr;
    }
    lights.Clear();
    if (theWorld == this) theWorld = nullptr;
}

// The defaults for size, flying height and camera limits repeat those of the constructor, so
// change both together. The two sound properties are kept by pointer for Update, which reads their
// texts as the sound names.
void cGameWorld::RegisterProperties()
{
    RegisterProperty("FogType", kFogType, 0.0f, 0);
    RegisterStringProperty("FogColor", kFogColor, "ff000000", 0);
    RegisterProperty("FogStart", kFogStart, 0.0f, 0);
    RegisterProperty("FogEnd", kFogEnd, 1000.0f, 0);
    RegisterProperty("Offset", kOffset, 0.0f, 0);
    RegisterProperty("Width", kWidth, 280.0f, 0);
    RegisterProperty("Height", kHeight, 200.0f, 0);
    RegisterProperty("FlyHeight", kFlyHeight, 60.0f, 0);
    RegisterProperty("MaxCamDistance", kMaxCamDistance, 300.0f, 0);
    RegisterProperty("MinCamDistance", kMinCamDistance, 150.0f, 0);
    RegisterProperty("MinAngle", kMinAngle, 0.8975979f, 0);
    RegisterProperty("MaxYaw", kMaxYaw, 1.5f, 0);
    RegisterStringProperty("AmbientSfx", kAmbientSfx, "sfx/ambient_field", 0);
    RegisterStringProperty("Ambient2Sfx", kAmbient2Sfx, "sfx/ambient_cicada", 0);
    ambientSounds[0] = FindProperty("AmbientSfx");
    ambientSounds[1] = FindProperty("Ambient2Sfx");
}

void cGameWorld::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    interpreter->AddCommand(this, kSpawnEntity, "SpawnEntity entity class");
    interpreter->AddCommand(this, kDespawnEntity, "DespawnEntity entity");
    interpreter->AddConstant(this, 0, "fog_none");
    interpreter->AddConstant(this, 1, "fog_linear");
    interpreter->AddConstant(this, 2, "fog_exponential");
    // the body's link commands, under this type word too (the body registers them only for a new type)
    interpreter->AddCommand(this, 0, "ConnectTo entity");
    interpreter->AddCommand(this, 1, "DisconnectFrom entity");
}

// Spawning and despawning are handled here; other ids, the link commands among them, go to the
// body.
void cGameWorld::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kSpawnEntity:
        SpawnEntity(command->GetArgument(0)->GetText(), command->GetArgument(1)->GetText());
        break;
    case kDespawnEntity:
        DespawnEntity(command->GetArgument(0)->GetText());
        break;
    default:
        cBody::OnCommand(command);
        break;
    }
}

// The one place that ties a property id to a plain float member. UpdateProperty and CommitProperty
// both use it, so a new float property needs a line here and its registration; null means the id
// needs its own handling.
float* cGameWorld::FloatMember(int id)
{
    switch (id)
    {
    case kFogStart:
        return &fogStart;
    case kFogEnd:
        return &fogEnd;
    case kWidth:
        return &width;
    case kHeight:
        return &height;
    case kFlyHeight:
        return &flyHeight;
    case kMaxCamDistance:
        return &maxCamDistance;
    case kMinCamDistance:
        return &minCamDistance;
    case kMinAngle:
        return &minAngle;
    case kMaxYaw:
        return &maxYaw;
    default:
        return nullptr;
    }
}

// Copies the world's members into the property; CommitProperty is the way back. An id handled in
// one has to be handled in the other.
void cGameWorld::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    if (float* member = FloatMember(id))
        property->SetValue(*member, 0);
    else if (id == kFogType)
        property->SetValue(float(fogType), 0);
    else if (id == kFogColor)
        property->SetText(HexText(fogColor));
    else if (id == kOffset)
        property->SetVector(offset.x, offset.y, offset.z);
    else if (id != kAmbientSfx && id != kAmbient2Sfx) // the sound names are their texts themselves
        cBody::UpdateProperty(property);
}

// Takes a changed property into its member. In a loaded world this ends in OnWorldLoaded, which
// then only renews fog and lights and drops the time saved up for steps; before the load is done
// the value is just stored.
void cGameWorld::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    if (float* member = FloatMember(id))
        *member = property->GetValue(0);
    else if (id == kFogType)
        fogType = int32_t(property->GetValue(0));
    else if (id == kFogColor)
        fogColor = uint32_t(std::strtoul(property->GetText().CStr(), nullptr, 16));
    else if (id == kOffset)
        offset = property->GetVector();
    else if (id != kAmbientSfx && id != kAmbient2Sfx)
        cBody::CommitProperty(property);
    // a script or the editor changing the fog of a live world sees it at once
    if (loaded) OnWorldLoaded();
}

// Makes the layer, the physics world and one prototype per body class. A class missing from this
// list cannot be spawned. A second call does nothing until Release has torn the world down.
void cGameWorld::CreateBodyClasses()
{
    if (built) return;
    layer = NEW cLayer();
    layer->SetKey(128);
    // Stays hidden until OnWorldLoaded shows the finished world.
    layer->SetVisible(false);
    if (cRenderer* renderer = cRenderer::GetRenderer()) renderer->AddLayer(layer);
    physicsWorld = NEW cPhysicsWorld();

    cBody* prototypes[] = {
        NEW ceCamera(),
        NEW ceParticleHolder(),
        NEW ceLight(),
        NEW ceGrid(),
        NEW ceStatic(),
        NEW ceAnimated(),
        NEW ceMouseRayCast(),
        NEW ceWayPoint(),
        NEW ceStart(),
        NEW ceCollectible(),
        NEW ceBug(),
        NEW ceFoliageControl(),
        NEW ceMouseDetectorSphere(),
        NEW ceFlower(),
        NEW ceJar(),
        NEW ceItem(),
        NEW ceTextHolder(),
    };
    for (cBody* prototype : prototypes)
    {
        // The type word becomes the prototype's name, because GetBodyClass finds it by name.
        prototype->cSearchable::SetName(prototype->GetType());
        bodyClasses.AddUnique(prototype);
    }

    // Set when everything above exists; Release acts only on a built world, and Update leaves the
    // layer alone before that.
    built = true;
    treeChanged = true;
    LockProperty("Position");
    LockProperty("Direction");
}

cBody* cGameWorld::GetBodyClass(const cString& typeWord) const
{
    return static_cast<cBody*>(bodyClasses.Find(typeWord));
}

// The order matters: posted changes are applied while the HUD they may address still exists, and
// bodies go before the physics world and the layer, since despawning takes them out of the
// physics. The prototypes go after the bodies spawned from them.
void cGameWorld::Release()
{
    if (!built) return;
    Clear();
    ApplyPostedChanges();
    if (hud)
    {
        if (cInterface* gui = cInterface::Get()) gui->RemoveObject(hud);
        delete hud;
        hud = nullptr;
    }
    DespawnAll();
    bodyClasses.DeleteAll();
    delete layer;
    layer = nullptr;
    delete physicsWorld;
    physicsWorld = nullptr;
    built = false;
}

// Has two uses. The first call completes a load: camera, lights, ray, grass, level script, fields
// and layer. On a world already loaded it renews fog and lights and returns early.
void cGameWorld::OnWorldLoaded()
{
    ApplyFog();
    if (layer) layer->SetLights(&lights);
    if (loaded)
    {
        stepAccumulator = 0;
        return;
    }
    // A channel the loop already holds is carried over, so a sound that is running is not started
    // twice.
    ambient[0] = cAmbientLoop{0, 0.6f, 0.3f, ambient[0].channel};
    ambient[1] = cAmbientLoop{0, 0.4f, 0.05f, ambient[1].channel};

    camera = nullptr;
    // The loop does not stop at a find, so of several cameras the last child wins.
    for (int i = 0; i < GetChildCount(); i++)
        if (IsType(GetChild(i), "CAMERA")) camera = dynamic_cast<ceCamera*>(GetChild(i));
    if (!camera)
    {
        camera = dynamic_cast<ceCamera*>(SpawnEntity("Camera", "CAMERA"));
        // Forced, because a level that has not started would otherwise leave the new camera where
        // it was spawned.
        PlaceCamera(true);
    }
    // The two flash lights are made once and kept by pointer; one that is already there is left
    // alone.
    for (cBody** flashLight : {&explosionLight, &projectileLight})
    {
        if (*flashLight) continue;
        cBody* light =
            SpawnEntity(flashLight == &explosionLight ? "ExplosionLight" : "ProjectileLight", "LIGHT");
        if (!light) continue;
        *flashLight = light;
        light->SetPosition(cVector3(0, 0, -10));
        if (ceLight* record = dynamic_cast<ceLight*>(light)) record->GetLight()->type = 0;
        if (layer) layer->SetLights(&lights);
    }
    // The ray follows the mouse and collides only with the groups named here; UpdateHover and the
    // clicks work from its hits, so a body outside these groups cannot be hovered.
    if (!rayCast)
    {
        rayCast = dynamic_cast<ceMouseRayCast*>(SpawnEntity("GameRayCast", "MOUSERAYCAST"));
        if (rayCast)
        {
            rayCast->SetLayer(layer);
            for (const char* group : {"MouseDetectorSpheres", "Bugs", "Collectibles", "Jars"})
                rayCast->AddCollisionGroup(group);
        }
    }
    // Grass is not part of the level's data but built anew here, so an older body goes first;
    // despawning it also clears grassBody.
    if (grassBody) DespawnBody(grassBody);
    cFoliage* grass = NEW cFoliage();
    // The slot has to exist before GiveTexture, which fills just the slots it finds.
    grass->EnsureSlots(1);
    GiveTexture(grass, "Particles/foliage_grass_01");
    grass->SetMaterial("SYSTEM/xblendedlighted");
    grass->SetAtlas2x2();
    grassBody = NEW cBody();
    grassBody->AddModel(grass);
    grassBody->SetVisible(true);
    grassBody->Attach(this); // under the module's default name, made unique
    treeChanged = true;
    RebuildFoliage();

    if (cLevel* level = GetCurrentLevel())
    {
        // A resumed level keeps the jar types it has; only a fresh one gets the standard set.
        if (!level->IsResumed())
        {
            // order jars 0 to 2; the third takes flower type 1 as the second does
            const int types[3][2] = {{0, 0}, {1, 1}, {2, 1}};
            for (int i = 0; i < 3; i++)
                if (ceJar* jar = dynamic_cast<ceJar*>(jars[i + 1])) jar->SetJarType(types[i][0], types[i][1]);
        }
        // Runs after camera, lights and jars are in place, so the script can reach them, and
        // before the camera is placed, so a view it chooses counts at once.
        level->RunLoadingScript();
        if (!level->IsMenuMode())
        {
            SetHudMode(1);
            menuMode = false;
        }
        else
            menuMode = true;
    }
    for (int i = 0; i < kFieldCount; i++)
    {
        fields[i].SetAcceleration(kFieldSettings[i].acceleration);
        fields[i].SetWind(kFieldSettings[i].wind, kFieldSettings[i].strength);
    }
    PlaceCamera(false);
    if (layer)
    {
        // SpawnPresets has added the world to the layer already; clearing first keeps it from
        // being drawn twice.
        layer->ClearBodies();
        layer->AddBody(this);
        layer->SetVisible(true);
    }
    stepAccumulator = 0;
    // Comes last: from here on Update runs steps and views on everything set up above.
    loaded = true;
}

// Makes the particle systems of the table, the four jars and the items that belong to the level's
// world. Each system is put in a named holder, through which GetParticleSystem finds it, and is
// handed to the field that moves it.
void cGameWorld::SpawnPresets()
{
    if (layer) layer->AddBody(this); // hidden until the load is done
    for (const cPreset& preset : kPresets)
    {
        bool rain = preset.field == kRain;
        cParticleSystem* system = rain ? static_cast<cParticleSystem*>(NEW cpsGrains()) : NEW cpsFlow();
        system->SetParticleCount(uint16_t(preset.particles));
        SpawnParticleHolder(preset.name, system);
        GiveTexture(system, preset.texture);
        system->SetMaterial(preset.material);
        if (cpsFlow* flow = dynamic_cast<cpsFlow*>(system))
        {
            if (preset.sizes.size() > 0)
            {
                // The kind's own keys are removed first, or they would mix with those of the
                // preset. An empty list in the table leaves the curve untouched.
                flow->GetSizeCurve().Clear();
                for (const cSizeKey& key : preset.sizes)
                    flow->GetSizeCurve().AddValue(key.t, key.size);
            }
            if (preset.colours.size() > 0)
            {
                flow->GetColorGradient().Clear();
                for (const cColourKey& key : preset.colours)
                    flow->GetColorGradient().AddColor(key.t, key.colour);
            }
            // A negative fadeIn stands for the kind's own fade, and fadeOut is then not looked at
            // either.
            if (preset.fadeIn >= 0) flow->SetFade(preset.fadeIn, preset.fadeOut);
        }
        if (cpsDynamic* dynamic = system->AsDynamic())
        {
            if (preset.lifetime > 0) dynamic->SetLifetime(preset.lifetime);
            if (preset.spin >= 0) dynamic->SetSpin(preset.spin);
        }
        if (preset.atlas > 0) system->SetAtlasGrid(preset.atlas);
        // The field keeps a bare pointer: ForgetReferencesTo takes the system out when its holder
        // goes, and Clear empties the fields at once.
        fields[preset.field].AddSystem(system);
        if (rain)
        {
            system->ResetParticles(0, uint16_t(preset.particles));
            system->SetVisible(false); // the level shows it when it rains
        }
    }

    // Jar 0 is the mixed one. Jars 1 to 3 are the order jars, which get their types in
    // OnWorldLoaded.
    const char* jarNames[4] = {"jar_mix", "jar_1", "jar_2", "jar_3"};
    for (int i = 0; i < 4; i++)
        jars[i] = SpawnEntity(jarNames[i], "JAR");
    if (ceJar* mixed = dynamic_cast<ceJar*>(jars[0])) mixed->SetJarType(ceJar::kMixedJar, ceJar::kMixedJar);

    cGame* game = GetGame();
    cLevel* level = game ? game->GetLevel() : nullptr;
    if (!level) return;
    cString levelWorld = level->GetStringProperty("World");
    const cNamedList& catalogue = game->GetItemCatalogue();
    for (int i = 0; i < catalogue.GetCount(); i++)
    {
        cModule* item = static_cast<cModule*>(catalogue[i]);
        cString worldId = item->HasProperty("WorldID") ? item->GetStringProperty("WorldID") : cString();
        // An item comes along if its WorldID equals the World of the level or is "all". An item
        // without the property is compared with an empty text.
        if (!SameText(worldId, levelWorld) && !(worldId == "all")) continue;
        if (ceItem* spawned = dynamic_cast<ceItem*>(SpawnEntity(item->GetName(), "ITEM")))
            spawned->Load(item->GetName());
    }
}

cFoliage* cGameWorld::GetFoliage() const
{
    return grassBody && grassBody->GetModelCount() > 0 ? dynamic_cast<cFoliage*>(grassBody->GetModel(0))
                                                       : nullptr;
}

// Drops the blades and grows them again from the members of the FoliageControls group, so it can
// be called after any change to a control. The sort at the end is done once for the whole patch.
void cGameWorld::RebuildFoliage()
{
    cFoliage* grass = GetFoliage();
    if (!grass) return;
    grass->Clear();
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter) return;
    const cNamedList& controls = interpreter->GetGroup("FoliageControls")->GetMembers();
    for (int i = 0; i < controls.GetCount(); i++)
    {
        cBody* control = dynamic_cast<cBody*>(static_cast<cModule*>(controls[i]));
        if (!control) continue;
        int shape = ToWhole(control->GetProperty("Shape"));
        // Only rectangles (0) and circles (1) are grown; a control with another shape is skipped.
        if (shape != 0 && shape != 1) continue;
        cVector3 at = control->GetPosition();
        const float* m = control->GetLocalMatrix().m;
        // The second row of the control's local matrix, its own y axis, is the direction handed to
        // the blades.
        cVector3 direction(m[4], m[5], m[6]);
        // The parameter is the full width, so a value of 40 at x = 10 covers -10 to 30. For a
        // circle it is the diameter, and the half is the radius.
        float extentX = control->GetProperty("ShapeParam0") * 0.5f;
        int count = ToWhole(control->GetProperty("Count"));
        int slot = ToWhole(control->GetProperty("Slot"));
        float minSize = control->GetProperty("MinSize");
        float maxSize = control->GetProperty("MaxSize");
        uint32_t color = LeadingHex(control->GetStringProperty("Color"));
        int function = ToWhole(control->GetProperty("Function"));
        if (shape == 1)
            grass->AddBladesInCircle(count, slot, minSize, maxSize, color, function, at.x, at.y, at.z,
                                     extentX, direction);
        else
        {
            float extentY = control->GetProperty("ShapeParam1") * 0.5f;
            grass->AddBladesInRectangle(count, slot, minSize, maxSize, color, function, at.x - extentX,
                                        at.x + extentX, at.y - extentY, at.y + extentY, at.z, direction);
        }
    }
    grass->SortBlades();
}

// Run on every live frame, so a changed member shows without further calls. The clear colour
// follows the fog colour even when the fog is off; a type other than 1 turns it off.
void cGameWorld::ApplyFog()
{
    if (!layer) return;
    layer->SetClearColour(fogColor);
    if (fogType == 1)
        layer->SetLinearFog(fogStart, fogEnd, fogColor);
    else
        layer->SetFogOff();
}

// Makes a body from its prototype, initialises it and only then attaches it to the world. Lights
// and physics bodies are also entered in their own lists, which DespawnBody undoes, so the two
// must be changed together. An unknown class is logged and gives null.
cBody* cGameWorld::SpawnEntity(const cString& entityName, const cString& className)
{
    cBody* prototype = GetBodyClass(className);
    if (!prototype)
    {
        Log(cString("Cannot spawn entity. Body class '") + className + "' not found.", 3);
        return nullptr;
    }
    cBody* body = prototype->Spawn(entityName);
    if (body)
    {
        body->Init();
        body->Attach(this);
        if (IsType(body, "LIGHT"))
            if (ceLight* light = dynamic_cast<ceLight*>(body)) lights.Add(light->GetLight());
        if (body->IsInGroup("PhysicsEntities") && physicsWorld)
            if (cPhysicsEntity* entity = dynamic_cast<cPhysicsEntity*>(body)) physicsWorld->AddBody(entity);
    }
    treeChanged = true;
    return body;
}

// Spawns a bug and puts it at the way-point; if no such entity exists the bug stays where the
// spawn left it. Just runners and caterpillars get the way-point as a target, and they have it
// before SetBugClass is called.
cBody* cGameWorld::SpawnBug(const cString& entityName, const cString& bugClass, int playerId,
                            const cString& wayPoint)
{
    cBody* point = wayPoint.GetLength() > 0 ? FindEntity(wayPoint) : nullptr;
    ceBug* bug = dynamic_cast<ceBug*>(SpawnEntity(entityName, "BUG"));
    if (!bug) return nullptr;
    bug->SetProperty("Save_PlayerID", float(playerId));
    bug->SetProperty("Save_Returning", 0.0f);
    if (point)
    {
        bug->SetPosition(point->GetPosition());
        bug->SetDirection(point->GetDirection());
    }
    if (bugClass == "runner" || bugClass == "caterpillar") bug->SetTargetWaypoint(wayPoint);
    bug->SetBugClass(bugClass, true);
    return bug;
}

cBody* cGameWorld::SpawnParticleHolder(const cString& entityName, cParticleSystem* system)
{
    ceParticleHolder* holder = dynamic_cast<ceParticleHolder*>(SpawnEntity(entityName, "PARTICLEHOLDER"));
    if (holder) holder->SetParticleSystem(system);
    return holder;
}

// Called between taking a body out of the child list and deleting it. It clears the pointers to
// the body held by the world, the level, the fields, the watchers and the contacts. A new member
// that points at a body needs a line here, or it is left dangling.
void cGameWorld::ForgetReferencesTo(cBody* body)
{
    if (hovered == body) hovered = nullptr;
    if (camera == body) camera = nullptr;
    if (rayCast == body) rayCast = nullptr;
    if (explosionLight == body) explosionLight = nullptr;
    if (projectileLight == body) projectileLight = nullptr;
    if (grassBody == body) grassBody = nullptr;
    for (cBody*& jar : jars)
        if (jar == body) jar = nullptr;
    if (cLevel* level = GetCurrentLevel()) level->ForgetBody(body); // its tutorial arrow
    // a holder's system goes with it: the fields drive it no more
    if (ceParticleHolder* holder =
            IsType(body, "PARTICLEHOLDER") ? ExactCast<ceParticleHolder>(body) : nullptr)
        if (cParticleSystem* system = holder->GetParticleSystem())
            for (cpeField& field : fields)
                field.RemoveSystem(system);
    // the walk of a step reads no more of it; the despawn moved the child list, so the bodies' list is taken
    // anew at its next refresh
    if (walkingChildren)
        for (int i = 0; i < childBodies.GetCount(); i++)
            if (childBodies[i] == body) childBodies[i] = nullptr;
    // The other children get the news through their watchers; the body itself has left the list
    // already.
    for (int i = 0; i < GetChildCount(); i++)
        if (cBodyWatcher* watcher = GetChild(i)->GetBodyWatcher()) watcher->ForgetBody(body);
    // the contacts of the current step name it too
    if (physicsWorld)
        for (int i = 0; i < physicsWorld->GetBodyCount(); i++)
        {
            cArray<cContact>& contacts = physicsWorld->GetBody(i)->GetContacts();
            // Runs backwards, so that a removal does not shift an entry that is still to be looked
            // at.
            for (int k = contacts.GetCount() - 1; k >= 0; k--)
                if (contacts[k].a == body || contacts[k].b == body) contacts.RemoveAt(k);
        }
}

// Undoes SpawnEntity: light and physics lists first, while the body is still whole, then the child
// list, then the remaining references, and the delete last. Null just marks the tree as changed.
void cGameWorld::DespawnBody(cBody* body)
{
    if (body)
    {
        if (IsType(body, "LIGHT"))
            if (ceLight* light = dynamic_cast<ceLight*>(body)) lights.RemoveValue(light->GetLight());
        if (body->IsInGroup("PhysicsEntities") && physicsWorld)
            if (cPhysicsEntity* entity = dynamic_cast<cPhysicsEntity*>(body))
                physicsWorld->RemoveBody(entity);
        RemoveChild(body);
        ForgetReferencesTo(body);
        delete body;
    }
    treeChanged = true;
}

void cGameWorld::DespawnEntity(const cString& entityName)
{
    cBody* body = FindEntity(entityName);
    if (body)
        DespawnBody(body);
    else
        treeChanged = true;
}

void cGameWorld::DespawnAll()
{
    // Takes the last child each time, so the loop ends when none is left, even if a despawn takes
    // others along.
    while (GetChildCount() > 0)
        DespawnBody(static_cast<cBody*>(GetChild(GetChildCount() - 1)));
}

// Empties the world for the next load but keeps layer, physics world and prototypes. It must not
// be called from inside Update, since it waits for inUpdate to go down.
void cGameWorld::Clear()
{
    // Lowered before the wait: an Update that starts later sees it and leaves the children alone,
    // and one that is already running is waited for.
    loaded = false;
    while (inUpdate)
        Sleep(kClearPollMs);
    {
        // The lock covers postedStops, which the main thread empties in ApplyPostedChanges.
        std::lock_guard<std::mutex> guard(postLock);
        for (cAmbientLoop& loop : ambient)
            if (loop.channel)
            {
                // the loop is stopped where the sound is polled; the channel itself stays the manager's
                postedStops.Add(loop.channel);
                loop.channel = nullptr;
            }
    }
    pickedSeedType = -1;
    fields[kSmoke].ClearSystems();
    fields[kGravitySparks].ClearSystems();
    fields[kProjectileSmoke].ClearSystems();
    fields[kSparks].ClearSystems();
    fields[kCompost].ClearSystems();
    fields[kRain].ClearSystems();
    if (layer) layer->RemoveBody(this);
    hovered = nullptr;
    for (cBody*& jar : jars)
        jar = nullptr;
    SetHudMode(0);
    if (layer) layer->SetVisible(false);
    FreezeHud(true);
    camera = nullptr;
    explosionLight = nullptr;
    projectileLight = nullptr;
    rayCast = nullptr;
    grassBody = nullptr;
    DespawnAll();
    if (layer) layer->ClearBodies();
    lights.SetCount(0);
    if (physicsWorld) physicsWorld->Clear();
    if (GetChildCount() > 0) Log("Warning! Some world object were not cleared!", 0);
    paused = false;
    // On a job thread the posted changes wait for the next Update; on another thread they are
    // applied here, so the sounds stop before Clear returns.
    if (!OnJobThread()) ApplyPostedChanges();
}

// On a job thread the mode is only noted, and of several posted before the next Update the last
// one counts. FreezeHud works the same way.
void cGameWorld::SetHudMode(int mode)
{
    if (OnJobThread())
    {
        std::lock_guard<std::mutex> guard(postLock);
        postedHudMode = mode;
        return;
    }
    if (hud) hud->SetMode(mode);
}

void cGameWorld::FreezeHud(bool on)
{
    if (OnJobThread())
    {
        std::lock_guard<std::mutex> guard(postLock);
        // Three values share the member: -1 for nothing posted, 0 for thaw and 1 for freeze.
        postedHudFreeze = on ? 1 : 0;
        return;
    }
    if (hud) hud->SetFrozen(on);
}

// Stops the channel at once, or on a job thread leaves it to ApplyPostedChanges. Null is ignored.
void cGameWorld::StopSound(cSoundChannel* channel)
{
    if (!channel) return;
    if (!OnJobThread())
    {
        channel->Stop();
        return;
    }
    std::lock_guard<std::mutex> guard(postLock);
    postedStops.Add(channel);
}

// A body posted from a job thread stays attached to its parent until ApplyPostedChanges removes
// and deletes it, so the caller must not delete it as well.
void cGameWorld::DeleteOnMainThread(cBody* body)
{
    if (!body) return;
    if (OnJobThread())
    {
        std::lock_guard<std::mutex> guard(postLock);
        postedDeletes.Add(body);
        return;
    }
    if (body->GetParent()) body->GetParent()->RemoveChild(body);
    delete body;
}

// For a HUD that is deleted from elsewhere. Posted deletes of its children are struck out, so that
// ApplyPostedChanges does not reach for a parent that no longer exists.
void cGameWorld::ForgetHud(cGameInterface* deleted)
{
    if (hud != deleted) return;
    hud = nullptr;
    std::lock_guard<std::mutex> guard(postLock);
    for (int i = postedDeletes.GetCount() - 1; i >= 0; i--)
        if (postedDeletes[i]->GetParent() == deleted) postedDeletes.RemoveAt(i);
}

// Carries out what job threads have posted: stops, then deletes, then HUD mode and freeze. The
// lock is held throughout, so nothing called from here may take postLock again. The lists and
// marks are reset, so each change is applied once.
void cGameWorld::ApplyPostedChanges()
{
    std::lock_guard<std::mutex> guard(postLock);
    for (int i = 0; i < postedStops.GetCount(); i++)
        postedStops[i]->Stop();
    postedStops.SetCount(0);
    for (int i = 0; i < postedDeletes.GetCount(); i++)
    {
        cBody* body = postedDeletes[i];
        if (body->GetParent()) body->GetParent()->RemoveChild(body);
        delete body;
    }
    postedDeletes.SetCount(0);
    if (hud && postedHudMode >= 0) hud->SetMode(postedHudMode);
    if (hud && postedHudFreeze >= 0) hud->SetFrozen(postedHudFreeze == 1);
    postedHudMode = -1;
    postedHudFreeze = -1;
}

cBody* cGameWorld::FindEntity(const cString& entityName) const
{
    return static_cast<cBody*>(FindChild(entityName));
}

// Null if there is no such entity, if it is not a particle holder, or if the holder has no system.
cParticleSystem* cGameWorld::GetParticleSystem(const cString& holderName) const
{
    cBody* holder = FindEntity(holderName);
    if (!IsType(holder, "PARTICLEHOLDER")) return nullptr;
    ceParticleHolder* particles = ExactCast<ceParticleHolder>(holder);
    return particles ? particles->GetParticleSystem() : nullptr;
}

// A seed item's ItemLevel is its seed type, the number that pickedSeedType holds. The first match
// is returned, or null.
cModule* cGameWorld::FindSeedItem(int seedType) const
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter) return nullptr;
    const cNamedList& items = interpreter->GetGroup("Items")->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        cModule* item = static_cast<cModule*>(items[i]);
        if (IsSeedItem(item) && ToWhole(item->GetProperty("ItemLevel")) == seedType) return item;
    }
    return nullptr;
}

cModule* cGameWorld::FindPickedSeedItem() const
{
    return pickedSeedType == -1 ? nullptr : FindSeedItem(pickedSeedType);
}

// ---- the update ------------------------------------------------------------------------------------------

void cGameWorld::Update(float a, float b)
{
    // Done even when no world is live, because changes posted while loading or clearing have to
    // come through then too.
    ApplyPostedChanges();
    // the flag goes up before the loaded flag is read, so a clear either sees it or is seen by it
    if (built) inUpdate = true;
    // Taken once, so the whole frame treats the world alike even if a clear lowers the loaded flag
    // in the middle.
    bool live = built && loaded;

    if (!paused && !editMode)
    {
        if (live && layer) layer->SetPaused(false);
    }
    else
    {
        if (live)
        {
            if (layer) layer->SetPaused(true);
            // While paused or edited the children are updated with no time and the physics steps
            // once, so contacts stay current though nothing moves on by the clock. The grass in
            // the editor still gets the real time, which is why a and b are zeroed only
            // afterwards.
            cBody::Update(0, 0);
            if (physicsWorld) physicsWorld->Step();
            if (editMode && grassBody) grassBody->Update(b, b);
        }
        a = 0;
        b = 0;
    }
    // A frame over 0.2 s counts as none. With steps of 0.01 s that keeps one frame to about 20
    // steps after a long stall.
    if (a > kMaxFrame) a = 0;

    if (live)
    {
        // The scan over the children is skipped unless a kill or a change of the child list has
        // happened since the last one.
        if (killScanKills != cBody::GetKillsSeen() || killScanChildren != GetChildListChanges())
            RemoveKilledChildren();
        fields[kSmoke].Apply(a);
        fields[kGravitySparks].Apply(a);
        fields[kProjectileSmoke].Apply(a);
        fields[kSparks].Apply(a);
        fields[kCompost].Apply(a);
        fields[kRain].Apply(a);
        // Mouse and camera are brought up to date before the steps, so hover and view belong to
        // this frame.
        mousePosition = cInterface::Get() ? cInterface::Get()->GetMousePosition() : cVector3();
        PlaceCamera(false);
    }

    // Time is saved up and spent in whole steps. With 0.004 left over and a frame of 0.025 the sum
    // is 0.029: two steps run and 0.009 waits for the next frame.
    stepAccumulator += a;
    if (step <= stepAccumulator)
    {
        do
        {
            // The time is used up even when no world is live, so a fresh world does not begin with
            // a backlog of steps.
            if (live) FixedStep(b);
            stepAccumulator -= step;
        } while (step <= stepAccumulator);
    }
    else if (live && !editMode)
        cBody::Update(0, b); // models keep animating; a world being built is left to its builder

    if (live)
    {
        UpdateAmbientLoop(ambient[0], *ambientSounds[0], a, 0.4f, 0.4f);
        UpdateAmbientLoop(ambient[1], *ambientSounds[1], a, 0.3f, 0.2f);
        UpdateParticleViews();
        ApplyFog();
        UpdateCameraView();
        UpdateSeedAccounting();
        // Matches the freeze below: the HUD runs while a world is live and stands still while one
        // is cleared or loaded.
        if (hud) hud->SetFrozen(false);
    }
    else if (built)
    {
        if (layer) layer->SetVisible(false);
        if (hud) hud->SetFrozen(true);
    }
    // Lowered after the last use of the world's bodies, as Clear starts to delete them once it
    // sees this.
    inUpdate = false;
}

// One step of the simulation. The physics goes first, so the children react to the contacts of
// this same step, and hovering comes last, on the ray's newest hit. dt is the caller's own
// variable, so zeroing it also holds for the remaining steps of the frame.
void cGameWorld::FixedStep(float& dt)
{
    if (physicsWorld) physicsWorld->Step();
    if (!IsKilled() && !IsFrozen()) UpdateChildren(dt);
    dt = 0; // only the first step of a frame animates
    if (pickedSeedType != -1) seedHeldTime += step;
    UpdateCreek();
    // While the movie bars are shown the hover stands still, so nothing lights up under the mouse
    // during a scene.
    if (rayCast && !(hud && hud->AreMovieBarsShown())) UpdateHover();
}

void cGameWorld::UpdateChildren(float dt)
{
    if (IsVisible() && dt != 0)
        for (int i = 0; i < GetModelCount(); i++)
            GetModel(i)->Animate(dt);
    // the children as the step began: the list is taken anew only at the next refresh, so one spawned
    // meanwhile waits for the next step, and a spawn that shifts the name-sorted child list under the walk
    // steps no child twice. Nothing in the walk adds to the list or moves it: a despawn only nulls its
    // entry, read afresh for each
    RefreshChildBodies();
    cBody** walk = childBodies.GetData();
    const int count = childBodies.GetCount();
    const float fixedStep = step;
    // While this is up, ForgetReferencesTo nulls the entries of despawned bodies in childBodies,
    // which the walk then passes over.
    walkingChildren = true;
    for (int i = 0; i < count; i++)
        if (cBody* child = walk[i]) child->Update(fixedStep, dt);
    walkingChildren = false;
}

// Collects the killed children first and despawns them afterwards, because a despawn changes the
// list being read. The two counters are noted before that, so the despawns themselves cause one
// more scan in the next frame.
void cGameWorld::RemoveKilledChildren()
{
    killScanKills = cBody::GetKillsSeen();
    killScanChildren = GetChildListChanges();
    cArray<cBody*> killed;
    RefreshChildBodies();
    for (int i = 0; i < childBodies.GetCount(); i++)
        if (childBodies[i]->IsKilledSeen()) killed.Add(childBodies[i]);
    for (int i = 0; i < killed.GetCount(); i++)
    {
        if (hovered == killed[i]) hovered = nullptr;
        DespawnBody(killed[i]);
    }
    killed.Clear();
}

// Keeps a list of the children that are bodies and rebuilds it only when the child list has
// changed. That also clears out entries nulled during a walk, since a despawn changes the child
// list.
void cGameWorld::RefreshChildBodies()
{
    if (childBodiesAt == GetChildListChanges()) return;
    childBodies.SetCount(GetChildCount()); // room for all at once; the count is then the bodies among them
    int bodies = 0;
    for (int i = 0; i < GetChildCount(); i++)
        if (cBody* child = Of(GetChild(i))) childBodies[bodies++] = child;
    childBodies.SetCount(bodies);
    childBodiesAt = GetChildListChanges();
}

void cGameWorld::UpdateCreek()
{
    // the material is looked up by name only when the manager's list or some name changed since the last look
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    if (!resources) return;
    cMaterial* material;
    {
        // Held for the lookup only; the scroll below runs after it is released.
        cResourceManager::cListLock hold(resources);
        const cNamedList& materials = resources->GetMaterials();
        uint64_t names = cSearchable::GetNameChanges();
        // The cached material is good only while list, list changes and name changes are all the
        // same as at the last look. A material that was not found is remembered as null in the
        // same way.
        if (creekFoundIn != &materials || creekFoundAt != materials.GetChanges() || creekFoundNames != names)
        {
            creekFound = static_cast<cMaterial*>(materials.Find(creekMaterial));
            creekFoundIn = &materials;
            creekFoundAt = materials.GetChanges();
            creekFoundNames = names;
        }
        material = creekFound;
    }
    // At 0.15 per second and steps of 0.01 s this moves the water by 0.0015 of the texture per
    // step.
    ScrollMaterial(material, kCreekScroll * step);
}

void cGameWorld::ScrollMaterial(const cString& materialName, float amount)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    ScrollMaterial(resources ? resources->GetMaterial(materialName, false) : nullptr, amount);
}

void cGameWorld::ScrollMaterial(cMaterial* material, float amount)
{
    if (!material) return;
    TextureStage& stage = material->GetStage(0);
    stage.textureTransformFlags = 2; // two texture coordinates
    // With two texture coordinates the third row of the matrix holds the offset, so element 8 is
    // the shift in u.
    float& u = stage.textureMatrix.m[8];
    u -= amount;
    // Wraps back into the range 0 to 1: 0.001 less 0.0015 becomes 0.9995. On a repeating texture
    // the jump cannot be seen, and the value stays small however long the game runs.
    if (u < 0) u += 1;
}

// Turns the ray's hit into hover states. The new body is told first, then the old sphere is
// cleared if it is a different one, so a sphere that stays under the mouse keeps its state. Needs
// a ray, which FixedStep checks.
void cGameWorld::UpdateHover()
{
    cPhysicsEntity* hit = rayCast->GetHitEntity();
    if (IsType(hit, "MOUSEDETECTORSPHERE"))
        static_cast<ceMouseDetectorSphere*>(hit)->SetHover();
    else if (IsType(hit, "JAR"))
        if (ceJar* jar = ExactCast<ceJar>(hit)) jar->SetHovered(); // it lights up in its own update
    // The text is cleared only when the mouse leaves the last body for empty ground, not in every
    // step without a hit.
    if (!hit && hovered && hud) hud->shownTooltipText = cString();
    cArray<cContact>& contacts = rayCast->GetContacts();
    // Collectibles are marked for the whole length of the ray, so several on top of each other are
    // all hovered.
    for (int i = 0; i < contacts.GetCount(); i++)
    {
        cPhysicsEntity* partner = contacts[i].Other(rayCast);
        if (IsType(partner, "COLLECTIBLE")) static_cast<ceCollectible*>(partner)->hovered = true;
    }
    if (hovered && hovered != hit && IsType(hovered, "MOUSEDETECTORSPHERE"))
        static_cast<ceMouseDetectorSphere*>(hovered)->ClearHover();
    hovered = hit;
    // Set for the next physics step, so the hit used above belongs to the mouse position of the
    // step before.
    rayCast->SetMousePosition(mousePosition);
}

// Lets the volume of a looping sound wander: it moves towards a target at a steady rate and draws
// a new target and rate on arrival. Without a channel it tries to start the sound and leaves the
// volume for a later frame.
void cGameWorld::UpdateAmbientLoop(cAmbientLoop& loop, const cProperty& soundProperty, float a,
                                   float baseTarget, float spread)
{
    if (!loop.channel)
    {
        // a start looks for the sound's file on disk: one that failed is looked for again only now and then,
        // so that a missing file costs a frame nothing and still plays soon after it appears. The sound's
        // name is read only here, and copied only for a start: a playing loop needs none. The property's
        // text is the name itself: nothing updates it from a member
        uint32_t now = GetTickCount();
        // The difference is unsigned, so it stays right when the tick count wraps round. A changed
        // sound name does not match unplayable and is tried without the wait.
        if (loop.failed && now - loop.unplayableSince < kUnplayableRetryMs &&
            soundProperty.GetText() == loop.unplayable.CStr())
            return;
        const cString sound = soundProperty.GetText();
        if (cSoundManager* sounds = GetSoundManager())
            loop.channel = sounds->PlaySound(sound, 0, 0, 1.0f, true);
        // a sound that cannot be played leaves its channel idle for any other sound: not this loop's. No free
        // channel is no fault of the sound: the start is tried again next frame
        if (loop.channel && !loop.channel->IsPlaying())
        {
            loop.channel = nullptr;
            loop.failed = true;
            loop.unplayable = sound;
            loop.unplayableSince = now;
        }
        else if (loop.channel)
            loop.failed = false;
        return;
    }
    bool reached;
    if (loop.target > loop.level)
    {
        // Climbing and falling each test for having passed the target, as a frame rarely lands
        // exactly on it.
        loop.level += loop.rate * a;
        reached = loop.level >= loop.target;
    }
    else
    {
        loop.level -= loop.rate * a;
        reached = loop.level <= loop.target;
    }
    if (reached)
    {
        loop.level = loop.target;
        // For the first loop this gives a target from 0.4 to 0.8. The rate lies between 1/50 and
        // 1/4 per second, so a change of 0.4 takes between 1.6 and 20 seconds.
        loop.target = baseTarget + spread * random.Float(1.0f);
        loop.rate = 1.0f / (50.0f - 46.0f * random.Float(1.0f));
    }
    loop.channel->SetLevel(loop.level);
}

// Turns the particle sprites to the camera. Only the first system gets the camera's matrix;
// copying its axes spares the others the same work.
void cGameWorld::UpdateParticleViews()
{
    if (!camera) return;
    static cGroupLookup holdersGroup("ParticleHolders");
    const cNamedList& holders = holdersGroup.Get()->GetMembers();
    cParticleSystem* first = nullptr; // works the axes out of the camera's matrix; the others take its
    for (int i = 0; i < holders.GetCount(); i++)
    {
        ceParticleHolder* holder = ExactCast<ceParticleHolder>(static_cast<cModule*>(holders[i]));
        cParticleSystem* system = holder ? holder->GetParticleSystem() : nullptr;
        if (!system) continue;
        if (first)
            system->CopyViewAxes(*first);
        else
        {
            system->SetViewMatrix(camera->GetWorldMatrix());
            first = system;
        }
    }
}

void cGameWorld::UpdateCameraView()
{
    if (!camera || !layer) return;
    camera->UpdateTransform(GetWorldMatrix(), true);
    cMatrix4 view = camera->GetWorldMatrix();
    cVector3 p = camera->GetPosition();
    // The last row moves the camera's own position to the origin: each element is minus the
    // position along one view axis. An unturned camera at (1, 2, 3) gets -1, -2, -3.
    for (int j = 0; j < 3; j++)
        view.m[12 + j] = -(p.x * view.m[j] + p.y * view.m[4 + j] + p.z * view.m[8 + j]);
    layer->view = view;
}

// Counts afresh on each live frame of a started level where the seeds are: in items, lying, flying
// or planned for. From the sums it decides whether the picked seed type may stay picked and
// whether the level must hand out free seeds.
void cGameWorld::UpdateSeedAccounting()
{
    cLevel* level = GetCurrentLevel();
    if (!level || !level->IsStarted()) return;
    for (float& count : seedCounts)
        count = 0;
    // in every frame
    static cGroupLookup itemsGroup("Items"), collectiblesGroup("Collectibles"), flowersGroup("Flowers");
    const cNamedList& items = itemsGroup.Get()->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        cModule* item = static_cast<cModule*>(items[i]);
        if (IsSeedItem(item)) seedCounts[kSeedsInItems] += item->GetProperty("Save_Seeds");
    }
    const cNamedList& collectibles = collectiblesGroup.Get()->GetMembers();
    for (int i = 0; i < collectibles.GetCount(); i++)
    {
        ceCollectible* seed = ExactCast<ceCollectible>(static_cast<cModule*>(collectibles[i]));
        if (!seed || seed->GetClassID() != 0) continue;
        // A seed that can be clicked lies on the ground; the others count as flying, and those of
        // the picked type are also counted apart for the test below.
        if (seed->IsClickable())
            seedCounts[kSeedsLying] += 1;
        else
        {
            seedCounts[kSeedsFlying] += 1;
            if (seed->GetSubIndex() == pickedSeedType) seedCounts[kSeedsFlyingPicked] += 1;
        }
    }
    const cNamedList& flowers = flowersGroup.Get()->GetMembers();
    for (int i = 0; i < flowers.GetCount(); i++)
    {
        ceFlower* flower = ExactCast<ceFlower>(static_cast<cModule*>(flowers[i]));
        if (!flower) continue;
        int state = flower->GetState();
        // A planned spot has a seed promised to it but not yet planted, so it is set against the
        // stock further down.
        if (state == ceFlower::Planned)
        {
            seedCounts[kSpotsPlanned] += 1;
            if (flower->GetFlowerIndex() == pickedSeedType) seedCounts[kSpotsPlannedPicked] += 1;
        }
        if (state != ceFlower::Empty && state != ceFlower::Planned && state != ceFlower::Withered)
            seedCounts[kFlowersGrowing] += 1;
    }
    if (pickedSeedType != -1)
    {
        cModule* item = FindPickedSeedItem();
        // Seeds in the item and on their way there, less those promised to planned spots, must
        // leave at least one. With 2 in the item, 1 flying and 3 spots planned the result is 0 and
        // the pick is dropped.
        if (!item || item->GetProperty("Save_Seeds") + seedCounts[kSeedsFlyingPicked] -
                             seedCounts[kSpotsPlannedPicked] <=
                         0)
            pickedSeedType = -1;
    }
    // With no seed anywhere and nothing growing that could bring one, the player would be stuck.
    // Planned spots and withered flowers do not count as a way out.
    if (seedCounts[kSeedsInItems] + seedCounts[kSeedsFlying] + seedCounts[kSeedsLying] +
            seedCounts[kFlowersGrowing] <=
        0)
        level->DropFreeSeeds();
}

// ---- the camera ------------------------------------------------------------------------------------------

void cGameWorld::PlaceCamera(bool force)
{
    // Sets where the camera looks and stands. A numbered view comes first, then the drifting view
    // of menus and scripted scenes, then the normal one that leans with the mouse.
    if (!camera) return;
    if (editMode)
    {
        camera->cameraMode = 0;
        return;
    }
    cLevel* level = GetCurrentLevel();
    if (!level) return;
    camera->cameraMode = 4;
    int hudMode = hud ? hud->GetMode() : 0;
    bool scripted = menuMode || hudMode == 7;
    // Before the level starts the camera is left alone, except in scripted scenes and for the
    // forced placing of a new camera.
    if (!level->IsStarted() && !scripted && !force) return;

    cRenderer* renderer = cRenderer::GetRenderer();
    int vw = renderer ? renderer->GetVirtualWidth() : 0;
    // without a screen there is no mouse to lean toward
    float x = vw > 0 ? ((mousePosition.x - float(vw / 2)) / float(vw)) * width : 0.0f;
    // The height is taken as 1200 units with the middle at 600: with a world height of 200 the top
    // edge gives 100 and the bottom edge -100.
    float y = ((600.0f - mousePosition.y) / 1200.0f) * height;
    float x0 = -x;
    float y0 = -y;

    struct cView
    {
        cVector3 look;
        cVector3 target;
        float wobble;
    };
    static const cView kViews[5] = {
        {cVector3(30, -20, -10), cVector3(-10, 10, -55), 10},
        {cVector3(10, -60, -10), cVector3(-10, -20, -40), 10},
        {cVector3(20, 20, -25), cVector3(0, 40, -42), 6},
        {cVector3(-30, -65, 0), cVector3(-30, -35, -30), 10},
        {cVector3(-45, -25, 16), cVector3(-40, -5, -28), 8},
    };
    cView view;
    // Views are numbered from 1, so view 1 is entry 0 of the table; a number outside 1 to 5 falls
    // through to the views below.
    if (cameraView >= 1 && cameraView <= 5)
        view = kViews[cameraView - 1];
    else if (scripted)
        view = cView{cVector3(0.05f * x0, 0.05f * y0 - 10, -5),
                     cVector3(0.01f * x0 - 35, 0.01f * y0 + 55, -70), 15};
    else
    {
        // Adapts the view to the screen's shape. A width of 1920 gives 0, 1440 gives -1.25, and
        // wider screens count by half: 2400 gives 1.25 and then 0.625.
        float f = (float(vw) / 1920.0f - 1.0f) * 5.0f;
        if (f > 0) f *= 0.5f;
        float ly = y0 > 0 ? 0.15f * y0 : y0;
        // The lean is uneven: to one side it is damped, so 50 becomes 15, and far out on the other
        // it is stretched, so -50 becomes -70, while -20 stays -20.
        float lx = x0 < -30 ? 1.4f * x0 : (x0 > 0 ? 0.3f * x0 : x0);
        view.look = cVector3((4 * f - 10) + (0.23f * lx - 0.3f * ly), (2 - 12 * f) + 0.25f * ly, -10);
        view.target =
            cVector3((8 * f - 42) + (0.03f * lx + 0.2f * ly), (38 - 8 * f) - 0.25f * ly, -0.2f * ly - 56);
        view.wobble = 0;
    }
    camera->lookTarget = view.look;
    camera->cameraTarget = view.target;
    camera->SetWobble(view.wobble, 0.075f, 5, 10);
}

// ---- input -----------------------------------------------------------------------------------------------

void cGameWorld::OnEvent(cInterfaceObject* sender, int code, int id, float a, float b, cInterfaceObject* c)
{
    // a level script waiting for the player goes on at a left click on the garden or on the HUD
    if (code == EVENT_MOUSEDOWN && int(a) == 0)
        if (cLevel* level = GetCurrentLevel()) level->OnInteraction();
    // Comes after the level has been told of the click, so clicks from senders with other ids
    // still move a waiting script on but do nothing in the garden.
    if (id != 0) return;
    switch (code)
    {
    case EVENT_MOUSEDOWN:
        if (int(a) == 0)
            LeftClick();
        else if (int(a) == 2)
            RightClick();
        break;
    case EVENT_MOUSEUP:
    case EVENT_MOUSEWHEEL:
        break;
    default:
        // Events that are not mouse buttons or the wheel are passed on to the HUD.
        if (hud) hud->OnEvent(sender, code, 0, a, b, c);
        break;
    }
}

// Deals first with the body under the mouse, then with whatever else the ray touches. Pests and
// collectibles react anywhere along the ray, while a detector sphere that is not hovered is
// clicked only if it belongs to a weed.
void cGameWorld::LeftClick()
{
    bool spare = hud && hud->GetMode() == 7; // the scripted shop spares pests
    cBody* h = hovered;
    if (h)
    {
        if (IsType(h, "MOUSEDETECTORSPHERE"))
            static_cast<ceMouseDetectorSphere*>(h)->SetClicked();
        else if (ceBug* pest = AsPest(h))
        {
            if (!spare) pest->Hit(1.0f, false);
        }
        else if (IsType(h, "BUG") && rayCast)
        {
            // the click passes through a bee to what lies nearest behind it
            cPhysicsEntity* picked = nullptr;
            float best = 0;
            cVector3 origin = rayCast->GetPosition();
            cArray<cContact>& contacts = rayCast->GetContacts();
            for (int i = 0; i < contacts.GetCount(); i++)
            {
                cPhysicsEntity* partner = contacts[i].Other(rayCast);
                // Bugs are passed over here, so a second bee behind the first does not catch the
                // click either.
                if (!partner || IsType(partner, "BUG")) continue;
                float d = partner->GetPosition().DistanceSquared(origin);
                if (!picked || d < best)
                {
                    picked = partner;
                    best = d;
                }
            }
            if (IsType(picked, "MOUSEDETECTORSPHERE"))
                static_cast<ceMouseDetectorSphere*>(picked)->SetClicked();
        }
    }
    if (!rayCast) return;
    // Remembered so that another sphere of the same flower is not clicked a second time below.
    cBody* hoveredOwner =
        IsType(h, "MOUSEDETECTORSPHERE") ? static_cast<ceMouseDetectorSphere*>(h)->GetOwner() : nullptr;
    cArray<cContact>& contacts = rayCast->GetContacts();
    for (int i = 0; i < contacts.GetCount(); i++)
    {
        cPhysicsEntity* partner = contacts[i].Other(rayCast);
        if (IsType(partner, "COLLECTIBLE"))
        {
            static_cast<ceCollectible*>(partner)->clicked = true;
            continue;
        }
        // The hovered body has had its click above; without this a pest would be hit twice by one
        // click.
        if (partner == h) continue;
        if (ceBug* pest = AsPest(partner))
        {
            if (!spare) pest->Hit(1.0f, false);
            continue;
        }
        if (IsType(partner, "MOUSEDETECTORSPHERE"))
        {
            cBody* owner = static_cast<ceMouseDetectorSphere*>(partner)->GetOwner();
            ceFlower* flower = IsType(owner, "FLOWER") ? static_cast<ceFlower*>(owner) : nullptr;
            if (flower && flower->IsWeed() && owner != hoveredOwner)
                static_cast<ceMouseDetectorSphere*>(partner)->SetClicked();
        }
    }
}

// Cancels one thing per click: a picked seed first, otherwise the work on the flower or item under
// the mouse.
void cGameWorld::RightClick()
{
    if (pickedSeedType != -1)
    {
        pickedSeedType = -1;
        return;
    }
    if (!hovered) return;
    cBody* owner = GetHoveredEntity();
    if (IsType(owner, "FLOWER"))
    {
        ceFlower* flower = static_cast<ceFlower*>(owner);
        // The bee drops its jobs for this flower and releases it; the flower's own cancel follows
        // and also covers a flower that has no bee.
        if (flower->workerBee) flower->workerBee->CancelJobsFor(flower, true);
        flower->CancelWork();
    }
    else if (IsType(owner, "ITEM") && owner->GetProperty("Save_SpecTimer") == 0)
    {
        // a machine at work keeps its bee; otherwise the bee leaves the item's jobs and the item its bee
        ceBug* worker = dynamic_cast<ceBug*>(FindEntity(owner->GetStringProperty("Save_WorkerBeeID")));
        if (!worker) return;
        worker->CancelJobsFor(owner, false);
        // Cleared after the bee has been looked up and taken off the job, since the id stored here
        // is the item's only link to it in this method.
        owner->SetStringProperty("Save_WorkerBeeID", cString());
    }
}
