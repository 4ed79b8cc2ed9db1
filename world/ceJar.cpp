/*
 * Runs a jar through filling, scoring and emptying, driven by a few shared fields: the state, the
 * level with its portions, and the capped flag. Init builds the honey, icon and cap; SetJarType
 * then adds the glass model and picks the starting place. AddHoney records a portion, and Update
 * notices the full jar, has ScoreJar pay for it and sets the capped flag so that it is not paid
 * twice. RideConveyor carries an order jar from way-point to way-point until one has no link.
 * UpdateProperty and CommitProperty save and restore these fields, in the order set by the
 * registered priorities.
 */
#include "world/ceJar.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "world/cGameWorld.h"
#include "world/ceFlower.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

#include <cmath>

namespace
{
enum JarProperty
{
    kSaveState = ceJar::kFirstProperty,
    kSaveFlowerIndex,
    kSaveJarIndex,
    kSaveDiscreteLevel,
    kSavePercentLevel,
    kSaveHoneyIndices0,
    // The five portions take the ids 31 to 35 in a row, so the next entry is 36. If kPortions
    // changes, this offset has to change with it, or the ids would no longer match the portions.
    kSaveHoneyIndices4 = kSaveHoneyIndices0 + 4,
    kSaveJarSpeed,
    kSaveConveyorStarted,
    kSaveConveyorSoundTimer,
    kSaveMixJarTimer,
    kSaveCapped,
    kSaveCurrentWaypoint,
    kSaveTargetWaypoint,
};

const uint32_t kGlassColour = 0xA0A0A0A0u;
const uint32_t kHiddenHoney = 0x0EFFFFFFu; // also the cap before the jar is full
const uint32_t kIconShown = 0xCFFFFFFFu;
const uint32_t kIconDone = 0x40FFFFFFu;
const float kConveyorPan = -0.6f;
const float kConveyorFrequency = 1.3f;
const float kMixedShowTime = 5;

// one row of the mixed jar's bonus table, chosen by the number of different flower kinds
struct cMixBonus
{
    int factor;
    const char* command;
    const char* bonusText; // null: no bonus line
    const char* bonusColour;
    const char* moneyLine;
    uint32_t lightColour;
    float lightIntensity;
};
// Ordered by rising number of kinds, since ScoreJar computes the row index from that number. Order
// jars borrow the light and the money line of the first row, but not its command.
const cMixBonus kMixBonuses[] = {
    {1, "bonusspot 1 1", nullptr, "", "\n#Ca#ca$#C0#c0", 0xFFFFC040u, 4},
    {2, "bonusspot 2 1", "SCORE_DELICIOUSBONUS", "\n#Cc", "\n#Ca#ca$#Cc#c0", 0xFF00FFFFu, 4},
    {3, "bonusspot 3 1", "SCORE_PREMIUMBONUS", "\n#Cm", "\n#Ca#ca$#Cm#c0", 0xFFFF00FFu, 5},
    {4, "bonusspot 4 1", "SCORE_UNBVBBONUS", "\n#Cr", "\n#Ca#ca$#Cr#c0", 0xFFFF0000u, 6},
};

void AddTo(cModule* module, const char* property, float amount)
{
    module->SetProperty(property, module->GetProperty(property) + amount);
}

int WayPointId(cBody* point)
{
    return ToWhole(point->GetProperty("JarWaypointID"));
}

// a child animated object of the jar, named like it and never saved
cAnimatedObject* NewPart(const cString& model)
{
    cAnimatedObject* part = NEW cAnimatedObject();
    part->DisableSave();
    part->LoadModel(1.0f, 0xFFFFFFFFu, model);
    part->DisableSave(); // a found file turns saving on; the jar makes its parts anew
    return part;
}

void Adopt(cBody* jar, cAnimatedObject* part)
{
    // The qualified call goes straight to the cSearchable version and bypasses any override of
    // SetName.
    part->cSearchable::SetName(jar->GetName());
    part->Attach(jar);
}
} // namespace

// The flower type starts at -2, which SetJarType does not accept as a type, so the first valid
// type differs from it and is not dropped as unchanged.
ceJar::ceJar()
    : cBodyWatcher(this), jarModel(nullptr), honey(nullptr), cap(nullptr), icon(nullptr), state(kStanding),
      flowerType(-2), jarIndex(0), level(0), displayLevel(0), speed(0), conveyorStarted(false),
      conveyorSoundLevel(0), mixedTimer(0), capped(false), currentWayPoint(nullptr), targetWayPoint(nullptr),
      hovered(false), loopChannel(nullptr)
{
    type = "JAR";
    for (int& portion : portions)
        portion = -1;
    SetRadius(1.0f);
    SetShapeDirty();
    SetMovable(false);
    SetCollides(true);
    SetKeepsOwnContacts(true);

    // higher priorities are saved and replayed first: the index before the type, the way-points last
    RegisterProperty("Save_State", kSaveState, 0.0f, 98);
    // SetJarType looks up the start point by jar index and overwrites the state, hence index 100,
    // type 99 and state 98.
    RegisterProperty("Save_FlowerIndex", kSaveFlowerIndex, 0.0f, 99);
    RegisterProperty("Save_JarIndex", kSaveJarIndex, 0.0f, 100);
    RegisterProperty("Save_DiscreteLevel", kSaveDiscreteLevel, 0.0f, 0);
    RegisterProperty("Save_PercentLevel", kSavePercentLevel, 0.0f, 0);
    for (int i = 0; i < kPortions; i++)
        RegisterProperty(cString("Save_HoneyIndices") + cString::FromInt(i, 0), kSaveHoneyIndices0 + i, 0.0f,
                         0);
    RegisterProperty("Save_JarSpeed", kSaveJarSpeed, 0.0f, 0);
    RegisterProperty("Save_ConveyorStarted", kSaveConveyorStarted, 0.0f, 0);
    RegisterProperty("Save_ConveyorSoundTimer", kSaveConveyorSoundTimer, 0.0f, 0);
    RegisterProperty("Save_MixJarTimer", kSaveMixJarTimer, 0.0f, 0);
    RegisterProperty("Save_Capped", kSaveCapped, 0.0f, 0);
    // Way-points are saved by name, as a pointer would mean nothing in a later run.
    RegisterStringProperty("Save_CurrentWaypoint", kSaveCurrentWaypoint, "0.00", -1);
    RegisterStringProperty("Save_TargetWaypoint", kSaveTargetWaypoint, "0.00", -2);
}

ceJar::~ceJar()
{
    if (loopChannel)
    {
        // a world cleared on the job thread has the loop stopped where the sound is polled
        if (cGameWorld* world = GetGameWorld())
            world->StopSound(loopChannel);
        else
            loopChannel->Stop();
        loopChannel = nullptr;
    }
    sparks.ClearSystems();
    // deleted as plain children, their nodes would go before the objects that list them
    for (cAnimatedObject** part : {&jarModel, &honey, &cap})
        if (*part)
        {
            // Detached first, so that the child list does not keep a pointer to a deleted part.
            RemoveChild(*part);
            delete *part;
            *part = nullptr;
        }
}

cBody* ceJar::Spawn(const cString& newName)
{
    ceJar* jar = NEW ceJar();
    jar->SetName(newName);
    return jar;
}

// Has to run before SetJarType for an order jar: that method skips the icon's texture and the
// freezing of the honey while these parts are still null, and a second call with the same values
// returns early.
void ceJar::Init()
{
    honey = NewPart("Props/honey");
    honey->SetMaterialByName("SYSTEM/blendedlighted");
    honey->LoadAnimation(0, false, 1, "Props/honey");
    honey->SetAnimationTime(0, 0);
    honey->SetColor(kHiddenHoney);
    honey->RefreshSkin();
    Adopt(this, honey);

    icon = NEW cSprite();
    icon->SetMaterial("SYSTEM/yblendednormal");
    icon->SetTextureByName("gui/main/flower_icon_00_a", 0);
    icon->SetSize(3, 3);
    icon->Build();
    icon->SetPosition(-1, 0, -17);
    // Starts with a zero top byte, so the later FadeTo on arrival brings the icon in gradually.
    icon->SetColor(0x00FFFFFFu);
    AddModel(icon);
    icon->SetVisible(false);

    cap = NewPart("Props/jar_cap");
    cap->SetMaterialByName("SYSTEM/blendedlighted");
    cap->SetColor(kHiddenHoney);
    Adopt(this, cap);

    if (cGameWorld* world = GetGameWorld())
    {
        sparks.AddSystem(world->GetParticleSystem("ps_gravityspark"));
        // With a rate of 0 the sparks come from the single burst that ScoreJar requests.
        sparks.SetRate(0);
        sparks.SetFrameRange(0, 3);
    }

    SetRadius(4.5f);
    SetShapeDirty();
    JoinGroup("Jars");
    cpSphere::Init();
}

// The way-points belong to others, so a pointer to a body that goes away must be dropped here. If
// the jar is riding, RideConveyor then picks the link again or starts over from the start point.
void ceJar::ForgetBody(cBody* body)
{
    if (currentWayPoint == body) currentWayPoint = nullptr;
    if (targetWayPoint == body) targetWayPoint = nullptr;
}

// Takes the first match: jar 0 starts at the point with id 1, jar 2 at the one with id 3. Group
// members that are not bodies are skipped, and null is returned when nothing matches.
cBody* ceJar::FindStartPoint() const
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter) return nullptr;
    const cNamedList& points = interpreter->GetGroup("WayPoints")->GetMembers();
    for (int i = 0; i < points.GetCount(); i++)
    {
        cBody* point = dynamic_cast<cBody*>(static_cast<cModule*>(points[i]));
        if (point && WayPointId(point) == jarIndex + 1) return point;
    }
    return nullptr;
}

// Replaces the glass model and resets place and state, but leaves the level and the portions
// alone. An unchanged pair returns at once, so calling it again with the same values does not
// bring the jar back to its start.
void ceJar::SetJarType(int newJarIndex, int newFlowerType)
{
    if (newJarIndex == jarIndex && newFlowerType == flowerType) return;
    // the type picks a model and a catalogue entry: anything past the eight kinds would name neither
    if (newFlowerType < kMixedJar || newFlowerType >= cGame::kFlowerKinds)
    {
        Log(cString("Cannot give the jar the flower type ") + cString::FromInt(newFlowerType, 0) +
                ". Flower types run from -1 to 7.",
            3);
        return;
    }
    if (jarModel)
    {
        jarModel->Unload();
        RemoveChild(jarModel);
        delete jarModel;
        jarModel = nullptr;
    }
    flowerType = newFlowerType;
    jarIndex = newJarIndex;

    // Model numbers are one higher than flower types: type 0 asks for number 1, type 7 for number
    // 8.
    jarModel =
        NewPart(flowerType == kMixedJar ? cString("Props/jar_mix")
                                        : cString("Props/jar_") + cString::FromInt(flowerType + 1, -2));
    jarModel->SetMaterialByName("SYSTEM/x_glass_01");
    jarModel->SetSlotMaterial("label", "SYSTEM/lighted");
    jarModel->SetColor(kGlassColour);
    if (flowerType != kMixedJar)
    {
        cGame* game = GetGame();
        ceFlower* kind = game ? game->GetFlower(flowerType) : nullptr;
        if (kind && icon) icon->SetTextureByName(kind->GetStringProperty("Icon"), 0);
    }
    Adopt(this, jarModel);

    if (flowerType == kMixedJar)
    {
        SetPositionXYZ(22.5f, 22.5f, -6.5f);
        state = kStanding;
    }
    else if (cBody* start = FindStartPoint())
    {
        // Current way-point set and target cleared: the next ride then takes its first target from
        // the start point's link. Without a start point, position, state and way-points stay as
        // they were.
        SetPosition(start->GetPosition());
        targetWayPoint = nullptr;
        state = kParked;
        currentWayPoint = start;
        jarModel->SetFrozen(true);
        if (honey) honey->SetFrozen(true);
    }
    SetDirection(cVector3(-1, 1, 0));
}

// The ride comes first, as it may empty the jar at the end of the conveyor; the honey and the
// scoring below then already see the new level.
void ceJar::Update(float step, float dt)
{
    if (jarModel) jarModel->SetFrozen(state == kParked);
    if (honey) honey->SetFrozen(state == kParked);

    if (state == kMoving || state == kLeaving) RideConveyor(step);

    if (honey)
    {
        int n = level < kPortions ? level : kPortions;
        // the test takes 0.25 a portion against the target's 0.2: a jar holding honey never settles
        if (std::fabs(displayLevel - n * 0.25f) > 0.05f)
        {
            // Closes the fraction 2 x step of the remaining gap, so the honey moves fast at first
            // and then slows down; a step of 0.01 covers 2 % of it.
            displayLevel += 2 * step * (n * 0.2f - displayLevel);
            // The first 0.2 is cut off, so one portion shows as time 0. Two portions approach 0.4,
            // giving 0.2 and a time of about 0.83; five approach 1.0, giving 0.8 and about 3.33.
            // An emptied jar may stop near 0.05, which also shows as 0.
            float shown = displayLevel - 0.2f > 0 ? displayLevel - 0.2f : 0;
            honey->SetAnimationTime(0, shown * 10 / 15 / 0.8f * 5);
            honey->FadeTo(level != 0 ? 0xFFFFFFFFu : kHiddenHoney, 0.5f);
            honey->RefreshSkin();
        }
    }

    cGame* game = GetGame();
    if (jarModel && !(game && game->IsMenuLevel()))
    {
        if (hovered)
            jarModel->FadeTo(0xFFFFFFFFu, 0.2f);
        else
            jarModel->FadeTo(kGlassColour, 0.5f);
    }

    if (level >= kPortions && !capped)
    {
        // Scored before the flag is set; the flag then blocks this branch until Empty clears it.
        // Since it is saved as well, a restored full jar is not paid again.
        ScoreJar();
        capped = true;
        if (cap) cap->FadeTo(0xFFFFFFFFu, 1);
    }
    // The mixed jar empties itself after its show time. A full order jar keeps its honey until
    // Empty is called, a further portion arrives or it reaches the end of the conveyor.
    if (level == kPortions && capped && flowerType == kMixedJar)
    {
        mixedTimer += step;
        if (mixedTimer > kMixedShowTime)
        {
            mixedTimer = 0;
            Empty();
        }
    }
    else
        mixedTimer = 0;

    // Lasts for one update: SetHovered has to be called again before the next one, or the glass
    // fades back.
    hovered = false;
    cpSphere::Update(step, dt);
}

// One step of the ride: choose a target, move towards it, then deal with the arrival. The state
// and the two way-points carry the progress from one update to the next.
void ceJar::RideConveyor(float step)
{
    // Reached on a new ride after an earlier one ended, since the end of the conveyor clears the
    // current way-point. The jar jumps back to its start.
    if (!currentWayPoint)
    {
        currentWayPoint = FindStartPoint();
        if (currentWayPoint)
        {
            SetPosition(currentWayPoint->GetPosition());
            targetWayPoint = nullptr;
        }
    }
    if (currentWayPoint && !targetWayPoint)
    {
        targetWayPoint = currentWayPoint->GetLink(0);
        if (!targetWayPoint)
        {
            // the end of the conveyor
            speed = 0;
            currentWayPoint = nullptr;
            state = kParked;
            Empty();
        }
    }
    // Placed before the way-point check below, so the volume is also stepped in the update in
    // which the ride ends.
    if (jarIndex == kConveyorJar) UpdateConveyorSound(step);
    if (!currentWayPoint || !targetWayPoint) return;

    cVector3 d = targetWayPoint->GetPosition() - GetPosition();
    float distance = d.Length();
    int id = WayPointId(targetWayPoint);
    cVector3 direction;
    // Full pace applies unless the target is this jar's own filling place or the last point, and
    // within 4 units. Jar 0 fills at id 4, so it passes id 5 without slowing, provided that point
    // has a link.
    bool cruising = (id != jarIndex + 4 && targetWayPoint->GetLink(0)) || distance > 4;
    if (cruising)
    {
        if (jarIndex == kConveyorJar && !conveyorStarted)
        {
            if (cSoundManager* sounds = GetSoundManager())
                sounds->PlaySound("sfx/item_conveyor_start", 1, kConveyorPan, kConveyorFrequency, false);
            conveyorStarted = true;
        }
        direction = d;
        direction.Normalize();
    }
    else
    {
        // the filling place or the end of the conveyor close ahead: the jar eases in
        if (jarIndex == kConveyorJar && conveyorStarted)
        {
            if (cSoundManager* sounds = GetSoundManager())
                sounds->PlaySound("sfx/item_conveyor_stop", 1, kConveyorPan, kConveyorFrequency, false);
            conveyorStarted = false;
        }
        // At 4 units this vector has length 1, the same as the normalized one, so the pace does
        // not jump when easing begins. At 2 units it is 0.5, half the pace.
        direction = d * 0.25f;
    }
    // Climbs from 0 to 1 in about one second of steps; a slight overshoot is cut back in the next
    // update.
    if (speed >= 1)
        speed = 1;
    else
        speed += step;
    cVector3 p = GetPosition();
    float move = step * 10 * speed;
    SetPositionXYZ(p.x + direction.x * move, p.y + direction.y * move, p.z + direction.z * move);
    // Tied to the distance this one jar moves, 0.015 for each unit, so that belt and jar keep the
    // same pace and the other jars do not scroll it again.
    if (jarIndex == kConveyorJar)
        cGameWorld::ScrollMaterial("SYSTEM/a_conveyor_01", direction.Length() * step * 0.15f * speed);

    // An eased approach shrinks with the distance and would not reach the point exactly, so 0.25
    // units counts as arrival. The distance is the one measured before this step's move.
    if (distance < 0.25f)
    {
        if (WayPointId(targetWayPoint) == jarIndex + 4)
        {
            if (state == kMoving)
            {
                // The target is kept while the jar fills. After SendAway the jar is still within
                // reach of it, so the ride passes through the leaving branch and goes on to the
                // next link, picking up speed from 0 again.
                speed = 0;
                state = kFilling;
                if (icon)
                {
                    icon->FadeTo(kIconShown, 1);
                    icon->SetVisible(true);
                }
            }
            else if (state == kLeaving)
            {
                currentWayPoint = targetWayPoint;
                targetWayPoint = nullptr;
            }
        }
        else
        {
            currentWayPoint = targetWayPoint;
            targetWayPoint = nullptr;
        }
    }
}

// Starts the loop silent and raises or lowers its level by one per second, following
// conveyorStarted. At level 0 the loop goes on playing unheard; the destructor stops it.
void ceJar::UpdateConveyorSound(float step)
{
    if (!loopChannel)
    {
        // every channel busy: tried again in the next update
        if (cSoundManager* sounds = GetSoundManager())
            loopChannel = sounds->PlaySound("sfx/item_conveyor_loop2", 0, kConveyorPan, 1, true);
        // a sound that cannot be played leaves its channel idle for any other sound: not the conveyor's
        if (loopChannel && !loopChannel->IsPlaying()) loopChannel = nullptr;
        conveyorSoundLevel = 0;
    }
    if (!loopChannel) return;
    if (conveyorStarted)
    {
        conveyorSoundLevel += step;
        if (conveyorSoundLevel > 1) conveyorSoundLevel = 1;
    }
    else
    {
        conveyorSoundLevel -= step;
        if (conveyorSoundLevel < 0) conveyorSoundLevel = 0;
    }
    loopChannel->SetLevel(conveyorSoundLevel);
}

// A portion for a full jar opens a new filling. If two portions arrive between updates at level 4,
// the second finds the jar full but not yet scored: it is scored here, emptied, and the portion
// becomes the first of the next five. Without emptying, the write would go past the end of the
// array.
void ceJar::AddHoney(int flowerKind)
{
    if (level >= kPortions)
    {
        if (!capped) ScoreJar();
        Empty();
    }
    portions[level] = flowerKind;
    level++;
}

// Clears the contents but not the displayed level, which Update lets sink gradually. Clearing the
// capped flag is what allows the next full jar to be scored.
void ceJar::Empty()
{
    for (int& portion : portions)
        portion = -1;
    level = 0;
    capped = false;
    if (cap) cap->FadeTo(0x00FFFFFFu, 1);
}

// Neither scores nor empties; the honey goes when the conveyor ends. A jar sent away before it has
// reached its filling place passes through it without stopping to fill.
void ceJar::SendAway()
{
    state = kLeaving;
    if (icon) icon->FadeTo(0x00FFFFFFu, 1);
}

// Called after both the state and the capped flag are restored, since the icon depends on the two
// together: the second call corrects the colour chosen by the first.
void ceJar::ShowIconAtFillingPlace()
{
    if (!icon || (state != kMoving && state != kFilling)) return;
    icon->FadeTo(capped ? kIconDone : kIconShown, 1);
    icon->SetVisible(true);
}

// Copies the live fields into the properties for saving, the mirror image of CommitProperty. Ids
// not handled here go to cpSphere.
void ceJar::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    if (id >= kSaveHoneyIndices0 && id <= kSaveHoneyIndices4)
    {
        // Id 33, for example, is portion 2.
        property->SetValue(float(portions[id - kSaveHoneyIndices0]), 0);
        return;
    }
    switch (id)
    {
    case kSaveState:
        property->SetValue(float(state), 0);
        break;
    case kSaveFlowerIndex:
        property->SetValue(float(flowerType), 0);
        break;
    case kSaveJarIndex:
        property->SetValue(float(jarIndex), 0);
        break;
    case kSaveDiscreteLevel:
        property->SetValue(float(level), 0);
        break;
    case kSavePercentLevel:
        property->SetValue(displayLevel, 0);
        break;
    case kSaveJarSpeed:
        property->SetValue(speed, 0);
        break;
    case kSaveConveyorStarted:
        property->SetValue(conveyorStarted ? 1.0f : 0.0f, 0);
        break;
    case kSaveConveyorSoundTimer:
        property->SetValue(conveyorSoundLevel, 0);
        break;
    case kSaveMixJarTimer:
        property->SetValue(mixedTimer, 0);
        break;
    case kSaveCapped:
        property->SetValue(capped ? 1.0f : 0.0f, 0);
        break;
    case kSaveCurrentWaypoint:
        // An empty text stands for no way-point.
        property->SetText(currentWayPoint ? currentWayPoint->GetName() : cString());
        break;
    case kSaveTargetWaypoint:
        property->SetText(targetWayPoint ? targetWayPoint->GetName() : cString());
        break;
    default:
        cpSphere::UpdateProperty(property);
        break;
    }
}

void ceJar::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    float value = property->GetValue(0); // 0 without a value
    if (id >= kSaveHoneyIndices0 && id <= kSaveHoneyIndices4)
    {
        portions[id - kSaveHoneyIndices0] = ToWhole(value);
        return;
    }
    switch (id)
    {
    case kSaveState:
        state = ToWhole(value);
        ShowIconAtFillingPlace();
        break;
    case kSaveFlowerIndex:
        // Builds the model and moves the jar to its start; the state and way-points set by this
        // are then replaced by the saved ones, which are committed later.
        SetJarType(jarIndex, ToWhole(value));
        break;
    case kSaveJarIndex:
        jarIndex = ToWhole(value);
        break;
    case kSaveDiscreteLevel:
    {
        // the level indexes the portions: a saved value outside 0 to 5 is held to that range
        int saved = ToWhole(value);
        level = saved < 0 ? 0 : saved > kPortions ? kPortions : saved;
        break;
    }
    case kSavePercentLevel:
        displayLevel = value;
        break;
    case kSaveJarSpeed:
        speed = value;
        break;
    case kSaveConveyorStarted:
        conveyorStarted = value != 0;
        break;
    case kSaveConveyorSoundTimer:
        conveyorSoundLevel = value;
        break;
    case kSaveMixJarTimer:
        mixedTimer = value;
        break;
    case kSaveCapped:
        capped = value != 0;
        if (capped && cap) cap->FadeTo(0xFFFFFFFFu, 1);
        ShowIconAtFillingPlace();
        break;
    case kSaveCurrentWaypoint:
    case kSaveTargetWaypoint:
        if (cGameWorld* world = GetGameWorld())
        {
            // Looks the name up among the world's entities, so the way-points have to be there
            // before the jar is restored.
            cBody* point = world->FindEntity(property->GetText());
            (id == kSaveCurrentWaypoint ? currentWayPoint : targetWayPoint) = point;
        }
        break;
    default:
        cpSphere::CommitProperty(property);
        break;
    }
}

// Pays for the five portions but neither sets the capped flag nor empties the jar. Each call pays
// again, so the caller checks the flag first and changes it or empties the jar afterwards.
void ceJar::ScoreJar()
{
    cGameWorld* world = GetGameWorld();
    cLevel* currentLevel = GetCurrentLevel();
    cProfile* profile = GetCurrentProfile();
    cGame* game = GetGame();

    ceTextHolder* holder =
        world ? dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER")) : nullptr;
    cString text = GetText("SCORE_COMPLETED");
    if (profile) AddTo(profile, "TrophyValue2", 1);

    int money = 0;
    int distinct = 0;
    for (int i = 0; i < kPortions; i++)
    {
        ceFlower* kind = game ? game->GetFlower(portions[i]) : nullptr;
        // Each portion is made whole before it is added. A Value of 10 gives 2 a portion and 10
        // for five of a kind; a Value that does not divide by five may total slightly more or less
        // than itself.
        if (kind) money += ToWhole(kind->GetProperty("Value") / kPortions);
        bool seen = false;
        for (int j = 0; j < i; j++)
            seen = seen || portions[j] == portions[i];
        // Counts a kind at its first appearance: portions 3, 3, 5, 3, 7 give 3 distinct kinds.
        if (!seen) distinct++;
    }
    // Keeps the highest number of kinds so far, unlike the other trophy values here, which add up.
    if (profile && distinct > profile->GetProperty("TrophyValue4"))
        profile->SetProperty("TrophyValue4", float(distinct));

    ceLight* flash = world ? dynamic_cast<ceLight*>(world->FindChild("ExplosionLight")) : nullptr;
    int total;
    if (flowerType == kMixedJar)
    {
        if (currentLevel) currentLevel->OnTutorialEvent("HINT_ARROW_FILLMIXJAR");
        // One or two kinds use row 0, three row 1, four row 2 and five row 3; five portions cannot
        // give more, so the index stays inside the table.
        const cMixBonus& row = kMixBonuses[distinct <= 2 ? 0 : distinct - 2];
        if (currentLevel)
            currentLevel->Execute(row.command);
        else if (cInterpreter* interpreter = cInterpreter::Get())
            interpreter->Execute(nullptr, row.command);
        if (row.bonusText) text = text + row.bonusColour + GetText(row.bonusText);
        text += row.moneyLine;
        // With a sum of 10 and three kinds, the factor 2 makes 20.
        total = money * row.factor;
        if (flash)
        {
            flash->SetPosition(GetPosition());
            flash->Flash(ceLight::kFlashQuick, row.lightColour, row.lightIntensity, 15, 1.5f);
        }
    }
    else
    {
        if (currentLevel) currentLevel->OnTutorialEvent("HINT_ARROW_FILLORDER");
        if (flash)
        {
            flash->SetPosition(GetPosition());
            flash->Flash(ceLight::kFlashQuick, kMixBonuses[0].lightColour, kMixBonuses[0].lightIntensity, 15,
                         1.5f);
        }
        text += kMixBonuses[0].moneyLine;
        total = money;
        if (icon) icon->FadeTo(kIconDone, 1);
    }
    text = text + cString::FromInt(total, 0);

    cVector3 p = GetPosition();
    sparks.SetPosition(cVector3(p.x, p.y, p.z - 2), 3);
    sparks.SetVelocity(cVector3(0, 0, -14), 12, cpeSimplePointEmitter::SPREAD_BALL);
    sparks.EmitNow(150);
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound("sfx/event_jar", 1, 0, 1, false);

    // The jar count and the record of kinds above are credited even when the day is over, as are
    // the flash, sparks and sound. Level money, its trophy and the statistics are not.
    if (!currentLevel || currentLevel->GetProperty("DayTime") <= 0) return; // the text stays idle
    AddTo(currentLevel, "LevelMoney", float(total));
    if (profile) AddTo(profile, "TrophyValue3", float(total));
    if (holder)
    {
        holder->Show(true, ceTextHolder::kZoom, 1, 4, 1, true, cVector3(p.x, p.y, p.z - 6), text, 2.5f,
                     0xCFFF6040u, 0xFFFFFF40u);
        holder->SetVelocity(cVector3(0, 0, -1));
    }
    if (flowerType == kMixedJar)
    {
        AddTo(currentLevel, "Stat_MixMoney", float(total));
        AddTo(currentLevel, "Stat_MixMade", 1);
    }
    else
        AddTo(currentLevel, "Stat_OrderMoney", float(total));
}
