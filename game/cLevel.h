// One level: its definition (texts, map place, type, world, goals, music, the levels to complete before it
// opens) and, for the level being played, the whole run-time state of its script runner: clock, waits,
// fast-forward, hints, tutorial, orders, weather, light, pests, weeds, power-ups, seeds and statistics.
// It is not a module of the tree; scripts reach it only as the current module of its own script runs.
// The runner and the command set live in cLevelRunner.cpp; orders, scene commands, weather, light,
// power-ups, spawns and the tutorial each have a file cLevel<Subject>.cpp of their own.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "base/cRandom.h"
#include "base/cVector3.h"
#include "core/cModule.h"

#include <cstdint>

class cCommand;
class cGameInterface;
class cGameWorld;
class cSoundChannel;
class cBody;
class ceFlower;
class ceItem;
class ceTextHolder;

// a light setting: what the level writes into the world's light "light", its fog and the ambient colour
struct cLevelLight
{
    uint32_t lightColor;   // ARGB of the light entity "light"
    uint32_t fogColor;     // ARGB of the world's fog
    uint32_t ambientColor; // ARGB of the renderer's ambient scale
    float lightIntensity;
    float fogStart;
    float fogEnd;
    float lightAngleX; // degrees
    float lightAngleY;
    float lightAngleZ;

    static cLevelLight Defaults();
    static cLevelLight RainDefaults();
    bool operator==(const cLevelLight& other) const = default;
};

// one order that may be drawn
struct cOrderTemplate
{
    int flower1; // flower kind 0 to 7 of the first jar; -1 none
    int flower2;
    int flower3;
    float time; // base seconds; the running order gets 8 more
    int bonus;
    int timeBonus;
    float frequency; // the template's weight within the draw
};

// a numbered group of order templates with its share of the draw
class cOrderGroup
{
public:
    cOrderGroup();
    ~cOrderGroup();
    cOrderGroup(const cOrderGroup&) = delete;
    cOrderGroup& operator=(const cOrderGroup&) = delete;

    void Clear(); // every template, the last first; the weight back to 0
    void AddTemplate(int flower1, int flower2, int flower3, float time, float frequency, int bonus,
                     int timeBonus);

    float weight;                      // percent; 0 keeps the group out of every draw
    cArray<cOrderTemplate*> templates; // owned, in the order of their lines
};

class cLevel : public cModule
{
public:
    enum WaitState
    {
        kWaitNone = 0,    // nothing queued yet
        kWaitTimed = 1,   // waitTimer runs down
        kWaitMoney = 2,   // until "LevelMoney" reaches waitTimer
        kWaitClick = 3,   // until the player clicks the garden or the HUD
        kWaitShop = 4,    // while the scripted shop is open
        kWaitRunning = 5, // the queue runs
    };
    static constexpr int kSeedKinds = 8;
    static constexpr int kEmptyPowerUp = 6;
    static constexpr int kLastProperty = 60;
    static constexpr int kMaxOrderGroup = 64; // a script's group number above it is a slip, not a plan

    cLevel();
    ~cLevel() override;

    void OnCommand(cCommand* command) override; // the level command set; never logs
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    // the resume script of a saved mission (cLevelSave.cpp); the indent and the children flag go to the
    // property block alone
    cString SaveScript(cString indent, bool withChildren) override;

    void Reset(); // the run-time state of a new mission; the definition and "LevelMoney" stay

    // the runner
    bool Load(const cString& name, bool fromUserFolder = false); // false when the script is missing
    void RunLoadingScript(); // after the world load: the queue up to the first line that ends loading
    void Update(float dt);   // once per playing frame
    void StartSkip();        // fast-forward, before the start only
    void EndSkip();
    void OnInteraction(); // the player clicked the garden or the HUD: a wait for it ends

    // queries
    bool IsRaining() const { return rainTimer > 1.0f && rainTimer < 14.0f; }
    int GetCurrentTimeBonus() const;
    cString GetWorldName() { return GetStringProperty("World"); }
    const cString& GetLevelName() const { return levelName; }
    bool IsMenuMode() const { return menuMode; }
    bool IsResumed() const { return resumed; }
    bool IsStarted() const { return started; }
    bool HasType(const char* levelType) const; // GetStringProperty("Type") == levelType, with no name lookup
    void ClearStarted() { started = false; }
    void SetStarted(bool on) { started = on; }
    void SetResumed(bool on) { resumed = on; }
    bool IsScriptBusy() const { return scriptQueue.GetCount() > 0 || waitState == kWaitTimed; }
    int GetOrderBonus() const { return orderBonus; }
    float GetOrderTimeOut() const { return orderTimeOut; }
    float GetOrderTimeOutMax() const { return orderTimeOutMax; }
    const cArray<cString*>& GetUnlockAfter() const { return unlockAfter; } // the levels to complete first

    // random draws of the runner, the orders, the weather and the spawns
    float DrawUniform(float a, float b) { return random.FloatRange(a, b); }
    int DrawIndex(int n);        // below n; n of 1 or less gives 0 without a draw
    int DrawSeedKind();          // an offered flower kind, kind 1 when none is
    ceFlower* DrawBonusFlower(); // an empty or withered place without a bonus spot; null when none
    int PlaceBonusSpots(int count, bool announce, int kind); // kind -1: drawn from the offered kinds; placed
    // a "TEXTHOLDER" named "Text" spawned and shown, fading out after its hold; null without a world
    ceTextHolder* ShowFloatingText(bool inWorld, int style, float fadeIn, float hold, float fadeOut,
                                   const cVector3& where, const cString& text, float size, uint32_t top,
                                   uint32_t bottom);

    // a level command's arguments, counted from 0 after its name: the decimal number, that number
    // truncated toward zero, the hexadecimal reading (colours) and the text
    static float Number(cCommand* command, int i);
    static int Whole(cCommand* command, int i);
    static uint32_t Hex(cCommand* command, int i);
    static const cString& Text(cCommand* command, int i);
    static cGameInterface* Hud(); // the world's HUD, or null without a world or HUD

    // orders (cLevelOrders.cpp)
    void OrderSetup(int group, int flower1, int flower2, int flower3, float time, float frequency, int bonus,
                    int timeBonus); // groups 0 to kMaxOrderGroup
    void UpdateOrders(float dt);
    const cOrderTemplate* DrawOrder(); // by the groups' shares and the templates' frequencies; null: none

    // scene commands (cLevelScene.cpp)
    void CommandMovie(cCommand* command);
    void CommandFade(cCommand* command);
    void CommandCam(cCommand* command);
    void CommandCamT(cCommand* command);
    void CommandActor(cCommand* command);
    void CommandTalk(cCommand* command);
    void CommandGuiText(cCommand* command);

    // weather (cLevelWeather.cpp)
    struct cThunder
    {
        const char* sound;
        float volume;
        float frequency; // a factor of the sound's own rate
    };
    static float RainStrength(float age);      // the share of full rain, for the particles and the loop
    static cThunder ThunderAt(float distance); // the sound of a strike that far from the garden's axis
    void StartRain();                          // a shower begins, or one running moves 0.1 s on
    void UpdateWeather(float dt);

    // light (cLevelLight.cpp)
    void UpdateLight(float dt);          // the transition step
    void ApplyLight();                   // the light in force written into the world
    cLevelLight TransitionLight() const; // the current light blended toward the target, without the rain
    cLevelLight GetLightInForce() const; // the transition's blend, with the rain setting over it

    // power-ups and free seeds (cLevelPowerUps.cpp)
    void InitPowerUp(int kind); // a free slot and four hidden parts; no slot without four hiding places
    void UsePowerUp(int slot);  // only a slot whose four parts are found
    void DropFreeSeeds();       // once the started day is over 2 s old
    void DropThreeSeeds();      // onto the seed places nearest to where they fall

    // pests, weeds and the automatic spawns (cLevelSpawns.cpp)
    void SpawnPest(int kind);
    void SpawnWeed(int count);
    void UpdateAutoSpawns(float dt); // power-ups, then pests, then weeds

    // tutorial (cLevelTutorial.cpp)
    void OnTutorialEvent(const cString& textId); // closes the arrow of that id and moves the lessons on
    void UpdateTutorial(float dt);               // the step, at most once a second
    void ForgetBody(cBody* body);                // the world is about to delete the body

    // run-time state, in the order the level keeps it
    cString levelName; // the file name; the key of the level in the profile
    cRandom random;
    cLevelLight currentLight;
    cLevelLight targetLight;
    cLevelLight rainLight;
    cSoundChannel* rainChannel; // not owned: the sound manager's channel of the rain loop
    float lightTime;
    float lightDuration; // 0: no transition
    float skipTime;      // 0: not fast-forwarding
    cString lastHintText;
    float hintTimer;
    float waitTimer;
    float hintInterval;
    bool menuMode;
    bool started; // the player has control
    bool resumed; // loaded from a saved mission
    bool loading; // until the script reaches the first line that ends the loading run
    bool timerStarted;
    float dayTime;
    int waitState;
    int orderBonus;
    int timeBonus;
    float thunderTimer;
    float rainTimer; // seconds into the shower; 0 dry
    float orderWaitMin;
    float orderWaitMax;
    float orderTimer;
    float orderTimeOut;
    float orderTimeOutMax;
    bool seedAvailable[kSeedKinds];
    float powerUpTimer;
    float pestTimer;
    float weedTimer;
    float autoPowerUp[8];        // shortest, longest interval, weights of power-up kinds 0 to 5
    float autoPests[5];          // shortest, longest interval, weights of bumblebees, runners, caterpillars
    float autoWeed[3];           // shortest, longest interval, weeds per spawn
    ceTextHolder* tutorialArrow; // not owned: an entity of the world
    cString tutorialArrowText;
    float tutorialDelay;
    cProperty* typeProperty;          // owned by the property list: "Type", read in every step
    cArray<cOrderGroup*> orderGroups; // owned, group g at index g
    cArray<cString*> scriptQueue;     // owned
    cNamedList hints;                 // owned records named by their text ids
    cArray<cString*> unlockAfter;     // owned

    // every tutorial event reported, oldest first (owned)
    cArray<cString*> tutorialEvents;

private:
    int TutorialValue(const char* name); // a tutorial property, truncated
    bool ShowLessonArrow(int stage, int hudMode);
    bool ShowArrowAtItem(ceItem* item, const cString& textId, float size);
    void ShowTutorialArrow(const cString& textId, const cVector3& at, float size, bool inWorld);
    void Strike(cGameWorld* world); // a thunder strike somewhere around the garden
    bool IsHidingPlace(cModule* wayPoint);
    void FlashOverGarden(uint32_t colour);              // the explosion light, 50 above the garden's middle
    void ShowPowerUpText(const cString& text, float y); // the big screen text of power-ups and free seeds
    bool AutoTimerDue(float& timer, float shortest, float longest, float dt); // a fresh interval first
    int DrawWeighted(const float* weights, int count);                        // -1 when every weight is 0
    void RegisterCommands();
    void RegisterProperties();
    void RunQueueWhile(bool duringLoad); // one line at a time while the state lets it
    void UpdateHints(float dt);
    void UpdateDayClock(float dt);
    void UpdateWaits(float dt);
    void RefundSeeds();
    void ClearQueue();
    bool IsChallenge();
    void StartOrder();
    void RunOrder(float dt);
    void CompleteOrder(const cVector3& meter);
    void CameraCommand(cCommand* command, bool look); // "cam" moves the camera, "camt" its look
};
