// The level's script runner and its command set: loading a level or resume script, the run of queued lines
// after the world load, the per-frame update (fast-forward, light and weather, tutorial, automatic spawns,
// hints, orders, the day clock and the wait states) and every level command but the scene commands.
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cProfile.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceCamera.h"
#include "world/ceItem.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceTextHolder.h"

namespace
{
// Turns script lines into level state and paces them over time. Load runs a script file whose
// Script lines are only queued; RunLoadingScript executes the front of the queue during the world
// load, and Update carries on with the rest frame by frame. The commands and UpdateWaits share
// waitState: a wait command stops the queue, and the matching condition sets it running again. A
// non-zero skipTime means fast-forward, which cuts timed waits short until something that needs
// the player calls EndSkip.
enum LevelCommand
{
    kUnlockLevel = 0,
    kScript = 1,
    kOrderSetup = 2,
    kWait = 3,
    kWaitUntilMoney = 4,
    kWaitUntilInteraction = 5,
    kSetOrder = 6,
    kSetOrderWait = 7,
    kAddHint = 8,
    kRemoveHint = 9,
    kSetHintFreq = 10,
    kMenuMode = 11,
    kSetLight = 12,
    kShop = 14,
    kAddSeed = 15,
    kStart = 16,
    kMovie = 17,
    kWaitForLoad = 18,
    kFade = 19,
    kCam = 20,
    kCamT = 21,
    kActor = 22,
    kStartTimer = 23,
    kTalk = 24,
    kGuiText = 25,
    kChangeMusic = 26,
    kUnlockItem = 27,
    kInitPowerUp = 28,
    kAutoPowerUp = 29,
    kSpawnPest = 30,
    kAutoSpawnPests = 31,
    kBonusSpot = 32,
    kEndSkip = 33,
    kSpawnWeed = 34,
    kAutoSpawnWeed = 35,
    kRain = 36,
};

// id 13 is not used
const struct
{
    int id;
    // The first word is the command's name, the others are the defaults for arguments a line
    // leaves out, so "wait" alone waits 1.
    const char* signature;
} kCommands[] = {
    {kUnlockLevel, "UnlockLevel null"},
    {kScript, "Script null"},
    {kOrderSetup, "OrderSetup 0 -1 -1 -1 60 100 10 10"},
    {kWait, "wait 1"},
    {kWaitUntilMoney, "waituntilmoney 1"},
    {kWaitUntilInteraction, "waituntilinteraction"},
    {kSetOrder, "setorder 0 0"},
    {kSetOrderWait, "setorderwait 60 60"},
    {kAddHint, "addhint null null"},
    {kRemoveHint, "removehint null"},
    {kSetHintFreq, "sethintfreq 20"},
    {kMenuMode, "menumode 1"},
    {kSetLight, "setlight 0 ff000000 80808080 ffffffff 1 60 0 30 0"},
    {kShop, "shop"},
    {kAddSeed, "addseed 0 1"},
    {kStart, "start"},
    {kMovie, "movie 1"},
    {kWaitForLoad, "waitforload"},
    {kFade, "fade 00000000 1.0"},
    {kCam, "cam jump wp0 1 1 1"},
    {kCamT, "camt jump wp0 1 1 1"},
    {kActor, "actor flyto actor0 wp0 0 10"},
    {kStartTimer, "starttimer"},
    {kTalk, "talk 0 GUI_NONE"},
    {kGuiText, "guitext 0 GUI_NONE 64 0 0 ffffffff ffffffff 5 0"},
    {kChangeMusic, "changemusic none 1"},
    {kUnlockItem, "unlockitem none"},
    {kInitPowerUp, "initpowerup 0"},
    {kAutoPowerUp, "autopowerup 10 15 100 0 0 0 0 0"},
    {kSpawnPest, "spawnpest 0"},
    {kAutoSpawnPests, "autospawnpests 10 15 100 0 0"},
    {kBonusSpot, "bonusspot 1 0 -1"},
    {kEndSkip, "endskip"},
    {kSpawnWeed, "spawnweed 1"},
    {kAutoSpawnWeed, "autospawnweed 20 30 1"},
    {kRain, "rain"},
};

const int kModePlaying = 3;
const int kModeLevelEnd = 5;
const int kModeScriptedShop = 7;
const float kSetLightFogEnd = 1000; // the fog end of the light defaults, for lines that leave it out

const char* const kUserFolder = "@Morvane\\Quillmoor\\";

// a hint that may come up; named by its text id
class cHint : public cSearchable
{
public:
    explicit cHint(const cString& textId) { SetName(textId); }
};

// the numbers of the first n arguments, in order
void Numbers(cCommand* command, float* into, int n)
{
    // The callers ask for 8, 5 and 3 values, which is how many defaults the signatures of those
    // commands have, so no index goes past the arguments.
    for (int i = 0; i < n; i++)
        into[i] = cLevel::Number(command, i);
}
} // namespace

float cLevel::Number(cCommand* command, int i)
{
    return command->GetArgument(i)->GetFloat();
}

int cLevel::Whole(cCommand* command, int i)
{
    return command->GetArgument(i)->GetWhole();
}

uint32_t cLevel::Hex(cCommand* command, int i)
{
    // The conversion keeps all 32 bits: an int of -1 becomes ffffffff, so colours with the top bit
    // set survive.
    return uint32_t(command->GetArgument(i)->GetInt());
}

const cString& cLevel::Text(cCommand* command, int i)
{
    return command->GetArgument(i)->GetText();
}

cGameInterface* cLevel::Hud()
{
    cGameWorld* world = GetGameWorld();
    return world ? world->GetHud() : nullptr;
}

void cLevel::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    // The level registers itself as the receiver, so each of these commands comes back to
    // OnCommand under the id given here.
    for (const auto& command : kCommands)
        interpreter->AddCommand(this, command.id, command.signature);
}

void cLevel::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kUnlockLevel:
        unlockAfter.Add(NEW cString(command->GetArgument(0)->GetText()));
        break;
    case kScript:
        // The line is queued, not run. The list owns this copy until RunQueueWhile has executed
        // and deleted it.
        scriptQueue.Add(NEW cString(command->GetArgument(0)->GetText()));
        break;
    case kOrderSetup:
        OrderSetup(Whole(command, 0), Whole(command, 1), Whole(command, 2), Whole(command, 3),
                   Number(command, 4), Number(command, 5), Whole(command, 6), Whole(command, 7));
        break;
    case kWait:
        // a wait of exactly 0 is over at once, as a negative one is over at the next update
        if (skipTime < 1.0f && Number(command, 0) != 0.0f)
        {
            waitState = kWaitTimed;
            waitTimer = Number(command, 0);
        }
        // Cleared even when no wait was set, so a wait line always ends the part of the queue that
        // runs inside the world load.
        loading = false;
        break;
    case kWaitUntilMoney:
        if (skipTime != 0.0f) EndSkip();
        waitState = kWaitMoney;
        // In this state waitTimer is no time but the amount that LevelMoney has to reach.
        waitTimer = Number(command, 0);
        loading = false;
        break;
    case kWaitUntilInteraction:
        if (skipTime != 0.0f) EndSkip();
        waitState = kWaitClick;
        loading = false;
        break;
    case kSetOrder:
    {
        int group = Whole(command, 0);
        // A group that does not exist yet is ignored, so this command has to come after the
        // OrderSetup lines, as it does in the resume script.
        if (group >= 0 && group < orderGroups.GetCount()) orderGroups[group]->weight = Number(command, 1);
        break;
    }
    case kSetOrderWait:
        orderWaitMin = Number(command, 0);
        orderWaitMax = Number(command, 1);
        break;
    case kAddHint:
    {
        const cString& textId = command->GetArgument(0)->GetText();
        // "null" is the default of the signature, so a line without a text id adds nothing. A hint
        // already in the list is not added twice.
        if (textId == "null" || hints.Find(textId)) break;
        hints.InsertByName(NEW cHint(textId));
        // Brings the next hint forward without delaying one that is nearly due: 12 becomes 5,
        // while 3 stays 3.
        if (hintTimer > 5.0f) hintTimer = 5.0f;
        break;
    }
    case kRemoveHint:
    {
        cSearchable* hint = hints.Find(command->GetArgument(0)->GetText());
        if (!hint) break;
        // lastHintText holds the looked-up text, not the id, so the comparison goes through
        // GetText. If the removed hint is the one last chosen, the timer runs out at once and
        // UpdateHints picks another. This must happen before the delete, since it needs the hint's
        // name.
        if (GetText(hint->GetName()) == lastHintText) hintTimer = 0;
        hints.Remove(hint);
        delete hint;
        break;
    }
    case kSetHintFreq:
        hintInterval = Number(command, 0);
        break;
    case kMenuMode:
        menuMode = Number(command, 0) != 0.0f;
        break;
    case kSetLight:
        currentLight = targetLight; // from the previous target, also when it was not reached
        lightDuration = Number(command, 0);
        lightTime = 0;
        targetLight.fogColor = Hex(command, 1);
        targetLight.ambientColor = Hex(command, 2);
        targetLight.lightColor = Hex(command, 3);
        targetLight.lightIntensity = Number(command, 4);
        targetLight.lightAngleX = Number(command, 5);
        targetLight.lightAngleY = Number(command, 6);
        targetLight.lightAngleZ = Number(command, 7);
        targetLight.fogStart = Number(command, 8);
        // the signature has no default for the fog end
        targetLight.fogEnd = command->GetArgumentCount() > 9 ? Number(command, 9) : kSetLightFogEnd;
        // With no duration and no rain, Update skips the light step, so the target has to be
        // copied here or it would not be reached.
        if (lightDuration == 0.0f) currentLight = targetLight;
        break;
    case kShop:
        if (skipTime != 0.0f) EndSkip();
        loading = false;
        // the world hands the mode over to the main thread when this runs inside a world load
        if (cGameWorld* world = GetGameWorld()) world->SetHudMode(kModeScriptedShop);
        waitState = kWaitShop;
        break;
    case kAddSeed:
    {
        int kind = Whole(command, 0);
        // The kind indexes seedAvailable below, so a number out of range has to stop here.
        if (kind < 0 || kind >= kSeedKinds) break;
        cGameWorld* world = GetGameWorld();
        if (cModule* item = world ? world->FindSeedItem(kind) : nullptr)
            item->SetProperty("Save_Seeds", item->GetProperty("Save_Seeds") + float(Whole(command, 1)));
        // Set even when no item was found, for example while there is no world; only the added
        // seed count depends on the item.
        seedAvailable[kind] = true;
        break;
    }
    case kStart:
        if (skipTime != 0.0f) EndSkip();
        loading = false;
        started = true;
        break;
    case kMovie:
        CommandMovie(command);
        break;
    case kWaitForLoad:
        loading = false;
        break;
    case kFade:
        CommandFade(command);
        break;
    case kCam:
        CommandCam(command);
        break;
    case kCamT:
        CommandCamT(command);
        break;
    case kActor:
        CommandActor(command);
        break;
    case kStartTimer:
        if (skipTime != 0.0f) EndSkip();
        SetProperty("IsTimerStarted", 1);
        OnTutorialEvent("GUI_CLICKTOBUY");
        OnTutorialEvent("GUI_CLICKTOUPGRADE");
        break;
    case kTalk:
        CommandTalk(command);
        break;
    case kGuiText:
        CommandGuiText(command);
        break;
    case kChangeMusic:
    {
        cString music = command->GetArgument(0)->GetText();
        SetStringProperty("Music", music);
        cGame* game = GetGame();
        if (cSoundManager* sound = game ? game->GetSoundManager() : nullptr)
            sound->PlayMusic(cString("music/") + music, 1.0f, Number(command, 1), 1, 0);
        break;
    }
    case kUnlockItem:
    {
        cProfile* profile = GetCurrentProfile();
        const cString& item = command->GetArgument(0)->GetText();
        // The state is only ever raised. An item that is already buyable or beyond keeps its state
        // when a level is played again.
        if (profile && profile->GetItemState(item) < cProfile::kBuyable)
            profile->SetItemState(item, cProfile::kBuyable);
        break;
    }
    case kInitPowerUp:
        InitPowerUp(Whole(command, 0));
        break;
    case kAutoPowerUp:
        Numbers(command, autoPowerUp, 8);
        break;
    case kSpawnPest:
        SpawnPest(Whole(command, 0));
        break;
    case kAutoSpawnPests:
        Numbers(command, autoPests, 5);
        pestTimer = 0;
        break;
    case kBonusSpot:
    {
        int tutorial = TutorialValue("TutorialLevel");
        if (tutorial == 1 || tutorial == 2) break;
        PlaceBonusSpots(Whole(command, 0), Number(command, 1) != 0.0f, Whole(command, 2));
        break;
    }
    case kEndSkip:
        if (skipTime != 0.0f) EndSkip();
        break;
    case kSpawnWeed:
        SpawnWeed(Whole(command, 0));
        break;
    case kAutoSpawnWeed:
        Numbers(command, autoWeed, 3);
        break;
    case kRain:
        StartRain();
        break;
    default:
        break;
    }
}

bool cLevel::Load(const cString& name, bool fromUserFolder)
{
    // The reset and the two defaults come before the script runs, because its sethintfreq and
    // menumode lines must be able to override them.
    Reset();
    hintInterval = 20;
    menuMode = false;
    levelName = name;
    resumed = fromUserFolder;
    cString script = fromUserFolder ? cString(kUserFolder) + name : cString("Scripts/Levels/") + name;
    bool present = false;
    if (cFileSystem* files = cFileSystem::GetFileSystem())
    {
        // Opened only to learn whether the file exists, which becomes the return value; the script
        // is run in either case.
        cFS_File* file = files->Open(script + ".vsc");
        present = file->Exists();
        files->Close(file);
    }
    RunFile(script); // a missing file is reported by the interpreter
    if (!fromUserFolder)
        SetStringProperty("OriginalName", name);
    else
        levelName = GetStringProperty("OriginalName");
    // Undoes a start line executed directly by the file. To take effect, start has to be queued
    // through Script and run later.
    started = false;
    return present;
}

void cLevel::RunQueueWhile(bool duringLoad)
{
    cInterpreter* interpreter = cInterpreter::Get();
    // The conditions are tested again after each line, so a line that starts a wait stops the
    // loop. With "fade", "wait 5" and "start" queued and no fast-forward, the first two run in one
    // call and "start" stays for later.
    while (scriptQueue.GetCount() > 0 && waitState == kWaitRunning && (!duringLoad || loading))
    {
        cString* line = scriptQueue[0];
        // Taken out before it runs, because the command may itself change the queue, as Script
        // does by appending. From here on this loop owns the line and has to delete it.
        scriptQueue.RemoveAt(0);
        if (interpreter) interpreter->Execute(this, *line);
        delete line;
    }
}

void cLevel::RunLoadingScript()
{
    if (!GetGameWorld()) return;
    ApplyLight();
    // Both must be set before the loop: it runs only while the script is in the running state and
    // no command has cleared loading. Lines left over are handled by Update.
    loading = true;
    waitState = kWaitRunning;
    RunQueueWhile(true);
}

void cLevel::Update(float dt)
{
    // skipTime is flag and clock in one: 0 means no fast-forward and stays 0, any other value
    // grows with each update.
    if (skipTime != 0.0f) skipTime += dt;

    cGameWorld* world = GetGameWorld();
    if (lightDuration != 0.0f || rainTimer != 0.0f)
    {
        UpdateLight(dt);
        if (world)
        {
            UpdateWeather(dt);
            ApplyLight();
        }
    }

    cGameInterface* hud = world ? world->GetHud() : nullptr;
    if (!hud) return;
    int mode = hud->GetMode();
    // Comes before the mode check below, so that the tutorial also advances in the scripted shop,
    // where the rest of the update is skipped.
    if (started || mode == kModeScriptedShop) UpdateTutorial(dt);

    // a wait for a click does not outlast the level: the rest of the script would run over the results
    if (mode == kModeLevelEnd && waitState == kWaitClick) ClearQueue();
    // The level's clocks stand still in all other modes. At the level end they go on only while
    // the script is still busy, so that its closing lines can finish.
    if (mode != kModePlaying && !(mode == kModeLevelEnd && IsScriptBusy())) return;

    UpdateAutoSpawns(dt);
    UpdateHints(dt);
    UpdateOrders(dt);
    UpdateDayClock(dt);
    UpdateWaits(dt);
}

void cLevel::UpdateHints(float dt)
{
    hintTimer -= dt;
    if (hintTimer > 0.0f) return;
    if (hints.GetCount() == 0)
    {
        // Forgetting the last text lets the next added hint count as new, even if it is the one
        // shown before.
        lastHintText = cString();
        return;
    }
    cString text = GetText(hints[DrawIndex(hints.GetCount())]->GetName());
    // Drawing the same text again only tries once more after 1 instead of a full interval, so a
    // different hint soon takes over. With a single hint in the list the text simply stays.
    if (text == lastHintText)
        hintTimer = 1;
    else
    {
        lastHintText = text;
        hintTimer = hintInterval;
    }
}

void cLevel::UpdateDayClock(float dt)
{
    if (!timerStarted) return;
    // Challenge levels count the time played upwards and refund nothing. The others count down,
    // and from 2 on each update asks for a refund, which pays only once because RefundSeeds sets
    // the counts to zero.
    if (HasType("challenge"))
        dayTime += dt;
    else
    {
        dayTime -= dt;
        if (dayTime <= 2.0f) RefundSeeds();
    }
    if (dayTime <= 0.0f) dayTime = 0;
}

void cLevel::RefundSeeds()
{
    cInterpreter* interpreter = cInterpreter::Get();
    cGameWorld* world = GetGameWorld();
    if (!interpreter || !world) return;
    cProfile* profile = GetCurrentProfile();
    const cNamedList& items = interpreter->GetGroup("Items")->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
        // Items without seeds are skipped, so no "+$0" text appears and later calls find nothing
        // to pay.
        if (!item || !(item->GetItemClass() == "seed") || item->seeds == 0) continue;
        // Three leftover seeds pay 15, added to the level's money and to the profile's
        // TrophyValue3.
        int money = 5 * item->seeds;
        SetProperty("LevelMoney", GetProperty("LevelMoney") + float(money));
        if (profile)
            profile->SetProperty("TrophyValue3", profile->GetProperty("TrophyValue3") + float(money));
        cVector3 where =
            item->GetDetector() ? item->GetDetector()->GetWorldPosition() : item->GetWorldPosition();
        where.z -= 3;
        if (ceTextHolder* text =
                ShowFloatingText(true, 2, 1, 2, 1, where, cString("+$") + cString::FromInt(money, 1), 3.5f,
                                 0x9080C0FFu, 0xCFFFFFFFu))
            text->SetVelocity(cVector3(0, 0, -1));
        item->seeds = 0;
    }
}

void cLevel::UpdateWaits(float dt)
{
    switch (waitState)
    {
    case kWaitNone:
        // A fresh level spends one update in this state; its queued lines start with the next one.
        waitState = kWaitRunning;
        break;
    case kWaitTimed:
        waitTimer -= dt;
        // Fast-forward ends the wait in this very update: with skipTime at 1.2, a remaining 30
        // becomes 0 and the script is set running.
        if (skipTime >= 1.0f) waitTimer = 0;
        if (waitTimer <= 0.0f)
        {
            waitTimer = 0;
            // Only the state changes here. The queued lines run in the next update, through the
            // kWaitRunning case.
            waitState = kWaitRunning;
        }
        break;
    case kWaitMoney:
        if (skipTime != 0.0f) EndSkip();
        if (GetProperty("LevelMoney") >= waitTimer) waitState = kWaitRunning;
        break;
    case kWaitClick:
        if (skipTime != 0.0f) EndSkip();
        break;
    case kWaitShop:
    {
        if (skipTime != 0.0f) EndSkip();
        cGameInterface* hud = Hud();
        // Update does not get this far while the scripted shop is open, so the wait ends with the
        // first update back in play or at a busy level end.
        if (!hud || hud->GetMode() != kModeScriptedShop) waitState = kWaitRunning;
        break;
    }
    case kWaitRunning:
        RunQueueWhile(false);
        break;
    default:
        break;
    }
}

void cLevel::EndSkip()
{
    // Makes the call harmless when no fast-forward is on, so callers need not test first.
    if (skipTime == 0.0f) return;
    cGameWorld* world = GetGameWorld();
    if (ceCamera* camera = world ? world->GetCamera() : nullptr) camera->StopTransitions();
    // Cleared before the fade is executed, so that command already finds fast-forward switched
    // off.
    skipTime = 0;
    Execute("fade 00000000 1.0");
}

void cLevel::OnInteraction()
{
    cGameInterface* hud = Hud();
    // A click counts only during play and only for a script that waits for one. It merely sets the
    // state; UpdateWaits then runs the next lines.
    if (waitState == kWaitClick && hud && hud->GetMode() == kModePlaying) waitState = kWaitRunning;
}

ceTextHolder* cLevel::ShowFloatingText(bool inWorld, int style, float fadeIn, float hold, float fadeOut,
                                       const cVector3& where, const cString& text, float size, uint32_t top,
                                       uint32_t bottom)
{
    cGameWorld* world = GetGameWorld();
    ceTextHolder* holder =
        world ? dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER")) : nullptr;
    // Returns null when there is no world or the entity could not be made, so callers have to test
    // the result before using it.
    if (holder) holder->Show(inWorld, style, fadeIn, hold, fadeOut, true, where, text, size, top, bottom);
    return holder;
}
