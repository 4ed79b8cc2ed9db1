/*
 * Keeps one level's running state, mirrors it in named properties, and chooses places and kinds
 * for bonus spots. The constructor registers the properties; from then on UpdateProperty copies
 * members into them and CommitProperty copies them back, both by the ids of PropertyId. Reset
 * takes the level back to its loading condition and empties the lists it owns except the tutorial
 * events, which only the destructor deletes. PlaceBonusSpots draws a seed kind and then a flower
 * for each spot, and all these draws share the level's one random generator, seeded from the tick
 * count.
 */
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundChannel.h"
#include "platform/time.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceFlower.h"

namespace
{
// Several ids are the first of a run that is reached by adding an index: 14 to 17 for the
// completion levels, 21 to 25 for the statistics, 26 to 28 for the power-up types, 29 to 40 for
// their parts, and from 50 for the seeds. An id placed inside a run would answer for two
// properties.
enum PropertyId
{
    kWorld = 1,
    kNameText = 2,
    kDescription = 3,
    kMusic = 4,
    kOriginalName = 5,
    kType = 6,
    kMapX = 7,
    kMapY = 8,
    kDayTime = 9,
    kMoneyGoal = 10,
    kMoneyExpert = 11,
    kSpecialTaskParam = 12,
    kTutorialLevel = 13,
    kCompletionPlanting = 14,
    kCompletionWatering = 15,
    kCompletionHoney = 16,
    kCompletionPowerUp = 17,
    kLevelMoney = 18,
    kIsTimerStarted = 19,
    kShowShopItems = 20,
    kStatAllOrders = 21,
    kPowerUpType0 = 26,
    kPowerUpFound00 = 29,
    kOrderBonus = 41,
    kTimeBonus = 42,
    kThunderTimer = 43,
    kRainTimer = 44,
    kOrderWaitMin = 45,
    kOrderWaitMax = 46,
    kOrderTimer = 47,
    kOrderTimeOut = 48,
    kOrderTimeOutMax = 49,
    kSeedAvailable0 = 50,
    kPowerUpTimer = 58,
    kPestTimer = 59,
    kWeedTimer = 60,
};

// The order is fixed by the ids: entry i is registered as kStatAllOrders + i, so "Stat_MixMoney"
// at index 4 gets 25. A sixth name would run into kPowerUpType0.
const char* const kStatNames[] = {"Stat_AllOrders", "Stat_CompletedOrders", "Stat_OrderMoney", "Stat_MixMade",
                                  "Stat_MixMoney"};
// Entry i goes with id kCompletionPlanting + i, and Reset walks the same table to zero the values.
const char* const kCompletionNames[] = {"CompletionLevel_Planting", "CompletionLevel_WateringThrowing",
                                        "CompletionLevel_Honey", "CompletionLevel_PowerUp"};

// the float member behind a property id, or null for ids whose stored value is their only storage
float* FloatMember(cLevel* level, int id)
{
    // UpdateProperty and CommitProperty both find the member here, so a new float needs one case
    // to work in both directions. The address points into the level itself and is good only as
    // long as the level lives.
    switch (id)
    {
    case kDayTime:
        return &level->dayTime;
    case kThunderTimer:
        return &level->thunderTimer;
    case kRainTimer:
        return &level->rainTimer;
    case kOrderWaitMin:
        return &level->orderWaitMin;
    case kOrderWaitMax:
        return &level->orderWaitMax;
    case kOrderTimer:
        return &level->orderTimer;
    case kOrderTimeOut:
        return &level->orderTimeOut;
    case kOrderTimeOutMax:
        return &level->orderTimeOutMax;
    case kPowerUpTimer:
        return &level->powerUpTimer;
    case kPestTimer:
        return &level->pestTimer;
    case kWeedTimer:
        return &level->weedTimer;
    default:
        return nullptr;
    }
}

template <class T> void DeleteAllOf(cArray<T*>& list)
{
    // from the last element, as the level empties its lists
    for (int i = list.GetCount() - 1; i >= 0; i--)
        delete list[i];
    // The elements are already deleted, so the list must be emptied at once; otherwise a second
    // call, as when the destructor follows a Reset, would delete them again.
    list.Clear();
}
} // namespace

cLevelLight cLevelLight::Defaults()
{
    return {0xFFFFFFFFu, 0xFFFFFFFFu, 0x20242424u, 0.7f, 0.0f, 1000.0f, 60.0f, 0.0f, 30.0f};
}

cLevelLight cLevelLight::RainDefaults()
{
    return {0xFFFFFFFFu, 0xFF303428u, 0x20202020u, 0.4f, 0.0f, 200.0f, 60.0f, 0.0f, 240.0f};
}

// Current and target light start out equal. typeProperty stays null until RegisterProperties has
// run, so HasType must not be called before that.
cLevel::cLevel()
    : random(0), currentLight(cLevelLight::Defaults()), targetLight(cLevelLight::Defaults()),
      rainLight(cLevelLight::RainDefaults()), rainChannel(nullptr), lightTime(0), lightDuration(0),
      skipTime(0), hintTimer(0), waitTimer(0), hintInterval(20), menuMode(false), started(false),
      resumed(false), loading(true), timerStarted(false), dayTime(0), waitState(kWaitNone), orderBonus(0),
      timeBonus(0), thunderTimer(0), rainTimer(0), orderWaitMin(0), orderWaitMax(0), orderTimer(0),
      orderTimeOut(0), orderTimeOutMax(0), powerUpTimer(0), pestTimer(0), weedTimer(0),
      tutorialArrow(nullptr), tutorialDelay(0), typeProperty(nullptr)
{
    for (bool& available : seedAvailable)
        available = false;
    for (float& v : autoPowerUp)
        v = 0;
    for (float& v : autoPests)
        v = 0;
    for (float& v : autoWeed)
        v = 0;
    // Set ahead of the registration check below, which asks the interpreter about this very type.
    type = "LEVEL";
    cSearchable::SetName("Level");
    cInterpreter* interpreter = cInterpreter::Get();
    // The commands belong to the type and not to the single level, so only the first level made
    // while an interpreter exists registers them.
    if (interpreter && !interpreter->IsTypeRegistered(type)) RegisterCommands();
    RegisterProperties();
    random.seed = GetTickCount();
}

cLevel::~cLevel()
{
    Reset(); // empties every list the level owns but the tutorial's record
    DeleteAllOf(tutorialEvents);
    tutorialArrowText = cString();
    lastHintText = cString();
    levelName = cString();
}

void cLevel::ClearQueue()
{
    DeleteAllOf(scriptQueue);
}

void cLevel::RegisterProperties()
{
    RegisterStringProperty("World", kWorld, "", 0);
    RegisterStringProperty("NameText", kNameText, "", 0);
    RegisterStringProperty("Description", kDescription, "", 0);
    RegisterStringProperty("Type", kType, "", 0);
    // Kept so that HasType can read the text without a search by name; it has to follow the
    // registration of "Type".
    typeProperty = FindProperty("Type");
    RegisterProperty("DayTime", kDayTime, 0.0f, 0);
    RegisterProperty("MoneyGoal", kMoneyGoal, 0.0f, 0);
    RegisterProperty("MoneyExpert", kMoneyExpert, 0.0f, 0);
    RegisterProperty("SpecialTaskParam", kSpecialTaskParam, 0.0f, 0);
    RegisterProperty("TutorialLevel", kTutorialLevel, 0.0f, 0);
    for (int i = 0; i < 4; i++)
        RegisterProperty(kCompletionNames[i], kCompletionPlanting + i, 0.0f, 0);
    RegisterProperty("MapX", kMapX, 0.0f, 0);
    RegisterProperty("MapY", kMapY, 0.0f, 0);
    RegisterStringProperty("Music", kMusic, "", 0);
    RegisterStringProperty("OriginalName", kOriginalName, "", 0);
    RegisterProperty("LevelMoney", kLevelMoney, 0.0f, 0);
    RegisterProperty("IsTimerStarted", kIsTimerStarted, 0.0f, 0);
    RegisterProperty("ShowShopItems", kShowShopItems, 0.0f, 0);
    for (int i = 0; i < 5; i++)
        RegisterProperty(kStatNames[i], kStatAllOrders + i, 0.0f, 0);
    // Four parts per slot, numbered through: "PowerUpFound21" is slot 2, part 1, and gets 29 + 4 *
    // 2 + 1 = 38.
    for (int slot = 0; slot < 3; slot++)
        for (int part = 0; part < 4; part++)
            RegisterProperty(cString("PowerUpFound") + cString::FromInt(slot, 1) + cString::FromInt(part, 1),
                             kPowerUpFound00 + 4 * slot + part, 0.0f, 0);
    for (int slot = 0; slot < 3; slot++)
        RegisterProperty(cString("PowerUpType") + cString::FromInt(slot, 1), kPowerUpType0 + slot, 0.0f, 0);
    // The "Save_" properties from here on each have a member behind them, which UpdateProperty and
    // CommitProperty keep in step.
    RegisterProperty("Save_OrderBonus", kOrderBonus, 0.0f, 0);
    RegisterProperty("Save_TimeBonus", kTimeBonus, 0.0f, 0);
    RegisterProperty("Save_ThunderTimer", kThunderTimer, 0.0f, 0);
    RegisterProperty("Save_RainTimer", kRainTimer, 0.0f, 0);
    RegisterProperty("Save_OrderWaitMin", kOrderWaitMin, 0.0f, 0);
    RegisterProperty("Save_OrderWaitMax", kOrderWaitMax, 0.0f, 0);
    RegisterProperty("Save_OrderTimer", kOrderTimer, 0.0f, 0);
    RegisterProperty("Save_OrderTimeOut", kOrderTimeOut, 0.0f, 0);
    RegisterProperty("Save_OrderTimeOutMax", kOrderTimeOutMax, 0.0f, 0);
    for (int kind = 0; kind < kSeedKinds; kind++)
        RegisterProperty(cString("Save_SeedAvailable") + cString::FromInt(kind, 1), kSeedAvailable0 + kind,
                         0.0f, 0);
    RegisterProperty("Save_PowerUpTimer", kPowerUpTimer, 0.0f, 0);
    RegisterProperty("Save_PestTimer", kPestTimer, 0.0f, 0);
    RegisterProperty("Save_WeedTimer", kWeedTimer, 0.0f, 0);
}

bool cLevel::HasType(const char* levelType) const
{
    // "Type" is a plain text property: no member writes it, so it needs no update before it is read (the
    // jars and flowers ask in every step)
    return typeProperty->GetText() == levelType;
}

void cLevel::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    // Ids outside the level's own range belong to the base class, which handles them itself.
    if (id < 1 || id > kLastProperty)
    {
        cModule::UpdateProperty(property);
        return;
    }
    // An id that matches no branch, such as kMusic or kMoneyGoal, is left alone: its property
    // already holds the only copy of the value.
    if (float* member = FloatMember(this, id))
        property->SetValue(*member, 0);
    else if (id == kIsTimerStarted)
        property->SetValue(timerStarted ? 1.0f : 0.0f, 0);
    else if (id == kOrderBonus)
        property->SetValue(float(orderBonus), 0);
    else if (id == kTimeBonus)
        property->SetValue(float(timeBonus), 0);
    else if (id >= kSeedAvailable0 && id < kSeedAvailable0 + kSeedKinds)
        property->SetValue(seedAvailable[id - kSeedAvailable0] ? 1.0f : 0.0f, 0);
}

// The reverse of UpdateProperty, with the same ids. Flags count any value but 0 as true, and the
// two bonuses are turned into whole numbers.
void cLevel::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    if (id < 1 || id > kLastProperty)
    {
        cModule::CommitProperty(property);
        return;
    }
    float value = property->GetValue(0); // a property without values counts as 0
    if (float* member = FloatMember(this, id))
        *member = value;
    else if (id == kIsTimerStarted)
        timerStarted = value != 0.0f;
    else if (id == kOrderBonus)
        orderBonus = ToWhole(value);
    else if (id == kTimeBonus)
        timeBonus = ToWhole(value);
    else if (id >= kSeedAvailable0 && id < kSeedAvailable0 + kSeedKinds)
        seedAvailable[id - kSeedAvailable0] = value != 0.0f;
}

// Descriptive texts such as "World", "Music" and "Type" keep their values. The destructor relies
// on this method to free the lists, so a new owned list has to be emptied here or there.
void cLevel::Reset()
{
    random.seed = GetTickCount();
    dayTime = 0;
    skipTime = 0;
    started = false;
    loading = true;
    timerStarted = false;

    if (rainChannel)
    {
        // Stopped before the pointer is dropped, since afterwards the level has no way to reach
        // the channel and the rain would play on.
        rainChannel->Stop(); // silenced, stopped, rewound and no longer playing
        rainChannel = nullptr;
    }

    for (bool& available : seedAvailable)
        available = false;
    rainTimer = thunderTimer = 0;
    for (float& v : autoPowerUp)
        v = 0;
    for (float& v : autoPests)
        v = 0;
    for (float& v : autoWeed)
        v = 0;
    powerUpTimer = pestTimer = weedTimer = 0;
    timeBonus = orderBonus = 0;
    levelName = cString();
    tutorialArrow = nullptr; // the arrow itself is the world's

    SetProperty("ShowShopItems", 0);
    for (const char* stat : kStatNames)
        SetProperty(stat, 0);
    SetProperty("TutorialLevel", 0);
    SetProperty("IsTimerStarted", 0);
    for (const char* completion : kCompletionNames)
        SetProperty(completion, 0);
    for (int slot = 0; slot < 3; slot++)
        for (int part = 0; part < 4; part++)
            SetProperty(cString("PowerUpFound") + cString::FromInt(slot, 1) + cString::FromInt(part, 1), 0);
    // An empty slot is marked by kEmptyPowerUp, so these are not zeroed like the found parts
    // above.
    for (int slot = 0; slot < 3; slot++)
        SetProperty(cString("PowerUpType") + cString::FromInt(slot, 1), float(kEmptyPowerUp));

    DeleteAllOf(orderGroups);
    DeleteAllOf(unlockAfter);
    ClearQueue();
    hints.DeleteAll();

    waitTimer = 0;
    lastHintText = cString();
    hintTimer = 0;
    menuMode = false;
    waitState = kWaitNone;
    hintInterval = 20;
    lightTime = lightDuration = 0;
    orderWaitMin = orderWaitMax = orderTimer = orderTimeOut = orderTimeOutMax = 0;
    tutorialArrowText = cString();
    resumed = false;
}

void cLevel::StartSkip()
{
    // A skip time other than 0 means that a skip is under way, so a second request neither fades
    // again nor restarts it. A started level cannot be skipped.
    if (skipTime != 0.0f || started) return;
    cGameWorld* world = GetGameWorld();
    if (world && world->GetHud()) world->GetHud()->FadeScreen(0xFF000000u, 1.0f);
    // The small step makes the time differ from 0, which marks the skip as begun even when there
    // was no HUD to fade.
    skipTime += 0.01f;
}

// The bonus shrinks in proportion to the time left and is cut to a whole number: a bonus of 50
// with 30 of 120 left gives 12.5, so 12. With no time limit set it is 0, which also avoids
// dividing by zero.
int cLevel::GetCurrentTimeBonus() const
{
    if (orderTimeOutMax == 0.0f) return 0;
    return int(float(timeBonus) * orderTimeOut / orderTimeOutMax);
}

// For n below 2 nothing is drawn and the random sequence does not advance. The 0 returned for an
// empty list is no valid index, so callers check the count first.
int cLevel::DrawIndex(int n)
{
    return n >= 2 ? random.IntBelow(n) : 0;
}

int cLevel::DrawSeedKind()
{
    // The number of available kinds to pass over before one is taken. The walk goes round the
    // kinds as often as needed: with only 0 and 3 available and a count of 2, it passes 0 and 3,
    // comes round to 0 and returns it.
    int count = int(random.Float(8.0f));
    int kind = 0;
    // The limit of 64 steps ends the walk when no kind is available. With eight kinds it makes
    // eight rounds, just enough for a count of 7 when a single kind is available.
    for (int step = 0; step < 64 && count >= 0; step++)
    {
        kind = step % kSeedKinds;
        if (seedAvailable[kind]) count--;
    }
    // With nothing available the walk ends on a kind that is not, and kind 1 is returned although
    // it is not available either.
    return seedAvailable[kind] ? kind : 1;
}

// Returns null without an interpreter or when no flower qualifies. Every candidate of the pass
// that succeeded has the same chance.
ceFlower* cLevel::DrawBonusFlower()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter) return nullptr;
    const cNamedList& members = interpreter->GetGroup("Flowers")->GetMembers();
    cArray<ceFlower*> places;
    // The second pass runs only if the first found nothing, so growing flowers are used only when
    // no empty or withered place is left.
    for (int pass = 0; pass < 2 && places.GetCount() == 0; pass++)
        for (int i = 0; i < members.GetCount(); i++)
        {
            // Group members that are not flowers give null here and are passed over.
            ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(members[i]));
            if (!flower || flower->instantIndex != -1) continue;
            int state = flower->GetState();
            // the first pass takes empty and withered places only, the second any without a spot
            if (pass == 0 && state != ceFlower::Empty && state != ceFlower::Withered) continue;
            places.Add(flower);
        }
    ceFlower* chosen = places.GetCount() > 0 ? places[DrawIndex(places.GetCount())] : nullptr;
    places.Clear();
    return chosen;
}

// Returns the number of spots really placed, which is below count when flowers run out. A kind of
// -1 means a drawn one for each spot.
int cLevel::PlaceBonusSpots(int count, bool announce, int kind)
{
    int placed = 0;
    for (int i = 0; i < count; i++)
    {
        // Drawing it regardless leaves the generator in the same state for the flower draw that
        // follows, whether or not a kind was given.
        int k = DrawSeedKind(); // drawn even when the kind is given
        if (kind != -1) k = kind;
        ceFlower* flower = DrawBonusFlower();
        // Only this round is lost; the candidates are gathered anew in the next.
        if (!flower) continue;
        // a growing or withered flower keeps its own kind
        if (flower->GetState() != ceFlower::Empty && flower->GetFlowerIndex() != ceFlower::kWeed)
            k = flower->GetFlowerIndex();
        flower->ShowBonusSpot(k, announce);
        placed++;
    }
    return placed;
}
