// The module that holds a loaded garden: every entity is its child, cloned from one prototype per entity
// type. It owns the garden's render layer, physics world, particle force fields and the HUD (whose event
// handler it is), runs the fixed-step update, places the camera and turns clicks into entity flags. What a
// garden holds comes from world scripts; loading them is the game application's work.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "base/cRandom.h"
#include "base/cVector3.h"
#include "render/cBody.h"
#include "gui/cEventHandler.h"
#include "scene/cParticleSystem.h"
#include "scene/cPhysicsWorld.h"
#include "scene/cpeField.h"
#include "world/ceMouseDetectorSphere.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class cGameInterface;
class cLayer;
class cLight;
class cMaterial;
class cSoundChannel;
class cFoliage;
class ceCamera;
class ceMouseRayCast;

class cGameWorld : public cBody, public cEventHandler
{
public:
    static constexpr int kFirstProperty = 23;
    static constexpr int kSeedCounts = 7;
    enum SeedCount
    {
        kSeedsInItems,
        kSeedsFlying,
        kSeedsLying,
        kFlowersGrowing,
        kSpotsPlanned,
        kSeedsFlyingPicked,
        kSpotsPlannedPicked,
    };

    cGameWorld();
    ~cGameWorld() override;

    void OnCommand(cCommand* command) override; // 2 "SpawnEntity", 3 "DespawnEntity"
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Update(float step, float dt) override;
    void OnEvent(cInterfaceObject* sender, int code, int id, float a, float b, cInterfaceObject* c) override;

    // life cycle
    void CreateBodyClasses(); // layer, physics world and prototypes; once
    void Release();           // everything CreateBodyClasses made, the HUD and every child
    void SpawnPresets();   // before the world script: the particle presets, the four jars, the world's items
    void OnWorldLoaded();  // after the world script: fog, lights, camera, pick ray, grass; the world is live
    void RebuildFoliage(); // the grass scattered afresh from the foliage controls
    void Clear();          // on the job thread: empties the world for the next load

    // spawning
    cBody* SpawnEntity(const cString& entityName, const cString& className);
    cBody* SpawnBug(const cString& entityName, const cString& bugClass, int playerId,
                    const cString& wayPoint);
    cBody* SpawnParticleHolder(const cString& entityName, cParticleSystem* system);
    void DespawnEntity(const cString& entityName);
    void DespawnBody(cBody* body);
    void DespawnAll(); // in reverse name order

    // lookups
    cBody* FindEntity(const cString& entityName) const;
    cParticleSystem* GetParticleSystem(const cString& holderName) const;
    cModule* FindSeedItem(int seedType) const;
    cModule* FindPickedSeedItem() const;
    // a hovered detector sphere stands for its owner. The spheres alone have their type word: their exact
    // class answers without comparing words (every bee asks in every frame)
    cBody* GetHoveredEntity() const
    {
        if (ceMouseDetectorSphere* sphere = ExactCast<ceMouseDetectorSphere>(hovered))
            return sphere->GetOwner();
        return hovered;
    }
    cBody* GetHoveredBody() const { return hovered; }
    cBody* GetBodyClass(const cString& typeWord) const;
    const cNamedList& GetBodyClasses() const { return bodyClasses; }

    void PlaceCamera(bool force);
    void ApplyFog();
    void ApplyPostedChanges();              // main thread: what a clear on the job thread left for it
    void StopSound(cSoundChannel* channel); // at once on the main thread, else posted to it
    void
    DeleteOnMainThread(cBody* body); // off its parent and deleted: at once on the main thread, else posted
    // lowers the stage-0 u offset of a material that exists (none is loaded), wrapping below 0 back by 1
    static void ScrollMaterial(const cString& materialName, float amount);
    static void ScrollMaterial(cMaterial* material, float amount); // null: none

    bool IsBuilt() const { return built; }
    bool IsLoaded() const { return loaded.load(); }
    bool IsInUpdate() const { return inUpdate.load(); }
    bool IsTreeChanged() const { return treeChanged; }
    void ClearTreeChanged() { treeChanged = false; }

    cLayer* GetLayer() const { return layer; }
    cPhysicsWorld* GetPhysicsWorld() const { return physicsWorld; }
    cGameInterface* GetHud() const { return hud; }
    void SetHudMode(int mode);               // from the job thread, handed to the main thread's next frame
    void ForgetHud(cGameInterface* deleted); // and the posted deletions of its children, which go with it
    ceCamera* GetCamera() const { return camera; }
    ceMouseRayCast* GetRayCast() const { return rayCast; }
    cFoliage* GetFoliage() const; // the grass body's model, or null
    cArray<cLight*>& GetLights() { return lights; }
    cpeField& GetField(int index) { return fields[index]; } // in the order of the presets' table
    cSoundChannel* GetAmbientChannel(int loop) const { return ambient[loop].channel; }

    // the fields' order: smoke, gravity sparks, projectile smoke, sparks, rain, compost
    enum Field
    {
        kSmoke,
        kGravitySparks,
        kProjectileSmoke,
        kSparks,
        kRain,
        kCompost,
        kFieldCount
    };

    struct cAmbientLoop
    {
        float level;
        float target;
        float rate;
        cSoundChannel* channel; // not owned
        // the sound that last could not be played, and when: it is tried again only after a while, or at
        // once under another name or after a load (which sets the loop anew)
        bool failed = false;
        cString unplayable = cString();
        uint32_t unplayableSince = 0; // tick count
    };

    cRandom random;
    cString worldName; // the world last loaded or saved
    float step;
    int32_t fogType;
    uint32_t fogColor;
    float fogStart, fogEnd;
    cVector3 offset;
    float width, height;
    float flyHeight, maxCamDistance, minCamDistance, minAngle, maxYaw;
    float stepAccumulator;
    bool paused;
    bool editMode;
    bool menuMode;
    cAmbientLoop ambient[2];
    cProperty* ambientSounds[2]; // owned by the property list: AmbientSfx and Ambient2Sfx, the loops' sounds
    int32_t cameraView;
    float seedHeldTime;
    float seedCounts[kSeedCounts];
    int32_t pickedSeedType; // -1 none
    cVector3 mousePosition; // GUI units
    cBody* explosionLight;  // not owned: the child "ExplosionLight"
    cBody* projectileLight; // not owned: the child "ProjectileLight"
    cBody* grassBody;       // not owned: the child carrying the grass
    cBody* jars[4];         // not owned: "jar_mix", "jar_1" to "jar_3"

private:
    void RegisterCommands();
    void RegisterProperties();
    float* FloatMember(int id);           // the member behind a float property, or null
    void ForgetReferencesTo(cBody* body); // every pointer of the world and its children that names it
    void FixedStep(float& dt);
    void UpdateChildren(float dt);
    void RefreshChildBodies();   // when the child list changed since they were last taken
    void RemoveKilledChildren(); // despawns every child that has seen its kill
    void UpdateHover();
    void UpdateAmbientLoop(cAmbientLoop& loop, const cProperty& soundProperty, float a, float baseTarget,
                           float spread);
    void UpdateCreek();
    void UpdateParticleViews();
    void UpdateCameraView();
    void UpdateSeedAccounting();
    void LeftClick();
    void RightClick();
    void FreezeHud(bool on);

    cLayer* layer;               // owned
    cPhysicsWorld* physicsWorld; // owned
    cGameInterface* hud;         // owned; not a child of the world
    bool built;
    std::atomic<bool> inUpdate;
    std::atomic<bool> loaded;
    bool treeChanged;
    cArray<cLight*> lights;  // not owned: the records of the LIGHT children
    ceCamera* camera;        // not owned: the child "Camera"
    ceMouseRayCast* rayCast; // not owned: the child "GameRayCast"
    cNamedList bodyClasses;  // owned prototypes, by type word
    cBody* hovered;          // not owned
    cpeField fields[kFieldCount];

    // what a clear on the job thread hands to the main thread: channels to stop, the HUD's mode and freeze
    std::mutex postLock;
    cArray<cSoundChannel*> postedStops;
    cArray<cBody*> postedDeletes; // widgets the GUI may be walking while the job thread clears
    // not owned: the bodies among the children, as the child list last stood; a fixed step walks them, and a
    // body despawned during the walk is nulled
    cArray<cBody*> childBodies;
    bool walkingChildren;
    // the child list's change count they were taken at: 0 at first, when the list is empty, since every child
    // that joins moves the count
    uint32_t childBodiesAt;
    // the last look for killed children: a child becomes one to remove only by seeing its kill, which moves
    // the bodies' count, or by joining the list, which moves its change count (both 0 before the first look)
    uint32_t killScanKills;
    uint32_t killScanChildren;
    int postedHudMode;     // -1 none
    int postedHudFreeze;   // -1 none, else 0 or 1
    cString creekMaterial; // scrolled in every step: its name is made once
    // the creek's material as last looked up, and the manager's list and the names as they stood then: the
    // same list unchanged, with no name changed anywhere, gives the same answer
    cMaterial* creekFound;
    const cNamedList* creekFoundIn;
    uint32_t creekFoundAt;
    uint64_t creekFoundNames;
};

cGameWorld* GetGameWorld(); // the one world, or null
