// The bug's frame, which every bug shares, and the worker bee's states: idling, going home and the jobs
// that flowers and items hand out through the queue. The pests' own states are in their file.
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cOstra.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "gui/cInterface.h"
#include "gui/cText.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceAnimated.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"
#include "world/ceTextHolder.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
const float kPi = 3.14159265358979f;
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// A white with an alpha of only 0x0E. UpdateCarriedThings fades an emptied can or bag to it, and
// the fetching states fade the prop back to kOpaqueWhite.
const uint32_t kPropColour = 0x0EFFFFFFu;

// the animation slots
enum Slot
{
    // The slots go to the model as plain animation numbers, so their order here must match the
    // order of the animations in the bug's model.
    kSlotWalk,
    kSlotIdle,
    kSlotIdle2,
    kSlotTalk,
    kSlotTalk2,
    kSlotSpecialMove,
    kSlotGrab,
    kSlotGrabHeavy,
};

cVector3 operator+(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

bool IsType(const cModule* module, const char* typeWord)
{
    return module && module->GetType() == typeWord;
}

ceItem* AsItem(cBody* body)
{
    // The type word is compared first, so a null body or one of another type gives null without
    // the cast. The states pass commandTarget in unchecked and treat a null result as a lost or
    // unsuitable target.
    return IsType(body, "ITEM") ? dynamic_cast<ceItem*>(body) : nullptr;
}

ceFlower* AsFlower(cBody* body)
{
    return IsType(body, "FLOWER") ? dynamic_cast<ceFlower*>(body) : nullptr;
}

ceCollectible* AsCollectible(cBody* body)
{
    return IsType(body, "COLLECTIBLE") ? dynamic_cast<ceCollectible*>(body) : nullptr;
}

// an item's reference point: the world position of the node of its model whose name begins with "ref"
bool ReferencePoint(ceItem* item, cVector3& point)
{
    // On failure the point is left as it was, so a caller must not use it after a false.
    if (!item || !item->GetReferenceNode()) return false;
    point = item->GetReferenceNode()->GetWorldPosition();
    return true;
}

// the first member of "Items" of that class (and, when asked, with a level other than 0)
ceItem* FirstItemOfClass(const char* itemClass, bool nonZeroLevel)
{
    const cNamedList& items = cInterpreter::Get()->GetGroup("Items")->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
        if (!item || !(item->GetItemClass() == itemClass)) continue;
        if (nonZeroLevel && item->GetProperty("ItemLevel") == 0) continue;
        return item;
    }
    return nullptr;
}

void Play(const char* sound, float volume, float frequency)
{
    // The sound is dropped quietly when there is no sound manager.
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(sound, volume, 0, frequency, false);
}

cAnimatedObject* PropModel(ceAnimated* prop)
{
    return prop ? prop->GetModelObject() : nullptr;
}

// what Apply does: an emitter at rate 0 whose fraction is less than one particle emits nothing and keeps
// its fraction, so most of a bug's emitters, idle most of the time, are not called
void RunEmitter(cpeEmitter& emitter, float dt)
{
    // The test is written as "not below one" so that a NaN fraction, which fails every comparison,
    // still reaches Apply.
    if (emitter.GetRate() != 0 || !(std::fabs(emitter.GetAccumulator()) < 1)) emitter.Apply(dt);
}

// a float's bits without its sign
uint32_t Magnitude(float f)
{
    return std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu;
}

// true when RunEmitter would call none of them: every rate a zero, every fraction below one particle (the
// magnitudes or'ed together stay below one's bits only when each of them does; a NaN never does)
template <typename... Emitters> bool AllQuiet(const Emitters&... emitters)
{
    // True is a promise, false is not. Fractions of 0.5 (0x3F000000) and 0.25 (0x3E800000) or
    // together to exactly 0x3F800000, so the answer is false although both are quiet. That costs
    // only the separate RunEmitter calls, which test each emitter again.
    uint32_t rates = (Magnitude(emitters.GetRate()) | ...);
    uint32_t fractions = (Magnitude(emitters.GetAccumulator()) | ...);
    return rates == 0 && fractions < 0x3F800000u;
}

// a model's place written only when it changes: the same place would only mark it moved again
void PlaceModel(cModel* model, float x, float y, float z)
{
    const float* m = model->GetLocalMatrix().m;
    // Elements 12 to 14 hold the translation. Comparing bits rather than values means a NaN place
    // is not written again and again, while a change from 0 to -0 counts as a change.
    if (std::bit_cast<uint32_t>(m[12]) == std::bit_cast<uint32_t>(x) &&
        std::bit_cast<uint32_t>(m[13]) == std::bit_cast<uint32_t>(y) &&
        std::bit_cast<uint32_t>(m[14]) == std::bit_cast<uint32_t>(z))
        return;
    model->SetPosition(x, y, z);
}

bool IsRaining()
{
    cLevel* level = GetCurrentLevel();
    return level && level->IsRaining();
}
} // namespace

// ---- the frame -------------------------------------------------------------------------------------------

void ceBug::Update(float step, float dt)
{
    // A killed bug gets only the plain physics step: no state, timer, prop or emitter is touched
    // any more.
    if (IsKilled())
    {
        cPhysicsEntity::Update(step, dt);
        return;
    }
    // The class must be in place before anything else runs. Until classReady is set the bug skips
    // its whole frame, the base update included.
    AdoptStagedClass();
    if (!classReady) return;

    internalTimer += step;
    if (targetSeed && targetSeed->IsKilled()) targetSeed = nullptr;
    PlaceShadowAndMarker();

    // The state step writes its wish into next, not into bugState. A step that leaves next alone
    // therefore stays in its state.
    int current = bugState;
    int next = current;
    // With dt at 0 the states, timers and flight stand still, while step still drives
    // internalTimer, the sway, the gravity spark emitters and the base update.
    if (dt > 0 && GetCurrentLevel())
    {
        SetFrozen(false);
        if (!AllQuiet(sparkEmitter, compostEmitter, smokeEmitter))
        {
            RunEmitter(sparkEmitter, dt);
            RunEmitter(compostEmitter, dt);
            RunEmitter(smokeEmitter, dt);
        }
        // The timers are cut off at exactly 0, because the states test them with == 0 and != 0.
        if (hungerTimer != 0) hungerTimer = hungerTimer > dt ? hungerTimer - dt : 0;
        if (wait != 0) wait = wait > dt ? wait - dt : 0;
        UpdateHover(dt);
        if (speechTime != 0) UpdateSpeech(dt);
        UpdateSpeedTimers(dt);
        StepState(dt, next);
        bugState = current; // a job taken on the way is entered only at the end of the frame
        if (collectible || waterAmount != 0 || waterTimer != 0 || compostAmount != 0)
            UpdateCarriedThings();
        else
            FreezeProps(); // nothing hangs from the bug: no prop is shown
        // Flight follows the state step because it steers by the targetPosition that the state has
        // just set. It still sees the state in which the frame began.
        Fly(dt);
        bugState = next;
        if (modelHolder) animTime = modelHolder->GetAnimationTime();
    }

    // An up and down sway for a bug that hovers or wanders. With randomFactor 1 a full swing takes
    // 2 units of internalTimer; the random factor and phase keep a group of bugs from bobbing in
    // step.
    if (flying && (bugState == kIdle || bugState == kRoam || bugState == kFlyTo))
        AddAcceleration(
            cVector3(0, 0, std::sin(internalTimer * kPi * randomFactor + randomPhase) * waveAmplitude));
    if (!AllQuiet(gravitySparkEmitterA, gravitySparkEmitterB))
    {
        RunEmitter(gravitySparkEmitterA, step);
        RunEmitter(gravitySparkEmitterB, step);
    }
    // The base update comes after the states and the sway, so this frame's targets and
    // accelerations are set when it runs.
    ceActive::Update(step, dt);
    if (dt > 0 && modelHolder && modelHolder->GetNodeCount() > 0)
        modelHolder->SetSkinInterval(SkinInterval());
    // These rates are set after the emitters have run, so a change shows from the next frame on.
    // Emitter B is left out because it belongs to StepCompost.
    if (speedUpTimer > 0 || slowDownTimer > 0)
        UpdateTrails();
    else
    {
        // a bug at its own speed leaves no trail
        gravitySparkEmitterA.SetRate(0);
        smokeEmitter.SetRate(0);
    }
}

void ceBug::PlaceShadowAndMarker()
{
    // This leaves the target marker where it is too, not just the shadow.
    if (shadowDisabled) return;
    cVector3 position = GetPosition();
    if (canFly)
    {
        if (shadow)
        {
            // the world point below the bug, in the bug's own frame
            const cMatrix4& m = GetLocalMatrix();
            // Up is towards smaller z, and the shadow lies on the plane z = -1. A bug at z = -50
            // gets d.z = 49, and -50 + 49 = -1. The dot products below turn this world offset back
            // by the bug's own rotation, so the shadow stays under the bug however it tilts.
            cVector3 d(0, 0, -1 - position.z);
            shadow->SetPosition(d.x * m.m[0] + d.y * m.m[1] + d.z * m.m[2],
                                d.x * m.m[4] + d.y * m.m[5] + d.z * m.m[6],
                                d.x * m.m[8] + d.y * m.m[9] + d.z * m.m[10]);
            // The shadow pales with height: at z = -20 the alpha is 100, and from about z = -53
            // upwards it is 0. The clamp is needed because the value is shifted into the top byte.
            float alpha = 3 * position.z + 160;
            alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
            shadow->SetColor(uint32_t(alpha) << 24);
        }
        if (targetGizmo) PlaceModel(targetGizmo, 0, 0, -1);
    }
    else
    {
        // a walker's shadow and marker stay where they are, step after step
        if (shadow)
        {
            // PlaceModel and the colour test skip the write when nothing has changed, which for a
            // walker is nearly every frame.
            PlaceModel(shadow, 0, 0, -1);
            // (SetColor would also end a fade, but nothing fades the shadow)
            if (shadow->GetColor() != 0xC0000000u) shadow->SetColor(0xC0000000u);
        }
        if (targetGizmo) PlaceModel(targetGizmo, 0, 0, -GetRadius() / 2);
    }
}

void ceBug::UpdateHover(float dt)
{
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    // with nothing under the pointer there is no owner to look for
    bool hovered = gameWorld && gameWorld->GetHoveredEntity() == this && bugState != kDying;
    // The marker appears twice as fast as it goes: at a dt of 0.05 the level climbs from 0 to 1 in
    // 5 frames and falls back in 10. A dying bug counts as not hovered, so its marker fades out.
    hoverLevel += hovered ? 4 * dt : -2 * dt;
    hoverLevel = hoverLevel < 0 ? 0 : hoverLevel > 1 ? 1 : hoverLevel;
    // A bee keeps its hoverLevel up to date but shows no marker here.
    if (isBee || !targetGizmo) return;
    if (hoverLevel == 0)
    {
        targetGizmo->SetVisible(false);
        return;
    }
    // The marker closes in on the bug as it appears, from 40 at level 0 to 15 at level 1.
    float size = 40 - 25 * hoverLevel;
    targetGizmo->SetSize(size, size);
    bool held = cInterface::Get() && cInterface::Get()->IsMouseHeld();
    // The alpha reaches 160 at most, and the colour fills only the lower 24 bits, so the sum
    // cannot carry from one into the other.
    targetGizmo->SetColor((uint32_t(int(hoverLevel * 160)) << 24) + (held ? 0x20FF20u : 0xFFFFFFu));
    targetGizmo->SetVisible(true);
}

void ceBug::UpdateSpeech(float dt)
{
    if (speechTime == 0 || !speechText) return;
    speechClock += dt;
    float c = speechClock;
    float t = speechTime;
    // Setting speechTime to 0 ends the speech for Update, which calls this method only while it is
    // not 0. The clock is reset so that the next speech starts at its fade-in.
    if (c >= t)
    {
        speechText->SetVisible(false);
        speechTime = 0;
        speechClock = 0;
        return;
    }
    // The text fades in over the first unit of time, holds at 207 and fades out over the last two.
    // With speechTime 5 the alpha is 103 at 0.5, 207 from 1 to 3, and 103 again at 4.
    float a = c < 1 ? 207 * c : c < t - 2 ? 207 : 207 * (t - c) / 2;
    uint32_t alpha = uint32_t(a) << 24;
    // the colours are RGB: an alpha written into them would carry into the fade's
    speechText->SetFormat(1, (textColorTop & 0xFFFFFFu) + alpha, 3.0f, 3.0f, 0,
                          (textColorBottom & 0xFFFFFFu) + alpha, 0.3f);
    speechText->SetVisible(true);
}

void ceBug::UpdateSpeedTimers(float dt)
{
    if (speedUpTimer != 0)
    {
        speedUpTimer -= dt;
        // Set to exactly 0, since 0 is what marks the timer as not running. Both effects go back
        // to the same pair of original values.
        if (speedUpTimer <= 0)
        {
            speedUpTimer = 0;
            acceleration = originalAcceleration;
            directionFactor = originalDirectionFactor;
        }
    }
    if (slowDownTimer != 0)
    {
        slowDownTimer -= dt;
        if (slowDownTimer <= 0)
        {
            slowDownTimer = 0;
            acceleration = originalAcceleration;
            directionFactor = originalDirectionFactor;
            if (modelHolder) modelHolder->FadeTo(kOpaqueWhite, 1.0f);
        }
    }
}

cVector3 ceBug::GrabPosition(bool& found) const
{
    // Without a grab node the bug's own position stands in. LaunchToGrab accepts that, while
    // UpdateCarriedThings looks at found and moves nothing.
    cBone* grab = modelHolder ? modelHolder->FindNode("grab") : nullptr;
    found = grab != nullptr;
    return grab ? grab->GetWorldPosition() : GetPosition();
}

void ceBug::UpdateCarriedThings()
{
    // the grab node is looked for only when something may hang from it
    bool loaded = waterAmount != 0 || waterTimer != 0 || compostAmount != 0;
    bool hasGrab = false;
    cVector3 grab;
    if (collectible || loaded) grab = GrabPosition(hasGrab);
    // LaunchToGrab aims the collectible at where the grab node was at that moment. Moving the end
    // point every frame keeps it on the bug as the bug flies on.
    if (hasGrab)
        if (ceCollectible* carried = AsCollectible(collectible)) carried->SetEndPosition(grab);

    ceAnimated* props[] = {smallCan, bigCan, compostBag};
    if (!loaded)
    {
        FreezeProps();
        return;
    }
    bool strong = GetBugClass() == "bee_strong";
    ceAnimated* can = strong ? bigCan : smallCan;
    // waterTimer times both watering and composting. The load is delivered at 1.5 or 0.7, so by
    // the time it drops below 0.6 the amount has already been reduced. For a strong bee,
    // waterAmount == 0 here means that the third watering is done.
    if (waterTimer > 0 && waterTimer < 0.6f)
    {
        // the big can carries more than one watering: it goes only with the last
        ceAnimated* fading = strong ? (waterAmount == 0 ? bigCan : nullptr) : smallCan;
        if (cAnimatedObject* model = PropModel(fading)) model->FadeTo(kPropColour, 0.5f);
        if (cAnimatedObject* model = PropModel(compostBag)) model->FadeTo(kPropColour, 0.5f);
    }
    // A bag and a can are not shown together: while there is compost both cans are hidden.
    if (compostAmount == 0)
    {
        if (can) can->SetFrozen(false);
    }
    else
    {
        if (smallCan) smallCan->SetFrozen(true);
        if (bigCan) bigCan->SetFrozen(true);
    }
    if (!hasGrab) return;
    for (ceAnimated* prop : props)
    {
        if (!prop) continue;
        // Slightly above the grab node, as up is towards smaller z.
        prop->SetPosition(cVector3(grab.x, grab.y, grab.z - 0.4f));
        prop->SetDirection(GetDirection());
    }
}

void ceBug::FreezeProps()
{
    // Frozen props are not shown. UpdateCarriedThings brings a can back when there is a load, and
    // StepFetchCompost brings back the bag.
    if (smallCan) smallCan->SetFrozen(true);
    if (bigCan) bigCan->SetFrozen(true);
    if (compostBag) compostBag->SetFrozen(true);
}

void ceBug::Fly(float dt)
{
    // The range test counts on the states from kReturnHome to kUseItem lying next to each other in
    // the enum. A new state placed among them will fly towards targetPosition as well.
    if (bugState < kReturnHome || bugState > kUseItem) return;
    activeMode = 0;
    cVector3 position = GetPosition();
    cVector3 to = targetPosition - position;
    float distance = to.Length();
    if (flying)
    {
        cVector3 flat(to.x, to.y, 0);
        float flatLength = flat.Length();
        // The heading is taken in the ground plane only, as height is eased separately below.
        // Straight above the target the old heading is kept, which avoids a division by 0.
        if (flatLength > 0) targetDirection = flat * (1.0f / flatLength);
        // Farther than 15 away (225 is 15 squared) the bug aims 25 above the target and comes down
        // only for the last stretch. For a target at z = -4 it cruises towards z = -29.
        float h = flat.x * flat.x + flat.y * flat.y < 225 ? 0.0f : -25.0f;
        float k = speedUpTimer > 0 ? 1.5f : 0.5f;
        // Each frame closes the share k * dt of the remaining height gap, so the climb slows as it
        // nears its goal. A sped-up bug closes it three times as fast.
        position.z += (targetPosition.z + h - position.z) * k * dt;
        SetPosition(position);
        // The bug brakes as it comes near. At normal pace it flies at full speed from 24 away, at
        // 0.7 of it at 15, and never below 0.2, so that it does not stall short of the target. The
        // two timed effects use a smaller floor of 0.03.
        float near = distance / 30;
        if (speedUpTimer > 0)
            targetSpeed = std::fmin(1.0f, near + 0.03f) * speed * 2.5f;
        else if (slowDownTimer > 0)
            targetSpeed = std::fmin(1.0f, near + 0.03f) * speed * 0.3f;
        else
            targetSpeed = std::fmin(1.0f, near + 0.2f) * speed;
    }
    if (modelHolder)
    {
        // The beat of the walk and grab animations follows the real velocity, with animBaseSpeed
        // left when the bug stands still.
        float trackSpeed = GetVelocity().Length() * animRatio + animBaseSpeed;
        modelHolder->SetAnimationSpeed(kSlotWalk, trackSpeed);
        modelHolder->SetAnimationSpeed(kSlotGrab, trackSpeed);
    }
}

int ceBug::SkinInterval() const
{
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    // While the movie bars are shown every bug gets 0, whatever its speed.
    if (gameWorld && gameWorld->GetHud() && gameWorld->GetHud()->AreMovieBarsShown()) return 0;
    float s = GetVelocity().Length();
    if (canFly) return s >= 20 ? 0 : 2;
    if (bugState == kIdle) return flying ? 3 : 2;
    // The faster a bug moves, the smaller the interval. A roaming bug gets 3 at speed 5, 2 at
    // speed 10 and 0 from speed 15 on.
    if (bugState == kRoam) return s < 7.5f ? 3 : s < 15 ? 2 : 0;
    return s >= 10 ? 0 : 2;
}

void ceBug::UpdateTrails()
{
    // Speeding up wins when both timers run. Each branch sets the other's emitter to 0, so a
    // change of effect leaves no old trail running.
    if (speedUpTimer > 0)
    {
        cVector3 position = GetPosition();
        float s = GetVelocity().Length();
        gravitySparkEmitterA.SetRate(s * 5 + 20);
        gravitySparkEmitterA.SetPosition(position, 2);
        cVector3 direction = GetDirection();
        // The sparks fly out behind the bug and upwards, against its heading.
        gravitySparkEmitterA.SetVelocity(cVector3(-direction.x, -direction.y, -direction.z - 7), 4, 0);
        smokeEmitter.SetRate(0);
    }
    else if (slowDownTimer > 0)
    {
        cVector3 position = GetPosition();
        float s = GetVelocity().Length();
        smokeEmitter.SetRate(s * 2.5f + 10);
        smokeEmitter.SetPosition(position, 6);
        smokeEmitter.SetColor(0x50400060u);
        smokeEmitter.SetVelocity(cVector3(0, 0, 0), 4, 2);
        gravitySparkEmitterA.SetRate(0);
    }
}

// ---- animation rules -------------------------------------------------------------------------------------

void ceBug::BlendTo(int slot)
{
    // The states ask for their animation every frame. Only a change may start a blend, or the
    // blend would start over each time.
    if (modelHolder && modelHolder->GetAnimation() != slot) modelHolder->BlendToAnimation(slot, 0.5f);
}

void ceBug::WalkRule()
{
    int current = modelHolder ? modelHolder->GetAnimation() : kSlotWalk;
    // A special move is allowed to play on. Without a model the slot counts as walking, so nothing
    // is done.
    if (current != kSlotWalk && current != kSlotSpecialMove) BlendTo(kSlotWalk);
}

void ceBug::CarryRule()
{
    if (collectible)
        BlendTo(kSlotGrab);
    else
        WalkRule();
}

void ceBug::LoadRule(bool keepIdle)
{
    // Water or compost comes before a carried collectible, and that before walking. With keepIdle
    // a running idle animation is left alone, as StepIdle switches it on and off by its own timer.
    if (waterAmount != 0 || compostAmount != 0)
        BlendTo(kSlotGrabHeavy);
    else if (collectible)
        BlendTo(kSlotGrab);
    else if (!(keepIdle && modelHolder && modelHolder->GetAnimation() == kSlotIdle))
        WalkRule();
}

void ceBug::NextJobOr(int fallback, int& next)
{
    // PopJob puts the state of the job it takes into bugState, and this copies it to next. Update
    // then sets bugState back for the rest of the frame and enters the job at its end.
    next = PopJob() ? bugState : fallback;
}

// ---- the states ------------------------------------------------------------------------------------------

void ceBug::StepState(float dt, int& next)
{
    switch (bugState)
    {
    case kStart:
        StepStart(next);
        break;
    case kIdle:
        // A bug that does not fly has its own idle. Among the fliers, bees and scripted actors
        // share one, and the pests have another.
        if (!flying)
            StepWalkerIdle(dt);
        else if (isBee || scriptedActor)
            StepIdle(dt, next);
        else
            StepPestIdle(dt, next);
        break;
    case kRoam:
        StepRoam(dt, next);
        break;
    case kFlyTo:
        StepFlyTo(dt, next);
        break;
    case kReturnHome:
        StepReturnHome(next);
        break;
    case kFetchSeed:
        StepFetchSeed(next);
        break;
    case kReturnSeed:
        StepReturnSeed(next);
        break;
    case kPlant:
        StepPlant(next);
        break;
    case kFetchWater:
        StepFetchWater(next);
        break;
    case kWater:
        StepWater(dt, next);
        break;
    case kFetchCompost:
        StepFetchCompost(next);
        break;
    case kCompost:
        StepCompost(dt, next);
        break;
    case kGather:
        StepGather(next);
        break;
    case kDeliverNectar:
        StepDeliverNectar(next);
        break;
    case kUseItem:
        StepUseItem(next);
        break;
    case kInsideItem:
        // Nothing here sets next, so the bug stays inside until something outside this switch
        // changes its state.
        targetSpeed = 0;
        activeMode = 0;
        if (modelHolder) modelHolder->Unload();
        break;
    case kDying:
        StepDying(dt, next);
        break;
    case kEat:
        StepEat(dt, next);
        break;
    default:
        break;
    }
}

void ceBug::StepStart(int& next)
{
    activeMode = 0;
    // The first state lasts until wait has run out. After that a plain worker bee heads for its
    // base, and all others go through the pests' start.
    if (wait != 0) return;
    targetDirection = GetDirection();
    targetPosition = GetPosition();
    if (targetWaypoint || scriptedActor || !isBee)
    {
        StepPestStart(next);
        return;
    }
    targetPosition = basePosition;
    next = kReturnHome;
}

void ceBug::FaceTargetObject(float dt)
{
    if (targetObjectName.GetLength() == 0) return;
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    // The target is looked up by name every frame and no pointer to it is kept, so an entity that
    // has gone is simply not found and the bug keeps its heading.
    cBody* other = gameWorld ? gameWorld->FindEntity(targetObjectName) : nullptr;
    if (!other) return;
    cVector3 to = other->GetWorldPosition() - GetWorldPosition();
    float length = to.Length();
    // Two bodies at the same place give no direction, so a fixed one is used instead of dividing
    // by 0.
    targetDirection = length > 0 ? to * (1.0f / length) : cVector3(0, 1, 0);
    // The bug turns by a share of the difference each frame: with a dt of 0.02 and a
    // directionFactor of 5, it takes 0.9 of the old direction and 0.1 of the new.
    SetDirection(GetDirection() * (1 - dt * directionFactor) + targetDirection * (directionFactor * dt));
}

void ceBug::StepIdle(float dt, int& next)
{
    // While the bug speaks with nothing in its grip, its animation is left as it is.
    if (speechTime == 0 || collectible) LoadRule(true);
    if (!IsTalking() && modelHolder)
    {
        int current = modelHolder->GetAnimation();
        // A timer at 0 means that no switch is planned, so a time is drawn. When it runs out, the
        // bug changes between the idle and walk animations and the next frame draws again. Talking
        // halts the timer.
        if (idleAnimTimer == 0)
            idleAnimTimer = current == kSlotIdle ? random.FloatRange(1, 10)
                            : scriptedActor      ? random.FloatRange(5, 30)
                                                 : random.FloatRange(1, 15);
        else
        {
            idleAnimTimer -= dt;
            if (idleAnimTimer <= 0)
            {
                idleAnimTimer = 0;
                modelHolder->BlendToAnimation(current == kSlotIdle ? kSlotWalk : kSlotIdle, 1.0f);
            }
        }
    }
    targetSpeed = 0;
    activeMode = 1;
    if (modelHolder)
        modelHolder->SetAnimationSpeed(kSlotWalk, GetVelocity().Length() * animRatio + animBaseSpeed);
    // This works like a spring: the farther the bug has drifted from targetPosition, the harder it
    // is pulled back.
    AddAcceleration((targetPosition - GetPosition()) * (10 * dt));
    FaceTargetObject(dt);
    // A bee takes no job until the short rest set by StepReturnHome is over. Scripted actors take
    // none here.
    if (wait == 0 && !scriptedActor && PopJob()) next = bugState;
}

void ceBug::StepWalkerIdle(float dt)
{
    FaceTargetObject(dt);
    BlendTo(IsTalking() ? kSlotTalk : kSlotIdle);
    activeMode = 0;
    targetSpeed = 0;
}

void ceBug::StepReturnHome(int& next)
{
    ceCollectible* carried = AsCollectible(collectible);
    // A seed in hand goes back to its item before the bee heads home. StepPlant relies on this
    // when it gives up a job with the seed still held.
    if (carried && carried->GetClassID() == ceCollectible::kSeed)
    {
        next = kReturnSeed;
        return;
    }
    LoadRule(false);
    targetPosition = basePosition;
    if (PopJob())
    {
        next = bugState;
        return;
    }
    if ((targetPosition - GetPosition()).Length() < 2 * GetRadius())
    {
        ArriveHome();
        // A short random rest, which StepIdle waits out before it takes the next job.
        wait = random.FloatRange(0.2f, 2.0f);
        next = kIdle;
    }
}

float ceBug::DistanceSquaredToTarget() const
{
    // Kept squared to save the root, so callers compare with squared distances: 25, 81, 100 and
    // 144 stand for 5, 9, 10 and 12.
    cVector3 d = targetPosition - GetPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void ceBug::LaunchToGrab(ceCollectible* carried)
{
    bool hasGrab;
    cVector3 grab = GrabPosition(hasGrab);
    carried->Launch(carried->GetPosition(), grab, this, 0.6f, ceCollectible::kStraight);
    // From here on UpdateCarriedThings moves the collectible's end point along with the grab node.
    collectible = carried;
}

void ceBug::StepFetchSeed(int& next)
{
    CarryRule();
    ceItem* item = AsItem(commandTarget);
    cVector3 ref;
    if (!ReferencePoint(item, ref))
    {
        NextJobOr(kIdle, next);
        return;
    }
    targetPosition = ref + cVector3(-8, 0, -4);
    if (DistanceSquaredToTarget() > 81) return;
    if (ceCollectible* carried = AsCollectible(collectible))
    {
        // The seed's sub-index must equal the item's level, or the bee holds the seed of another
        // item.
        if (carried->GetSubIndex() != item->GetItemLevel())
        {
            // the wrong seed goes back first, then this fetch again
            PushFrontJob(item);
            commandTarget = nullptr;
            next = kReturnSeed;
        }
        else
            NextJobOr(kIdle, next);
        return;
    }
    // No seed was handed out. With an empty queue the bee goes home, and if another fetch is next
    // it tries that. Otherwise the planting jobs are cancelled, since they would have no seed to
    // plant.
    ceCollectible* seed = item->TakeSeed();
    if (!seed)
    {
        if (jobQueue.GetCount() == 0)
            next = kReturnHome;
        else if (jobQueue[0]->job == kFetchSeed)
            NextJobOr(kIdle, next);
        else
        {
            CancelPlantJobs();
            next = kIdle;
        }
        return;
    }
    Play("sfx/bee_regular_start", 0.7f, 1.0f);
    // The bee gives up any water or compost, so it does not carry a load along with the seed.
    waterAmount = 0;
    compostAmount = 0;
    LaunchToGrab(seed);
    NextJobOr(kIdle, next);
}

void ceBug::StepReturnSeed(int& next)
{
    ceCollectible* carried = AsCollectible(collectible);
    if (!carried)
    {
        NextJobOr(kReturnHome, next);
        return;
    }
    // The seed itself knows the item it came from, so this state needs no commandTarget.
    ceItem* item = AsItem(carried->GetReferenceObject());
    cVector3 ref;
    if (!ReferencePoint(item, ref)) return; // waits for a seed item to give it back to
    targetPosition = ref + cVector3(-3, 0, -7);
    if (DistanceSquaredToTarget() >= 81) return;
    carried->Launch(carried->GetPosition(), ref, item, 0.6f, ceCollectible::kStraight);
    collectible = nullptr;
    NextJobOr(kReturnHome, next);
}

void ceBug::StepPlant(int& next)
{
    CarryRule();
    ceFlower* flower = AsFlower(commandTarget);
    ceCollectible* carried = AsCollectible(collectible);
    // The flower must still be waiting to be planted, and the seed must be the one it wants.
    // Otherwise the job is dropped and the seed stays in the bee's grip for the next state to deal
    // with.
    if (!flower || flower->GetState() != ceFlower::Planned || !carried ||
        carried->GetClassID() != ceCollectible::kSeed || carried->GetSubIndex() != flower->GetFlowerIndex())
    {
        NextJobOr(kReturnHome, next);
        return;
    }
    cVector3 spot = flower->GetPosition();
    targetPosition = spot + cVector3(0, 0, -7);
    if (DistanceSquaredToTarget() > 81) return;
    carried->Launch(carried->GetPosition(), spot, flower, 1.0f, ceCollectible::kStraight);
    Play("sfx/bee_regular_start", 0.7f, 1.3f);
    collectible = nullptr;
    NextJobOr(kReturnHome, next);
}

void ceBug::WaterRule()
{
    if (waterAmount != 0)
        BlendTo(kSlotGrabHeavy);
    else
        WalkRule();
}

void ceBug::CompostRule()
{
    if (compostAmount != 0)
        BlendTo(kSlotGrabHeavy);
    else
        WalkRule();
}

bool ceBug::RunWorkTimer(float dt, float deliverAt)
{
    float before = waterTimer;
    waterTimer -= dt;
    // True only in the one frame in which the timer crosses deliverAt. With deliverAt 1.5 and a dt
    // of 0.02, going from 1.51 to 1.49 delivers, and the next step from 1.49 does not. So the
    // flower is served once per run.
    return before > deliverAt && waterTimer <= deliverAt;
}

void ceBug::StepFetchWater(int& next)
{
    WaterRule();
    // Rain makes the trip pointless, and water left from the last trip is used up first.
    if (IsRaining() || waterAmount != 0)
    {
        NextJobOr(kIdle, next);
        return;
    }
    // A job without a target goes to the first faucet in the "Items" group.
    if (!commandTarget) commandTarget = FirstItemOfClass("faucet", false);
    ceItem* faucet = AsItem(commandTarget);
    cVector3 ref;
    if (!ReferencePoint(faucet, ref))
    {
        NextJobOr(kIdle, next);
        return;
    }
    targetPosition = ref + cVector3(0, 0, -4);
    if (DistanceSquaredToTarget() > 144) return;
    compostAmount = 0;
    bool strong = GetBugClass() == "bee_strong";
    // A strong bee gets three waterings from one trip, others one.
    waterAmount = strong ? 3 : 1;
    if (cAnimatedObject* can = PropModel(strong ? bigCan : smallCan))
    {
        // The can was faded almost clear after its last use. It is made opaque again and held at
        // the start of its animation, which StepWater plays when it pours.
        can->FadeTo(kOpaqueWhite, 0.5f);
        can->SetAnimationTime(0, 0);
        can->StopAnimation();
    }
    faucet->PlayClassSound();
    NextJobOr(kIdle, next);
}

void ceBug::StepWater(float dt, int& next)
{
    WaterRule();
    ceFlower* flower = AsFlower(commandTarget);
    // Rain stops the job only before pouring has begun. Once waterTimer runs, the watering is
    // finished.
    if (!commandTarget || (IsRaining() && waterTimer == 0) || !flower)
    {
        NextJobOr(kReturnHome, next);
        return;
    }
    ceAnimated* can = GetBugClass() == "bee_strong" ? bigCan : smallCan;
    // A timer at 0 marks the approach: fly over the flower, check that it still needs water, then
    // start to pour. Any other value means that pouring is under way.
    if (waterTimer == 0)
    {
        if (waterAmount == 0)
        {
            NextJobOr(kReturnHome, next);
            return;
        }
        targetPosition = flower->GetPosition() + cVector3(0, 0, -10);
        if (DistanceSquaredToTarget() > 100) return;
        if (!flower->NeedsWater())
        {
            NextJobOr(kReturnHome, next);
            return;
        }
        if (cAnimatedObject* model = PropModel(can)) model->PlayAnimation(0);
        Play("sfx/item_can_water", 1.0f, 1.0f);
        waterTimer = 2.0f;
        return;
    }
    cAnimatedObject* model = PropModel(can);
    cBone* spout = model ? model->FindNode("water_pos") : nullptr;
    if (spout)
    {
        cVector3 direction = GetDirection();
        sparkEmitter.SetRate(120);
        sparkEmitter.SetPosition(spout->GetWorldPosition(), 0);
        sparkEmitter.SetVelocity(direction * 3 + cVector3(0, 0, 4), 5, 0);
    }
    else
        sparkEmitter.SetRate(0);
    // The timer starts at 2.0, so the flower gets its water 0.5 after the pouring begins, and the
    // rest lets the animation finish.
    if (RunWorkTimer(dt, 1.5f))
    {
        flower->ApplyWater();
        waterAmount--;
    }
    if (waterTimer < 0)
    {
        waterTimer = 0;
        sparkEmitter.SetRate(0);
        NextJobOr(kReturnHome, next);
    }
}

void ceBug::StepFetchCompost(int& next)
{
    CompostRule();
    if (!commandTarget) commandTarget = FirstItemOfClass("bin", true);
    ceItem* bin = AsItem(commandTarget);
    cVector3 ref;
    // The bin is not looked at when the bee still has compost, as the first test already decides.
    if (compostAmount != 0 || !ReferencePoint(bin, ref))
    {
        NextJobOr(kIdle, next);
        return;
    }
    targetPosition = ref + cVector3(4, 12, 5);
    if (DistanceSquaredToTarget() > 144) return;
    waterAmount = 0;
    int stock = bin->compostStock - 1;
    // The stock is kept from 0 to 3: taking from 2 leaves 1, and taking from 0 leaves 0.
    bin->compostStock = stock < 0 ? 0 : stock > 3 ? 3 : stock;
    compostAmount = 1;
    if (cAnimatedObject* bag = PropModel(compostBag)) bag->FadeTo(kOpaqueWhite, 0.5f);
    // The bag is shown here because UpdateCarriedThings unfreezes only the cans.
    if (compostBag) compostBag->SetFrozen(false);
    NextJobOr(kIdle, next);
}

void ceBug::StepCompost(float dt, int& next)
{
    CompostRule();
    ceFlower* flower = AsFlower(commandTarget);
    if (!flower)
    {
        NextJobOr(kReturnHome, next);
        return;
    }
    // The same timer as in StepWater, with the same meaning: 0 is the approach, anything else the
    // work. Here it starts at 1.5 and the compost is delivered at 0.7.
    if (waterTimer == 0)
    {
        if (compostAmount == 0)
        {
            NextJobOr(kReturnHome, next);
            return;
        }
        targetPosition = flower->GetPosition() + cVector3(0, 0, -10);
        if (DistanceSquaredToTarget() > 100) return;
        if (flower->NeedsCompost())
            waterTimer = 1.5f;
        else
            NextJobOr(kReturnHome, next);
        return;
    }
    cAnimatedObject* bag = PropModel(compostBag);
    cBone* mouth = bag ? bag->FindNode("compos_bag_a.down") : nullptr;
    if (mouth)
    {
        cVector3 from = mouth->GetWorldPosition();
        cVector3 velocity = GetDirection() + cVector3(0, 0, 4);
        // Both emitters pour from the mouth of the bag, so they share place and velocity and
        // differ only in rate.
        for (cpeSimplePointEmitter* emitter : {&compostEmitter, &gravitySparkEmitterB})
        {
            emitter->SetPosition(from, 3);
            emitter->SetVelocity(velocity, 6, 0);
        }
        compostEmitter.SetRate(100);
        gravitySparkEmitterB.SetRate(60);
    }
    else
    {
        compostEmitter.SetRate(0);
        gravitySparkEmitterB.SetRate(0);
    }
    if (RunWorkTimer(dt, 0.7f))
    {
        flower->ApplyCompost();
        compostAmount--;
    }
    // Both rates must go back to 0 here, or the emitters would go on pouring after the bee has
    // left.
    if (waterTimer < 0)
    {
        waterTimer = 0;
        compostEmitter.SetRate(0);
        gravitySparkEmitterB.SetRate(0);
        NextJobOr(kReturnHome, next);
    }
}

void ceBug::StepGather(int& next)
{
    CarryRule();
    ceFlower* flower = AsFlower(commandTarget);
    if (flower && flower->HasNectar())
    {
        targetPosition = flower->GetPosition() + cVector3(0, 0, -4);
        if (DistanceSquaredToTarget() > 100) return;
        ceCollectible* carried = AsCollectible(collectible);
        // A bee cannot take nectar with a seed in its grip, so it brings the seed back first and
        // lets this flower go.
        if (carried && carried->GetClassID() == ceCollectible::kSeed)
        {
            commandTarget = nullptr;
            next = kReturnSeed;
            return;
        }
        // A bee that already holds something else takes nothing. It ends the job through
        // EndGather, as it does when the flower has no nectar or gives none.
        if (!carried)
        {
            waterAmount = 0;
            compostAmount = 0;
            if (ceCollectible* drop = flower->TakeNectar())
            {
                LaunchToGrab(drop);
                Play("sfx/bee_regular_start", 1.0f, 1.3f);
            }
        }
    }
    EndGather(next);
}

void ceBug::StepDeliverNectar(int& next)
{
    CarryRule();
    ceCollectible* carried = AsCollectible(collectible);
    if (!carried)
    {
        NextJobOr(kReturnHome, next);
        return;
    }
    bool smart = GetBugClass() == "bee_smart";
    if (smart) carried->Highlight();
    if (!commandTarget) commandTarget = FirstItemOfClass("funnel", false);
    ceItem* funnel = AsItem(commandTarget);
    cVector3 ref;
    // Without a funnel the bee keeps the nectar and stays in this state, and looks again next
    // frame.
    if (!ReferencePoint(funnel, ref)) return; // waits for a funnel
    targetPosition = ref + cVector3(0, 0, -5);
    if (DistanceSquaredToTarget() >= 81) return;
    carried->Launch(carried->GetPosition(), ref, funnel, 0.6f, ceCollectible::kStraight);
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    if (smart && gameWorld)
    {
        // A smart bee's nectar counts double: a twin of the same kind starts at the same place and
        // goes to the same funnel, so two arrive.
        if (ceCollectible* twin =
                dynamic_cast<ceCollectible*>(gameWorld->SpawnEntity("nectar", "COLLECTIBLE")))
        {
            twin->SetClassID(ceCollectible::kNectar);
            twin->SetSubIndex(carried->GetSubIndex());
            twin->SetPosition(carried->GetPosition());
            twin->Launch(carried->GetPosition(), ref, funnel, 0.6f, ceCollectible::kStraight);
        }
        if (ceTextHolder* text = dynamic_cast<ceTextHolder*>(gameWorld->SpawnEntity("Text", "TEXTHOLDER")))
        {
            text->Show(true, 2, 1.0f, 1.0f, 1.0f, true, ref + cVector3(0, 0, 5), GetText("SCORE_DOUBLE"),
                       2.5f, 0x9080C0FFu, 0xCFFFFFFFu);
            text->SetVelocity(cVector3(0, 0, -2));
        }
    }
    // The bee lets go only after the twin has copied the kind and place of the nectar.
    collectible = nullptr;
    NextJobOr(kReturnHome, next);
}

void ceBug::StepUseItem(int& next)
{
    WalkRule();
    ceItem* item = AsItem(commandTarget);
    cVector3 ref;
    if (!ReferencePoint(item, ref)) return; // waits for its item
    targetPosition = ref + cVector3(0, -5, 0);
    if (DistanceSquaredToTarget() >= 25) return;
    item->StartSpecial();
    // From the next frame on, the kInsideItem branch of StepState stops the bug and unloads its
    // model.
    next = kInsideItem;
}
