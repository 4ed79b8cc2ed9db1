/*
 * Runs the small things that fly about the garden: seeds, nectar, power-up parts, weed shots and
 * spikes, all one class whose look and behaviour hang on classID. A creator sets the class, then
 * the sub-index, and Launch starts a timed flight. Update moves the body along that flight, then
 * calls Arrive, which steers toward a moving target and, once the state is back to resting with a
 * target still set, delivers the effect and usually kills the object. Sizes ease toward
 * targetSize, which several steps use to grow or shrink the sprites. Target and reference bodies
 * are borrowed pointers, dropped through ForgetBody.
 */
#include "world/ceCollectible.h"

#include "base/ColorHelpers.h"
#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundManager.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"
#include "world/ceJar.h"

#include <cmath>

namespace
{
// The ids begin at kFirstProperty; an id not listed here is passed on to cpSphere by both property
// methods.
enum CollectibleProperty
{
    kSaveState = ceCollectible::kFirstProperty,
    kSaveClassID,
    kSaveSubIndex,
    kSaveFlyTime,
    kSaveMaxFlyTime,
    kSaveSize,
    kSaveTargetSize,
    kSaveEndPosition,
    kSaveStartPosition,
    kSaveClickable,
    kSaveTargetObjectID,
    kSaveReferenceObjectID,
    kSaveTexture,
};

const float kPi = 3.14159265f;
const uint32_t kWhite = 0x00FFFFFFu;
const uint32_t kAlphaOne = 0x01000000u;

bool IsType(const cBody* body, const char* typeWord)
{
    return body && body->GetType() == typeWord;
}

// the colour of a flower kind's prototype; white when the game has none
uint32_t KindColour(int kind)
{
    cGame* game = GetGame();
    ceFlower* prototype = game ? game->GetFlower(kind) : nullptr;
    return prototype ? prototype->GetColor() : kWhite;
}

// the seed's glow and body from its kind's colour; the alpha byte wraps
uint32_t SeedGlow(uint32_t kind, uint32_t alpha)
{
    return LerpColor(kind, kWhite, 0.3f) + (alpha << 24);
}
uint32_t SeedBody(uint32_t kind)
{
    // Taking one from the alpha byte turns an alpha of 0 into 0xFF, which is opaque, and leaves
    // the three colour bytes as they are.
    return LerpColor(kind, kWhite, 0.5f) - kAlphaOne;
}

// Advances the shared generator and takes bits 1 and 2 as a frame from 0 to 3. Bit 0 is skipped
// because in a generator of this form it merely alternates. A seed of 1 becomes 69070, half of
// that is 34535, and its low two bits give frame 3.
int AtlasFrame(cRandom& random)
{
    random.seed = random.seed * 69069u + 1u;
    return int((random.seed >> 1) & 3u);
}

cVector3 Plus(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

// The sprite starts at size 0 and is not built yet: the caller gives it a texture and builds it,
// and Update makes it grow.
cSprite* NewSprite(uint32_t colour, const char* material, int framesPerRow, int frame)
{
    cSprite* sprite = NEW cSprite();
    sprite->SetColor(colour);
    sprite->SetMaterial(material);
    sprite->SetFramesPerRow(framesPerRow);
    sprite->SetFrame(frame);
    sprite->SetSize(0, 0);
    return sprite;
}
} // namespace

// Leaves the sprites null, which marks a prototype; Init makes them, and the methods that touch
// the look test for them first.
ceCollectible::ceCollectible()
    : cBodyWatcher(this), mainSprite(nullptr), outlineSprite(nullptr), glowSprite(nullptr),
      spikeModel(nullptr), random(GetTickCount()), classID(kSeed), state(kResting), subIndex(-1), flyTime(0),
      maxFlyTime(0), size(0), targetSize(0), clickable(false), targetObject(nullptr),
      referenceObject(nullptr), glintTimer(0), age(0), flashTimer(0), hovered(false), clicked(false)
{
    type = "COLLECTIBLE";
    SetMovable(false);         // contacts never push it
    SetKeepsOwnContacts(true); // and are never resolved as impulses
    SetCollides(false);        // only a clickable collectible meets the mouse ray
    RegisterCommands();        // the link commands under this type word
    // A restored ClassID resets texture and target size, and for a power-up part the size too,
    // while SubIndex is read by class. ClassID therefore has to be committed before those, and it
    // is registered ahead of them.
    RegisterProperty("Save_ClassID", kSaveClassID, 0.0f, 0);
    RegisterProperty("Save_State", kSaveState, 0.0f, 0);
    RegisterProperty("Save_SubIndex", kSaveSubIndex, 0.0f, 0);
    RegisterProperty("Save_FlyTime", kSaveFlyTime, 0.0f, 0);
    RegisterProperty("Save_MaxFlyTime", kSaveMaxFlyTime, 0.0f, 0);
    RegisterProperty("Save_Size", kSaveSize, 0.0f, 0);
    RegisterProperty("Save_TargetSize", kSaveTargetSize, 0.0f, 0);
    RegisterProperty("Save_EndPosition", kSaveEndPosition, 0.0f, 0);
    RegisterProperty("Save_StartPosition", kSaveStartPosition, 0.0f, 0);
    RegisterProperty("Save_Clickable", kSaveClickable, 0.0f, 0);
    RegisterStringProperty("Save_TargetObjectID", kSaveTargetObjectID, "", 0);
    RegisterStringProperty("Save_ReferenceObjectID", kSaveReferenceObjectID, "", 0);
    RegisterStringProperty("Save_Texture", kSaveTexture, "", 0);
}

ceCollectible::~ceCollectible()
{
    trail.ClearSystems();
    // deleted as a plain child, its nodes would go before the object that lists them
    if (spikeModel)
    {
        RemoveChild(spikeModel);
        delete spikeModel;
        spikeModel = nullptr;
    }
}

cBody* ceCollectible::Spawn(const cString& newName)
{
    ceCollectible* collectible = NEW ceCollectible();
    collectible->SetName(newName);
    return collectible;
}

// Clearing the pointers keeps Update from touching a body that has gone. A spike that loses its
// target this way is killed by its next Arrive.
void ceCollectible::ForgetBody(cBody* body)
{
    if (targetObject == body) targetObject = nullptr;
    if (referenceObject == body) referenceObject = nullptr;
}

void ceCollectible::Init()
{
    // The main sprite has to exist before SetTexture, which otherwise would just store the name.
    mainSprite = NewSprite(0xFFC0C0C0u, "SYSTEM/xblended", 2, AtlasFrame(random));
    SetTexture("particles/seeds_a");
    mainSprite->Build();
    outlineSprite = NewSprite(0xFFC0C0C0u, "SYSTEM/zblended", 2, AtlasFrame(random));
    outlineSprite->SetTextureByName("particles/seeds_outline_a", 0);
    outlineSprite->Build();
    glowSprite = NewSprite(0x60FFFFFFu, "SYSTEM/zadditive", 1, 0);
    glowSprite->SetTextureByName("particles/glow_a", 0);
    glowSprite->Build();
    if (cGameWorld* world = GetGameWorld())
    {
        trail.AddSystem(world->GetParticleSystem("ps_smoke"));
        trail.SetFrameRange(0, 3);
    }
    // With size still 0, the collectible grows into view over the first steps of Update.
    targetSize = 5;
    SetRadius(2.5f);
    JoinGroup("Collectibles");
    AddModel(mainSprite);
    AddModel(outlineSprite);
    AddModel(glowSprite);
    cpSphere::Init();
}

void ceCollectible::SetTexture(const cString& name)
{
    // The name is kept even when there is no sprite to show it, because Save_Texture is written
    // from this field.
    texture = name;
    if (mainSprite) mainSprite->SetTextureByName(name, 0); // a texture that cannot be had changes nothing
}

void ceCollectible::SetPosition(const cVector3& p)
{
    cpSphere::SetPosition(p); // the physics position and the local translation together
}

void ceCollectible::SetClickable(bool on)
{
    // The flag and the collision switch must change together: the flag drives the outline and the
    // saved value, the switch lets the mouse ray find the body.
    clickable = on;
    SetCollides(on);
}

// Resets the look for a class, so colours, size or texture set earlier may be lost; call it before
// SetSubIndex and before setting anything special. An id without a case of its own gets the look
// of a seed.
void ceCollectible::SetClassID(int id)
{
    classID = id;
    SetRadius(2.5f);
    if (!mainSprite) return; // a prototype has no look
    switch (id)
    {
    case kNectar:
        SetTexture("particles/nectar_a");
        mainSprite->SetFramesPerRow(1);
        mainSprite->SetFrame(0);
        glowSprite->SetColor(0x80FFFFFFu);
        mainSprite->SetColor(0xCFFFFFFFu);
        outlineSprite->SetVisible(false);
        targetSize = 3;
        break;
    case kPowerUpPart:
        mainSprite->SetFramesPerRow(1);
        mainSprite->SetFrame(0);
        mainSprite->SetColor(0xAFFFFFFFu);
        glowSprite->SetColor(0x00FFFFFFu);
        outlineSprite->SetVisible(false);
        // A part starts from nothing. Update replaces the target of 5 by one that depends on its
        // place.
        size = 0;
        targetSize = 5;
        SetRadius(3.5f);
        break; // the texture is its creator's
    case kWeedProjectile:
        SetTexture("particles/nectar_a");
        mainSprite->SetFramesPerRow(1);
        mainSprite->SetFrame(0);
        glowSprite->SetColor(0x80CF00FFu);
        mainSprite->SetColor(0xA0180020u);
        outlineSprite->SetVisible(false);
        targetSize = 5;
        trail.SetRate(40);
        trail.SetColor(0x20400060u);
        trail.SetVelocity(cVector3(), 2, cpeSimplePointEmitter::SPREAD_BALL);
        break;
    // A spike is shown by a model and the glow, so both flat seed sprites are hidden.
    case kSpike:
        outlineSprite->SetVisible(false);
        mainSprite->SetVisible(false);
        glowSprite->SetColor(0x50FFFFFFu);
        LoadSpikeModel("props/spike_cactus", 1.0f);
        targetSize = 4;
        trail.SetRate(20);
        trail.SetColor(0x30B0A070u);
        trail.SetVelocity(cVector3(), 1, cpeSimplePointEmitter::SPREAD_BALL);
        break;
    default:
    {
        SetTexture("particles/seeds_a");
        outlineSprite->SetTextureByName("particles/seeds_outline_a", 0);
        mainSprite->SetFramesPerRow(2);
        outlineSprite->SetFramesPerRow(2);
        // One draw serves both sprites, so the outline fits the seed picture it surrounds.
        int frame = AtlasFrame(random);
        mainSprite->SetFrame(frame);
        outlineSprite->SetFrame(frame);
        targetSize = 5;
        break;
    }
    }
}

// Leaves an empty model child in place: an existing one is unloaded and used again, so repeated
// calls do not add children.
void ceCollectible::PrepareSpikeModel()
{
    if (spikeModel)
    {
        spikeModel->Unload();
        return;
    }
    spikeModel = NEW cAnimatedObject();
    spikeModel->DisableSave();
    spikeModel->AttachTo(this, GetName());
}

void ceCollectible::LoadSpikeModel(const char* model, float scale)
{
    PrepareSpikeModel();
    spikeModel->LoadModel(scale, 0xFFFFFFFFu, model);
    spikeModel->DisableSave(); // a found file turns saving on; the collectible makes its model anew
    spikeModel->SetMaterialByName("SYSTEM/lighted");
}

// What the index means depends on the class: a flower kind for seeds and nectar, four times the
// power-up plus the part for a power-up part, and zero or not for the two spike models. A refused
// seed index changes nothing but the log.
void ceCollectible::SetSubIndex(int index)
{
    // a seed's kind picks a flower prototype: only the eight kinds have one; -1 is a seed of no kind yet
    if (classID == kSeed && index != -1 && (index < 0 || index >= cGame::kFlowerKinds))
    {
        Log(cString("Cannot give a seed the flower kind ") + cString::FromInt(index, 1) + ".", 2);
        return;
    }
    if (mainSprite) PrepareSpikeModel(); // every class carries the child, empty but for spikes
    subIndex = index;
    if (!mainSprite) return;
    if (classID == kSeed && index != -1)
    {
        uint32_t kind = KindColour(index);
        glowSprite->SetColor(SeedGlow(kind, 0x40));
        // Seeds take the colour of their flower kind here, and Update fades toward the same
        // colours again, so a change made elsewhere does not last.
        mainSprite->SetColor(SeedBody(kind));
    }
    else if (classID == kSpike)
        LoadSpikeModel(index != 0 ? "props/spike_rose" : "props/spike_cactus", 1.3f);
}

// Starts a flight from rest or replaces a running one. The seconds must be above 0: with 0 Update
// skips the movement, the state stays in flight and Arrive does not see an arrival. The target may
// be null for a flight to a bare point.
void ceCollectible::Launch(const cVector3& start, const cVector3& end, cBody* target, float seconds,
                           int flight)
{
    SetPosition(start);
    startPosition = start;
    endPosition = end;
    maxFlyTime = seconds;
    flyTime = 0;
    targetObject = target;
    state = flight;
}

void ceCollectible::SetEndPosition(const cVector3& p)
{
    endPosition = p;
    // At rest there is no flight to bend, so the body jumps there. In flight the next step
    // interpolates from the old start to the new end.
    if (maxFlyTime == 0) SetPosition(p);
}

// Starts shrinking to nothing, with a red flash for a seed that has a kind. While the timer runs,
// the outline rule in Update cannot set the target size back to 6.
void ceCollectible::Vanish()
{
    flashTimer = 0.5f;
    targetSize = 0;
}

void ceCollectible::Highlight()
{
    if (mainSprite) mainSprite->FadeTo(0xDFFF8040u, 0.3f);
    if (glowSprite) glowSprite->FadeTo(0xFFFF8000u, 0.3f);
}

void ceCollectible::FadeToWhite(float seconds)
{
    if (mainSprite) mainSprite->FadeTo(0xFFFFFFFFu, seconds);
}

// Reads and clears the click. A caller that takes it before Update handles the click itself, since
// OnClick then does not run.
bool ceCollectible::TakeClick()
{
    bool was = clicked;
    clicked = false;
    return was;
}

// ---- properties ------------------------------------------------------------------------------------------

void ceCollectible::UpdateProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case kSaveState:
        property->SetValue(float(state), 0);
        break;
    case kSaveClassID:
        property->SetValue(float(classID), 0);
        break;
    case kSaveSubIndex:
        property->SetValue(float(subIndex), 0);
        break;
    case kSaveFlyTime:
        property->SetValue(flyTime, 0);
        break;
    case kSaveMaxFlyTime:
        property->SetValue(maxFlyTime, 0);
        break;
    case kSaveSize:
        property->SetValue(size, 0);
        break;
    case kSaveTargetSize:
        property->SetValue(targetSize, 0);
        break;
    case kSaveEndPosition:
        property->SetVector(endPosition.x, endPosition.y, endPosition.z);
        break;
    case kSaveStartPosition:
        property->SetVector(startPosition.x, startPosition.y, startPosition.z);
        break;
    case kSaveClickable:
        property->SetValue(clickable ? 1.0f : 0.0f, 0);
        break;
    case kSaveTargetObjectID:
        // Bodies are saved by name, with empty text for none; CommitProperty looks the name up
        // again.
        property->SetText(targetObject ? targetObject->GetName() : cString());
        break;
    case kSaveReferenceObjectID:
        property->SetText(referenceObject ? referenceObject->GetName() : cString());
        break;
    case kSaveTexture:
        property->SetText(texture);
        break;
    default:
        cpSphere::UpdateProperty(property);
        break;
    }
}

void ceCollectible::CommitProperty(cProperty* property)
{
    float value = property->GetValue(0); // a property without values reads 0
    cGameWorld* world = GetGameWorld();
    switch (property->GetId())
    {
    case kSaveState:
        state = ToWhole(value);
        break;
    case kSaveClassID:
        // Class, sub-index, clickable and texture go through their setters so that sprites and
        // collision follow; plain numbers go straight into the fields.
        SetClassID(ToWhole(value));
        break;
    case kSaveSubIndex:
        SetSubIndex(ToWhole(value));
        break;
    case kSaveFlyTime:
        flyTime = value;
        break;
    case kSaveMaxFlyTime:
        maxFlyTime = value;
        break;
    case kSaveSize:
        size = value;
        break;
    case kSaveTargetSize:
        targetSize = value;
        break;
    case kSaveEndPosition:
        endPosition = property->GetVector();
        break;
    case kSaveStartPosition:
        startPosition = property->GetVector();
        break;
    case kSaveClickable:
        SetClickable(property->GetCount() > 0 && value != 0);
        break;
    case kSaveTargetObjectID:
        // The target must already be in the world when this is committed: a name not found there,
        // or one that is no body, gives null.
        if (world) targetObject = dynamic_cast<cBody*>(world->FindSubmodule(property->GetText()));
        break;
    case kSaveReferenceObjectID:
        if (world) referenceObject = dynamic_cast<cBody*>(world->FindSubmodule(property->GetText()));
        break;
    case kSaveTexture:
        SetTexture(property->GetText());
        break;
    default:
        cpSphere::CommitProperty(property);
        break;
    }
}

// ---- the update ------------------------------------------------------------------------------------------

void ceCollectible::Update(float step, float dt)
{
    if (IsKilled() || !mainSprite)
    {
        cpSphere::Update(step, dt);
        return;
    }
    age += step;
    // Done ahead of Arrive, so that no effect is delivered to a killed body.
    if (targetObject && targetObject->IsKilled()) targetObject = nullptr;
    trail.Apply(step);
    trail.SetPosition(GetPosition(), 0);
    if (flashTimer != 0)
    {
        flashTimer -= step;
        // Stopped at exactly 0, because the tests below compare the timer with 0.
        if (flashTimer <= 0) flashTimer = 0;
    }
    if (classID == kSeed && subIndex != -1)
    {
        uint32_t kind = flashTimer != 0 ? 0x00FF0000u : KindColour(subIndex);
        glowSprite->FadeTo(SeedGlow(kind, flashTimer != 0 ? 0x80 : 0x40), 0.5f);
        mainSprite->FadeTo(SeedBody(kind), 0.5f);
    }

    if ((state == kStraight || state == kArc) && maxFlyTime != 0)
    {
        flyTime += step;
        if (flyTime < maxFlyTime)
        {
            float s = flyTime / maxFlyTime;
            cVector3 p = Plus(startPosition, (endPosition - startPosition) * s);
            if (state == kArc)
            {
                // up is -z: the arc rises to half the distance above the straight line half way
                float length = (endPosition - startPosition).Length();
                // With a length of 20 the lift is 20 x 2 x 0.25 = 10 half way and 7.5 at a quarter
                // of the time; at both ends it is 0, so the arc meets start and end.
                p.z += -length * 2 * (0.25f - (s - 0.5f) * (s - 0.5f));
            }
            SetPosition(p);
        }
        else
        {
            // Setting the end point itself avoids the remainder of the last step, and the resting
            // state lets the Arrive just below act in this same step.
            flyTime = maxFlyTime = 0;
            state = kResting;
            SetPosition(endPosition);
        }
    }

    // It follows the movement because it also renews endPosition for homing shots, which the next
    // step then flies toward.
    Arrive();
    // A weed shot ripens before it fires: easing from 0 toward 5, it passes 3 after about half a
    // second. One that loses its bee in flight aims again from where it is, if it is still big
    // enough.
    if (classID == kWeedProjectile && !targetObject && size > 3) AimAtBee();

    if (targetSize != size)
    {
        // The step covers a share of what is left: from 0 toward 5 a step of 0.01 s adds 0.1. A
        // collected part shrinks three times as fast.
        float k = targetSize == 0 && classID == kPowerUpPart ? 6.0f : 2.0f;
        size += (targetSize - size) * step * k;
        mainSprite->SetSize(size, size);
        mainSprite->Build();
        outlineSprite->SetSize(size, size);
        outlineSprite->Build();
    }

    if (classID == kPowerUpPart)
    {
        // Zero means that a new pause is due, between 10 and 40 seconds; the glint plays in the
        // last 2.5 seconds of it.
        if (glintTimer == 0)
            glintTimer = random.Float(1.0f) * 30 + 10;
        else
        {
            glintTimer -= step;
            if (glintTimer <= 0) glintTimer = 0;
            float t = glintTimer;
            // By time left, the glow rises from 2.5 to 2, holds until 1 and fades to 0. At 2.25
            // the value is 0.5, which makes an alpha of 80.
            float g = t < 1 ? t : (t <= 2 ? 1 : (t <= 2.5f ? 2 * (2.5f - t) : 0));
            uint32_t n = uint32_t(int(g * 160));
            glowSprite->SetColor((n << 24) + 0xFFFFFFu);
        }
        // A target of 0 marks a collected part and must stay. Otherwise the size follows y in
        // bands: y = -60 gives 17.
        if (targetSize != 0)
        {
            float y = GetPosition().y;
            targetSize = y < -75 ? 30 : (y < -50 ? 17 : (y < -25 ? 8 : 7));
        }
        // Easing does not land on 0, hence the threshold. The target test spares a new part, which
        // also begins at size 0.
        if (size < 0.5f && targetSize == 0) Kill();
    }

    // One full swing takes 2 seconds. Width uses the sine and height the cosine, so the glow
    // wobbles instead of pulsing evenly: for a seed of size 5 both sides range from 5 to 15.
    float a = age * kPi;
    float w, h;
    if (classID == kPowerUpPart)
    {
        w = size * (1.5f + 0.6f * std::sin(a));
        h = size * (1.5f + 0.6f * std::cos(a));
    }
    else if (classID == kNectar)
    {
        w = size * (3.5f + std::sin(a));
        h = size * (3.5f + std::cos(a));
    }
    else
    {
        w = size * (2 + std::sin(a));
        h = size * (2 + std::cos(a));
    }
    glowSprite->SetSize(w, h);
    glowSprite->Build();

    if (classID == kSeed)
    {
        if (hovered)
        {
            outlineSprite->SetColor(0xCFFFFFFFu);
            outlineSprite->SetVisible(true);
        }
        else if (clickable)
        {
            outlineSprite->SetColor(0x60FFFFFFu);
            outlineSprite->SetVisible(true);
        }
        else
            outlineSprite->SetVisible(false);
        if (outlineSprite->IsVisible() && flashTimer == 0) targetSize = 6; // clickable seeds grow a little
    }
    else if (!hovered)
        outlineSprite->SetVisible(false);

    if (clicked)
    {
        // Cleared before the call, so one click is handled once.
        clicked = false;
        OnClick();
    }
    cpSphere::Update(step, dt);
    // Hovering lasts for one update; it has to be reported again before the next one to keep the
    // outline bright.
    hovered = false;
}

// ---- arrivals and clicks ---------------------------------------------------------------------------------

void ceCollectible::Arrive()
{
    if (IsKilled()) return;
    // A resting body with a target has just landed. Before that, the branches below run in flight
    // too, to steer and to set the size.
    bool arrived = state == kResting && targetObject;
    cSoundManager* sounds = GetSoundManager();
    if (classID == kSpike)
    {
        // A spike without a target has nothing to hit, so it goes at once, even in mid-flight.
        if (!targetObject)
        {
            Kill();
            return;
        }
        if (size > 3.5f) targetSize = 1; // it grows toward 4, then shrinks toward 1 on the way
        // The end follows the pest while start and flight time stay fixed, so the spike lands on
        // it on time however it moves.
        endPosition = targetObject->GetPosition();
        cVector3 toward = endPosition - GetPosition();
        // A zero vector has no direction to normalise, so the spike keeps its last one.
        if (!toward.IsZero())
        {
            toward.Normalize();
            SetDirection(toward);
        }
        if (!arrived) return;
        if (ceBug* pest = dynamic_cast<ceBug*>(targetObject)) pest->Hit(1.0f, true);
        Kill();
        return;
    }
    if (!targetObject) return;
    if (classID == kWeedProjectile)
    {
        if (size > 4.5f) targetSize = 2;
        endPosition = targetObject->GetPosition();
        if (!arrived) return;
        if (ceBug* bee = dynamic_cast<ceBug*>(targetObject))
        {
            bee->SlowDown();
            // Releases the mark set by AimAtBee, so the bee can be chosen again.
            bee->shotPending = false;
        }
        if (sounds) sounds->PlaySound("sfx/bug_kill", 1, 0, 2, false);
        Kill();
        return;
    }
    if (classID != kSeed && classID != kNectar && classID != kPowerUpPart) return;

    // Nectar makes two flights: this landing sends it on to a jar, and the JAR branch below ends
    // it there.
    if (IsType(targetObject, "ITEM") && classID == kNectar)
    {
        targetSize = 1;
        if (!arrived) return;
        cGameWorld* world = GetGameWorld();
        if (!world)
        {
            Kill();
            return;
        }
        const cNamedList& items = cInterpreter::Get()->GetGroup("Items")->GetMembers();
        for (int i = 0; i < items.GetCount(); i++)
        {
            ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
            if (item && item->GetStringProperty("ItemClass") == "funnel") item->PlayClassSound();
        }
        if (sounds) sounds->PlaySound("sfx/item_funnel4", 1, 0, 1, false);
        ceJar* jar = nullptr;
        // The first fit wins, so jar_3 goes before jar_2 and jar_1. It must be filling, hold the
        // same flower type and have room; failing that, the nectar goes to jar_mix.
        for (const char* jarName : {"jar_3", "jar_2", "jar_1"})
        {
            ceJar* candidate = dynamic_cast<ceJar*>(world->FindEntity(jarName));
            if (candidate && candidate->GetState() == ceJar::kFilling &&
                candidate->GetFlowerType() == subIndex && candidate->GetLevel() < ceJar::kPortions)
            {
                jar = candidate;
                break;
            }
        }
        if (!jar) jar = dynamic_cast<ceJar*>(world->FindEntity("jar_mix"));
        if (!jar)
        {
            Kill();
            return;
        }
        cVector3 p = jar->GetPosition();
        Launch(cVector3(p.x, p.y, p.z - 10), p, jar, 0.5f, kStraight);
        // The honey counts now, at the start of the half-second drop; the landing in the jar just
        // removes the sprite.
        jar->AddHoney(subIndex);
    }
    else if (IsType(targetObject, "ITEM"))
    {
        targetSize = 2;
        if (!arrived) return;
        // The count goes up on landing, not on the click that sent the seed here.
        if (ceItem* item = dynamic_cast<ceItem*>(targetObject)) item->seeds++;
        Kill();
    }
    else if (IsType(targetObject, "JAR"))
    {
        if (classID != kNectar) return;
        targetSize = 0;
        if (arrived) Kill();
    }
    else if (IsType(targetObject, "FLOWER"))
    {
        targetSize = 3;
        if (!arrived) return;
        // The bloom waits for the landing; up to then the collectible just shrinks toward size 3.
        if (ceFlower* flower = dynamic_cast<ceFlower*>(targetObject)) flower->InstantBloom();
        Kill();
    }
}

void ceCollectible::AimAtBee()
{
    // a free bee that is not slowed yet is the better target; among equals the nearer one
    ceBug* choice = nullptr;
    float best = 0;
    cVector3 p = GetPosition();
    const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bee = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        // A bee with a shot on its way is passed over, so two weed shots do not pick the same one.
        if (!bee || bee->IsKilled() || !bee->IsBee() || bee->shotPending) continue;
        float d = bee->GetPosition().DistanceSquared(p);
        // Being free outranks distance: a slowed bee at squared distance 4 gives way to a free one
        // at 100, and a slowed one at 1 found later does not win the place back.
        if (choice && choice->IsSlowed() != bee->IsSlowed())
        {
            if (bee->IsSlowed()) continue;
        }
        else if (choice && d >= best)
            continue;
        choice = bee;
        best = d;
    }
    if (!choice) return;
    // Marked before the flight, so that another shot aiming meanwhile sees it; Arrive or a hit on
    // the bee clears it.
    choice->shotPending = true;
    Launch(p, choice->GetPosition(), choice, 1.5f, kArc);
}

// Sends a clicked seed to the seed item whose ItemLevel equals its kind, or books a power-up part
// as found. A seed without a matching item stays where it is and can be clicked again.
void ceCollectible::OnClick()
{
    cSoundManager* sounds = GetSoundManager();
    cLevel* level = GetCurrentLevel();
    if (classID == kSeed)
    {
        const cNamedList& items = cInterpreter::Get()->GetGroup("Items")->GetMembers();
        for (int i = 0; i < items.GetCount(); i++)
        {
            ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
            if (!item || item->GetStringProperty("ItemClass") != "seed" ||
                item->GetProperty("ItemLevel") != float(subIndex))
                continue;
            if (!item->GetReferenceNode()) return;
            cVector3 node = item->GetReferenceNode()->GetWorldPosition();
            Launch(GetPosition(), cVector3(node.x - 2, node.y, node.z), item, 1.0f, kArc);
            // A seed on its way must not be clicked again, which would restart the flight.
            SetClickable(false);
            if (sounds) sounds->PlaySound("sfx/gui_click", 0.8f, 0, 1, false);
            if (level) level->OnTutorialEvent("HINT_ARROW_COLLECTSEED");
            return;
        }
    }
    else if (classID == kPowerUpPart)
    {
        targetSize = 0;
        if (!level) return;
        SetClickable(false);
        if (sounds) sounds->PlaySound("sfx/event_hiddencollected", 1, 0, 2, false);
        // The index splits into power-up and part: 6 is part 2 of power-up 1 and sets
        // PowerUpFound12.
        cString slot = cString("PowerUpFound") + cString::FromInt(subIndex / 4, 1);
        level->SetProperty(slot + cString::FromInt(subIndex % 4, 1), 1);
        // The part just booked is included, so the fourth one found completes the set whatever the
        // order; the loop stops at the first part still absent.
        bool complete = true;
        for (int part = 0; part < 4 && complete; part++)
            complete = level->GetProperty(slot + cString::FromInt(part, 1)) != 0;
        if (complete && sounds) sounds->PlaySound("sfx/gui_hiddencollected", 1, 0, 1, false);
        level->OnTutorialEvent("HINT_ARROW_POWERUP");
        cGame* game = GetGame();
        if (cProfile* profile = game ? game->GetProfile() : nullptr)
            profile->SetProperty("TrophyValue7", profile->GetProperty("TrophyValue7") + 1);
    }
}
