// A shop item or machine of the garden: faucets and the well, the trash can and the compost bin, seed boxes,
// the hive, the honey meter, the flower container, the gym, the lab, the rest base and the funnel. It is
// made from a definition script and its model, keeps its owned state in the profile under the definition's
// name, shows and sells itself in the garden's shop, and does its class's work every frame. It never joins
// the physics world: clicks and hovering reach it through its detector sphere.
#pragma once

#include "base/cRandom.h"
#include "scene/cpSphere.h"
#include "scene/cpeSimplePointEmitter.h"
#include "world/cBodyWatcher.h"

class cAnimatedObject;
class cBone;
class cSprite;
class ceAnimated;
class ceBug;
class ceCollectible;
class ceMouseDetectorSphere;

class ceItem : public cpSphere, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kSeedModels = 15;
    static constexpr int kMeterFaces = 3;
    static constexpr int kCompostPlaces = 3;
    static constexpr int kJobUseItem = 15;
    static constexpr float kTrainingTime = 10;

    ceItem();
    ~ceItem() override;

    void OnCommand(cCommand* command) override; // 2 "SetMaterial"; the link commands go to the body
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // the empty model, the water emitters, the group "Items"; no physics group
    void Update(float step, float dt) override;
    cBody* Spawn(const cString& newName) override;
    void ForgetBody(cBody* body) override;

    void Load(const cString& definitionName); // the definition script, then the visual parts
    void PlayClassSound();                    // the click animation and the class's sound

    // the shop
    bool IsOwned();
    bool IsAvailable();
    bool CanAfford();
    bool CanUpgrade();
    ceItem* FindUpgrade();
    bool CanAffordUpgrade();
    bool IsUpgradeOfAnother();
    bool IsUpgradeOwned(); // also marks the direct predecessor of an owned upgrade superseded

    // services of seed boxes and the compost bin
    int GetAvailableSeeds();
    ceCollectible* TakeSeed(); // null without a world or a seed
    int GetFreeCompost();

    // the training machines
    void StartSpecial(); // the worker bee has arrived
    ceBug* GetWaitingWorker() const;
    void ReleaseWaitingWorker();

    const cString& GetDefinitionName() const { return definitionName; }
    const cString& GetItemClass() { return itemClass; }
    int GetItemLevel() { return int(GetProperty("ItemLevel")); }
    bool IsLoaded() const { return loaded; }
    void SetLoaded(bool on) { loaded = on; }

    cAnimatedObject* GetItemModel() const { return model; }
    cAnimatedObject* GetPriceCoin() const { return priceCoin; }
    cAnimatedObject* GetUpgradeArrow() const { return upgradeArrow; }
    cAnimatedObject* GetSeedModel(int i) const { return i >= 0 && i < kSeedModels ? seedModels[i] : nullptr; }
    cAnimatedObject* GetMeterFace(int i) const { return i >= 0 && i < kMeterFaces ? meterFaces[i] : nullptr; }
    cAnimatedObject* GetMeterFinger() const { return meterFinger; }
    cAnimatedObject* GetCompostPlace(int i) const
    {
        return i >= 0 && i < kCompostPlaces ? compostPlaces[i] : nullptr;
    }
    ceAnimated* GetSpecialObject() const { return specialObject; }
    ceAnimated* GetSpecialProp() const { return specialProp; }
    ceMouseDetectorSphere* GetDetector() const { return detector; }
    cSprite* GetIndicatorSprite() const { return indicatorSprite; }
    cBone* GetReferenceNode() const { return referenceNode; }
    cpeSimplePointEmitter& GetWaterFlow() { return waterFlow; }
    cpeSimplePointEmitter& GetWaterStream() { return waterStream; }

    float hideTimer;  // how long a withdrawn item has been fading out, 0 to 0.5
    float specTimer;  // 0 while no bee trains, else the seconds it has trained
    int seeds;        // in a seed box
    int compostStock; // bags in a compost bin, 0 to 3; never saved
    float clockTime;  // the honey meter's smoothed needle
    bool beesCreated; // the level-start work is done
    ceBug* workerBee; // not owned: the bee sent to a machine
    float spriteBobTime;
    float spriteFadeTime;
    cRandom random;

private:
    void CreateParts();
    void CreateClassParts();
    void CreateSpecialEntities();
    bool HasModelReady() const; // initialised, with a model, not yet loaded
    void SetState(const cString& name, int state);
    int GetState(const cString& name);

    void UpdateFrame(float dt);
    void UpdateSeedPile(int available);
    void UpdateCompostBags();
    void UpdateWater(float dt);
    void UpdateMeter(float dt);
    void UpdateIndicator(float dt);
    void UpdateTraining(float dt);
    void LevelStart();
    void CreateHiveBees();
    void CreateFlowerSpots();
    void SeedAndHiveClicks();
    void ShopClicks(bool& owned);
    bool TryPurchase(bool& owned);
    bool TryUpgrade(ceItem* upgrade, bool& owned);
    void ClassClick();
    void ShopDisplay(bool owned, bool available, float dt);
    void HideAndCollide(bool available);
    void Withdraw(float dt);
    void SendBee();
    void ReloadRestLook();
    void EndTraining();
    bool IsUpgradeOwnedFrom(cArray<ceItem*>& visited);

    cVector3 ReferencePosition() const; // the reference node's world position
    bool IsShopMode() const;
    bool IsHovered() const;

    bool initialised;
    cString definitionName;
    cString itemClass; // a copy of "ItemClass"
    cAnimatedObject* model;
    cAnimatedObject* priceCoin;
    cAnimatedObject* upgradeArrow;
    cAnimatedObject* seedModels[kSeedModels];
    cAnimatedObject* meterFaces[kMeterFaces];
    cAnimatedObject* meterFinger;
    cAnimatedObject* compostPlaces[kCompostPlaces];
    ceAnimated* specialObject; // not owned: an entity of the world
    ceAnimated* specialProp;   // not owned: an entity of the world
    cpeSimplePointEmitter waterFlow;
    cpeSimplePointEmitter waterStream;
    cBone* referenceNode; // not owned: a node of the model
    bool loaded;
    ceMouseDetectorSphere* detector; // not owned: an entity of the world
    cSprite* indicatorSprite;        // one of the item's models
};
