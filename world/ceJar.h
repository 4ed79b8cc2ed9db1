// The honey jar. Nectar brought to the funnel ends in a jar as portions of honey, five to a jar. The mixed
// jar stands at a fixed place and takes any nectar; the three order jars ride the conveyor of way-points
// (their "JarWaypointID" and "ConnectTo" links) to their filling places and leave again when the order
// ends. A full jar scores itself once: money with its mix bonus, trophies, statistics, a flash, sparks and a
// floating text. The order jar with index 2 also drives the conveyor's sounds and the scrolling belt.
#pragma once

#include "scene/cpSphere.h"
#include "scene/cpeSimplePointEmitter.h"
#include "world/cBodyWatcher.h"

class cAnimatedObject;
class cSoundChannel;
class cSprite;

class ceJar final : public cpSphere, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kPortions = 5;
    static constexpr int kMixedJar = -1; // flower type and jar index of the mixed jar
    static constexpr int kConveyorJar = 2;
    enum State
    {
        kParked = 0,   // at its start point or at the end of the conveyor
        kStanding = 1, // the mixed jar at its place; an order jar before it is typed
        kMoving = 2,   // riding towards the filling place
        kFilling = 3,  // waiting at the filling place
        kLeaving = 4,  // riding from the filling place to the end of the conveyor
    };

    ceJar();
    ~ceJar() override; // stops the conveyor loop; the children and the icon go with the body

    cBody* Spawn(const cString& newName) override;
    void Init() override; // honey, icon, cap, the sparks' target; joins "Jars" and the rigid body's groups
    void Update(float step, float dt) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void ForgetBody(cBody* body) override;

    void SetJarType(int newJarIndex, int newFlowerType); // the jar model, and back to the starting place
    void AddHoney(int flowerKind);
    void Empty();
    void SendAway();
    void ScoreJar();

    int GetState() const { return state; }
    void SetState(int newState) { state = newState; } // the level's order start sets 2
    int GetFlowerType() const { return flowerType; }
    int GetJarIndex() const { return jarIndex; }
    int GetLevel() const { return level; }
    bool IsFull() const { return level >= kPortions; }
    int GetPortion(int i) const { return i >= 0 && i < kPortions ? portions[i] : -1; }
    float GetDisplayLevel() const { return displayLevel; }
    float GetSpeed() const { return speed; }
    bool IsCapped() const { return capped; }
    float GetMixedTimer() const { return mixedTimer; }
    void SetHovered() { hovered = true; } // by the world's update while the pick ray picks the jar
    cBody* GetCurrentWayPoint() const { return currentWayPoint; }
    cBody* GetTargetWayPoint() const { return targetWayPoint; }
    cAnimatedObject* GetJarModel() const { return jarModel; }
    cAnimatedObject* GetHoney() const { return honey; }
    cAnimatedObject* GetCap() const { return cap; }
    cSprite* GetIcon() const { return icon; }
    cpeSimplePointEmitter& GetSparks() { return sparks; }
    cSoundChannel* GetLoopChannel() const { return loopChannel; }
    bool IsConveyorStarted() const { return conveyorStarted; }
    float GetConveyorSoundLevel() const { return conveyorSoundLevel; }

private:
    cBody* FindStartPoint() const; // the way-point whose "JarWaypointID" is jar index + 1
    void RideConveyor(float step);
    void UpdateConveyorSound(float step);
    void ShowIconAtFillingPlace();

    cAnimatedObject* jarModel; // a child, not saved; made by SetJarType
    cAnimatedObject* honey;    // a child, not saved; its animation time shows the fill level
    cAnimatedObject* cap;      // a child, not saved; shown on a full jar
    cSprite* icon;             // one of the models: the flower icon over the jar
    int state;
    int flowerType;          // 0 to 7; -1 the mixed jar; -2 not yet set
    int jarIndex;            // 0 to 2; -1 the mixed jar
    int level;               // portions in the jar
    float displayLevel;      // moving towards level x 0.2
    int portions[kPortions]; // flower kinds in order of arrival; -1 empty
    float speed;             // conveyor speed factor, 0 to 1
    bool conveyorStarted;    // the start sound has played and the stop sound has not
    float conveyorSoundLevel;
    float mixedTimer; // seconds a full, capped mixed jar has been shown
    bool capped;
    cBody* currentWayPoint; // not owned: the way-point last reached
    cBody* targetWayPoint;  // not owned: the way-point the jar moves to
    bool hovered;
    cSoundChannel* loopChannel; // not owned: the conveyor's looping sound
    cpeSimplePointEmitter sparks;
};
