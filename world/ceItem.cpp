/*
 * Runs a garden item from its definition script: what it looks like, whether the player may buy or
 * upgrade it, and what a click on it does. Init makes the empty model, Load runs the script, whose
 * properties arrive through CommitProperty, and then builds the parts around the model's "ref"
 * bone. Each frame with time in it goes through UpdateFrame, which counts seeds and compost, moves
 * the class's own parts, hands out the click and finally hides or shows the item. What the player
 * owns is kept in the profile under the definition name, so purchases write the state there and
 * load the item again. The training machines share workerBee and specTimer: a bee is booked first,
 * and the timer leaves zero when its training starts.
 */
#include "world/ceItem.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundManager.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceAnimated.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

#include <cmath>
#include <cstring>

namespace
{
// ids do not follow the order of registration: the name text was added after the animations
enum ItemProperty
{
    kItemClass = ceItem::kFirstProperty,
    kItemLevel = 27,
    kNameText = 28,
    kWorldID = 29,
    kLocked = 30,
    kModel = 31,
    kClickAnim = 32,
    kSpecAnim = 33,
    kPrice = 34,
    kUpgrade = 35,
    kRefOffset = 36,
    kRefSize = 37,
    kCoinOffset = 38,
    kSaveSpecTimer = 39,
    kSaveSeeds = 40,
    kSaveClockTime = 42,
    kSaveBeesCreated = 43,
    // The highest id of the item: UpdateProperty and CommitProperty use it as the upper end of the
    // item's own range, so a property added behind it has to move that bound too.
    kSaveWorkerBeeID = 44,
};

const int kSetMaterial = 2;
const int kHudPlay = 3;
const int kHudShop = 7;
const float kPi = 3.14159265f;
const float kHideTime = 0.5f;
// Seconds into a training at which the machine's animation turns and runs backwards.
const float kReverseAt = 8;
const float kMeterLead = 5; // seconds of an order before the needle moves
const float kMeterTail = 8; // the needle is full 3 s before the order's end
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kClear = 0x00FFFFFFu;
// Colours carry alpha in the top byte: 0x0E is almost clear, the look a withdrawn item fades to
// before it is frozen.
const uint32_t kWithdrawn = 0x0E0E0E0Eu;
const uint32_t kPromised = 0xCF803030u;

bool IsMenuLevel()
{
    cGame* game = GetGame();
    return game && game->IsMenuLevel();
}

void PlaySound(const char* name, float volume, float frequency)
{
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(name, volume, 0, frequency, false);
}

void TellLevel(const char* textId)
{
    if (cLevel* level = GetCurrentLevel()) level->OnTutorialEvent(textId);
}

bool StartsWith(const cString& text, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return size_t(text.GetLength()) >= length && std::strncmp(text.CStr(), prefix, length) == 0;
}

bool IsBeeClass(const cString& bugClass)
{
    return bugClass == "bee" || bugClass == "bee_strong" || bugClass == "bee_smart";
}

// the first node below the bone, depth first with the children in name order, whose name has the prefix
cBone* FindNodeByPrefix(cBone* bone, const char* prefix)
{
    for (int i = 0; i < bone->GetChildCount(); i++)
    {
        cBone* child = dynamic_cast<cBone*>(bone->GetChild(i));
        // A child that is not a bone is skipped together with whatever hangs below it.
        if (!child) continue;
        if (StartsWith(child->GetName(), prefix)) return child;
        if (cBone* found = FindNodeByPrefix(child, prefix)) return found;
    }
    return nullptr;
}

// the bone itself when its name matches, else the first match in its children's trees in order
cBone* FindNamedNode(cBone* bone, const char* name)
{
    if (bone->GetName() == name) return bone;
    for (int i = 0; i < bone->GetChildCount(); i++)
        if (cBone* child = dynamic_cast<cBone*>(bone->GetChild(i)))
            if (cBone* found = FindNamedNode(child, name)) return found;
    return nullptr;
}

// The part is attached to the owner but kept out of the save, because Load and the Create methods
// build the parts from the definition.
cAnimatedObject* NewPart(cBody* owner)
{
    cAnimatedObject* part = NEW cAnimatedObject();
    part->DisableSave();
    part->Attach(owner);
    return part;
}

void LoadPart(cAnimatedObject* part, float scale, const cString& name)
{
    part->LoadModel(scale, kWhite, name);
    part->DisableSave(); // a found file turns saving on; the item makes its parts anew
}

// empties an animated object as a reload needs it: no nodes, no save
void EmptyPart(cAnimatedObject* part)
{
    if (!part) return;
    part->Unload();
    part->DisableSave();
}

// Covers the fraction dt of the remaining way, so the part slows down as it nears the point. From
// 100 units away with dt 0.02 it moves 2 units, then 1.96. It needs dt below 1, since a larger
// step would overshoot.
void Approach(cBody* part, const cVector3& point, float dt)
{
    if (!part) return;
    cVector3 p = part->GetPosition();
    part->SetPositionXYZ(p.x + (point.x - p.x) * dt, p.y + (point.y - p.y) * dt, p.z + (point.z - p.z) * dt);
}

void Fade(cAnimatedObject* part, uint32_t colour, float seconds)
{
    if (part) part->FadeTo(colour, seconds);
}

// a hovered colour over 0.1 s or a resting one over 0.5 s
void FadeHover(cAnimatedObject* part, bool hovered, uint32_t hoverColour, uint32_t restColour)
{
    if (hovered)
        Fade(part, hoverColour, 0.1f);
    else
        Fade(part, restColour, 0.5f);
}

const cNamedList& Items()
{
    return cInterpreter::Get()->GetGroup("Items")->GetMembers();
}

// Gives null for a group member that is not an item, so the loops over Items() test the result
// before they use it.
ceItem* ItemAt(int i)
{
    return dynamic_cast<ceItem*>(static_cast<cModule*>(Items()[i]));
}
} // namespace

// The part pointers start as null because Load, the Create methods and the destructor tell an
// existing part from one still to be made by that test. The model itself waits for Init.
ceItem::ceItem()
    : cBodyWatcher(this), hideTimer(0), specTimer(0), seeds(0), compostStock(0), clockTime(0),
      beesCreated(false), workerBee(nullptr), spriteBobTime(0), spriteFadeTime(0), random(GetTickCount()),
      initialised(false), model(nullptr), priceCoin(nullptr), upgradeArrow(nullptr), meterFinger(nullptr),
      specialObject(nullptr), specialProp(nullptr), referenceNode(nullptr), loaded(false), detector(nullptr),
      indicatorSprite(nullptr)
{
    type = "ITEM";
    for (cAnimatedObject*& part : seedModels)
        part = nullptr;
    for (cAnimatedObject*& part : meterFaces)
        part = nullptr;
    for (cAnimatedObject*& part : compostPlaces)
        part = nullptr;
    SetRadius(1.0f);

    cInterpreter* interpreter = cInterpreter::Get();
    // Commands belong to the type, not to the single item, so the first item made registers them
    // and later ones find the type known. The type name must be set before this test.
    if (interpreter && !interpreter->IsTypeRegistered(type))
    {
        interpreter->AddCommand(this, kSetMaterial, "SetMaterial * null");
        RegisterCommands();
    }

    RegisterStringProperty("ItemClass", kItemClass, "", 0);
    RegisterProperty("ItemLevel", kItemLevel, 0.0f, 0);
    RegisterStringProperty("WorldID", kWorldID, "", 0);
    RegisterProperty("Locked", kLocked, 0.0f, 0);
    RegisterStringProperty("Model", kModel, "", 0);
    RegisterStringProperty("ClickAnim", kClickAnim, "", 0);
    RegisterStringProperty("SpecAnim", kSpecAnim, "", 0);
    RegisterStringProperty("NameText", kNameText, "", 0);
    RegisterProperty("Price", kPrice, 0.0f, 0);
    RegisterStringProperty("Upgrade", kUpgrade, "", 0);
    RegisterProperty("RefOffset", kRefOffset, 0.0f, 0);
    RegisterProperty("RefSize", kRefSize, 0.0f, 0);
    RegisterProperty("CoinOffset", kCoinOffset, 0.0f, 0);
    // The Save_ properties mirror live fields: UpdateProperty writes the field into the property
    // and CommitProperty reads it back.
    RegisterProperty("Save_SpecTimer", kSaveSpecTimer, 0.0f, 0);
    RegisterProperty("Save_Seeds", kSaveSeeds, 0.0f, 0);
    RegisterProperty("Save_ClockTime", kSaveClockTime, 0.0f, 0);
    RegisterProperty("Save_BeesCreated", kSaveBeesCreated, 0.0f, 0);
    RegisterStringProperty("Save_WorkerBeeID", kSaveWorkerBeeID, "", 0);
}

ceItem::~ceItem()
{
    waterFlow.ClearSystems();
    waterStream.ClearSystems();
    // deleted as plain children, their nodes would go before the objects that list them
    auto remove = [this](cAnimatedObject*& part)
    {
        if (!part) return;
        // Taken out of the child list before the delete, so the item does not keep a pointer to a
        // part that is gone.
        RemoveChild(part);
        delete part;
        part = nullptr;
    };
    // The detector and the two special entities are left out: they were spawned through the world
    // and are not the item's own parts.
    for (cAnimatedObject** part : {&model, &priceCoin, &upgradeArrow, &meterFinger})
        remove(*part);
    for (cAnimatedObject*& part : seedModels)
        remove(part);
    for (cAnimatedObject*& part : meterFaces)
        remove(part);
    for (cAnimatedObject*& part : compostPlaces)
        remove(part);
}

cBody* ceItem::Spawn(const cString& newName)
{
    ceItem* item = NEW ceItem();
    item->SetName(newName);
    return item;
}

// Opens the item for loading: HasModelReady is false before this, so a Model or animation property
// committed earlier is stored but loads nothing.
void ceItem::Init()
{
    initialised = true;
    model = NEW cAnimatedObject();
    model->DisableSave();
    model->Attach(this);
    if (cGameWorld* world = GetGameWorld())
    {
        cParticleSystem* sparks = world->GetParticleSystem("ps_spark");
        waterFlow.AddSystem(sparks);
        waterStream.AddSystem(sparks);
    }
    // the physics world never sees an item: no cpSphere::Init and no "PhysicsEntities"
    JoinGroup("Items");
}

// Clears the pointer that named this body; the users of these four pointers test them for null. A
// bee lost during its training is noticed this way: UpdateTraining finds no workerBee and sets the
// machine back to idle.
void ceItem::ForgetBody(cBody* body)
{
    if (body == workerBee) workerBee = nullptr;
    if (body == specialObject) specialObject = nullptr;
    if (body == specialProp) specialProp = nullptr;
    if (body == detector) detector = nullptr;
}

// Takes a slot and a material: "*" replaces the material of the whole model, another name that of
// the one slot. Before Init there is no model, and the command does nothing.
void ceItem::OnCommand(cCommand* command)
{
    if (command->GetId() != kSetMaterial)
    {
        cBody::OnCommand(command);
        return;
    }
    if (!model) return;
    cString slot = command->GetArgument(0)->GetText();
    cString material = command->GetArgument(1)->GetText();
    if (slot == "*")
    {
        cRenderer* renderer = cRenderer::GetRenderer();
        cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
        model->SetMaterial(resources ? resources->GetMaterial(material, true) : nullptr);
    }
    else
        model->SetSlotMaterial(slot, material);
}

// Copies the live fields into the Save_ properties. The bee is written as its name, an empty text
// without one, because a pointer means nothing after a restore; CommitProperty finds the bee again
// by that name.
void ceItem::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    switch (id)
    {
    case kSaveSpecTimer:
        property->SetValue(specTimer, 0);
        break;
    case kSaveSeeds:
        property->SetValue(float(seeds), 0);
        break;
    case kSaveClockTime:
        property->SetValue(clockTime, 0);
        break;
    case kSaveBeesCreated:
        property->SetValue(beesCreated ? 1.0f : 0.0f, 0);
        break;
    case kSaveWorkerBeeID:
        property->SetText(workerBee ? workerBee->GetName() : cString());
        break;
    default:
        // An id inside the item's range that has no case, such as Price, keeps its stored value.
        // Ids outside the range belong to the base class.
        if (id < kFirstProperty || id > kSaveWorkerBeeID) cpSphere::UpdateProperty(property);
        break;
    }
}

// True from Init until Load has finished. After that a changed Model or animation property no
// longer touches the model. Whoever loads an item again must clear loaded first: Load empties the
// model, and with loaded still set the script's Model line would not fill it.
bool ceItem::HasModelReady() const
{
    return initialised && model && !loaded;
}

// Turns a changed property into state. Model and animations load at once while HasModelReady
// allows it, the Save_ values go into their fields, and other ids of the item simply stay stored
// for GetProperty.
void ceItem::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    float value = property->GetValue(0); // 0 without a value
    switch (id)
    {
    case kItemClass:
        itemClass = property->GetText();
        break;
    case kModel:
        if (HasModelReady()) LoadPart(model, 1.0f, property->GetText());
        break;
    case kClickAnim:
    case kSpecAnim:
    {
        const cString& name = property->GetText();
        // Empty text and "0" both stand for no animation. The click animation goes to slot 0 and
        // the special one to slot 1, the numbers PlayAnimation is called with elsewhere.
        if (name.GetLength() == 0 || name == "0" || !HasModelReady()) break;
        if (id == kClickAnim)
            model->LoadAnimation(0, false, 2.0f, name);
        else
            model->LoadAnimation(1, false, 1.5f, name);
        break;
    }
    case kSaveSpecTimer:
        specTimer = value;
        // Zero means no training. Between 0 and 8 s the forward animation is started and the
        // scenery shown; a later value restores the timer alone, and UpdateTraining carries it to
        // the end.
        if (specTimer > 0 && specTimer < kReverseAt)
        {
            // a training restored from a saved world
            if (model) model->PlayAnimation(1);
            if (specialObject) specialObject->SetFrozen(false);
            if (specialProp) specialProp->SetFrozen(false);
        }
        break;
    case kSaveSeeds:
        seeds = ToWhole(value);
        break;
    case kSaveClockTime:
        clockTime = value;
        break;
    case kSaveBeesCreated:
        beesCreated = value != 0;
        break;
    case kSaveWorkerBeeID:
        // The bee must be in the world already when this is committed, otherwise the lookup leaves
        // workerBee null. The "rest" machine then takes the look that fits the bee's class.
        if (cGameWorld* world = GetGameWorld())
        {
            cModule* child = world->FindChild(property->GetText());
            workerBee = child && child->GetType() == "BUG" ? dynamic_cast<ceBug*>(child) : nullptr;
            if (workerBee && itemClass == "rest") ReloadRestLook();
        }
        break;
    default:
        if (id < kFirstProperty || id > kSaveWorkerBeeID) cpSphere::CommitProperty(property);
        break;
    }
}

// ---- definitions and parts -------------------------------------------------------------------------------

void ceItem::Load(const cString& name)
{
    // The name is both the script's file name and the key of the item's state in the profile, so
    // it is set before anything asks for that state.
    definitionName = name;
    // A new load lets LevelStart run once more, so a hive or container bought during a level still
    // makes its bees or flower spots.
    beesCreated = false;
    EmptyPart(model);
    for (cAnimatedObject* part : seedModels)
        EmptyPart(part);
    for (cAnimatedObject* part : compostPlaces)
        EmptyPart(part);

    // The script sets the properties read below, such as Locked, Price and ItemClass, and fills
    // the model just emptied. Nothing that depends on them may move above this call.
    RunFile(cString("Scripts/Items/") + name);

    if (model)
    {
        // Hidden unless something below shows it: a profile does, and without a profile an item
        // that is neither locked nor priced.
        SetFrozen(true);
        cProfile* profile = GetCurrentProfile();
        bool locked = GetProperty("Locked") != 0;
        float price = GetProperty("Price");
        if (profile)
        {
            int state = profile->GetItemState(definitionName);
            if (!locked)
            {
                // Brings the profile up to the script without taking anything away. An unlocked
                // free item becomes owned, an unlocked item with a price of 50 goes from locked to
                // buyable, and one already owned keeps its state.
                if (price == 0 && (state == cProfile::kLocked || state == cProfile::kBuyable))
                    profile->SetItemState(definitionName, cProfile::kOwned);
                else if (price != 0 && state == cProfile::kLocked)
                    profile->SetItemState(definitionName, cProfile::kBuyable);
            }
            SetFrozen(false);
            // An item not yet owned is drawn with a blended material without texture. The purchase
            // loads the item again, which brings back the materials of the script's model.
            if (profile->GetItemState(definitionName) < cProfile::kOwned)
            {
                model->SetMaterialByName("SYSTEM/yblendednotexture");
                model->SetSlotMaterial("shadow", "SYSTEM/blended");
            }
        }
        else if (!locked && price == 0)
            SetFrozen(false);

        // Searched anew after each load, since the nodes found before went with the emptied model.
        // Without a "ref" bone the item gets no detector, coin, arrow or class parts.
        referenceNode = FindNodeByPrefix(model, "ref");
        if (referenceNode)
        {
            CreateParts();
            CreateClassParts();
        }
        CreateSpecialEntities();
        if (specialObject)
        {
            // Made once and kept over later loads. It exists for the classes with special scenery
            // alone, and UpdateIndicator returns early without it.
            if (!indicatorSprite)
            {
                indicatorSprite = NEW cSprite();
                indicatorSprite->SetMaterial("SYSTEM/yblended");
                indicatorSprite->SetTextureByName("gui/main/drop_a_pipe", 0);
                indicatorSprite->SetColor(0xA0FFFFFFu);
                indicatorSprite->SetSize(5, 5);
                indicatorSprite->SetFrame(0);
                indicatorSprite->SetFramesPerRow(1);
                indicatorSprite->Build();
                AddModel(indicatorSprite);
                indicatorSprite->SetVisible(false);
            }
            specialObject->DisableSave();
            if (specialProp) specialProp->DisableSave();
        }
    }

    // Closes the model to further property changes, as HasModelReady explains.
    loaded = true;
    random = cRandom(GetTickCount());
}

// Without a reference bone this is a default vector, so callers for which the place matters test
// referenceNode themselves.
cVector3 ceItem::ReferencePosition() const
{
    return referenceNode ? referenceNode->GetWorldPosition() : cVector3();
}

// Detector, coin and arrow are made by the first load; a later one finds them and, of the three,
// moves only the detector. Coin and arrow keep their place, so a purchase does not make them jump.
void ceItem::CreateParts()
{
    cVector3 ref = ReferencePosition();
    float refOffset = GetProperty("RefOffset");
    float coinOffset = GetProperty("CoinOffset");
    if (cGameWorld* world = GetGameWorld())
    {
        if (!detector)
        {
            detector = dynamic_cast<ceMouseDetectorSphere*>(
                world->SpawnEntity("MouseDetector", "MOUSEDETECTORSPHERE"));
            if (detector)
            {
                detector->SetOwner(this);
                detector->DisableSave();
            }
        }
        if (detector)
        {
            detector->SetPositionXYZ(ref.x, ref.y, ref.z + refOffset);
            detector->SetRadius(GetProperty("RefSize"));
        }
    }
    // The rest place lies 100 units along negative z from the offered one, beyond the -60 at which
    // HideAndCollide hides the two parts. With an offered z of -10 the rest is -110, and the coin
    // appears about half way.
    cVector3 rest(ref.x, ref.y, ref.z + refOffset + coinOffset - 100);
    if (!priceCoin)
    {
        priceCoin = NewPart(this);
        LoadPart(priceCoin, 2.5f, "props/coin_a");
        priceCoin->SetPosition(rest);
    }
    if (!upgradeArrow)
    {
        upgradeArrow = NewPart(this);
        LoadPart(upgradeArrow, 3.5f, "props/arrow_a");
        upgradeArrow->SetPosition(rest);
    }
    priceCoin->SetMaterialByName("SYSTEM/b_metal_03");
    upgradeArrow->SetMaterialByName("SYSTEM/b_metal_03");
}

// Adds what the class needs. Load empties compost places and seed models, so these are loaded
// again on every pass; the meter's parts are not emptied and load once.
void ceItem::CreateClassParts()
{
    cVector3 ref = ReferencePosition();
    if (itemClass == "bin" && GetItemLevel() != 0)
    {
        // A bin not owned yet gets no places; the load after its purchase makes them.
        if (!IsOwned()) return;
        for (int k = 0; k < kCompostPlaces; k++)
        {
            if (!compostPlaces[k]) compostPlaces[k] = NewPart(this);
            cAnimatedObject* place = compostPlaces[k];
            LoadPart(place, 1.0f, "props/compost_bag_place");
            place->SetMaterialByName("SYSTEM/blendedlighted");
            cString nodeName = cString("compost_bag_pos_") + cString::FromInt(k + 1, 0);
            // A model without this bone leaves the place where it is. Bone names count from 1, the
            // array from 0.
            if (cBone* node = FindNamedNode(model, nodeName.CStr()))
                place->SetPosition(node->GetWorldPosition());
            // Starts clear and frozen; UpdateCompostBags unfreezes it and fades it in when the
            // stock reaches it.
            place->SetColor(kClear);
            place->SetFrozen(true);
        }
    }
    else if (itemClass == "seed")
    {
        for (int k = 0; k < kSeedModels; k++)
        {
            if (!seedModels[k]) seedModels[k] = NewPart(this);
            cAnimatedObject* part = seedModels[k];
            // Each five models in a row form one pile with the shapes seed_01 to seed_05: k = 7 is
            // in the second pile and loads seed_03. UpdateSeedPile picks the one to show by the
            // same arithmetic.
            LoadPart(part, 1.0f, cString("props/seed_0") + cString::FromInt(k % 5 + 1, 0));
            part->SetMaterialByName(k < 10 ? "SYSTEM/xblended" : "SYSTEM/yblended");
            part->SetPositionXYZ(ref.x - 2.5f, ref.y, ref.z);
            if (k < 5) part->SetColor(kPromised);
            if (k >= 10)
            {
                // loading puts the model back in its rest pose, so the turn is never taken twice
                cMatrix4 local = part->GetLocalMatrix();
                cMatrix4::RotateY(local, kPi / 4);
                part->SetLocalMatrix(local);
            }
            part->SetFrozen(true);
        }
    }
    else if (itemClass == "meter")
    {
        static const char* const kFaces[kMeterFaces] = {
            "items/honey_meter_face_a", "items/honey_meter_face_b", "items/honey_meter_face_c"};
        for (int k = 0; k < kMeterFaces; k++)
        {
            if (!meterFaces[k])
            {
                meterFaces[k] = NewPart(this);
                LoadPart(meterFaces[k], 1.0f, kFaces[k]);
            }
            meterFaces[k]->SetMaterialByName("SYSTEM/yblended");
            // The third face is the one shown until an order runs and UpdateMeter fades to the
            // face that fits it.
            meterFaces[k]->SetColor(k == 2 ? kWhite : kClear);
        }
        if (!meterFinger)
        {
            meterFinger = NewPart(this);
            LoadPart(meterFinger, 1.0f, "items/honey_meter_finger");
            meterFinger->LoadAnimation(0, false, 1.0f, "items/honey_meter_finger");
        }
        meterFinger->SetMaterialByName("SYSTEM/z_metal_03");
        meterFinger->SetVisible(true);
        // The needle's animation is not played but set to a time by hand, and RefreshSkin then
        // applies the pose. UpdateMeter moves the needle in the same way.
        meterFinger->SetAnimationTime(0, 0);
        meterFinger->RefreshSkin();
    }
}

// Spawns the scenery and its prop for the classes in the table; other classes get none. Existing
// scenery is kept, so loading the item again does not spawn a second set.
void ceItem::CreateSpecialEntities()
{
    cGameWorld* world = GetGameWorld();
    if (!world || specialObject) return;
    struct cScenery
    {
        const char* itemClass;
        const char* object;
        const char* prop;
        cVector3 direction;
    };
    static const cScenery kScenery[] = {
        {"gym", "bugs/gym_base", "bugs/gym_base_prop", cVector3(-0.2f, 1, 0)},
        {"lab", "bugs/lab_base", "bugs/lab_base_prop", cVector3(-1.2f, 1, 0)},
        {"rest", "bugs/rest_base_bee", "bugs/rest_base_prop", cVector3(-0.6f, 1, 0)},
    };
    for (const cScenery& scenery : kScenery)
    {
        if (itemClass != scenery.itemClass) continue;
        specialObject = dynamic_cast<ceAnimated*>(world->SpawnEntity("item_specobject", "ANIMATED"));
        specialProp = dynamic_cast<ceAnimated*>(world->SpawnEntity("item_specobject_prop", "ANIMATED"));
        ceAnimated* entities[2] = {specialObject, specialProp};
        const char* models[2] = {scenery.object, scenery.prop};
        for (int i = 0; i < 2; i++)
        {
            // Either spawn may have failed, so the two are set up independently of each other.
            if (!entities[i]) continue;
            if (entities[i]->GetModelObject())
            {
                entities[i]->GetModelObject()->Load(models[i], models[i], "SYSTEM/blendedlighted", 0.7f, true,
                                                    false, 2.0f);
                entities[i]->GetModelObject()->PlayAnimation(0);
            }
            entities[i]->SetDirection(scenery.direction);
            // Stays frozen until StartSpecial, or a restored training, sets it going.
            entities[i]->SetFrozen(true);
        }
        return;
    }
}

// Shows the class of the booked bee in the resting scenery, with the ordinary bee as the fallback.
// Animation 0 is then started on both entities together, so that bee and prop begin at the same
// moment.
void ceItem::ReloadRestLook()
{
    if (specialObject && specialObject->GetModelObject() && workerBee)
    {
        cString bugClass = workerBee->GetBugClass();
        const char* look = bugClass == "bee_strong"  ? "bugs/rest_base_strong"
                           : bugClass == "bee_smart" ? "bugs/rest_base_smart"
                                                     : "bugs/rest_base_bee";
        specialObject->GetModelObject()->Load(look, look, "SYSTEM/blendedlighted", 0.7f, true, false, 2.0f);
    }
    for (ceAnimated* entity : {specialObject, specialProp})
        if (entity && entity->GetModelObject()) entity->GetModelObject()->PlayAnimation(0);
}

// Plays the click animation and the sound that goes with it. While an animation runs the call does
// nothing, so quick clicks do not pile up sounds. UpdateWater lets water run for as long as this
// animation plays. Classes without a branch, such as "seed", are animated silently.
void ceItem::PlayClassSound()
{
    if (!model || model->IsAnimationPlaying()) return;
    model->PlayAnimation(0);
    const cString& itemName = GetName();
    if (itemClass == "faucet")
    {
        if (itemName == "faucet_w1")
            PlaySound("sfx/item_faucetb", 0.7f, 1.2f);
        else if (itemName == "faucet_w3")
            PlaySound("sfx/item_faucet", 0.7f, 1.0f);
        else if (itemName == "faucet_w2" || itemName == "faucet_w4")
            PlaySound("sfx/item_well", 1.0f, 1.0f);
    }
    else if (itemClass == "bin")
    {
        if (GetItemLevel() == 0)
            PlaySound("sfx/item_trashcan", 1.0f, 1.2f);
        else
            PlaySound("sfx/item_compost", 1.0f, 0.8f);
    }
    else if (itemClass == "hive")
        PlaySound("sfx/item_hive", 0.7f, 1.2f);
}

// ---- the shop --------------------------------------------------------------------------------------------

int ceItem::GetState(const cString& name)
{
    cProfile* profile = GetCurrentProfile();
    return profile ? profile->GetItemState(name) : 0;
}

void ceItem::SetState(const cString& name, int state)
{
    if (cProfile* profile = GetCurrentProfile()) profile->SetItemState(name, state);
}

bool ceItem::IsOwned()
{
    return GetCurrentProfile() && GetState(definitionName) >= cProfile::kOwned;
}

bool ceItem::IsAvailable()
{
    return GetCurrentProfile() && GetState(definitionName) >= cProfile::kBuyable;
}

// A price equal to the money is enough, in line with TryPurchase, which refuses only a price above
// it.
bool ceItem::CanAfford()
{
    cProfile* profile = GetCurrentProfile();
    return GetGameWorld() && profile && GetProperty("Price") <= profile->GetProperty("TotalMoney");
}

// Needs this item owned and its upgrade at least buyable. The upgrade becomes buyable in its own
// Load, once its script no longer locks it.
bool ceItem::CanUpgrade()
{
    if (!GetCurrentProfile() || GetState(definitionName) < cProfile::kOwned) return false;
    cString upgrade = GetStringProperty("Upgrade");
    return upgrade.GetLength() > 0 && GetState(upgrade) >= cProfile::kBuyable;
}

ceItem* ceItem::FindUpgrade()
{
    if (!GetGameWorld() || !GetCurrentLevel()) return nullptr;
    cString upgrade = GetStringProperty("Upgrade");
    for (int i = 0; i < Items().GetCount(); i++)
    {
        ceItem* other = ItemAt(i);
        // Compared by entity name here, while IsUpgradeOwnedFrom and IsUpgradeOfAnother compare
        // definition names. An upgrade is found by both when its entity is named like its
        // definition.
        if (other && other != this && other->GetName() == upgrade) return other;
    }
    return nullptr;
}

bool ceItem::CanAffordUpgrade()
{
    cProfile* profile = GetCurrentProfile();
    if (!GetGameWorld() || !profile) return false;
    cString upgrade = GetStringProperty("Upgrade");
    float money = profile->GetProperty("TotalMoney");
    for (int i = 0; i < Items().GetCount(); i++)
    {
        ceItem* other = ItemAt(i);
        if (other && other != this && other->GetName() == upgrade && other->GetProperty("Price") <= money)
            return true;
    }
    return false;
}

// Tells a later step of an upgrade chain from its first item. ShopDisplay offers just the first
// for sale; the later steps are bought through the item before them.
bool ceItem::IsUpgradeOfAnother()
{
    for (int i = 0; i < Items().GetCount(); i++)
    {
        ceItem* other = ItemAt(i);
        if (other && other != this && other->GetStringProperty("Upgrade") == definitionName) return true;
    }
    return false;
}

// Follows the chain of upgrades and is true when a later step is owned. It also writes: an item
// whose direct upgrade is owned becomes superseded in the profile.
bool ceItem::IsUpgradeOwned()
{
    cArray<ceItem*> visited;
    bool owned = IsUpgradeOwnedFrom(visited);
    visited.Clear();
    return owned;
}

// item scripts are data: a chain that comes back to an item already asked ends there
bool ceItem::IsUpgradeOwnedFrom(cArray<ceItem*>& visited)
{
    visited.Add(this);
    cString upgrade = GetStringProperty("Upgrade");
    cProfile* profile = GetCurrentProfile();
    for (int i = 0; i < Items().GetCount(); i++)
    {
        ceItem* other = ItemAt(i);
        if (!other || other == this || other->definitionName != upgrade) continue;
        if (profile && GetState(other->definitionName) >= cProfile::kOwned)
        {
            // The mark goes to the item directly before the owned one. In a chain A, B, C with C
            // alone owned, A asks B, B finds C and is marked, and A returns true without being
            // marked by this call.
            SetState(definitionName, cProfile::kSuperseded);
            return true;
        }
        bool seen = false;
        for (int k = 0; k < visited.GetCount(); k++)
            seen = seen || visited[k] == other;
        if (!seen && other->IsUpgradeOwnedFrom(visited)) return true;
    }
    return false;
}

// ---- seeds and compost -----------------------------------------------------------------------------------

int ceItem::GetAvailableSeeds()
{
    int seedType = GetItemLevel();
    // Starts from the pile, adds seeds already under way and takes off flowers still planned,
    // because a planned flower keeps its claim until it is planted. With 3 seeds, 2 planned
    // flowers and 1 seed under way the result is 3 + 1 - 2 = 2.
    int available = seeds;
    cInterpreter* interpreter = cInterpreter::Get();
    const cNamedList& collectibles = interpreter->GetGroup("Collectibles")->GetMembers();
    for (int i = 0; i < collectibles.GetCount(); i++)
    {
        ceCollectible* seed = dynamic_cast<ceCollectible*>(static_cast<cModule*>(collectibles[i]));
        if (seed && !seed->IsKilled() && !seed->IsClickable() && seed->GetClassID() == 0 &&
            seed->GetSubIndex() == seedType)
            available++;
    }
    const cNamedList& flowers = interpreter->GetGroup("Flowers")->GetMembers();
    for (int i = 0; i < flowers.GetCount(); i++)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i]));
        if (flower && flower->GetState() == ceFlower::Planned && flower->GetFlowerIndex() == seedType)
            available--;
    }
    // Seeds under way for no planned flower would lift the count above the pile: 3 seeds and 1
    // under way give 4, cut to 3. Below zero there is no limit, so callers test for 0 or less.
    return available < seeds ? available : seeds;
}

// Moves one seed from the pile into the world. Class 0 and the item level as sub-index are the
// marks by which GetAvailableSeeds recognises it. The result is null with an empty pile or a
// failed spawn.
ceCollectible* ceItem::TakeSeed()
{
    cGameWorld* world = GetGameWorld();
    if (!world || seeds < 1) return nullptr;
    seeds--;
    ceCollectible* seed = dynamic_cast<ceCollectible*>(world->SpawnEntity("seed", "COLLECTIBLE"));
    if (!seed) return nullptr;
    seed->SetClassID(0);
    seed->SetSubIndex(GetItemLevel());
    return seed;
}

// Bags not yet promised. A flower with a worker bee that still lacks compost claims one bag, and a
// bee already carrying a bag gives one claim back. With a stock of 2, two such flowers and one bee
// carrying, 2 - 2 + 1 = 1 bag is free.
int ceItem::GetFreeCompost()
{
    int free = compostStock;
    cInterpreter* interpreter = cInterpreter::Get();
    const cNamedList& flowers = interpreter->GetGroup("Flowers")->GetMembers();
    for (int i = 0; i < flowers.GetCount(); i++)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i]));
        if (flower && flower->workerBee && flower->GetProperty("Save_CompostLeft") != 0 &&
            flower->GetProperty("Save_WaterMidTimer") == 0)
            free--;
    }
    // a bee on its way with a bag has taken it from the stock already
    const cNamedList& bugs = interpreter->GetGroup("Bugs")->GetMembers();
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        if (bug && !bug->IsKilled() && IsBeeClass(bug->GetBugClass()) &&
            bug->GetProperty("Save_CompostAmount") != 0)
            free++;
    }
    return free;
}

// ---- the frame -------------------------------------------------------------------------------------------

bool ceItem::IsShopMode() const
{
    cGameWorld* world = GetGameWorld();
    return world && world->GetHud() && world->GetHud()->GetMode() == kHudShop;
}

bool ceItem::IsHovered() const
{
    return detector && detector->IsHovered() && !IsMenuLevel();
}

// A frame without time skips the item's own logic but still reaches the base class. Otherwise
// UpdateFrame goes first, and dt is handed on in both arguments.
void ceItem::Update(float step, float dt)
{
    if (dt == 0)
    {
        cpSphere::Update(step, 0);
        return;
    }
    UpdateFrame(dt);
    cpSphere::Update(dt, dt);
}

// Works in a fixed order: scenery and piles, then the class's moving parts, then clicks, then the
// display that shows their result. Hiding comes last because it reads the positions and the frozen
// state set before it.
void ceItem::UpdateFrame(float dt)
{
    cProfile* profile = GetCurrentProfile();
    bool owned, available;
    if (profile)
    {
        int state = GetState(definitionName);
        owned = state >= cProfile::kOwned;
        available = state >= cProfile::kBuyable;
    }
    else
    {
        // Without a profile the script decides alone, by the same rule Load uses to show the item.
        owned = GetProperty("Locked") == 0 && GetProperty("Price") == 0;
        available = GetProperty("Locked") == 0;
    }

    if (specialObject && specialProp && model)
    {
        cString nodeName = cString("anim_pos_") + itemClass;
        // The scenery is a separate pair of entities, not children of the model, so it is put back
        // on its bone in every frame.
        if (cBone* node = FindNamedNode(model, nodeName.CStr()))
        {
            specialObject->SetPosition(node->GetWorldPosition());
            specialProp->SetPosition(node->GetWorldPosition());
        }
    }

    UpdateCompostBags();
    UpdateSeedPile(GetAvailableSeeds());

    cGameWorld* world = GetGameWorld();
    cLevel* level = GetCurrentLevel();
    // The methods called inside use model, world and level without testing them, so this condition
    // has to stay around them.
    if (model && world && level)
    {
        UpdateIndicator(dt);
        UpdateTraining(dt);
        UpdateWater(dt);
        UpdateMeter(dt);
        if (IsShopMode())
        {
            if (priceCoin)
            {
                // Half a turn a second; the arrow below turns the other way.
                cMatrix4 local = priceCoin->GetLocalMatrix();
                cMatrix4::RotateY(local, kPi * dt);
                priceCoin->SetLocalMatrix(local);
            }
            if (upgradeArrow)
            {
                cMatrix4 local = upgradeArrow->GetLocalMatrix();
                cMatrix4::RotateY(local, -kPi * dt);
                upgradeArrow->SetLocalMatrix(local);
            }
        }
        else
            LevelStart();
        // Comes before ShopClicks on purpose of order: a click consumed here is gone for the shop,
        // so a seed box picked in a started level is not also treated as a shop click.
        SeedAndHiveClicks();
        // ShopClicks changes owned through its reference, so ShopDisplay already shows a purchase
        // or upgrade in the same frame.
        if (profile && detector) ShopClicks(owned);
        if (detector && referenceNode) ShopDisplay(owned, available, dt);
    }
    HideAndCollide(available);
}

// Shows as many bags as there are in stock, the free ones white and the promised ones tinted. With
// 3 in stock and 1 free, place 0 is white and places 1 and 2 are tinted. Places beyond the stock
// fade to clear.
void ceItem::UpdateCompostBags()
{
    for (int i = 0; i < kCompostPlaces; i++)
    {
        cAnimatedObject* place = compostPlaces[i];
        if (!place) continue;
        if (i < compostStock)
        {
            place->SetFrozen(false);
            place->FadeTo(GetFreeCompost() > i ? kWhite : kPromised, 0.5f);
        }
        else
            place->FadeTo(kClear, 0.5f);
    }
}

void ceItem::UpdateSeedPile(int available)
{
    // three piles at one place: the tinted one counts the seeds, the others what can still be promised
    for (int k = 0; k < kSeedModels; k++)
    {
        if (!seedModels[k]) continue;
        // With 7 seeds of which 6 are available, the tinted pile shows its slot 5, the second pile
        // its slot 5 as well, and the third, counting 6 - 5 = 1, its slot 1. A count of zero or
        // less shows nothing in that pile.
        int group = k / 5;
        int slot = k % 5 + 1; // shown for this count, the last slot for it and more
        int count = group == 0 ? seeds : group == 1 ? available : available - 5;
        bool shown = slot == 5 ? count >= 5 : count == slot;
        seedModels[k]->SetFrozen(!shown);
    }
}

// Ties the water to the model's running animation. The emitters sit on named bones, looked up in
// each frame so that they follow the movement; a model without the bone gets a rate of zero.
void ceItem::UpdateWater(float dt)
{
    const cString& itemName = GetName();
    if (model->IsAnimationPlaying())
    {
        cBone* flow = FindNamedNode(model, "water_flow");
        if (!flow) flow = FindNamedNode(model, "flow_water");
        if (flow)
        {
            float v = itemName == "faucet_w4" ? 5.0f : itemName == "faucet_w1" ? 0.7f : 0.0f;
            waterFlow.SetRate(100);
            waterFlow.SetPosition(flow->GetWorldPosition(), 0);
            waterFlow.SetVelocity(cVector3(v, 0, 0), 1.5f, cpeSimplePointEmitter::SPREAD_BALL);
        }
        else
            waterFlow.SetRate(0);
        if (cBone* stream = FindNamedNode(model, "water_stream"))
        {
            waterStream.SetRate(60);
            waterStream.SetPosition(stream->GetWorldPosition(), 0);
            if (itemName == "faucet_w4")
                waterStream.SetVelocity(cVector3(8, 0, 0.5f), 0.5f, cpeSimplePointEmitter::SPREAD_BALL);
        }
        else
            waterStream.SetRate(0);
    }
    else
    {
        waterFlow.SetRate(0);
        waterStream.SetRate(0);
    }
    // Applied at rate zero as well, so that the stop set above reaches the emitters.
    waterFlow.Apply(dt);
    waterStream.Apply(dt);
}

// Moves the needle with the time an order has used and picks the dial by the order's length. Items
// without a needle, that is those not built as a meter, return at once.
void ceItem::UpdateMeter(float dt)
{
    if (!meterFinger) return;
    cLevel* level = GetCurrentLevel();
    float max = level->GetProperty("Save_OrderTimeOutMax");
    float left = level->GetProperty("Save_OrderTimeOut");
    // No order time is set: the needle keeps its last pose, and the divisions below are not
    // reached.
    if (max == 0)
    {
        meterFinger->RefreshSkin();
        return;
    }
    // Orders below 100 s use the first face, from 100 to below 190 s the second, and longer ones
    // the third. The scale of the same index is the animation time at which the needle is full on
    // that face.
    int face = max >= 190 ? 2 : max < 100 ? 0 : 1;
    static const float kScales[kMeterFaces] = {1.8f, 2.8f, 4.0f};
    for (int k = 0; k < kMeterFaces; k++)
        Fade(meterFaces[k], k == face ? kWhite : kClear, 0.5f);

    // An order of 120 s with 60 s left gives a span of 112 and r = 120 - 60 - 5 = 55. On the
    // second face the needle then heads for 55 / 112 * 2.8 = 1.375.
    float span = max - kMeterTail;
    float r = max - left - kMeterLead;
    if (r < 0) r = 0;
    if (r > span)
    {
        r = span;
        // Beyond the span the bell rings with the click animation. The test keeps it from ringing
        // in every frame; it rings again when the animation has ended and the time is still past
        // the span.
        if (!model->IsAnimationPlaying())
        {
            model->PlayAnimation(0);
            PlaySound("sfx/event_bell", 1.0f, 1.0f);
        }
    }
    // an order of 8 s or less leaves the needle no span to move over: it stays at rest
    if (span <= 0) r = 0;
    // The shown time follows r by the fraction dt of the gap, so the needle glides, and also
    // glides back when a new order begins, instead of jumping.
    clockTime += (r - clockTime) * dt;
    float time = span > 0 ? clockTime / span * kScales[face] : 0;
    meterFinger->SetAnimationTime(0, time);
    meterFinger->RefreshSkin();
}

// Does the one-time work of a started level. beesCreated guards it and is saved with the item, so
// a restored world does not get its bees and flower spots a second time.
void ceItem::LevelStart()
{
    cLevel* level = GetCurrentLevel();
    cGame* game = GetGame();
    if (!level->IsStarted() || (game && game->GetState() == cGame::kStateLoading) || beesCreated) return;
    cProfile* profile = GetCurrentProfile();
    // A hive whose upgrade is owned makes no bees: the upgraded hive makes them for its own level.
    if (itemClass == "hive" && profile && IsOwned() && !IsUpgradeOwned())
        CreateHiveBees();
    else if (itemClass == "container" && profile && IsOwned())
        CreateFlowerSpots();
    // Set for every class, with or without work to do here. Load clears it, which is how a later
    // purchase gets its turn.
    beesCreated = true;
}

// Spawns one bee more than the item level, so a hive of level 2 makes 3, except in the one level
// that is fixed to a single bee. A failed spawn just leaves that bee out.
void ceItem::CreateHiveBees()
{
    cGameWorld* world = GetGameWorld();
    int count = GetItemLevel() + 1;
    if (GetCurrentLevel()->GetLevelName() == "level_4_09") count = 1;
    for (int i = 0; i < count; i++)
    {
        if (!referenceNode) continue;
        ceBug* bee = dynamic_cast<ceBug*>(world->SpawnBug("bee", "bee", 0, cString()));
        if (!bee) continue;
        cVector3 ref = ReferencePosition();
        float u1 = random.Float(1.0f);
        float u2 = random.Float(1.0f);
        // Start places are spread over x from -40 to 40 and y from -60 to -30 around the
        // reference, at z -60.
        bee->SetPositionXYZ(ref.x + 80 * u2 - 40, ref.y + 30 * u1 - 60, ref.z - 60);
        if (i > 2) continue; // further bees keep the base they were spawned with
        cVector3 base;
        // The bases are kept apart: the second bee gets x from 8 to 10, the third from -10 to -8.
        // Height runs from -16 to -3 for the first two and from -18 to -8 for the third.
        base.z = (i == 2 ? random.FloatRange(-10, 0) : random.FloatRange(-8, 5)) - 8;
        base.y = random.FloatRange(0, 4) + 10;
        if (i == 1) base.x = random.FloatRange(0, 2) + 8;
        if (i == 2) base.x = random.FloatRange(-2, 0) - 8;
        bee->SetProperty("Save_BasePosition", ref.x + base.x, 0);
        bee->SetProperty("Save_BasePosition", ref.y + base.y, 1);
        bee->SetProperty("Save_BasePosition", ref.z + base.z, 2);
    }
}

// Puts a flower spot on each bone directly below the model's first node. Bones whose name starts
// with "ref" mark the item's reference point and are left out.
void ceItem::CreateFlowerSpots()
{
    cGameWorld* world = GetGameWorld();
    if (model->GetNodeCount() == 0) return;
    cBone* first = model->GetNode(0);
    for (int i = 0; i < first->GetChildCount(); i++)
    {
        cBone* child = dynamic_cast<cBone*>(first->GetChild(i));
        if (!child || StartsWith(child->GetName(), "ref")) continue;
        if (cBody* spot = world->SpawnEntity("flower", "FLOWER"))
            spot->SetPosition(child->GetWorldPosition());
    }
}

// Handles the classes whose click has a meaning during play. Before the level has started the
// click is left alone, so ShopClicks can still take it.
void ceItem::SeedAndHiveClicks()
{
    cLevel* level = GetCurrentLevel();
    if (!GetCurrentProfile() || !detector || !level->IsStarted()) return;
    if (itemClass == "seed")
    {
        if (!detector->ConsumeClick()) return;
        PlaySound("sfx/gui_click", 0.8f, 1.0f);
        cGameWorld* world = GetGameWorld();
        // The picked type stays in the world until something resets it; flowers read it there when
        // they place their spheres. The held time starts again from zero with each pick.
        world->pickedSeedType = GetItemLevel();
        world->seedHeldTime = 0;
        if (GetItemLevel() == 1) level->OnTutorialEvent("HINT_ARROW_PICKSEED");
        PlayClassSound();
    }
    else if (itemClass == "hive")
    {
        if (detector->ConsumeClick()) PlayClassSound();
    }
}

// Buys this item and reports whether the money was enough. A price of 100 with 100 in hand goes
// through and leaves 0.
bool ceItem::TryPurchase(bool& owned)
{
    cProfile* profile = GetCurrentProfile();
    float price = GetProperty("Price");
    float money = profile->GetProperty("TotalMoney");
    if (price > money) return false;
    // The state must be written before the load below: Load reads it to choose the materials, and
    // a bin gets its compost places only when owned.
    SetState(definitionName, cProfile::kOwned);
    owned = true;
    // Without this the script's model would not be taken, since HasModelReady refuses a loaded
    // item.
    loaded = false;
    Load(definitionName);
    profile->SetProperty("TotalMoney", money - price);
    PlayClassSound();
    TellLevel("GUI_CLICKTOBUY");
    if (price != 0) PlaySound("sfx/gui_buy", 1.0f, 2.0f);
    return true;
}

// Buys the next step in the chain and retires this item. The upgrade is set to owned and loaded
// first; then this one is marked superseded and loaded again, so both show their new state at
// once.
bool ceItem::TryUpgrade(ceItem* upgrade, bool& owned)
{
    cProfile* profile = GetCurrentProfile();
    float price = upgrade->GetProperty("Price");
    float money = profile->GetProperty("TotalMoney");
    if (price > money) return false;
    SetState(GetStringProperty("Upgrade"), cProfile::kOwned);
    upgrade->loaded = false;
    upgrade->Load(upgrade->GetName());
    upgrade->PlayClassSound();
    profile->SetProperty("TotalMoney", money - price);
    SetState(definitionName, cProfile::kSuperseded);
    loaded = false;
    Load(definitionName);
    TellLevel("GUI_CLICKTOUPGRADE");
    if (price != 0) PlaySound("sfx/gui_upgrade", 1.0f, 1.0f);
    // Tells the caller that this item no longer counts as owned, so ShopDisplay withdraws it in
    // this same frame.
    owned = false;
    return true;
}

// Gives the click one meaning: buying an item not owned, upgrading an owned one, or else the
// action of the class. Free items and free upgrades that are buyable are taken without a click, in
// or out of the shop.
void ceItem::ShopClicks(bool& owned)
{
    bool shop = IsShopMode();
    bool freeBuyable = GetProperty("Price") == 0 && GetState(definitionName) == cProfile::kBuyable;
    if (!owned && (!IsFrozen() || freeBuyable))
    {
        bool tried = false;
        // The click is asked for first, so it is used up outside the shop too and cannot act
        // later.
        if (detector->ConsumeClick() && shop)
        {
            TryPurchase(owned);
            tried = true;
        }
        // A purchase already tried in this frame is not repeated by the rule for free items.
        if (!tried && freeBuyable) TryPurchase(owned);
    }
    else if (CanUpgrade())
    {
        cString upgradeName = GetStringProperty("Upgrade");
        for (int i = 0; i < Items().GetCount(); i++)
        {
            ceItem* upgrade = ItemAt(i);
            // Matched by entity name, which is also the name TryUpgrade loads the upgrade under.
            if (!upgrade || upgrade == this || upgrade->GetName() != upgradeName) continue;
            bool tried = false;
            if (detector && detector->ConsumeClick() && shop)
            {
                TryUpgrade(upgrade, owned);
                tried = true;
            }
            if (!tried && upgrade->GetProperty("Price") == 0 &&
                GetState(upgrade->definitionName) == cProfile::kBuyable)
                TryUpgrade(upgrade, owned);
        }
    }
    else if (detector->ConsumeClick())
        ClassClick();

    // an upgrade that names no item of the garden leaves the click for here
    if (detector && detector->ConsumeClick() && !shop && itemClass != "meter") PlayClassSound();
}

// The three machines call for a bee, the meter ignores clicks, and the rest play their animation
// and sound. SendBee plays the class sound itself.
void ceItem::ClassClick()
{
    if (itemClass == "gym" || itemClass == "lab" || itemClass == "rest")
        SendBee();
    else if (itemClass != "meter")
        PlayClassSound();
}

// Chooses colour, coin, arrow and visibility from four situations: owned, for sale in the shop,
// outside the shop but shown by the level, and otherwise withdrawn. Fades and approaches are asked
// for anew in each frame, so a change of situation needs no separate transition.
void ceItem::ShopDisplay(bool owned, bool available, float dt)
{
    cProfile* profile = GetCurrentProfile();
    cLevel* level = GetCurrentLevel();
    bool shop = IsShopMode();
    bool hovered = IsHovered();
    float money = profile ? profile->GetProperty("TotalMoney") : 0;
    cVector3 ref = ReferencePosition();
    float refOffset = GetProperty("RefOffset");
    float coinOffset = GetProperty("CoinOffset");
    cVector3 rest(ref.x, ref.y, ref.z + refOffset + coinOffset - 100);
    cVector3 offered(ref.x, ref.y, ref.z + refOffset + coinOffset);
    detector->SetPositionXYZ(ref.x, ref.y, ref.z + refOffset);

    if (owned && !IsUpgradeOwned())
    {
        Approach(priceCoin, rest, dt);
        bool canUpgrade = CanUpgrade();
        ceItem* upgrade = canUpgrade ? FindUpgrade() : nullptr;
        // The arrow still comes when the upgrade costs too much; item and arrow then turn red in
        // place of white and grey.
        bool tooDear = canUpgrade && upgrade && upgrade->GetProperty("Price") > money;
        Approach(upgradeArrow, shop && canUpgrade ? offered : rest, dt);
        if (shop && tooDear)
        {
            FadeHover(model, hovered, 0xFFFF4040u, 0xFF800000u);
            FadeHover(upgradeArrow, hovered, 0xFFFF4040u, 0x80402020u);
        }
        else
        {
            bool seedBox = itemClass == "seed" && level->IsStarted();
            // In a started level a seed box turns reddish when no seed is left to promise, even if
            // the pile still holds seeds claimed by planned flowers.
            bool empty = seedBox && GetAvailableSeeds() <= 0;
            FadeHover(model, hovered, empty ? 0xFFFF4040u : kWhite,
                      empty     ? 0xFF603030u
                      : seedBox ? 0xFF808080u
                                : 0xFFC0C0C0u);
            FadeHover(upgradeArrow, hovered, kWhite, 0x80A0A0A0u);
        }
        SetFrozen(false);
        // Reset whenever the item is shown, so the next withdrawal gets its full fade before it
        // freezes.
        hideTimer = 0;
        return;
    }
    // An item is put up for sale by itself only at the start of its chain and while no later step
    // is owned.
    bool baseItem = !IsUpgradeOwned() && !IsUpgradeOfAnother();
    if (shop && available && baseItem)
    {
        Approach(priceCoin, offered, dt);
        if (GetProperty("Price") <= money)
        {
            FadeHover(model, hovered, kWhite, 0xC0808080u);
            FadeHover(priceCoin, hovered, kWhite, 0x80A0A0A0u);
        }
        else
        {
            FadeHover(model, hovered, 0xFFFF4040u, 0xC0800000u);
            FadeHover(priceCoin, hovered, 0xFFFF4040u, 0x80402020u);
        }
        SetFrozen(false);
        hideTimer = 0;
    }
    else if (shop && available)
    {
        Fade(model, kWithdrawn, 0.5f);
        Withdraw(dt);
        Approach(upgradeArrow, rest, dt);
    }
    else if (!shop && available && level->GetProperty("ShowShopItems") != 0)
    {
        // A later step of a chain is left as it was here, neither shown nor withdrawn.
        if (baseItem)
        {
            Fade(model, 0xC0808080u, 0.5f);
            SetFrozen(false);
            hideTimer = 0;
        }
    }
    else
    {
        Approach(priceCoin, rest, dt);
        Approach(upgradeArrow, rest, dt);
        Fade(priceCoin, kWithdrawn, 0.5f);
        Fade(upgradeArrow, kWithdrawn, 0.5f);
        Fade(model, kWithdrawn, 0.5f);
        Withdraw(dt);
    }
}

// Waits out the half second that the fade to kWithdrawn takes, and freezes the item then; freezing
// at once would cut the fade short. The timer stops at its limit, so the item stays frozen while
// this is called.
void ceItem::Withdraw(float dt)
{
    hideTimer += dt;
    if (hideTimer >= kHideTime)
    {
        hideTimer = kHideTime;
        SetFrozen(true);
    }
}

void ceItem::HideAndCollide(bool available)
{
    cGameWorld* world = GetGameWorld();
    if (detector)
    {
        // In play the container's sphere does not collide: its flower spots stand on its bones and
        // have spheres of their own.
        bool playContainer =
            world && world->GetHud() && world->GetHud()->GetMode() == kHudPlay && itemClass == "container";
        detector->SetCollides(!IsFrozen() && !playContainer);
    }
    for (cAnimatedObject* part : {priceCoin, upgradeArrow})
    {
        if (!part) continue;
        // Coin and arrow are hidden by position, not by a timer: they vanish while easing towards
        // their rest place and show again on the way back.
        if (part->GetPosition().z >= -60)
            part->SetVisible(true);
        else
        {
            // Alpha is put to zero while hidden, so the part fades in from clear when it returns.
            part->SetColor(0x000E0E0Eu);
            part->SetVisible(false);
        }
    }
    if (!available && !IsFrozen()) SetFrozen(true);
}

// ---- the training machines -------------------------------------------------------------------------------

void ceItem::StartSpecial()
{
    // A machine cannot start without its booked bee.
    if (!workerBee) return;
    // Any value above zero marks the training as begun: UpdateTraining starts counting from it,
    // and the bee is no longer one that waits.
    specTimer += 0.01f;
    if (model) model->PlayAnimation(1);
    if (specialObject) specialObject->SetFrozen(false);
    if (specialProp) specialProp->SetFrozen(false);
}

ceBug* ceItem::GetWaitingWorker() const
{
    return specTimer == 0 ? workerBee : nullptr;
}

// Lets go of a bee that was booked but has not begun. During a training the call changes nothing,
// as the machine still needs the bee for its end.
void ceItem::ReleaseWaitingWorker()
{
    if (specTimer == 0) workerBee = nullptr;
}

// Books the best bee for this machine. The choice passes over killed bees and those the machine
// has nothing to give: strong ones at the gym, smart ones at the lab, and ones still sped up at
// the rest place.
void ceItem::SendBee()
{
    if (workerBee) return;
    PlayClassSound();
    ceBug* chosen = nullptr;
    float best = 0;
    const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bee = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        if (!bee || bee->IsKilled() || !IsBeeClass(bee->GetBugClass())) continue;
        if (itemClass == "gym" && bee->GetBugClass() == "bee_strong") continue;
        if (itemClass == "lab" && bee->GetBugClass() == "bee_smart") continue;
        if (itemClass == "rest" && bee->GetProperty("Save_SpeedUpTimer") != 0) continue;
        float score = bee->RateJob(kJobUseItem);
        // The first candidate is taken whatever its score, so zero or a negative rating can still
        // win. On a tie the earlier bee stays.
        if (!chosen || score > best)
        {
            chosen = bee;
            best = score;
        }
    }
    if (!chosen) return;
    chosen->QueueJob(kJobUseItem, this);
    // Booked from here on, before the training begins, so further clicks return at the top. The
    // reload below reads this pointer for the bee's class and must follow it.
    workerBee = chosen;
    if (itemClass == "rest") ReloadRestLook();
    PlaySound("sfx/menu_click", 0.5f, 1.0f);
    if (itemClass == "rest") TellLevel("HINT_ARROW_REST");
}

// Shows the sign over a machine: closing in and growing brighter once a bee is booked, dark under
// the mouse while the machine is free, and hidden during a training.
void ceItem::UpdateIndicator(float dt)
{
    if (!indicatorSprite || IsMenuLevel()) return;
    spriteBobTime += dt;
    cVector3 ref = ReferencePosition();
    // Swings between -5 and -3 once every two seconds.
    float bob = std::sin(kPi * spriteBobTime) - 4;
    cVector3 offset = itemClass == "gym"   ? cVector3(-3, 12, bob)
                      : itemClass == "lab" ? cVector3(-6, 6, bob)
                                           : cVector3(-4.5f, 9, bob);
    indicatorSprite->SetPosition(ref.x + offset.x, ref.y + offset.y, ref.z + offset.z);
    cGameWorld* world = GetGameWorld();
    bool play = world->GetHud() && world->GetHud()->GetMode() == kHudPlay;
    if (workerBee && specTimer == 0)
    {
        spriteFadeTime += dt;
        if (spriteFadeTime > 0.5f) spriteFadeTime = 0.5f;
        // Over half a second alpha climbs from 47 to 255 while the size shrinks from 20 to 10; at
        // 0.25 s they are 151 and 15. The cap on the time keeps alpha within its byte.
        uint32_t alpha = uint32_t(spriteFadeTime * 416 + 47);
        indicatorSprite->SetColor((alpha << 24) | 0xFFFFFFu);
        float size = 20 - 20 * spriteFadeTime;
        indicatorSprite->SetSize(size, size);
        indicatorSprite->SetVisible(true);
    }
    else if (detector && specTimer == 0 && play)
    {
        if (detector->IsHovered())
        {
            indicatorSprite->SetColor(0xC0000000u);
            indicatorSprite->SetSize(10, 10);
            indicatorSprite->SetVisible(true);
        }
        else
            indicatorSprite->SetVisible(false);
        spriteFadeTime = 0;
    }
    else
    {
        spriteFadeTime = 0;
        indicatorSprite->SetVisible(false);
    }
}

// Counts a training from its start to kTrainingTime. A timer at zero means idle or waiting, and
// nothing happens.
void ceItem::UpdateTraining(float dt)
{
    if (specTimer <= 0) return;
    if (!workerBee)
    {
        // the bee left the world inside the machine: the machine stands idle again
        specTimer = 0;
        if (specialObject) specialObject->SetFrozen(true);
        if (specialProp) specialProp->SetFrozen(true);
        return;
    }
    specTimer += dt;
    if (specTimer > kTrainingTime) specTimer = kTrainingTime;
    // True in the one frame that crosses 8 s. With dt 0.05 a step from 7.98 to 8.03 qualifies, and
    // the next, from 8.03 to 8.08, does not, so the reversal is started once.
    if (specTimer > kReverseAt && specTimer - dt <= kReverseAt) model->PlayAnimationReversed(1);
    if (specTimer >= kTrainingTime) EndTraining();
}

// Gives the bee what the class trains, asks the hint box for the matching message and frees the
// machine. It relies on UpdateTraining having checked that the bee is still there.
void ceItem::EndTraining()
{
    ceBug* bee = workerBee;
    const char* hint = nullptr;
    if (itemClass == "gym")
    {
        bee->SetBugClass("bee_strong", true);
        hint = "HINT_BOX_STRONGREADY";
    }
    else if (itemClass == "lab")
    {
        bee->SetBugClass("bee_smart", true);
        hint = "HINT_BOX_SMARTREADY";
    }
    else if (itemClass == "rest")
    {
        // While this lasts, SendBee does not choose the bee for the rest place again.
        bee->SpeedUp(45);
        bee->SetBugClass(bee->GetBugClass(), true);
        hint = "HINT_BOX_SPEEDREADY";
    }
    cGameWorld* world = GetGameWorld();
    if (hint && world && world->GetHud()) world->GetHud()->RequestHintBox(0, hint);
    specTimer = 0;
    // Comes after the change of class, so the bee picks its next job as what it has become.
    bee->NextJobOrGoHome();
    // With the timer at zero and no bee booked, the machine can take the next click.
    workerBee = nullptr;
    model->PlayAnimation(0);
    if (specialObject) specialObject->SetFrozen(true);
    if (specialProp) specialProp->SetFrozen(true);
}
