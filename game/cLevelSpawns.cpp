// Trouble and help on timers: pests entering at their start way-points within the level's limits, weeds
// taking empty flower spots, and power-ups offered at random intervals while a slot is free.
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"

namespace
{
const int kPestLimit = 6;
const int kCrowdedPestLimit = 12; // on the one level that swarms

// The order must match PestKind, whose values index this table, and also the order of the three
// pest weights in autoPests.
const char* const kPestClasses[] = {"bumblebee", "runner", "caterpillar"};

enum PestKind
{
    kBumblebee,
    kRunner,
    kCaterpillar,
    kPestKinds
};
} // namespace

// Gives up without spawning when the level is full, when the kind clashes with a pest already
// present, or when no way-point is marked as a start for it.
void cLevel::SpawnPest(int kind)
{
    cGameWorld* world = GetGameWorld();
    if (!world || kind < 0 || kind >= kPestKinds) return;
    cInterpreter* interpreter = cInterpreter::Get();
    const cNamedList& bugs = interpreter->GetGroup("Bugs")->GetMembers();
    int alive = 0;
    bool caterpillar = false, runner = false;
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        // Bees and killed bugs take no place in the limit; whatever else is in the group counts,
        // whichever class it has.
        if (!bug || bug->IsKilled() || bug->IsBee()) continue;
        alive++;
        cString bugClass = bug->GetBugClass();
        caterpillar = caterpillar || bugClass == "caterpillar";
        runner = runner || bugClass == "runner";
    }
    // With the usual limit of 6, a pest may still enter while five are alive, but not while six
    // are.
    if (alive >= (levelName == "level_4_09" ? kCrowdedPestLimit : kPestLimit)) return;
    // Runners and caterpillars keep each other out; bumblebees may join either.
    if ((kind == kCaterpillar && runner) || (kind == kRunner && caterpillar)) return;

    // Bumblebees enter at way-points whose IsBugStart is 2, the two other kinds at those with 1.
    int startKind = kind == kBumblebee ? 2 : 1;
    const cNamedList& wayPoints = interpreter->GetGroup("WayPoints")->GetMembers();
    cArray<cModule*> starts;
    for (int i = 0; i < wayPoints.GetCount(); i++)
    {
        cModule* point = static_cast<cModule*>(wayPoints[i]);
        if (ToWhole(point->GetProperty("IsBugStart")) == startKind) starts.Add(point);
    }
    if (starts.GetCount() > 0)
    {
        cModule* start = starts[DrawIndex(starts.GetCount())];
        world->SpawnBug(kPestClasses[kind], kPestClasses[kind], 1, start->GetName());
    }
    starts.Clear();
}

void cLevel::SpawnWeed(int count)
{
    if (!GetGameWorld()) return;
    const cNamedList& flowers = cInterpreter::Get()->GetGroup("Flowers")->GetMembers();
    cArray<ceFlower*> empty;
    for (int n = 0; n < count; n++)
    {
        // Gathered afresh for each weed, because the round before may have changed a flower's
        // state.
        empty.Clear();
        for (int i = 0; i < flowers.GetCount(); i++)
        {
            ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i]));
            if (flower && flower->GetState() == ceFlower::Empty) empty.Add(flower);
        }
        // the spot stays empty until the job thread has loaded the weed, so it may be chosen again
        if (empty.GetCount() > 0) empty[DrawIndex(empty.GetCount())]->SetFlowerIndex(ceFlower::kWeed, true);
    }
    empty.Clear();
}

// A timer of 0 means that no interval is running: that call only draws one and returns false.
// Later calls count it down, and the one that uses it up returns true.
bool cLevel::AutoTimerDue(float& timer, float shortest, float longest, float dt)
{
    if (timer == 0)
    {
        timer = DrawUniform(shortest, longest);
        return false;
    }
    timer -= dt;
    if (timer > 0) return false;
    // It must be exactly 0, since a negative rest would count as a running interval and come due
    // again on every call.
    timer = 0;
    return true;
}

// Weights 1, 3 and 0 add up to 4; a draw of 0.5 gives r = 2, which the running sum first passes at
// index 1. The strict comparison keeps a zero weight from being chosen, and if all are zero the
// result is -1.
int cLevel::DrawWeighted(const float* weights, int count)
{
    float sum = 0;
    for (int i = 0; i < count; i++)
        sum += weights[i];
    float r = sum * DrawUniform(0, 1);
    float running = 0;
    for (int i = 0; i < count; i++)
    {
        running += weights[i];
        if (running > r) return i;
    }
    return -1;
}

// The first two values of each array are the shortest and longest interval, and the rest are its
// weights or, for weeds, the count. A longest interval of 0 switches that spawner off.
void cLevel::UpdateAutoSpawns(float dt)
{
    bool slotFree = false;
    for (const char* slot : {"PowerUpType0", "PowerUpType1", "PowerUpType2"})
        slotFree = slotFree || ToWhole(GetProperty(slot)) == kEmptyPowerUp;
    // The timer is tested last, so while all slots are taken it stands still and later goes on
    // from where it was.
    if (autoPowerUp[1] != 0 && slotFree && AutoTimerDue(powerUpTimer, autoPowerUp[0], autoPowerUp[1], dt))
    {
        int kind = DrawWeighted(autoPowerUp + 2, 6);
        if (kind >= 0) InitPowerUp(kind);
    }
    // This timer ignores the pest limit: if SpawnPest refuses, the turn is lost and a new interval
    // begins.
    if (autoPests[1] != 0 && AutoTimerDue(pestTimer, autoPests[0], autoPests[1], dt))
    {
        int kind = DrawWeighted(autoPests + 2, 3);
        if (kind >= 0) SpawnPest(kind);
    }
    if (autoWeed[1] != 0 && AutoTimerDue(weedTimer, autoWeed[0], autoWeed[1], dt))
        SpawnWeed(ToWhole(autoWeed[2]));
}
