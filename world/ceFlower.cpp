/*
 * Builds a garden spot's models, sprites and mouse spheres, turns its fields into saved properties
 * and back, and carries out what bees, the player and the world do to it. The field state drives
 * the rest: the model of a state is models[state - 1], and an empty spot has none. A kind's needs
 * and times come from its definition properties and are copied into counters and timers when a
 * step begins. The constructor leaves the pointers null, so Init must run before anything can be
 * seen or clicked. The operations release workerBee once its task is over or cancelled.
 */
#include "world/ceFlower.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/cProperty.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceLight.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceTextHolder.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Ids start at kFirstProperty because lower ones belong to cpSphere; UpdateProperty and
// CommitProperty pass those down. The order here need not match the order of registration, since
// each registration names its id.
enum FlowerProperty
{
    kNameText = ceFlower::kFirstProperty,
    kDescText,
    kDescTextB,
    kScaleFactor,
    kModel,
    kPostModel,
    kIcon,
    kColor,
    kCompostNeed,
    kWaterNeed,
    kRewaterNeed,
    kNectars,
    kNectarMidTime,
    kExtraSeedChance,
    kValue,
    kGrowTime,
    kWaterTime,
    kWaterMidTime,
    kBloomings,
    kSaveState,
    kSaveFlowerIndex,
    kSaveWateringsLeft,
    kSaveCompostLeft,
    kSaveWaterMidTimer,
    kSaveWaterTimerMax,
    kSaveWaterTimer,
    kSaveGrowTimer,
    kSaveNectarsLeft,
    kSaveNectarMidTimer,
    kSaveBloomingsLeft,
    kSaveInstantIndex,
    kSaveWorkerBeeID,
    kSaveNectarID,
    kSaveReloadTimer,
};

const float kRingSize = 5;
// Used negated: the indicators sit at z -11, well apart from the rings at -1 and the bonus gizmo
// at -0.8.
const float kIndicatorHeight = 11;

// Makes a one-frame square sprite. It belongs to the caller until AddModel takes it over.
cSprite* NewSprite(const char* material, const char* texture, uint32_t colour, bool faceCamera)
{
    cSprite* sprite = NEW cSprite();
    sprite->SetMaterial(material);
    sprite->SetTextureByName(texture, 0);
    sprite->SetColor(colour);
    sprite->SetBillboard(faceCamera);
    sprite->SetSize(kRingSize, kRingSize);
    sprite->SetFramesPerRow(1);
    sprite->SetFrame(0);
    sprite->Build();
    return sprite;
}

// the world's direct child of that name, when a world exists and the child is of the class asked for
template <class T> T* FindWorldChild(const cString& childName)
{
    cGameWorld* world = GetGameWorld();
    // A missing name and a child of another class both give null, so callers need only one test.
    return world ? dynamic_cast<T*>(world->FindSubmodule(childName)) : nullptr;
}
} // namespace

// Spawns a text in the world rather than under the flower, at the flower's world position plus
// offset. drift is its velocity: the bonus text starts at z -7 and drifts by +1, back toward the
// flower, while the bloom text starts at -5 and drifts by -2, away from it.
void ceFlower::ShowFlowerText(const char* textId, const cVector3& offset, uint32_t top, uint32_t bottom,
                              const cVector3& drift)
{
    cGameWorld* world = GetGameWorld();
    ceTextHolder* text =
        world ? dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER")) : nullptr;
    if (!text) return;
    cVector3 p = GetWorldPosition();
    text->Show(true, 2, 1, 1, 1, true, cVector3(p.x + offset.x, p.y + offset.y, p.z + offset.z),
               GetText(textId), 2.5f, top, bottom);
    text->SetVelocity(drift);
}

// Sets plain values and registers properties only. The sprites, models and detectors stay null
// until Init, which is why later methods test them before use. An instantIndex of -1 means no
// bonus is on offer.
ceFlower::ceFlower()
    : cBodyWatcher(this), random(GetTickCount()), age(0), spinAngle(0), indicatorFade(0), workerRingFade(0),
      hurtTimer(0), removalProgress(0), reloadTimer(0), ready(false), state(Empty), flowerIndex(0),
      compostLeft(0), wateringsLeft(0), waterMidTimer(0), waterTimerMax(0), waterTimer(0), growTimer(0),
      nectarsLeft(0), nectarMidTimer(0), bloomingsLeft(0), instantIndex(-1), dropSprite(nullptr),
      fillSprite(nullptr), compostSprite(nullptr), warningSprite(nullptr), workerRing(nullptr),
      workerBee(nullptr), nectar(nullptr), bonusGizmo(nullptr), bonusFade(0), detectorA(nullptr),
      detectorB(nullptr), color(0x00FFFFFFu), bin(nullptr), compostAvailable(false)
{
    for (float& timer : hideTimers)
        timer = 0;
    rings[0] = rings[1] = nullptr;
    for (cAnimatedObject*& model : models)
        model = nullptr;
    type = "FLOWER";
    RegisterCommands(); // only the link commands: the flower has none of its own

    // Of the definition values in this first block, only Color is mirrored in a field. The others
    // live in their properties alone, so they have no case in UpdateProperty or CommitProperty.
    RegisterProperty("ScaleFactor", kScaleFactor, 0.0f, 0);
    RegisterStringProperty("Model", kModel, "", 0);
    RegisterStringProperty("PostModel", kPostModel, "", 0);
    RegisterStringProperty("NameText", kNameText, "", 0);
    RegisterStringProperty("DescText", kDescText, "", 0);
    RegisterStringProperty("DescTextB", kDescTextB, "", 0);
    RegisterStringProperty("Icon", kIcon, "", 0);
    RegisterStringProperty("Color", kColor, "", 0);
    RegisterProperty("CompostNeed", kCompostNeed, 0.0f, 0);
    RegisterProperty("WaterNeed", kWaterNeed, 0.0f, 0);
    RegisterProperty("RewaterNeed", kRewaterNeed, 0.0f, 0);
    RegisterProperty("Nectars", kNectars, 0.0f, 0);
    RegisterProperty("ExtraSeedChance", kExtraSeedChance, 0.0f, 0);
    RegisterProperty("Value", kValue, 0.0f, 0);
    RegisterProperty("GrowTime", kGrowTime, 0.0f, 0);
    RegisterProperty("WaterTime", kWaterTime, 0.0f, 0);
    RegisterProperty("WaterMidTime", kWaterMidTime, 0.0f, 0);
    RegisterProperty("NectarMidTime", kNectarMidTime, 0.0f, 0);
    RegisterProperty("Bloomings", kBloomings, 0.0f, 0);
    // the kind is written first into a saved world, so that reading it back loads the kind before the rest
    RegisterProperty("Save_State", kSaveState, 0.0f, 0);
    // The 100 sets this property ahead of the other saved ones, which pass 0.
    RegisterProperty("Save_FlowerIndex", kSaveFlowerIndex, 0.0f, 100);
    RegisterProperty("Save_WateringsLeft", kSaveWateringsLeft, 0.0f, 0);
    RegisterProperty("Save_CompostLeft", kSaveCompostLeft, 0.0f, 0);
    RegisterProperty("Save_WaterMidTimer", kSaveWaterMidTimer, 0.0f, 0);
    RegisterProperty("Save_WaterTimerMax", kSaveWaterTimerMax, 0.0f, 0);
    RegisterProperty("Save_WaterTimer", kSaveWaterTimer, 0.0f, 0);
    RegisterProperty("Save_GrowTimer", kSaveGrowTimer, 0.0f, 0);
    RegisterProperty("Save_NectarsLeft", kSaveNectarsLeft, 0.0f, 0);
    RegisterProperty("Save_NectarMidTimer", kSaveNectarMidTimer, 0.0f, 0);
    RegisterProperty("Save_BloomingsLeft", kSaveBloomingsLeft, 0.0f, 0);
    RegisterProperty("Save_InstantIndex", kSaveInstantIndex, 0.0f, 0);
    RegisterProperty("Save_ReloadTimer", kSaveReloadTimer, 0.0f, 0);
    RegisterStringProperty("Save_WorkerBeeID", kSaveWorkerBeeID, "", 0);
    RegisterStringProperty("Save_NectarID", kSaveNectarID, "", 0);
}

// The order matters: first no job may still be working on this flower, then the sparks let go of
// the world's particle system, and last the models are deleted.
ceFlower::~ceFlower()
{
    // a kind still waiting for the job thread is dropped; one being loaded must end before the spot goes
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    if (jobs)
    {
        jobs->DropJobsOf(this);
        // On the job thread this wait would never end, because the job it waits for could not
        // finish while its own thread sleeps here.
        if (!jobs->IsJobThread())
            while (GetPendingJobs() > 0)
                Sleep(1);
    }
    sparks.ClearSystems();
    // deleted as plain children, their nodes would go before the objects that list them
    for (cAnimatedObject*& model : models)
        if (model)
        {
            // Taken out of the child list first, so that the base class does not delete the model
            // a second time.
            RemoveChild(model);
            delete model;
            model = nullptr;
        }
}

// Works as a factory: it uses nothing of this object and returns a new flower that has a name but
// has not been through Init. The caller takes it over.
cBody* ceFlower::Spawn(const cString& newName)
{
    ceFlower* flower = NEW ceFlower();
    flower->SetName(newName);
    return flower;
}

void ceFlower::Init()
{
    // The models are kept out of the saved world because Init makes them anew for every flower.
    for (cAnimatedObject*& model : models)
    {
        model = NEW cAnimatedObject();
        model->DisableSave();
        model->AttachTo(this, "Model");
    }
    for (cSprite*& ring : rings)
    {
        ring = NewSprite("SYSTEM/blended", "Particles/bubble_01", 0x00FFFFFFu, false);
        ring->SetPosition(0, 0, -1);
    }
    dropSprite = NewSprite("SYSTEM/yblended", "gui/main/drop_a_b", 0xCFFFFFFFu, true);
    fillSprite = NewSprite("SYSTEM/yblended", "gui/main/drop_a_a", 0x80FFFFFFu, true);
    warningSprite = NewSprite("SYSTEM/yblended", "gui/main/drop_a_c", 0xFFFFFFFFu, true);
    compostSprite = NewSprite("SYSTEM/yblended", "gui/main/compost_sp_a", 0x80FFFFFFu, true);
    workerRing = NewSprite("SYSTEM/yblended", "gui/main/drop_a_pipe", 0xA0FFFFFFu, true);
    bonusGizmo = NewSprite("SYSTEM/blended", "gui/gizmos/instant_01", 0xC0FFFFFFu, false);
    bonusGizmo->SetPosition(0, 0, -0.8f);
    // From here the sprites are owned as models of the flower, so the destructor does not delete
    // them itself.
    for (cSprite* sprite :
         {rings[0], rings[1], dropSprite, fillSprite, warningSprite, compostSprite, workerRing, bonusGizmo})
        AddModel(sprite);
    // The five indicators share one place and are drawn over each other there; all start hidden.
    for (cSprite* indicator : {dropSprite, fillSprite, warningSprite, compostSprite, workerRing})
    {
        indicator->SetPosition(-1, 0, -kIndicatorHeight);
        indicator->SetVisible(false);
    }

    if (cGameWorld* world = GetGameWorld())
    {
        // Holds a reference to the member pointer, so that one loop can fill both detectorA and
        // detectorB.
        struct cDetector
        {
            ceMouseDetectorSphere*& sphere;
            const char* name;
            float radius;
        };
        for (const cDetector& d :
             {cDetector{detectorA, "MouseDetector", 3.5f}, cDetector{detectorB, "MouseDetectorB", 2.5f}})
        {
            // A sphere that is already there is kept. New ones are spawned into the world, not as
            // children, so they can go before the flower does; ForgetBody covers that case.
            if (!d.sphere)
                d.sphere =
                    dynamic_cast<ceMouseDetectorSphere*>(world->SpawnEntity(d.name, "MOUSEDETECTORSPHERE"));
            if (!d.sphere) continue;
            d.sphere->SetRadius(d.radius);
            d.sphere->SetPosition(GetBodyPosition());
            d.sphere->SetOwner(this);
        }
        sparks.AddSystem(world->GetParticleSystem("ps_gravityspark"));
        // With a rate of 0 nothing is given off steadily; the sparks come as a burst from EmitNow
        // in CelebrateInstantBloom.
        sparks.SetRate(0);
        sparks.SetFrameRange(0, 3);
    }
    SetFrozen(false);
    state = Empty;
    JoinGroup("Flowers"); // not "PhysicsEntities": the flower meets nothing, its spheres take the mouse
}

// None of these four is owned. Clearing the matching pointer when a body goes keeps later calls,
// such as TakeNectar or CancelWork, from following it.
void ceFlower::ForgetBody(cBody* body)
{
    if (workerBee == body) workerBee = nullptr;
    if (nectar == body) nectar = nullptr;
    if (detectorA == body) detectorA = nullptr;
    if (detectorB == body) detectorB = nullptr;
}

// ---- properties ------------------------------------------------------------------------------------------

void ceFlower::UpdateProperty(cProperty* property)
{
    // Copies the fields into the property; CommitProperty is the way back. A new saved field needs
    // an id, a registration and a case in both.
    int id = property->GetId();
    switch (id)
    {
    case kColor:
    {
        char digits[12];
        // Written in hexadecimal because CommitProperty reads it in base 16: 0x00FFFFFF becomes
        // "ffffff". Eight digits and the closing zero fit the buffer.
        std::snprintf(digits, sizeof digits, "%x", unsigned(color));
        property->SetText(digits);
        break;
    }
    case kSaveState:
        property->SetValue(float(state), 0);
        break;
    case kSaveFlowerIndex:
        property->SetValue(float(flowerIndex), 0);
        break;
    case kSaveWateringsLeft:
        property->SetValue(float(wateringsLeft), 0);
        break;
    case kSaveCompostLeft:
        property->SetValue(float(compostLeft), 0);
        break;
    case kSaveWaterMidTimer:
        property->SetValue(waterMidTimer, 0);
        break;
    case kSaveWaterTimerMax:
        property->SetValue(waterTimerMax, 0);
        break;
    case kSaveWaterTimer:
        property->SetValue(waterTimer, 0);
        break;
    case kSaveGrowTimer:
        property->SetValue(growTimer, 0);
        break;
    case kSaveNectarsLeft:
        property->SetValue(float(nectarsLeft), 0);
        break;
    case kSaveNectarMidTimer:
        property->SetValue(nectarMidTimer, 0);
        break;
    case kSaveBloomingsLeft:
        property->SetValue(float(bloomingsLeft), 0);
        break;
    case kSaveInstantIndex:
        property->SetValue(float(instantIndex), 0);
        break;
    case kSaveReloadTimer:
        property->SetValue(reloadTimer, 0);
        break;
    case kSaveWorkerBeeID:
        // Pointers cannot be saved, so the bee and the drop are stored by name, with an empty text
        // for none.
        property->SetText(workerBee ? workerBee->GetName() : cString());
        break;
    case kSaveNectarID:
        property->SetText(nectar ? nectar->GetName() : cString());
        break;
    default:
        // the definition values are their properties' own
        if (id < kFirstProperty) cpSphere::UpdateProperty(property);
        break;
    }
}

void ceFlower::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    float value = property->GetValue(0); // a property without values reads 0
    switch (id)
    {
    case kColor:
        // Text that does not start with a hexadecimal number, an empty one included, gives 0.
        color = uint32_t(std::strtoul(property->GetText().CStr(), nullptr, 16));
        break;
    case kSaveState:
        state = ToWhole(value);
        break;
    case kSaveFlowerIndex:
        flowerIndex = ToWhole(value);
        // The index is stored whatever it is, but a kind is loaded only for 0 to kWeed, kWeed
        // included.
        if (flowerIndex >= 0 && flowerIndex <= kWeed) SetFlowerIndex(flowerIndex, false);
        break;
    case kSaveWateringsLeft:
        wateringsLeft = ToWhole(value);
        break;
    case kSaveCompostLeft:
        compostLeft = ToWhole(value);
        break;
    case kSaveWaterMidTimer:
        waterMidTimer = value;
        break;
    case kSaveWaterTimerMax:
        waterTimerMax = value;
        break;
    case kSaveWaterTimer:
        waterTimer = value;
        break;
    case kSaveGrowTimer:
        growTimer = value;
        break;
    case kSaveNectarsLeft:
        nectarsLeft = ToWhole(value);
        break;
    case kSaveNectarMidTimer:
        nectarMidTimer = value;
        break;
    case kSaveBloomingsLeft:
        // a count below 0 came from a kind of no blooms, whose one bloom is then over
        bloomingsLeft = ToWhole(value) > 0 ? ToWhole(value) : 0;
        break;
    case kSaveInstantIndex:
        // Going through ShowBonusSpot restores the gizmo's texture too and shows the text again.
        // kWeed is no bonus kind, so it and values such as -1 are merely stored.
        if (ToWhole(value) >= 0 && ToWhole(value) < kWeed)
            ShowBonusSpot(ToWhole(value), true);
        else
            instantIndex = ToWhole(value);
        break;
    case kSaveReloadTimer:
        reloadTimer = value;
        break;
    case kSaveWorkerBeeID:
        // The name is looked up at once, so the bee must already be a direct child of the world;
        // otherwise the pointer becomes null. Without a world the old pointer stays.
        if (GetGameWorld()) workerBee = FindWorldChild<ceBug>(property->GetText());
        break;
    case kSaveNectarID:
        if (GetGameWorld()) nectar = FindWorldChild<ceCollectible>(property->GetText());
        break;
    default:
        if (id < kFirstProperty) cpSphere::CommitProperty(property);
        break;
    }
}

// ---- operations ------------------------------------------------------------------------------------------

void ceFlower::ApplyCompost()
{
    // With a need of 2, the first call leaves 1 and the second 0; a third changes no counter or
    // timer and only releases the bee.
    if (compostLeft != 0)
    {
        compostLeft--;
        waterMidTimer = Definition("WaterMidTime");
        // Compost restarts the same timers as water does. The maximum is kept beside the running
        // timer, and both are saved.
        waterTimer = waterTimerMax = Definition("WaterTime");
    }
    workerBee = nullptr;
}

// Follows the same steps as ApplyCompost, but counts down wateringsLeft. The bee is released even
// when no watering was due.
void ceFlower::ApplyWater()
{
    if (wateringsLeft != 0)
    {
        wateringsLeft--;
        waterMidTimer = Definition("WaterMidTime");
        waterTimer = waterTimerMax = Definition("WaterTime");
    }
    workerBee = nullptr;
}

// Hands the drop to the caller and forgets it, so a later ClearSpot cannot kill a drop that has
// been carried off. Returns null when there was none.
ceCollectible* ceFlower::TakeNectar()
{
    ceCollectible* drop = nectar;
    nectar = nullptr;
    workerBee = nullptr;
    // An empty spot has no model, and the test on state keeps state - 1 from falling before the
    // array.
    if (state >= Planned && models[state - 1]) models[state - 1]->PlayAnimation(0);
    // The wait for another drop starts only while some are left; taking a drop does not lower
    // nectarsLeft.
    if (nectarsLeft != 0) nectarMidTimer = Definition("NectarMidTime");
    return drop;
}

void ceFlower::CancelWork()
{
    // A planned spot has nothing growing yet, so cancelling empties it. In later states the plant
    // and its counters stay as they are and only the bee is called off.
    if (state == Planned)
    {
        // the world has cancelled the bee's jobs itself
        state = Empty;
        hideTimers[0] = 0;
        workerBee = nullptr;
        waterTimer = waterTimerMax = 0;
        return;
    }
    if (!workerBee) return;
    // The bee is told before the pointer is cleared, as nothing else here leads to it.
    workerBee->CancelJobsFor(this, false);
    workerBee = nullptr;
}

// Empties the spot in whatever state it is and kills a waiting drop. instantIndex is left alone,
// so a bonus on offer outlives the plant.
void ceFlower::ClearSpot()
{
    if (nectar)
    {
        nectar->Kill();
        nectar = nullptr;
    }
    state = Empty;
    hideTimers[0] = 0;
    compostLeft = 0;
    waterTimerMax = 0;
    wateringsLeft = 0;
    workerBee = nullptr;
    waterTimer = 0;
}

// Another hit restarts the 0.5 rather than adding to it.
void ceFlower::Hurt()
{
    hurtTimer = 0.5f;
}

void ceFlower::ShowBonusSpot(int kind, bool withText)
{
    // -1 withdraws the offer without touching the gizmo's texture or showing a text.
    if (kind == -1)
    {
        instantIndex = -1;
        return;
    }
    // Texture numbers start at 1 while kinds start at 0: kind 0 gives "gui/gizmos/instant_01", the
    // texture Init begins with.
    if (bonusGizmo)
        bonusGizmo->SetTextureByName(cString("gui/gizmos/instant_0") + cString::FromInt(kind + 1, 1), 0);
    if (withText)
        ShowFlowerText("GUI_BONUSSPOT", cVector3(0, 0, -7), 0x9080C0FFu, 0xCFFFFFFFu, cVector3(0, 0, 1));
    instantIndex = kind;
}

// Acts only on an empty or planned spot, and flowerIndex must already hold the planted kind, since
// it decides between the two outcomes: the bonus kind blooms at once, while another kind merely
// skips the planting and starts to grow.
void ceFlower::InstantBloom()
{
    if (state != Empty && state != Planned) return;
    if (flowerIndex == instantIndex)
    {
        reloadTimer = 3;
        state = Blooming;
        int bloomings = WholeDefinition("Bloomings");
        // The bloom starting now is already taken off: 3 bloomings leave 2, and both 1 and 0 leave
        // none.
        bloomingsLeft = (bloomings > 0 ? bloomings : 1) - 1; // a kind of no blooms blooms once
        if (models[Blooming - 1]) models[Blooming - 1]->PlayAnimation(0);
        nectarMidTimer = Definition("NectarMidTime");
        nectarsLeft = WholeDefinition("Nectars");
        CelebrateInstantBloom();
    }
    else
    {
        state = Growing;
        if (models[Growing - 1]) models[Growing - 1]->PlayAnimation(0);
        // A growing plant starts with its full needs and timers, as none of them has been met yet.
        compostLeft = WholeDefinition("CompostNeed");
        wateringsLeft = WholeDefinition("WaterNeed");
        waterMidTimer = Definition("WaterMidTime");
        waterTimerMax = waterTimer = Definition("WaterTime");
        growTimer = Definition("GrowTime");
    }
    workerBee = nullptr;
    // The bonus is used up by either outcome. It is cleared last because the comparison above
    // needs it.
    instantIndex = -1;
}

// Adds effects and counts the trophy, but changes nothing about how the flower grows. Without a
// world it returns at once, so the trophy is not counted either.
void ceFlower::CelebrateInstantBloom()
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    cVector3 p = GetPosition();
    // The light is looked up by name in the world and moved here for the flash; if none is found,
    // the other effects still follow.
    if (ceLight* light = dynamic_cast<ceLight*>(world->FindEntity("ProjectileLight")))
    {
        light->SetPosition(p);
        light->Flash(ceLight::kFlashQuick, 0xFFFFFFFFu, 2, 10, 1);
    }
    if (cProfile* profile = GetCurrentProfile())
        profile->SetProperty("TrophyValue5", profile->GetProperty("TrophyValue5") + 1);
    ShowFlowerText("GUI_INSTANTBLOOM", cVector3(0, 0, -5), 0x9080C0FFu, 0xCFFFFFFFu, cVector3(0, 0, -2));
    if (cSoundManager* sounds = GetSoundManager())
        sounds->PlaySound("sfx/event_instantbloom", 1, 0, 1, false);
    sparks.SetPosition(cVector3(p.x, p.y, p.z - 2), 3);
    sparks.SetVelocity(cVector3(0, 0, -10), 5, cpeSimplePointEmitter::SPREAD_BALL);
    // Position and velocity are set before this call so that the 80 sparks start out with them.
    sparks.EmitNow(80);
    cLevel* level = GetCurrentLevel();
    cGameInterface* hud = world->GetHud();
    // Without a level this is 0, which matches neither tutorial below. The hint is asked for only
    // in tutorials 2 and 3, and only when the hint box is not busy.
    int tutorial = level ? ToWhole(level->GetProperty("TutorialLevel")) : 0;
    if (level && (tutorial == 2 || tutorial == 3) && hud && !hud->IsHintBoxBusy())
        hud->RequestHintBox(1, "HINT_BOX_INSTANTBLOOM");
}
