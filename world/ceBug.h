// Every insect of the garden: the worker bees, the pests and the insects level scripts move as actors. A
// self-steering sphere that takes its class from a definition script "Scripts/Bugs/" + class (at once, or
// staged on the job thread and taken over between frames), keeps a queue of jobs that flowers and items
// give it, and shows a skeletal model, a shadow, a target marker, a speech text and three carried props.
#pragma once

#include "base/cArray.h"
#include "base/cRandom.h"
#include "base/cString.h"
#include "base/cVector3.h"
#include "core/cWorker.h"
#include "scene/cpeSimplePointEmitter.h"
#include "world/cBodyWatcher.h"
#include "world/ceActive.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class cAnimatedObject;
class cGameWorld;
class cSprite;
class cText;
class ceAnimated;
class ceCollectible;

class ceBug : public ceActive, public cWorker, public cBodyWatcher
{
public:
    // the behaviour states; 6 to 15 are also the job kinds of the queue
    enum BugStateKind
    {
        kStart = 1,
        kIdle,
        kRoam,
        kFlyTo,
        kReturnHome,
        kFetchSeed,
        kReturnSeed,
        kPlant,
        kFetchWater,
        kWater,
        kFetchCompost,
        kCompost,
        kGather,
        kDeliverNectar,
        kUseItem,
        kInsideItem,
        kDying,
        kEat,
    };
    static constexpr int kJobSetBugClass = 0;

    // the properties, in the order they are registered
    enum Property
    {
        kScaleFactor = 31,
        kCanFly,
        kCanGather,
        kSpeed,
        kModel,
        kAnimWalk,
        kAnimIdle,
        kAnimIdle2,
        kAnimTalk,
        kAnimTalk2,
        kAnimSpecialMove,
        kAnimGrab,
        kAnimGrabHeavy,
        kMaterial0,
        kMaterial1,
        kMaterial2,
        kMaterial3,
        kAnimBaseSpeed,
        kAnimRatio,
        kRadius,
        kWaveAmplitude,
        kTextColorTop,
        kTextColorBottom,
        kNameText,
        kMaxHealth,
        kSavePlayerId,
        kSaveReturning,
        kSaveFlying,
        kSaveWait,
        kSaveInternalTimer,
        kSaveTargetPosition,
        kSaveBugState,
        kSaveHealth,
        kSaveSpeedUpTimer,
        kSaveSlowDownTimer,
        kSaveHungerTimer,
        kSaveTargetObjectName,
        kSaveFlyToSpeed,
        kSaveBasePosition,
        kSaveOriginalAcceleration,
        kSaveOriginalDirectionFactor,
        kSaveEatenSeedId,
        kSaveWaterAmount,
        kSaveCompostAmount,
        kSaveWaterTimer,
        kSaveChowTimer,
        kSaveCollectibleId,
        kSaveFlyToWpId,
        kSaveTargetWpId,
        kSaveTargetFlowerId,
        kSaveTargetSeedId,
        kSaveCommandTargetId,
        kSaveRandomFactor,
        kSaveRandomPhase,
    };

    // one queued job: the state the bug enters and the module it is aimed at (not owned, may be null)
    struct cQueueEntry
    {
        int job;
        cBody* target;
    };

    ceBug();
    ~ceBug() override;

    void OnCommand(cCommand* command) override; // 2 "SetBugClass", 3 "Queue"
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    cString SaveScript(cString indent, bool withChildren) override;
    void Init() override; // the model holder, sprites, texts, emitters and carried props
    void Update(float step, float dt) override;
    cBody* Spawn(const cString& newName) override;
    void DoJob(cJob* job) override;
    void ForgetBody(cBody* body) override;

    // class loading
    void SetBugClass(const cString& className, bool asynchronous);
    cString GetBugClass() const; // the class asked for last while its load is pending
    bool IsClassReady() const { return classReady.load(); }
    bool IsClassPending() const { return classPending; } // a staged load not taken over yet
    void AdoptStagedClass()                              // main thread: takes over what the job thread built
    {
        // every step asks; a bug with no load finished takes no lock and makes no call
        if (anyFinished.load(std::memory_order_acquire)) AdoptFinishedClasses();
    }

    // the job queue
    void QueueJob(int job, cBody* target);
    void PushFrontJob(cBody* target); // a seed fetch ahead of every queued job
    bool PopJob() { return jobQueue.GetCount() != 0 && TakeFrontJob(); } // false when the queue is empty
    void NextJobOrGoHome();
    void CancelJobsFor(cBody* target, bool releaseTargets);
    void CancelPlantJobs();
    float RateJob(int job);
    int GetJobCount() const { return jobQueue.GetCount(); }
    const cQueueEntry& GetJob(int i) const { return *jobQueue[i]; }

    // speed modifiers
    void SpeedUp(float seconds);
    void SlowDown();

    void Say(const cString& text, float seconds);
    void Hit(float damage, bool byPlant); // ignored while the bug dies

    // queries and small setters
    bool IsIdle() const { return bugState == kIdle || bugState == kReturnHome; }
    bool IsTalking() const { return speechTime != 0 && speechClock <= speechTime - 3; }
    void SetPlayerID(int id);
    void DisableShadow();
    const cVector3& GetBasePosition() const { return basePosition; }
    void SetBasePosition(const cVector3& v) { basePosition = v; }
    void MakeScriptedActor() { scriptedActor = true; }
    int GetCompostAmount() const { return compostAmount; }
    bool GetIsBee() const { return isBee.load(); }
    bool IsBee() const { return isBee.load(); }
    bool IsPest() const { return !isBee.load(); }
    bool IsSlowed() const { return slowDownTimer != 0; }
    bool IsSpedUp() const { return speedUpTimer != 0; }
    bool IsDying() const { return bugState == kDying; }
    void SetTargetObjectName(const cString& name) { targetObjectName = name; }
    void SetTargetWaypoint(const cString& wayPointName);
    void FlyTo(const cString& targetName, float newSpeed); // an unknown name changes nothing

    cAnimatedObject* GetModelHolder() const { return modelHolder; }
    cSprite* GetShadow() const { return shadow; }
    cSprite* GetTargetGizmo() const { return targetGizmo; }
    cText* GetSpeechText() const { return speechText; }
    cText* GetWarningText() const { return warningText; }
    ceAnimated* GetSmallCan() const { return smallCan; }
    ceAnimated* GetBigCan() const { return bigCan; }
    ceAnimated* GetCompostBag() const { return compostBag; }
    cpeSimplePointEmitter& GetSmokeEmitter() { return smokeEmitter; }
    cpeSimplePointEmitter& GetSparkEmitter() { return sparkEmitter; }
    cpeSimplePointEmitter& GetCompostEmitter() { return compostEmitter; }
    cpeSimplePointEmitter& GetGravitySparkEmitterA() { return gravitySparkEmitterA; }
    cpeSimplePointEmitter& GetGravitySparkEmitterB() { return gravitySparkEmitterB; }

    bool canFly;
    bool canGather;
    float speed;
    float waveAmplitude;
    int playerId;
    bool returning;
    bool flying;
    int bugState;
    float wait;
    float internalTimer;
    float randomPhase;
    float randomFactor;
    cVector3 targetPosition;
    float animTime;
    float health;
    float speedUpTimer;
    float slowDownTimer;
    float hungerTimer;
    cString targetObjectName;
    float flyToSpeed;
    cVector3 basePosition;
    float originalAcceleration;
    float originalDirectionFactor;
    int eatenSeedId;
    int waterAmount;
    int compostAmount;
    float waterTimer;
    float chowTimer;
    float speechTime;
    float speechClock;
    bool scriptedActor;
    cBody* collectible; // not owned: what the bee carries
    cBody* flyToWaypoint;
    cBody* targetWaypoint;
    cBody* targetFlower;
    cBody* targetSeed;
    cBody* commandTarget; // the current job's target
    float scaleFactor;
    bool shadowDisabled;
    float hoverLevel;
    float idleAnimTimer;
    uint32_t textColorTop, textColorBottom; // RGB; the speech fade adds the alpha
    float animBaseSpeed;
    float animRatio;
    bool shotPending;
    int hits; // hits taken, for the HUD's statistics
    cRandom random;

protected:
    void RegisterCommands();

    // the states of pests and actors, their Start, their Idle and their end of a gather or of a way home
    void StepPestStart(int& next);
    void StepPestIdle(float dt, int& next);
    void StepRoam(float dt, int& next);
    void StepFlyTo(float dt, int& next);
    void StepEat(float dt, int& next);
    void ChooseFoodOrPath(bool runner, int& next); // a walking pest at the end of a stretch
    void StepDying(float dt, int& next);
    void ArriveHome();         // home reached without a job
    void EndGather(int& next); // a gather ended, with a drop or without

private:
    class cStagedClass;

    // the frame
    void PlaceShadowAndMarker();
    void UpdateHover(float dt);
    void UpdateSpeech(float dt);
    void UpdateSpeedTimers(float dt);
    void UpdateCarriedThings();
    void FreezeProps(); // the cans and the bag, none carried
    void Fly(float dt);
    int SkinInterval() const;
    void UpdateTrails();                      // while a speed timer runs
    cVector3 GrabPosition(bool& found) const; // the "grab" node's world position, else the bug's
    float DistanceSquaredToTarget() const;
    void LaunchToGrab(ceCollectible* carried); // and carry it
    void FaceTargetObject(float dt);

    // animation rules of the states
    void BlendTo(int slot);
    void WalkRule();
    void CarryRule();
    void WaterRule();
    void CompostRule();
    void LoadRule(bool keepIdle);
    void NextJobOr(int fallback, int& next); // the next job's state, or the fallback when there is none

    // the worker bee's states; each may choose the state the frame ends in
    bool RunWorkTimer(float dt, float deliverAt); // the pour or spread runs down; true as it passes the point
    void StepState(float dt, int& next);
    void StepStart(int& next);
    void StepIdle(float dt, int& next);
    void StepWalkerIdle(float dt);
    void StepReturnHome(int& next);
    void StepFetchSeed(int& next);
    void StepReturnSeed(int& next);
    void StepPlant(int& next);
    void StepFetchWater(int& next);
    void StepWater(float dt, int& next);
    void StepFetchCompost(int& next);
    void StepCompost(float dt, int& next);
    void StepGather(int& next);
    void StepDeliverNectar(int& next);
    void StepUseItem(int& next);

    bool TakeFrontJob();                          // the queue is not empty
    void ApplyBugClass(const cString& className); // the synchronous load
    void FinishClass();                           // after the script: shadow, model, draws, health
    void AdoptFinishedClasses();                  // every class load the job thread has finished, in order
    cBody** ReferenceField(int id);
    void SizeShadow();
    void StartSpeechAnimation();
    void Die(bool byPlant);
    void DropEatenSeed(cGameWorld* gameWorld); // the kind it ate, thrown to a seed place

    cString bugClass;
    cString requestedClass;       // the class of the newest pending load
    mutable std::mutex classLock; // bugClass and requestedClass, read by other entities during a load
    std::atomic<bool> classPending;
    std::atomic<bool> isBee;
    std::atomic<bool> classReady;
    cArray<cQueueEntry*> jobQueue; // owned entries; element 0 is the next job
    cGameWorld* world;             // not owned
    ceAnimated* smallCan;          // not owned: entities of the world
    ceAnimated* bigCan;
    ceAnimated* compostBag;
    cAnimatedObject* modelHolder; // a child
    cSprite* shadow;              // one of the bug's models
    cSprite* targetGizmo;         // one of the bug's models
    cText* speechText;            // a child
    cText* warningText;           // a child
    cpeSimplePointEmitter smokeEmitter, sparkEmitter, gravitySparkEmitterA, compostEmitter,
        gravitySparkEmitterB;

    // loads staged for the job thread, oldest first, and those it finished, waiting for the main thread
    std::mutex stageLock;
    cArray<cStagedClass*> staged;
    cArray<cStagedClass*> finished;
    std::atomic<bool> anyFinished{false}; // finished is not empty; written under stageLock
    bool loadingStaged;           // the loader runs on a staging copy: its "Model" and the rest are recorded
    std::vector<cString> written; // the properties a staged load wrote, in order
};
