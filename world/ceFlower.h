// A flower spot of the garden and the plant on it: the player orders a seed of a kind, bees bring the seed,
// compost and water, the plant grows in two stages, blooms and makes nectar drops, droops and blooms again
// as its kind allows, and withers. The spot lives for the whole level; the plant comes and goes. The kind's
// definition (script and models) is loaded by SetFlowerIndex; bees and pests act through the operations.
#pragma once

#include "base/cRandom.h"
#include "base/cString.h"
#include "core/cWorker.h"
#include "scene/cpSphere.h"
#include "scene/cpeSimplePointEmitter.h"
#include "world/cBodyWatcher.h"
#include "world/ceMouseDetectorSphere.h"

#include <atomic>
#include <cstdint>

class cAnimatedObject;
class cSprite;
class ceBug;
class ceItem;
class ceCollectible;

class ceFlower final : public cpSphere, public cWorker, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kJobSetFlowerIndex = 0;
    static constexpr int kWeed = 8;
    static constexpr int kModels = 6; // one per state from Planned to Withered

    enum FlowerState
    {
        Empty,
        Planned,
        Growing,
        Budding,
        Blooming,
        Drooping,
        Withered,
    };

    ceFlower();
    ~ceFlower() override; // the emitter lets go of its particle systems

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // models, sprites, detector spheres and sparks; joins "Flowers", not the physics
    void Update(float step, float dt) override;
    void DoJob(cJob* job) override; // "SetFlowerIndex" on the job thread
    void ForgetBody(cBody* body) override;

    // the kind: posted to the job thread when asked from any other thread, else loaded at once
    void SetFlowerIndex(int kind, bool async);

    // queries
    int GetState() const { return state; }
    int GetFlowerIndex() const { return flowerIndex; }
    uint32_t GetColor() const { return color; }
    ceBug* GetWorkerBee() const { return workerBee; }
    bool HasNectar() const { return nectar != nullptr; }
    bool HasBonusSpot() const { return instantIndex != -1; }
    bool NeedsCompost() const { return waterMidTimer == 0 && compostLeft != 0; }
    bool NeedsCompostAndFree() const { return NeedsCompost() && !workerBee; }
    bool NeedsWater() const
    {
        return waterTimer != 0 && waterTimerMax != 0 && waterMidTimer == 0 && compostLeft == 0;
    }
    bool NeedsWaterAndFree() const { return NeedsWater() && !workerBee; }
    bool IsTransitioning() const { return removalProgress != 0; } // flying to the bin
    bool IsWeed() const { return flowerIndex == kWeed; }
    bool IsReady() const { return ready; }

    // what bees, pests, the level and the world call
    void ApplyCompost();         // and the bee is released
    void ApplyWater();           // and the bee is released
    ceCollectible* TakeNectar(); // the drop passes to the bee
    void CancelWork();
    void ClearSpot();                            // eaten: the plant and its drop are gone
    void Hurt();                                 // red for half a second
    void ShowBonusSpot(int kind, bool withText); // -1: none
    void InstantBloom();                         // a seed reached the spot
    cString GetStateText() const;

    cRandom random;
    float hideTimers[kModels]; // element i: fade-out time of the model of state i + 1; 0 also the rings'
    float age;
    float spinAngle;
    cSprite* rings[2]; // owned as models
    float indicatorFade;
    float workerRingFade;
    float hurtTimer;
    float removalProgress;
    float reloadTimer;
    std::atomic<bool> ready; // the kind's definition and models are loaded; written by the job thread
    int state;               // FlowerState
    int flowerIndex;
    int compostLeft;
    int wateringsLeft;
    float waterMidTimer; // pause after a delivery; runs down before the water deadline
    float waterTimerMax;
    float waterTimer; // water deadline left
    float growTimer;
    int nectarsLeft;
    float nectarMidTimer;
    int bloomingsLeft;
    int instantIndex;    // the kind of the bonus spot on this flower, -1 none
    cSprite* dropSprite; // owned as models, like the rest of the indicators
    cSprite* fillSprite;
    cSprite* compostSprite;
    cSprite* warningSprite;
    cSprite* workerRing;
    cAnimatedObject* models[kModels]; // children; models[state - 1]
    ceBug* workerBee;                 // not owned
    ceCollectible* nectar;            // not owned: the drop waiting on the flower
    cSprite* bonusGizmo;              // owned as a model
    float bonusFade;
    ceMouseDetectorSphere* detectorA; // not owned: "MouseDetector", a child of the world
    ceMouseDetectorSphere* detectorB; // not owned: "MouseDetectorB"
    cpeSimplePointEmitter sparks;
    uint32_t color; // the kind's colour

private:
    // the update of a step that animates: its parts in its own file are compiled into it, for it runs for
    // every spot in every frame
    [[gnu::flatten]] void UpdateFrame(float step, float dt);
    // the update's parts, in their order
    ceItem* FindBin() const; // the owned compost bin or trash can, or null
    void UpdateBonusMarker(float dt);
    void UpdateLife(float dt);
    void UpdateGrowing(float dt, float pace);
    void UpdateBudding(float dt, float pace);
    bool CountWaterTimers(float dt, float pace, bool watered); // the pause, then the deadline; true: run out
    void UpdateBlooming(float dt);
    void UpdateDrooping(float dt, float pace);
    void UpdateIndicators(float dt, bool hovered);
    void UpdateRemoval(float dt);
    void UpdateCare(float dt); // with a worker bee or a click
    void UpdateRings(float dt, bool hovered);
    void UpdatePlanting(); // with a click
    void PlaceDetectors();
    void UpdateModelColours(float dt, bool hovered); // of a ready kind

    // the life cycle's events
    void DryOut(int stage); // the hint, the text and the sound of a plant lost to thirst in that stage
    void Wither(float animationSpeed);
    void Bloom();     // a bloom starts, the first or a further one
    void EndOfLife(); // the seeds of a withered plant
    void Shoot();     // the cactus and the rose at pests in range
    void MakeNectar();
    void MakeWeedProjectile();
    void FinishRemoval(); // the plant has reached the bin, or is cleared for a planting at once
    void PlaySound(const char* name, float volume, float frequency) const;
    void Flash(const cVector3& where, uint32_t colour, float intensity, float radius, float seconds) const;
    cBody* FindModelNode(int model, const char* node,
                         const char* second = nullptr) const; // second: tried next

    // the clicks
    bool IsHovered() const;
    bool IsClicked() const { return detectorA->IsClicked() || detectorB->IsClicked(); }
    void TakeClick();
    ceBug* ChooseBee(int job) const;       // the best-rated bee, ties to the first; null without one
    void Report(const char* textId) const; // a tutorial event for the current level

    ceItem* bin;           // not owned: found anew every frame
    bool compostAvailable; // the bin has compost to give

    // a floating text at the flower's world position plus offset, drifting
    void CelebrateInstantBloom(); // the flash, text, sound, sparks and hint of a bloom on a bonus spot
    void ShowFlowerText(const char* textId, const cVector3& offset, uint32_t top, uint32_t bottom,
                        const cVector3& drift);
    void LoadKind(int kind); // the definition script and the state models, on the calling thread
    float Definition(const char* name) { return GetProperty(name); }
    int WholeDefinition(const char* name) { return int(GetProperty(name)); }
};
