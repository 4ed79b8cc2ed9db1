// The flower's life cycle from planting to withering.
#include "world/ceFlower.h"

#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "platform/time.h"
#include "scene/cAnimatedObject.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceItem.h"
#include "world/ceLight.h"
#include "world/ceMouseDetectorSphere.h"

namespace
{
const float kPi = 3.14159265f;
const int kCactus = 6;
const int kRose = 7;
// Ranges are kept squared to be compared with DistanceSquared: 35 units become 1225.
const float kCactusAim = 35 * 35; // the nearest pest must be this near
// Wider than the aim: once one pest is within 35 units, all its targets within 45 are shot at.
const float kCactusReach = 45 * 45;
const float kRoseReach = 50 * 50;

cVector3 Plus(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

const cNamedList& Members(const char* group)
{
    return cInterpreter::Get()->GetGroup(group)->GetMembers();
}

// the timer falls by the step; true when it has reached 0 or gone below
bool Fall(float& timer, float amount)
{
    timer -= amount;
    return timer <= 0;
}
} // namespace

void ceFlower::UpdateLife(float dt)
{
    cLevel* level = GetCurrentLevel();
    // Rain triples the pace of pauses and growth, so a step of 0.02 counts as 0.06, while water
    // deadlines still fall by dt. The stages below recognise rain by pace differing from dt.
    float pace = level && level->IsRaining() ? 3 * dt : dt;
    switch (state)
    {
    case Growing:
        UpdateGrowing(dt, pace);
        break;
    case Budding:
        UpdateBudding(dt, pace);
        break;
    case Blooming:
        UpdateBlooming(dt);
        break;
    case Drooping:
        UpdateDrooping(dt, pace);
        break;
    default:
        break; // an empty, planned or withered spot waits for the player
    }
}

// Three phases, chosen by the counters: compost while compostLeft is not 0, then water while
// wateringsLeft is not 0, then growTimer runs down to the bud. A bee's delivery, not this method,
// ends the compost phase.
void ceFlower::UpdateGrowing(float dt, float pace)
{
    bool raining = pace != dt;
    if (compostLeft != 0)
    {
        if (waterMidTimer == 0) return; // waiting for compost
        if (Fall(waterMidTimer, pace))
        {
            waterMidTimer = 0;
            PlaySound("sfx/gui_click", 0.7f, 0.4f);
        }
    }
    else if (wateringsLeft != 0)
    {
        // A plant lost in this stage leaves an empty spot, whereas the later stages leave a
        // withered plant to be cleared away.
        if (CountWaterTimers(dt, pace, raining))
        {
            // the seed is lost: the spot is empty again, and the bee is not told
            waterTimer = waterTimerMax = growTimer = 0;
            wateringsLeft = compostLeft = 0;
            hideTimers[0] = 0;
            state = Empty;
            workerBee = nullptr;
            DryOut(Growing);
        }
    }
    else
    {
        if (growTimer != 0) growTimer -= pace;
        if (growTimer <= 0)
        {
            growTimer = 0;
            state = Budding;
            if (models[Budding - 1]) models[Budding - 1]->PlayAnimation(0);
            // The bud starts with its own round of waterings. waterTimerMax is set along with the
            // deadline because NeedsWater demands that both are not 0.
            wateringsLeft = WholeDefinition("RewaterNeed");
            waterMidTimer = Definition("WaterMidTime");
            waterTimer = waterTimerMax = Definition("WaterTime");
            // a kind of no blooms would bloom for ever: its counter never comes back to 0
            int bloomings = WholeDefinition("Bloomings");
            bloomingsLeft = bloomings > 0 ? bloomings : 1;
        }
    }
}

void ceFlower::UpdateBudding(float dt, float pace)
{
    bool raining = pace != dt;
    // Checked before the timers, so a fully watered bud opens without sitting through another
    // pause.
    if (wateringsLeft == 0)
    {
        Bloom();
        return;
    }
    if (CountWaterTimers(dt, pace, raining || IsWeed())) // the weed waters itself
    {
        // Wither has already changed the state when the text is shown, so the stage is passed to
        // DryOut by hand.
        Wither(1.0f);
        DryOut(Budding);
    }
}

// At most one of the two timers moves in a call. With a pause of 0.05 and steps of 0.02, the first
// three calls use up the pause and the fourth is the first to touch the deadline.
bool ceFlower::CountWaterTimers(float dt, float pace, bool watered)
{
    if (waterMidTimer != 0)
    {
        if (Fall(waterMidTimer, pace))
        {
            // Clamped to exactly 0, because NeedsWater and NeedsCompost test for equality with 0.
            waterMidTimer = 0;
            if (waterTimer != 0 && !IsWeed()) PlaySound("sfx/item_flower_needwater", 0.5f, 0.5f);
        }
        return false;
    }
    // A deadline of 0 means that none is running, not that it has run out.
    if (waterTimer == 0) return false;
    waterTimer -= dt;
    // Watering comes before the deadline is read, so the result depends on what ApplyWater leaves
    // in waterTimer.
    if (watered) ApplyWater();
    return waterTimer <= 0;
}

// The bloom is counted at its start. With Bloomings 2 the counter goes to 1, the plant droops and
// is watered, the counter goes to 0, and the next droop is the last.
void ceFlower::Bloom()
{
    bloomingsLeft--;
    state = Blooming;
    // A cactus or rose cannot shoot in the first three seconds of a bloom.
    reloadTimer = 3.0f;
    if (models[Blooming - 1]) models[Blooming - 1]->PlayAnimation(0);
    nectarMidTimer = Definition("NectarMidTime");
    nectarsLeft = WholeDefinition("Nectars");
}

// Clears the timers and counters so that a withered plant asks for neither water nor compost. The
// bee is let go here without being told.
void ceFlower::Wither(float animationSpeed)
{
    waterTimer = waterTimerMax = growTimer = 0;
    wateringsLeft = compostLeft = 0;
    state = Withered;
    workerBee = nullptr;
    if (cAnimatedObject* withered = models[Withered - 1])
    {
        withered->SetAnimationSpeed(0, animationSpeed);
        withered->PlayAnimation(0);
    }
}

// A bloom alternates between a pause and a drop until nectarsLeft is 0, then droops. Shooting is
// handled first, so a waiting drop does not stop it.
void ceFlower::UpdateBlooming(float dt)
{
    if (flowerIndex == kCactus || flowerIndex == kRose)
    {
        reloadTimer -= dt;
        if (reloadTimer <= 0) Shoot();
    }
    if (nectar) return; // a drop waits for a bee
    if (nectarMidTimer != 0)
    {
        // The old value is kept to find the frame that crosses a mark. The weed starts its
        // animation at 3.5 seconds left and fires at 2.5, one second later; a NectarMidTime of 3.5
        // or less skips the first mark.
        float before = nectarMidTimer;
        nectarMidTimer -= dt;
        if (nectarMidTimer < 0) nectarMidTimer = 0;
        if (IsWeed() && removalProgress == 0)
        {
            if (before > 3.5f && nectarMidTimer <= 3.5f)
            {
                if (models[Blooming - 1]) models[Blooming - 1]->PlayAnimation(1);
                PlaySound("sfx/item_flower_weed", 1, 1);
            }
            if (before > 2.5f && nectarMidTimer <= 2.5f) MakeWeedProjectile();
        }
        return;
    }
    // The weed makes no nectar, so it droops after a single pause whatever its nectarsLeft.
    if (nectarsLeft != 0 && !IsWeed())
    {
        MakeNectar();
        return;
    }
    state = Drooping;
    for (int i : {Drooping - 1, Withered - 1})
        if (models[i]) models[i]->PlayAnimation(0);
    // Set even after the last bloom, when no watering can bring another: UpdateDrooping needs a
    // waterTimer other than 0 to let the plant wither.
    wateringsLeft = WholeDefinition("RewaterNeed");
    waterMidTimer = Definition("WaterMidTime");
    waterTimer = waterTimerMax = Definition("WaterTime");
}

// Serves two cases. With blooms left, the plant waits for water and blooms again or dries out.
// With none left, it only sits out the pause, then withers and gives its seeds.
void ceFlower::UpdateDrooping(float dt, float pace)
{
    bool raining = pace != dt;
    if (wateringsLeft == 0 && bloomingsLeft != 0)
    {
        Bloom();
        return;
    }
    if (waterMidTimer != 0)
    {
        waterMidTimer -= pace;
        if (waterMidTimer < 0)
        {
            waterMidTimer = 0;
            // The higher pitch marks the last droop, which is not a call for water.
            if (waterTimer != 0 && !IsWeed())
                PlaySound("sfx/item_flower_needwater", 0.5f, bloomingsLeft != 0 ? 0.5f : 1.2f);
        }
        return;
    }
    if (waterTimer == 0) return;
    waterTimer -= dt;
    if (raining) ApplyWater();
    // Without blooms left the deadline is not waited for: the first step after the pause falls
    // through to withering.
    if (waterTimer > 0 && bloomingsLeft != 0) return;
    // Blooms still to come mean the plant died of thirst; none mean it lived out its life and
    // leaves seeds.
    bool driedOut = bloomingsLeft != 0;
    Wither(10.0f);
    if (driedOut)
        DryOut(Drooping);
    else
        EndOfLife();
}

// Tells the player only; the callers have already changed the state. The hint is skipped while the
// hint box is busy, but the text and the sound are not.
void ceFlower::DryOut(int stage)
{
    cGameWorld* world = GetGameWorld();
    cGameInterface* hud = world ? world->GetHud() : nullptr;
    if (hud && !hud->IsHintBoxBusy()) hud->RequestHintBox(3, "HINT_BOX_DRYED");
    ShowFlowerText("GUI_DRYEDOUT", cVector3(0, 0, -7), stage == Budding ? 0x90800000u : 0x90FF0000u,
                   0xCFFF8080u, cVector3(0, 0, 1));
    PlaySound("sfx/item_flower_fail", 1, 1);
}

void ceFlower::EndOfLife()
{
    random = cRandom(GetTickCount());
    int due = 1;
    // The chance is a percentage: with 25, rolls of 0 to 24 give a second seed.
    if (random.IntBelow(100) < WholeDefinition("ExtraSeedChance"))
    {
        due = 2;
        ShowFlowerText("GUI_EXTRASEED", cVector3(0, 0, -5), 0x9080C0FFu, 0xCFFFFFFFu, cVector3(0, 0, -2));
    }
    if (IsWeed()) return; // the roll and its text all the same, but no seed
    PlaySound("sfx/item_flower_wither", 1, 1);
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    for (int i = 0; i < due; i++)
    {
        ceCollectible* seed = dynamic_cast<ceCollectible*>(world->SpawnEntity("seed_dropped", "COLLECTIBLE"));
        if (!seed) return;
        seed->SetClassID(ceCollectible::kSeed);
        seed->SetSubIndex(flowerIndex);
        // The plant is already Withered, but the seed leaves from the node of the drooping model,
        // or from the flower's own position if there is none.
        cBody* node = FindModelNode(Drooping - 1, "nektar", "nectar");
        cVector3 from = node ? node->GetWorldPosition() : GetBodyPosition();
        seed->SetPosition(from);
        Flash(from, 0xFFFFFFFFu, 2, 10, 1);
        float a = random.FloatRange(-10, 10);
        float b = random.FloatRange(-10, 10);
        // The aim is a random point up to 10 units away along x and y, and the seed goes to the
        // seed place nearest to it. Two seeds can thus land in different places.
        cVector3 aim = Plus(from, cVector3(a, b, 0));
        cBody* place = nullptr;
        float best = 0;
        const cNamedList& points = Members("WayPoints");
        for (int j = 0; j < points.GetCount(); j++)
        {
            cBody* point = dynamic_cast<cBody*>(static_cast<cModule*>(points[j]));
            if (!point || point->GetProperty("IsSeedPlace") == 0) continue;
            float d = point->GetPosition().DistanceSquared(aim);
            if (!place || d < best)
            {
                place = point;
                best = d;
            }
        }
        // Without a seed place the seed stays where it appeared and can still be clicked.
        // Otherwise it lands up to 3 units from the place along x and y, and one unit above it.
        if (place)
        {
            float d = random.Float(6) - 3;
            float c = random.Float(6) - 3;
            seed->Launch(from, Plus(place->GetPosition(), cVector3(c, d, -1)), nullptr, 1.5f,
                         ceCollectible::kArc);
        }
        seed->SetClickable(true);
    }
}

// First looks for the nearest target in range, then fires. Each way out sets reloadTimer anew,
// otherwise UpdateBlooming would call this again in the next frame.
void ceFlower::Shoot()
{
    cGameWorld* world = GetGameWorld();
    const cNamedList& bugs = Members("Bugs");
    cVector3 here = GetBodyPosition();
    bool cactus = flowerIndex == kCactus;
    ceBug* nearest = nullptr;
    float best = 0;
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        if (!bug || bug->IsKilled()) continue;
        cString bugClass = bug->GetBugClass();
        bool target = cactus ? bugClass == "caterpillar" || bugClass == "runner"
                             : bugClass == "bumblebee" && !bug->shotPending; // a spike is on its way to it
        if (!target) continue;
        float d = bug->GetBodyPosition().DistanceSquared(here);
        if (d < (cactus ? kCactusAim : kRoseReach) && (!nearest || d < best))
        {
            nearest = bug;
            best = d;
        }
    }
    if (!nearest)
    {
        // Nothing in range: look again in half a second instead of scanning the bugs in every
        // frame.
        reloadTimer = 0.5f;
        return;
    }
    cAnimatedObject* blooming = models[Blooming - 1];
    // A spike that cannot be spawned is left out silently; the animation, sound and reload go
    // ahead all the same.
    auto fire = [&](ceBug* bug, const cVector3& from, const char* name, int kind)
    {
        ceCollectible* spike =
            world ? dynamic_cast<ceCollectible*>(world->SpawnEntity(name, "COLLECTIBLE")) : nullptr;
        if (!spike) return;
        spike->SetClassID(ceCollectible::kSpike);
        spike->SetSubIndex(kind);
        spike->SetPosition(from);
        spike->Launch(from, bug->GetBodyPosition(), bug, 1.0f, ceCollectible::kStraight);
    };
    // For the cactus the nearest pest only decides whether to fire. Pests at 30 and 40 units each
    // get a spike, but one at 40 alone gets none.
    if (cactus)
    {
        for (int i = 0; i < bugs.GetCount(); i++)
        {
            ceBug* bug = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
            if (!bug || bug->IsKilled()) continue;
            cString bugClass = bug->GetBugClass();
            if (bugClass != "caterpillar" && bugClass != "runner") continue;
            if (bug->GetBodyPosition().DistanceSquared(here) >= kCactusReach) continue;
            // the spike leaves from the shooting node nearest to its pest
            cVector3 from = here;
            float fromDistance = 0;
            bool found = false;
            for (const char* node : {"shoot_01", "shoot_02", "shoot_03", "shoot_04"})
            {
                cBody* point = FindModelNode(Blooming - 1, node);
                if (!point) continue;
                float d = point->GetWorldPosition().DistanceSquared(bug->GetBodyPosition());
                if (!found || d < fromDistance)
                {
                    from = point->GetWorldPosition();
                    fromDistance = d;
                    found = true;
                }
            }
            fire(bug, from, "cactus_projectile", 0);
        }
        if (blooming) blooming->PlayAnimation(0);
        reloadTimer = 2.0f;
        PlaySound("sfx/item_flower_cactus", 1, 1);
        return;
    }
    // Marked before the spikes are spawned, so that no rose picks this pest again while the mark
    // stands.
    nearest->shotPending = true;
    // One spike for each of the two nodes the model has, so the pest may get two.
    for (const char* node : {"shoot", "shoot1"})
        if (cBody* point = FindModelNode(Blooming - 1, node))
            fire(nearest, point->GetWorldPosition(), "rose_projectile", 1);
    if (blooming) blooming->PlayAnimation(1);
    PlaySound("sfx/item_flower_cactus", 1, 1);
    reloadTimer = 2.5f;
}

void ceFlower::MakeNectar()
{
    cGameWorld* world = GetGameWorld();
    // Counted before the spawn, so a drop that fails to appear is used up and the bloom still
    // comes to its end.
    nectarsLeft--;
    // While this is set, UpdateBlooming returns early: no second drop is made and the plant does
    // not droop.
    nectar = world ? dynamic_cast<ceCollectible*>(world->SpawnEntity("nectar", "COLLECTIBLE")) : nullptr;
    if (models[Blooming - 1]) models[Blooming - 1]->PlayAnimation(0);
    if (!nectar) return;
    nectar->SetClassID(ceCollectible::kNectar);
    nectar->SetSubIndex(flowerIndex);
    cBody* node = FindModelNode(Blooming - 1, "nektar", "nectar");
    cVector3 at = node ? Plus(node->GetWorldPosition(), cVector3(0, 0, -1)) : GetBodyPosition();
    nectar->SetPosition(at);
    Flash(at, 0xFFFFC040u, 2, 10, 1.5f);
    PlaySound("sfx/item_flower_nectar", 1, 1);
}

void ceFlower::MakeWeedProjectile()
{
    nectarsLeft--;
    cGameWorld* world = GetGameWorld();
    ceCollectible* shot =
        world ? dynamic_cast<ceCollectible*>(world->SpawnEntity("weed_projectile", "COLLECTIBLE")) : nullptr;
    if (!shot) return;
    shot->SetClassID(ceCollectible::kWeedProjectile);
    shot->SetSubIndex(0);
    cBody* node = FindModelNode(Blooming - 1, "null_nectar");
    cVector3 at = node ? node->GetWorldPosition() : GetBodyPosition();
    shot->SetPosition(at);
    Flash(at, 0xFFCF00FFu, 3, 14, 1.5f); // the projectile finds its bee itself
}

void ceFlower::PlaySound(const char* name, float volume, float frequency) const
{
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(name, volume, 0, frequency, false);
}

// One light serves all flashes and is moved to each new place. Without a world or that light
// nothing happens.
void ceFlower::Flash(const cVector3& where, uint32_t colour, float intensity, float radius,
                     float seconds) const
{
    cGameWorld* world = GetGameWorld();
    ceLight* light = world ? dynamic_cast<ceLight*>(world->FindEntity("ProjectileLight")) : nullptr;
    if (!light) return;
    light->SetPosition(where);
    light->Flash(1, colour, intensity, radius, seconds);
}

// model is an index into models, one less than the state. The second name is tried only when the
// first finds no body. The result is null when the model or both nodes are missing, so callers
// need a position to fall back on.
cBody* ceFlower::FindModelNode(int model, const char* node, const char* second) const
{
    cAnimatedObject* holder = models[model];
    if (!holder) return nullptr;
    cBody* point = dynamic_cast<cBody*>(holder->FindInTree(node));
    if (!point && second) point = dynamic_cast<cBody*>(holder->FindInTree(second));
    return point;
}

// Needs come before the state, compost before water, so a budding plant short of water reads as
// needing water and not as growing. With a bee assigned, a second line tells what it is coming
// for.
cString ceFlower::GetStateText() const
{
    auto lines = [](const char* first, const char* second)
    { return second ? GetText(first) + "\n" + GetText(second) : GetText(first); };
    bool bee = workerBee != nullptr;
    if (waterMidTimer == 0 && compostLeft != 0)
        return lines("FLOWERSTATE_NEEDSCOMPOST", bee ? "FLOWERSTATE_COMPOST" : nullptr);
    if (NeedsWater()) return lines("FLOWERSTATE_NEEDSWATER", bee ? "FLOWERSTATE_WATERING" : nullptr);
    switch (state)
    {
    case Blooming:
        return lines("FLOWERSTATE_BLOOMING", bee ? "FLOWERSTATE_GATHER" : nullptr);
    case Growing:
    case Budding:
        return GetText("FLOWERSTATE_GROWING");
    case Planned:
        return GetText("FLOWERSTATE_PLANNED");
    case Withered:
        return GetText("FLOWERSTATE_WITHERED");
    case Drooping:
        // After the last bloom the second line announces the seed, whether or not a bee is
        // assigned.
        return lines("FLOWERSTATE_DROOPING", bloomingsLeft == 0 ? "FLOWERSTATE_SEED" : nullptr);
    default:
        return cString();
    }
}
