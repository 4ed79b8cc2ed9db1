// A flower place of the garden as the world, the bees and the items use it: its state and kind, the saved
// values they read, its worker bee, its two clickable detector spheres and the work it can cancel. How it
// grows, needs water and blooms is its own class's work.
#pragma once

#include "scene/cpSphere.h"
#include "world/cBodyWatcher.h"

class ceBug;
class ceMouseDetectorSphere;

class ceFlower : public cpSphere, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kStateEmpty = 0;
    static constexpr int kStatePlanned = 1;
    static constexpr int kStateWithered = 6;
    static constexpr int kWeed = 8;

    ceFlower();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "Flowers" only, and spawns its detector spheres
    void ForgetBody(cBody* body) override;

    int GetState() { return int(GetProperty("Save_State")); }
    void SetState(int state) { SetProperty("Save_State", float(state)); }
    int GetFlowerIndex() { return int(GetProperty("Save_FlowerIndex")); }
    void SetFlowerIndex(int index) { SetProperty("Save_FlowerIndex", float(index)); }
    bool IsWeed() { return GetFlowerIndex() == kWeed; }
    void CancelWork();
    void ShowBonusSpot(int kind, bool announce);

    ceBug* worker;                    // not owned: the bee working on the flower
    ceMouseDetectorSphere* detector;  // not owned: "MouseDetector", a child of the world
    ceMouseDetectorSphere* detectorB; // not owned: "MouseDetectorB"
    int bonusSpotKind;                // -1 without a bonus spot
};
