/*
 * Gives a bug its class, its visible parts and its saved state. Init makes the model holder,
 * sprites, texts, emitter links and carried props; a class script then writes properties, which
 * CommitProperty turns into members and model parts. From the main thread the script runs on a
 * private copy: SetBugClass stages it, DoJob fills it on the job thread and AdoptFinishedClasses
 * moves the result over. ApplyBugClass runs the script on the bug itself, and both ways end in
 * FinishClass. classLock guards the class names and stageLock the two stage lists, since both
 * threads use them.
 */
#include "world/ceBug.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cInterpreter.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/cProperty.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "gui/cText.h"
#include "platform/time.h"
#include "render/cModel.h"
#include "scene/cSprite.h"
#include "scene/cAnimatedObject.h"
#include "world/cGameWorld.h"
#include "world/ceAnimated.h"
#include "world/ceParticleHolder.h"

#include <cstdio>
#include <cstdlib>

namespace
{
enum BugCommand
{
    kCommandSetBugClass = 2,
    kCommandQueue = 3,
};

const uint32_t kTransparentWhite = 0x00FFFFFFu;
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
const uint32_t kPropColour = 0x0EFFFFFFu;
const float kTwoPi = 6.2831855f;

// The match is exact, so a further bee class has to be added here or isBee stays false for it.
bool IsBeeClassName(const cString& name)
{
    return name == "bee" || name == "bee_strong" || name == "bee_smart";
}

// a name that "Queue" reads back as one argument: quoted only when it holds a blank or a quote
cString QueueName(const cString& name, const cModule* logger)
{
    // One such character is enough: jar_mix goes out bare, while jar mix is escaped and put in
    // double quotes, or Queue would take mix for a third argument.
    for (int i = 0; i < name.GetLength(); i++)
    {
        char c = name.CStr()[i];
        if (c == ' ' || c == '\t' || c == '"' || c == '\'')
            return cString("\"") + cModule::QuoteForSave(name, logger) + "\"";
    }
    return name;
}

// Writes no prefix and no leading zeros: 0x00FFFFFF becomes ffffff, which ReadHexColour reads back
// as the same value.
cString HexText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return cString(text);
}

// Text that does not begin with a hex number, an empty one included, reads as 0. The mask matters
// where long has 64 bits: 1ffffffff then gives ffffffff.
uint32_t ReadHexColour(const cString& text)
{
    return uint32_t(std::strtoul(text.CStr(), nullptr, 16) & 0xFFFFFFFFul);
}

// a property's present value (as its owner refreshes it) written into another's property of that name
void CopyValue(cModule* owner, cProperty* from, cProperty* to)
{
    // A property with an id below 0 is not refreshed through its owner; its stored value is taken
    // as it stands. Text and numbers are both copied, because nothing here tells which of them the
    // property uses.
    if (from->GetId() >= 0) owner->UpdateProperty(from);
    to->SetText(from->GetText());
    for (int k = 0; k < from->GetCount(); k++)
        to->SetValue(from->GetValue(k), k);
}

bool NamesSomething(const cString& text)
{
    return text.GetLength() > 0 && !(text == "0");
}
} // namespace

// a load of a class on the job thread: a private copy of the bug, nothing else sees it until the main
// thread takes over what the script wrote and the model holder it filled
class ceBug::cStagedClass
{
public:
    cString className;
    ceBug* copy; // owned
};

// Leaves the bug without world, model holder, shadow and texts, which Init makes. A staged copy
// never gets Init, so whatever a class script can reach must cope with null pointers there.
ceBug::ceBug()
    : cBodyWatcher(this), canFly(false), canGather(false), speed(10), waveAmplitude(0), playerId(0),
      returning(false), flying(false), bugState(0), wait(0), internalTimer(0), randomPhase(0),
      randomFactor(1), targetPosition(0, 0, 0), animTime(0), health(0), speedUpTimer(0), slowDownTimer(0),
      hungerTimer(0), flyToSpeed(0), basePosition(0, 0, 0), originalAcceleration(0),
      originalDirectionFactor(0), eatenSeedId(-1), waterAmount(0), compostAmount(0), waterTimer(0),
      chowTimer(0), speechTime(0), speechClock(0), scriptedActor(false), collectible(nullptr),
      flyToWaypoint(nullptr), targetWaypoint(nullptr), targetFlower(nullptr), targetSeed(nullptr),
      commandTarget(nullptr), scaleFactor(1), shadowDisabled(false), hoverLevel(0), idleAnimTimer(0),
      textColorTop(kTransparentWhite), textColorBottom(kTransparentWhite), animBaseSpeed(0), animRatio(1),
      shotPending(false), hits(0), random(GetTickCount()), classPending(false), isBee(false),
      classReady(false), world(nullptr), smallCan(nullptr), bigCan(nullptr), compostBag(nullptr),
      modelHolder(nullptr), shadow(nullptr), targetGizmo(nullptr), speechText(nullptr), warningText(nullptr),
      loadingStaged(false)
{
    // Set before RegisterCommands, which looks the commands up under this word. Called from a
    // constructor, that virtual call runs ceBug's own version even for a class derived from it.
    type = "BUG";
    SetKeepsOwnContacts(true);
    RegisterCommands();

    // The ids given here are what UpdateProperty and CommitProperty switch on, so a property with
    // a member behind it needs a case in both. One without, such as NameText, simply keeps what
    // was written.
    RegisterProperty("ScaleFactor", kScaleFactor, 1, 110);
    RegisterProperty("CanFly", kCanFly, 0, 0);
    RegisterProperty("CanGather", kCanGather, 0, 0);
    RegisterProperty("Speed", kSpeed, 10, 0);
    RegisterStringProperty("Model", kModel, "", 100);
    const char* animations[] = {"AnimWalk",  "AnimIdle",        "AnimIdle2", "AnimTalk",
                                "AnimTalk2", "AnimSpecialMove", "AnimGrab",  "AnimGrabHeavy"};
    // Each name takes the id at its place in the list, and CommitProperty uses the distance from
    // kAnimWalk as the animation slot: AnimIdle, at index 1, fills slot 1. The list and the enum
    // must keep the same order.
    for (int i = 0; i < 8; i++)
        RegisterStringProperty(animations[i], kAnimWalk + i, "", 0);
    for (int i = 0; i < 4; i++)
        RegisterStringProperty(cString("Material") + cString::FromInt(i, 1), kMaterial0 + i, "", 0);
    RegisterProperty("AnimBaseSpeed", kAnimBaseSpeed, 0, 0);
    RegisterProperty("AnimRatio", kAnimRatio, 1, 0);
    RegisterProperty("Radius", kRadius, 1, 0);
    RegisterProperty("WaveAmplitude", kWaveAmplitude, 0, 0);
    RegisterStringProperty("TextColorTop", kTextColorTop, "", 0);
    RegisterStringProperty("TextColorBottom", kTextColorBottom, "", 0);
    RegisterStringProperty("NameText", kNameText, "", 0);
    RegisterProperty("MaxHealth", kMaxHealth, 0, 0);
    RegisterProperty("Save_PlayerID", kSavePlayerId, 0, 120);
    RegisterProperty("Save_Returning", kSaveReturning, 0, 0);
    RegisterProperty("Save_Flying", kSaveFlying, 0, 0);
    RegisterProperty("Save_Wait", kSaveWait, 0, 0);
    RegisterProperty("Save_InternalTimer", kSaveInternalTimer, 0, 0);
    RegisterProperty("Save_TargetPosition", kSaveTargetPosition, 0, 0);
    RegisterProperty("Save_BugState", kSaveBugState, 0, 0);
    RegisterProperty("Save_Health", kSaveHealth, 0, 0);
    RegisterProperty("Save_SpeedUpTimer", kSaveSpeedUpTimer, 0, 0);
    RegisterProperty("Save_SlowDownTimer", kSaveSlowDownTimer, 0, 0);
    RegisterProperty("Save_HungerTimer", kSaveHungerTimer, 0, 0);
    RegisterStringProperty("Save_TargetObjectName", kSaveTargetObjectName, "", 0);
    RegisterProperty("Save_FlyToSpeed", kSaveFlyToSpeed, 0, 0);
    RegisterProperty("Save_BasePosition", kSaveBasePosition, 0, 0);
    RegisterProperty("Save_OriginalAcceleration", kSaveOriginalAcceleration, 0, 0);
    RegisterProperty("Save_OriginalDirectionFactor", kSaveOriginalDirectionFactor, 0, 0);
    RegisterProperty("Save_EatenSeedID", kSaveEatenSeedId, 0, 0);
    RegisterProperty("Save_WaterAmount", kSaveWaterAmount, 0, 0);
    RegisterProperty("Save_CompostAmount", kSaveCompostAmount, 0, 0);
    RegisterProperty("Save_WaterTimer", kSaveWaterTimer, 0, 0);
    RegisterProperty("Save_ChowTimer", kSaveChowTimer, 0, 0);
    RegisterStringProperty("Save_CollectibleID", kSaveCollectibleId, "", 0);
    RegisterStringProperty("Save_FlyToWPID", kSaveFlyToWpId, "", 0);
    RegisterStringProperty("Save_TargetWPID", kSaveTargetWpId, "", 0);
    RegisterStringProperty("Save_TargetFlowerID", kSaveTargetFlowerId, "", 0);
    RegisterStringProperty("Save_TargetSeedID", kSaveTargetSeedId, "", 0);
    RegisterStringProperty("Save_CommandTargetID", kSaveCommandTargetId, "", 0);
    RegisterProperty("Save_RandomPhase", kSaveRandomPhase, 0, 0);
    RegisterProperty("Save_RandomFactor", kSaveRandomFactor, 0, 0);
}

ceBug::~ceBug()
{
    // a load running on the job thread writes into its copy: it must end before the copy goes
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    if (jobs) jobs->DropJobsOf(this); // a class still waiting is not loaded at all
    // Waiting is for other threads only: on the job thread the awaited job could never end, as it
    // would need the very thread that waits.
    if (jobs && !jobs->IsJobThread())
        while (GetPendingJobs() > 0)
            Sleep(1);
    for (int i = jobQueue.GetCount() - 1; i >= 0; i--)
        delete jobQueue[i];
    jobQueue.Clear();
    // The first list holds loads that were dropped before they ran, the second those not yet
    // adopted; in both the copy still belongs to its stage and goes with it.
    for (cArray<cStagedClass*>* list : {&staged, &finished})
    {
        for (int i = 0; i < list->GetCount(); i++)
        {
            delete (*list)[i]->copy;
            delete (*list)[i];
        }
        list->Clear();
    }
    for (cpeSimplePointEmitter* emitter :
         {&smokeEmitter, &sparkEmitter, &gravitySparkEmitterA, &compostEmitter, &gravitySparkEmitterB})
        emitter->ClearSystems();
}

void ceBug::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    cBody::RegisterCommands();
    interpreter->AddCommand(this, kCommandSetBugClass, "SetBugClass ant");
    interpreter->AddCommand(this, kCommandQueue, "Queue job target");
}

cBody* ceBug::Spawn(const cString& newName)
{
    ceBug* bug = NEW ceBug();
    bug->SetName(newName);
    return bug;
}

// ---- commands and properties -----------------------------------------------------------------------------

void ceBug::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    // Only records the class, without running its script. A save writes this line ahead of the
    // bug's properties, which carry the values already; FinishClass, for one, would fill the
    // health up again.
    case kCommandSetBugClass:
    {
        cString className =
            command->GetArgumentCount() > 0 ? command->GetArgument(0)->GetString() : cString();
        {
            std::lock_guard<std::mutex> guard(classLock);
            bugClass = className;
        }
        isBee = IsBeeClassName(className);
        classReady = true;
        SetFrozen(false);
        break;
    }
    case kCommandQueue:
    {
        if (command->GetArgumentCount() < 2) break;
        cGameWorld* gameWorld = world ? world : GetGameWorld();
        cBody* target = gameWorld ? gameWorld->FindEntity(command->GetArgument(1)->GetText()) : nullptr;
        QueueJob(command->GetArgument(0)->GetWhole(), target);
        break;
    }
    default:
        cBody::OnCommand(command);
        break;
    }
}

// Gives the address of the pointer behind a reference id, or null for other ids. UpdateProperty
// and CommitProperty share it, so a reference is saved as the body's name and turned back into a
// pointer on reading. A new reference needs its line here and in ForgetBody, or it would dangle
// once the body is gone.
cBody** ceBug::ReferenceField(int id)
{
    switch (id)
    {
    case kSaveCollectibleId:
        return &collectible;
    case kSaveFlyToWpId:
        return &flyToWaypoint;
    case kSaveTargetWpId:
        return &targetWaypoint;
    case kSaveTargetFlowerId:
        return &targetFlower;
    case kSaveTargetSeedId:
        return &targetSeed;
    case kSaveCommandTargetId:
        return &commandTarget;
    default:
        return nullptr;
    }
}

void ceBug::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    if (id < kScaleFactor)
    {
        ceActive::UpdateProperty(property);
        return;
    }
    if (cBody** reference = ReferenceField(id))
    {
        property->SetText(*reference ? (*reference)->GetName() : cString());
        return;
    }
    // Every case either sets this and breaks, or returns without reaching the end. A new case must
    // do one of the two, or an unset float is stored.
    float value;
    switch (id)
    {
    case kScaleFactor:
        value = scaleFactor;
        break;
    case kCanFly:
        value = canFly ? 1.0f : 0.0f;
        break;
    case kCanGather:
        value = canGather ? 1.0f : 0.0f;
        break;
    case kSpeed:
        value = speed;
        break;
    case kAnimBaseSpeed:
        value = animBaseSpeed;
        break;
    case kAnimRatio:
        value = animRatio;
        break;
    case kRadius:
        value = GetRadius();
        break;
    case kWaveAmplitude:
        value = waveAmplitude;
        break;
    case kSavePlayerId:
        value = float(playerId);
        break;
    case kSaveReturning:
        value = returning ? 1.0f : 0.0f;
        break;
    case kSaveFlying:
        value = flying ? 1.0f : 0.0f;
        break;
    case kSaveWait:
        value = wait;
        break;
    case kSaveInternalTimer:
        value = internalTimer;
        break;
    case kSaveBugState:
        value = float(bugState);
        break;
    case kSaveHealth:
        value = health;
        break;
    case kSaveSpeedUpTimer:
        value = speedUpTimer;
        break;
    case kSaveSlowDownTimer:
        value = slowDownTimer;
        break;
    case kSaveHungerTimer:
        value = hungerTimer;
        break;
    case kSaveFlyToSpeed:
        value = flyToSpeed;
        break;
    case kSaveOriginalAcceleration:
        value = originalAcceleration;
        break;
    case kSaveOriginalDirectionFactor:
        value = originalDirectionFactor;
        break;
    case kSaveEatenSeedId:
        value = float(eatenSeedId);
        break;
    case kSaveWaterAmount:
        value = float(waterAmount);
        break;
    case kSaveCompostAmount:
        value = float(compostAmount);
        break;
    case kSaveWaterTimer:
        value = waterTimer;
        break;
    case kSaveChowTimer:
        value = chowTimer;
        break;
    case kSaveRandomFactor:
        value = randomFactor;
        break;
    case kSaveRandomPhase:
        value = randomPhase;
        break;
    case kSaveTargetPosition:
        property->SetVector(targetPosition.x, targetPosition.y, targetPosition.z);
        return;
    case kSaveBasePosition:
        property->SetVector(basePosition.x, basePosition.y, basePosition.z);
        return;
    case kSaveTargetObjectName:
        property->SetText(targetObjectName);
        return;
    case kTextColorTop:
        property->SetText(HexText(textColorTop));
        return;
    case kTextColorBottom:
        property->SetText(HexText(textColorBottom));
        return;
    default:
        return; // the model, animation and material names, "NameText" and "MaxHealth" keep what was written
    }
    property->SetValue(value, 0);
}

void ceBug::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    // On a staged copy each write is noted by name in script order, base-class properties
    // included, so that AdoptFinishedClasses can repeat it on the real bug. A name written twice
    // stands there twice.
    if (loadingStaged) written.push_back(property->GetPropertyName());
    if (id < kScaleFactor)
    {
        ceActive::CommitProperty(property);
        return;
    }
    float value = property->GetValue(0);
    const cString& text = property->GetText();
    if (cBody** reference = ReferenceField(id))
    {
        // The name is looked up at once, so the body must exist by now. A module that is no body
        // gives null; with no world the old pointer stays.
        if (cGameWorld* gameWorld = GetGameWorld())
            *reference = dynamic_cast<cBody*>(gameWorld->FindSubmodule(text));
        return;
    }
    if (id >= kAnimWalk && id <= kAnimGrabHeavy)
    {
        // Fills the slot without playing it; FinishClass starts slot 0 once the script is through.
        // An empty name or "0" leaves the slot as it is.
        if (modelHolder && NamesSomething(text)) modelHolder->LoadAnimation(id - kAnimWalk, true, 1.0f, text);
        return;
    }
    switch (id)
    {
    case kScaleFactor:
        // Changes nothing on a model already loaded: the factor is used when Model is committed,
        // so a script has to write ScaleFactor first.
        scaleFactor = value;
        break;
    case kCanFly:
        canFly = value != 0;
        SizeShadow();
        break;
    case kCanGather:
        canGather = value != 0;
        break;
    case kSpeed:
        speed = value;
        break;
    case kModel:
        if (!modelHolder) break;
        // a second model replaces the first rather than growing beside it
        modelHolder->Unload();
        if (text.GetLength() > 0)
        {
            modelHolder->LoadModel(scaleFactor, kOpaqueWhite, text);
            modelHolder->FadeTo(kOpaqueWhite, 1.0f);
        }
        break;
    case kMaterial0:
        // a saved bug writes the materials its class never named as empty texts: read back, they leave the
        // model's own materials in place, as an empty animation name leaves its slot
        if (text.GetLength() == 0) break;
        if (modelHolder) modelHolder->SetMaterialByName(text);
        break;
    case kMaterial1:
        if (modelHolder && text.GetLength() > 0) modelHolder->SetSlotMaterial("Wing", text);
        break;
    case kMaterial2:
        if (modelHolder && text.GetLength() > 0)
            for (const char* slot : {"Eye", "eye", "glass"})
                modelHolder->SetSlotMaterial(slot, text);
        break;
    case kMaterial3:
        if (modelHolder && text.GetLength() > 0)
            for (const char* slot : {"jewelery", "shoes", "helmet"})
                modelHolder->SetSlotMaterial(slot, text);
        break;
    case kAnimBaseSpeed:
        animBaseSpeed = value;
        break;
    case kAnimRatio:
        animRatio = value;
        break;
    case kRadius:
        SetRadius(value);
        SizeShadow();
        break;
    case kWaveAmplitude:
        waveAmplitude = value;
        break;
    case kTextColorTop:
        textColorTop = ReadHexColour(text);
        break;
    case kTextColorBottom:
        textColorBottom = ReadHexColour(text);
        break;
    case kSavePlayerId:
        playerId = ToWhole(value);
        // A new player id clears the flag, as in SetPlayerID. Save_Returning must therefore be
        // committed after Save_PlayerID, or the restored flag is lost.
        returning = false;
        break;
    case kSaveReturning:
        returning = value != 0;
        break;
    case kSaveFlying:
        flying = value != 0;
        break;
    case kSaveWait:
        wait = value;
        break;
    case kSaveInternalTimer:
        internalTimer = value;
        break;
    case kSaveTargetPosition:
        targetPosition = property->GetVector();
        break;
    case kSaveBugState:
        bugState = ToWhole(value);
        break;
    case kSaveHealth:
        health = value;
        break;
    case kSaveSpeedUpTimer:
        speedUpTimer = value;
        break;
    case kSaveSlowDownTimer:
        slowDownTimer = value;
        // A timer that still runs also tints the model, so a bug read back from a save shows it; a
        // value of 0 leaves the colour alone.
        if (value != 0 && modelHolder) modelHolder->FadeTo(0xFFCF30FFu, 1.0f);
        break;
    case kSaveHungerTimer:
        hungerTimer = value;
        break;
    case kSaveTargetObjectName:
        targetObjectName = text;
        break;
    case kSaveFlyToSpeed:
        flyToSpeed = value;
        break;
    case kSaveBasePosition:
        basePosition = property->GetVector();
        break;
    case kSaveOriginalAcceleration:
        originalAcceleration = value;
        break;
    case kSaveOriginalDirectionFactor:
        originalDirectionFactor = value;
        break;
    case kSaveEatenSeedId:
        eatenSeedId = ToWhole(value);
        break;
    case kSaveWaterAmount:
        waterAmount = ToWhole(value);
        break;
    case kSaveCompostAmount:
        compostAmount = ToWhole(value);
        break;
    case kSaveWaterTimer:
        waterTimer = value;
        break;
    case kSaveChowTimer:
        chowTimer = value;
        break;
    case kSaveRandomFactor:
        randomFactor = value;
        break;
    case kSaveRandomPhase:
        randomPhase = value;
        break;
    default:
        break; // "NameText" and "MaxHealth" live in their properties
    }
}

cString ceBug::SaveScript(cString indent, bool withChildren)
{
    (void)withChildren;
    const char* crlf = "\r\n";
    // The class comes first, under the name GetBugClass gives, which is the requested one while a
    // load is pending. Then come the jobs in queue order, one line each such as Queue 3 jar_1, and
    // last the base class's part. OnCommand reads the first two kinds back.
    cString script = indent + "SetBugClass " + GetBugClass() + crlf;
    for (int i = 0; i < jobQueue.GetCount(); i++)
    {
        cBody* target = jobQueue[i]->target;
        script = script + indent + "Queue " + cString::FromInt(jobQueue[i]->job, 1) + " " +
                 (target ? QueueName(target->GetName(), this) : cString("null")) + crlf;
    }
    script += crlf;
    return script + cBody::SaveScript(indent, false);
}

void ceBug::SetPlayerID(int id)
{
    playerId = id;
    returning = false;
}

// Sets the bug roaming with the entity's present position as its target, which is copied and not
// followed. Only a WAYPOINT is kept as targetWaypoint; any other entity clears it. An unknown name
// changes nothing.
void ceBug::SetTargetWaypoint(const cString& wayPointName)
{
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    cBody* point = gameWorld ? gameWorld->FindEntity(wayPointName) : nullptr;
    if (!point) return;
    bugState = kRoam;
    targetPosition = point->GetPosition();
    targetWaypoint = point->GetType() == "WAYPOINT" ? point : nullptr;
}

void ceBug::FlyTo(const cString& targetName, float newSpeed)
{
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    cBody* target = gameWorld ? gameWorld->FindEntity(targetName) : nullptr;
    if (!target) return;
    bugState = kFlyTo;
    targetPosition = target->GetPosition();
    if (target->GetType() == "WAYPOINT") flyToWaypoint = target; // any other entity keeps the way-point
    flyToSpeed = newSpeed;
}

// Cuts the bug's ties to a body about to go: jobs aimed at it, references, carried props and
// particle systems. It has to run while the body is still whole, because the body's type and its
// holder's system are read here.
void ceBug::ForgetBody(cBody* body)
{
    // The index stands still after a removal, as the next job moves into the gap. With targets A,
    // B, B, C and B going, the second B lands on index 1 and is seen there; stepping on would miss
    // it.
    for (int i = 0; i < jobQueue.GetCount();)
    {
        if (jobQueue[i]->target == body)
        {
            delete jobQueue[i];
            jobQueue.RemoveAt(i);
        }
        else
            i++;
    }
    for (cBody** reference :
         {&collectible, &flyToWaypoint, &targetWaypoint, &targetFlower, &targetSeed, &commandTarget})
        if (*reference == body) *reference = nullptr;
    // The props are entities of the world and not children of the bug, so they can be despawned
    // without it.
    if (smallCan == body) smallCan = nullptr;
    if (bigCan == body) bigCan = nullptr;
    if (compostBag == body) compostBag = nullptr;
    // a particle holder takes its system with it
    if (ceParticleHolder* holder =
            body->GetType() == "PARTICLEHOLDER" ? dynamic_cast<ceParticleHolder*>(body) : nullptr)
        if (cParticleSystem* system = holder->GetParticleSystem())
            for (cpeSimplePointEmitter* emitter : {&smokeEmitter, &sparkEmitter, &gravitySparkEmitterA,
                                                   &compostEmitter, &gravitySparkEmitterB})
                emitter->RemoveSystem(system);
}

// ---- the speech text -------------------------------------------------------------------------------------

void ceBug::Say(const cString& text, float seconds)
{
    cLevel* level = GetCurrentLevel();
    if (!level) return;
    if (level->HasProperty("Type") && level->GetStringProperty("Type") == "menu") return;
    if (speechText) speechText->SetText(text);
    StartSpeechAnimation();
    // A clock past 1 is brought back to 1 and a smaller one kept: at 4 it becomes 1, at 0.5 it
    // goes on from there. A new text thus does not send running speech back to its very start.
    if (speechClock > 1) speechClock = 1;
    speechTime = seconds;
}

void ceBug::StartSpeechAnimation()
{
    // If the talk slot plays already nothing is restarted, so several texts in a row leave the
    // animation running. Slots are numbered from kAnimWalk, as in CommitProperty.
    if (!modelHolder || modelHolder->GetAnimation() == kAnimTalk - kAnimWalk) return;
    modelHolder->BlendToAnimation(kAnimTalk - kAnimWalk, 0.5f);
    modelHolder->SetAnimationSpeed(kAnimTalk - kAnimWalk, 1.5f);
}

void ceBug::DisableShadow()
{
    if (shadow)
    {
        shadow->SetColor(0);
        shadow->SetVisible(false);
    }
    // Outlasts the call: without it FinishClass would show the shadow again at the next class
    // change.
    shadowDisabled = true;
}

void ceBug::SizeShadow()
{
    // There is no shadow before Init or on a staged copy. Otherwise it becomes a square of three
    // times the radius, so a radius of 4 gives 12 by 12.
    if (!shadow) return;
    float size = 3 * GetRadius();
    shadow->SetSize(size, size);
    shadow->Build();
}

// ---- the visuals -----------------------------------------------------------------------------------------

void ceBug::Init()
{
    // An empty holder for the class to fill. It is kept out of saves because the bug's own Model,
    // animation and material properties load it again.
    modelHolder = NEW cAnimatedObject();
    modelHolder->DisableSave();
    modelHolder->cSearchable::SetName("Model");
    modelHolder->Attach(this);

    targetGizmo = NEW cSprite();
    targetGizmo->SetColor(kTransparentWhite);
    targetGizmo->SetMaterial("SYSTEM/zblended");
    targetGizmo->SetTextureByName("gui/gizmos/target_01", 0);
    targetGizmo->SetSize(15, 15);
    targetGizmo->SetPosition(0, 0, -1);
    targetGizmo->SetBillboard(true);
    targetGizmo->Build();
    AddModel(targetGizmo);
    targetGizmo->SetVisible(false);

    shadow = NEW cSprite();
    shadow->SetColor(0xC0000000u);
    shadow->SetMaterial("SYSTEM/blended");
    shadow->SetTextureByName("Particles/blob_01", 0);
    shadow->SetSize(20, 20);
    shadow->SetPosition(0, 0, -1);
    shadow->SetBillboard(false);
    shadow->Build();
    AddModel(shadow);
    shadow->SetVisible(true);

    speechText = NEW cText();
    speechText->SetFont("menufont_02");
    speechText->SetText(cString());
    speechText->SetFormat(1, kTransparentWhite, 3, 3, 0, kTransparentWhite, 0.3f);
    speechText->proportional = true;
    speechText->SetSize(25, 5);
    speechText->SetLinesRunDown(false);
    speechText->SetPositionSync(false);
    speechText->SetPositionXYZ(0, 0, -10);
    // Minus half the width of 25 puts the middle of the text over the bug; the warning text does
    // the same with 120 and -60.
    speechText->SetOffset(cVector3(-12.5f, 2.5f, 0));
    speechText->SetBillboard(true);
    if (cModel* glyphs = speechText->GetGlyphModel()) glyphs->SetSlotMaterial(0, "SYSTEM/zblended");
    speechText->Rebuild();
    speechText->SetVisible(false);
    speechText->cSearchable::SetName("SpeechText");
    speechText->DisableSave();
    speechText->Attach(this);

    warningText = NEW cText();
    warningText->SetFont("menufont_01");
    warningText->SetText(GetText("GUI_WARNING"));
    warningText->SetSize(120, 20);
    warningText->SetLinesRunDown(false);
    warningText->SetPositionSync(false);
    warningText->SetPositionXYZ(0, 0, 0);
    warningText->SetOffset(cVector3(-60, -15, 0));
    warningText->SetBillboard(true);
    if (cModel* glyphs = warningText->GetGlyphModel()) glyphs->SetSlotMaterial(0, "SYSTEM/zblended");
    warningText->SetFormat(1, 0xCFFF8080u, 12, 12, 0, 0xCFFF0000u, 0);
    warningText->proportional = true;
    warningText->Rebuild();
    warningText->SetVisible(false);
    warningText->cSearchable::SetName("WarningText");
    warningText->DisableSave();
    warningText->Attach(this);

    JoinGroup("Bugs");
    AddCollisionGroup("Bugs");
    world = GetGameWorld();

    struct cWiring
    {
        cpeSimplePointEmitter* emitter;
        const char* system;
        bool frames;
        bool silent;
    };
    // Each row links an emitter to one of the world's particle presets, which must exist by now,
    // since the system is looked up here just once. Both gravity spark emitters feed the same
    // system, and their rate of 0 keeps them quiet until something raises it.
    const cWiring wiring[] = {
        {&sparkEmitter, "ps_spark", false, false},
        {&compostEmitter, "ps_compost", true, false},
        {&smokeEmitter, "ps_smoke", true, false},
        {&gravitySparkEmitterA, "ps_gravityspark", true, true},
        {&gravitySparkEmitterB, "ps_gravityspark", true, true},
    };
    for (const cWiring& w : wiring)
    {
        if (world) w.emitter->AddSystem(world->GetParticleSystem(w.system));
        if (w.frames) w.emitter->SetFrameRange(0, 3);
        if (w.silent) w.emitter->SetRate(0);
    }

    struct cProp
    {
        ceAnimated** field;
        const char* name;
        const char* model;
        const char* material;
        bool loop;
        float speed;
    };
    const cProp props[] = {
        {&smallCan, "can_small", "Props/can_small", "SYSTEM/b_metal_03", false, 2.5f},
        {&bigCan, "can_big", "Props/can_big", "SYSTEM/b_metal_03", false, 2.5f},
        {&compostBag, "compost_bag", "Props/compost_bag_carry", "SYSTEM/blendedlighted", true, 2.0f},
    };
    for (const cProp& p : props)
    {
        ceAnimated* prop =
            world ? dynamic_cast<ceAnimated*>(world->SpawnEntity(p.name, "ANIMATED")) : nullptr;
        *p.field = prop;
        if (!prop) continue;
        if (cAnimatedObject* holder = prop->GetModelObject())
        {
            holder->Load(p.model, p.model, p.material, 0.7f, p.loop, true, p.speed);
            holder->SetColor(kPropColour);
        }
        // Frozen and kept out of saves: each bug spawns its own props here, so a saved one would
        // come back beside the new one.
        prop->SetFrozen(true);
        prop->DisableSave();
    }
    if (compostBag && compostBag->GetModelObject()) compostBag->GetModelObject()->PlayAnimation(0);

    // Overwrites the state, so one read from a save must be committed after Init.
    bugState = kStart;
    cPhysicsEntity::Init();
}

// ---- class loading ---------------------------------------------------------------------------------------

cString ceBug::GetBugClass() const
{
    std::lock_guard<std::mutex> guard(classLock);
    // While a load is pending, callers already get the class that was asked for, although the bug
    // still has the values and model of the old one.
    return classPending ? requestedClass : bugClass;
}

void ceBug::SetBugClass(const cString& className, bool asynchronous)
{
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    // Only a call from outside the job thread hands the load over. On the job thread, or without a
    // job handler, the script runs at once on the bug itself.
    if (asynchronous && jobs && !jobs->IsJobThread())
    {
        speechTime = 0;
        speechClock = 0;
        scriptedActor = false;
        targetObjectName = cString();
        // the copy starts from the bug's values, as a load on the bug itself would
        cStagedClass* stage = NEW cStagedClass();
        stage->className = className;
        stage->copy = NEW ceBug();
        stage->copy->cSearchable::SetName(GetName());
        const cNamedList& mine = GetProperties();
        for (int i = 0; i < mine.GetCount(); i++)
        {
            cProperty* from = static_cast<cProperty*>(mine[i]);
            cProperty* to = stage->copy->FindProperty(from->GetPropertyName());
            if (to && to->GetId() >= kScaleFactor) CopyValue(this, from, to);
        }
        // CopyValue filled the properties only and committed nothing. The member scaleFactor has
        // to be right as well, because the script's Model line loads at that scale.
        stage->copy->scaleFactor = scaleFactor;
        stage->copy->SetRadius(GetRadius());
        stage->copy->acceleration = acceleration;
        stage->copy->directionFactor = directionFactor;
        // The copy gets a holder but neither shadow nor texts; its script's model lines load into
        // this one, away from the model on screen.
        stage->copy->modelHolder = NEW cAnimatedObject();
        stage->copy->modelHolder->DisableSave();
        stage->copy->modelHolder->cSearchable::SetName("Model");
        stage->copy->modelHolder->Attach(stage->copy);
        // From here on CommitProperty notes what is written; the values copied above are not the
        // script's and must stay out of that list.
        stage->copy->loadingStaged = true;
        {
            // The stage must be in the list before the job is added, or DoJob could find none and
            // run the script on the bug itself, on the job thread.
            std::lock_guard<std::mutex> guard(stageLock);
            staged.Add(stage);
        }
        {
            std::lock_guard<std::mutex> guard(classLock);
            requestedClass = className;
            classPending = true;
        }
        jobs->AddJob(this, kJobSetBugClass, cString("SetBugClass ") + className);
        return;
    }
    ApplyBugClass(className);
}

void ceBug::DoJob(cJob* job)
{
    if (job->GetId() != kJobSetBugClass) return;
    cString className = job->GetArgumentCount() > 0 ? job->GetArgument(0)->GetString() : cString();
    cStagedClass* stage = nullptr;
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    if (jobs && jobs->IsJobThread())
    {
        std::lock_guard<std::mutex> guard(stageLock);
        if (staged.GetCount() > 0)
        {
            stage = staged[0];
            staged.RemoveAt(0);
        }
    }
    if (!stage)
    {
        SetBugClass(className, false);
        return;
    }
    // the script runs on the copy only; the bug itself is left to the main thread meanwhile
    stage->copy->RunFile(cString("Scripts/Bugs/") + className);
    // The stage is handed over only when the script is through. Once it is in the finished list
    // the job thread must not touch it again, since the main thread may adopt and delete it. The
    // flag mirrors whether that list holds something, so it can be tested without the lock.
    std::lock_guard<std::mutex> guard(stageLock);
    finished.Add(stage);
    anyFinished.store(true, std::memory_order_release);
}

void ceBug::AdoptFinishedClasses()
{
    for (;;)
    {
        cStagedClass* stage = nullptr;
        bool last;
        {
            // The lock covers only the taking of one stage, so the job thread can go on adding
            // while this one is applied. Stages are taken oldest first, so of two finished loads
            // the later one wins.
            std::lock_guard<std::mutex> guard(stageLock);
            if (finished.GetCount() == 0) return;
            stage = finished[0];
            finished.RemoveAt(0);
            anyFinished.store(finished.GetCount() > 0, std::memory_order_release);
            last = finished.GetCount() == 0 && staged.GetCount() == 0;
        }
        ceBug* copy = stage->copy;
        {
            std::lock_guard<std::mutex> guard(classLock);
            bugClass = stage->className;
            if (last) classPending = false;
        }
        isBee = IsBeeClassName(stage->className);
        wait = 0;
        classReady = false;
        SetFrozen(true);
        flying = false;
        // the model holder the copy filled takes the place of the bug's own
        if (modelHolder)
        {
            RemoveChild(modelHolder);
            delete modelHolder;
        }
        modelHolder = copy->modelHolder;
        // Taken off the copy and its pointer cleared, so that deleting the copy below leaves the
        // holder alone.
        copy->RemoveChild(modelHolder);
        copy->modelHolder = nullptr;
        modelHolder->SetParent(nullptr);
        modelHolder->Attach(this);
        // what the script wrote, in its order; the model, animation and material lines are in the holder
        for (const cString& name : copy->written)
        {
            cProperty* from = copy->FindProperty(name);
            cProperty* to = FindProperty(name);
            if (!from || !to) continue;
            // The value is copied for model, animation and material names too, so that a save
            // shows those of the new class, but they are not committed. If a script wrote
            // ScaleFactor, Model and Radius, the first and last are committed here and Model is
            // only copied: its commit would unload the finished holder and load again on the main
            // thread.
            CopyValue(copy, from, to);
            int id = to->GetId();
            if (id >= kModel && id <= kMaterial3) continue;
            if (id >= 0 && !to->IsLocked()) CommitProperty(to);
        }
        delete copy;
        delete stage;
        FinishClass();
    }
}

// Loads a class in place on the calling thread, so the script's lines reach the bug's members and
// model directly. The resets match those in AdoptFinishedClasses; a change to one belongs in the
// other too.
void ceBug::ApplyBugClass(const cString& className)
{
    {
        std::lock_guard<std::mutex> guard(classLock);
        bugClass = className;
    }
    isBee = IsBeeClassName(className);
    wait = 0;
    classReady = false;
    SetFrozen(true);
    // Cleared because FinishClass only ever sets it: going from a flying class to a walking one
    // would otherwise leave the flag on.
    flying = false;
    RunFile(cString("Scripts/Bugs/") + className);
    FinishClass();
}

void ceBug::FinishClass()
{
    if (!shadowDisabled && shadow)
    {
        SizeShadow();
        shadow->SetVisible(true);
    }
    if (modelHolder)
    {
        modelHolder->UpdateTransform(GetLocalMatrix(), false);
        modelHolder->PlayAnimation(0);
    }
    if (canFly) flying = true;
    random = cRandom(GetTickCount());
    float u1 = random.Float(1.0f);
    float u2 = random.Float(1.0f);
    // The phase falls within one full turn, 0 to about 6.28, and the factor between 0.75 and 1.5:
    // a draw of 0.5 gives 1.125.
    randomPhase = u1 * kTwoPi;
    randomFactor = 0.75f + 0.75f * u2;
    // Taken only now that the script is through, so that whatever the new class wrote is in them.
    originalDirectionFactor = directionFactor;
    originalAcceleration = acceleration;
    // A class change fills the health up again, from a value that lives only in its property. A
    // health read from a save must be committed later than this.
    health = GetProperty("MaxHealth");
    // A speed-up still running is begun again with 45, whatever was left of it.
    if (speedUpTimer > 0) SpeedUp(45);
    // Set last, so the flag is not raised before the class's values, the model and the health are
    // in place.
    classReady = true;
}
