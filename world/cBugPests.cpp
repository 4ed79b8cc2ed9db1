// What pests and scripted actors do in the states the worker bees do not use, and where their Start, Idle,
// gather and way home differ from a bee's: caterpillars and runners walk their way-point paths and eat loose
// seeds and plants, bumblebees roam for nectar drops to take home, actors fly along chains of way-points.
#include "world/ceBug.h"

#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundManager.h"
#include "scene/cAnimatedObject.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"

#include <cmath>

namespace
{
// Gives the unit heading in the ground plane: (3, 4, 7) becomes (0.6, 0.8, 0). A point straight
// above or below gives the zero vector, which is left as it is because it has no length to divide
// by.
cVector3 Flat(const cVector3& v)
{
    cVector3 flat(v.x, v.y, 0);
    if (!flat.IsZero()) flat.Normalize();
    return flat;
}

// the first or second outgoing link of a way-point, or null
cBody* Link(cBody* point, int i)
{
    return point && point->GetLinkCount() > i ? point->GetLink(i) : nullptr;
}

bool IsSeedPlace(cBody* point)
{
    return point && point->HasProperty("IsSeedPlace") && point->GetProperty("IsSeedPlace") != 0;
}

void PlayOnce(const char* sound, float frequency)
{
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(sound, 1, 0, frequency, false);
}

const cNamedList& Members(const char* group)
{
    return cInterpreter::Get()->GetGroup(group)->GetMembers();
}

// Animation slots for BlendTo and SetAnimationSpeed. Slot 0 is used by number; the moving states
// tie its speed to the bug's velocity.
const int kSlotIdle = 1;
const int kSlotTalk = 3;
const int kSlotGrab = 6;
} // namespace

// Picks the first state. A bumblebee takes its present place as home, so that it later returns to
// where it started; a bug with a way-point heads for it, and one with neither way-point nor script
// goes to its base.
void ceBug::StepPestStart(int& next)
{
    if (GetBugClass() == "bumblebee") basePosition = GetPosition();
    if (targetWaypoint)
    {
        targetPosition = targetWaypoint->GetPosition();
        next = kRoam;
    }
    else if (scriptedActor)
        next = kRoam; // it has arrived at once
    else
    {
        targetPosition = basePosition;
        next = kReturnHome;
    }
}

// Heads for targetPosition and, once there, lets ChooseFoodOrPath pick a meal or the next
// way-point. A wait or a talk holds the bug in place by zeroing the speed at the end.
void ceBug::StepRoam(float dt, int& next)
{
    (void)dt;
    if (wait != 0)
        BlendTo(kSlotIdle);
    else if (IsTalking())
        BlendTo(kSlotTalk);
    else
        WalkRule();
    // Measured before ChooseFoodOrPath can move the target, so on arrival the heading of this step
    // still belongs to the old target and the turn follows in the next one.
    cVector3 toTarget = targetPosition - GetPosition();
    float d = toTarget.Length();
    bool runner = GetBugClass() == "runner";
    // Runners arrive a little earlier: with a radius of 10 they turn at a distance under 12, the
    // others under 10.
    bool arrived = d < GetRadius() || (runner && d < 1.2f * GetRadius());

    if (!arrived && wait == 0)
    {
        // of two pests that bump into each other, the one heading more directly at the other stops
        const cArray<cContact>& contacts = GetContacts();
        for (int i = 0; i < contacts.GetCount(); i++)
        {
            cBody* body = contacts[i].a == this ? contacts[i].b : contacts[i].a;
            ceBug* other = body && body->GetType() == "BUG" ? dynamic_cast<ceBug*>(body) : nullptr;
            if (!other || other == this || other->IsBee()) continue;
            cVector3 v = other->GetPosition() - GetPosition();
            // Both products use the same line between the two, so they compare directly. If this
            // pest heads straight along it and the other moves across it, b is 0 and a is
            // positive, and this one waits. On a tie neither stops.
            float a = cVector3::Dot(GetDirection(), v);
            float b = cVector3::Dot(other->GetDirection(), cVector3(-v.x, -v.y, -v.z));
            if (b < a)
            {
                wait = random.FloatRange(1, 2);
                break;
            }
        }
    }
    if (arrived) ChooseFoodOrPath(runner, next);

    cVector3 p = GetPosition();
    p.z = targetPosition.z; // pests walk at the height of their path
    SetPosition(p);
    // StepEat counts up from here, so the reset while roaming gives each meal its full chewing
    // time.
    chowTimer = 0;

    targetDirection = Flat(toTarget);
    // Slows down near the target: at a distance of 20 the factor is 0.4 + 0.2 = 0.6, and from 40
    // on it is full speed. The next line lifts this where the path goes on, so the pest does not
    // brake at way-points in between.
    targetSpeed = std::fmin(1.0f, d / 50 + 0.2f) * speed;
    if (Link(targetWaypoint, 0)) targetSpeed = speed;
    if (wait != 0 || IsTalking()) targetSpeed = 0;
    if (modelHolder) modelHolder->SetAnimationSpeed(0, GetVelocity().Length() * animRatio + animBaseSpeed);
}

// Food comes before the path. A caterpillar looks for loose seeds and a runner for plants; without
// a find the bug takes a link of its way-point, or turns idle where the path ends. When it just
// walks on, next is left alone and it keeps roaming.
void ceBug::ChooseFoodOrPath(bool runner, int& next)
{
    cString className = GetBugClass();
    cBody* food = nullptr;
    float best = 0;
    if (className == "caterpillar")
    {
        const cNamedList& collectibles = Members("Collectibles");
        for (int i = 0; i < collectibles.GetCount(); i++)
        {
            ceCollectible* seed = dynamic_cast<ceCollectible*>(static_cast<cModule*>(collectibles[i]));
            if (!seed || seed->IsKilled() || seed->GetClassID() != ceCollectible::kSeed || !seed->clickable)
                continue;
            float d = seed->GetPosition().DistanceSquared(GetPosition());
            // Squared distances: 225 is a reach of 15.
            if (d >= 225 || (food && d >= best)) continue;
            food = seed;
            best = d;
        }
    }
    else if (runner)
    {
        const cNamedList& flowers = Members("Flowers");
        for (int i = 0; i < flowers.GetCount(); i++)
        {
            ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i]));
            if (!flower || flower->GetState() == ceFlower::Empty || flower->GetState() == ceFlower::Planned ||
                flower->flowerIndex == 6)
                continue;
            float d = flower->GetPosition().DistanceSquared(GetPosition());
            // A plant closer than 4 tempts a runner at once, one up to 15 away only when
            // hungerTimer is 0. At a distance of 10 a runner that has just eaten walks past.
            if (!(d < 16 || (d < 225 && hungerTimer == 0)) || (food && d >= best)) continue;
            food = flower;
            best = d;
        }
    }
    if (food)
    {
        cVector3 u = Flat(food->GetPosition() - GetPosition());
        float back = className == "caterpillar" ? 0.5f : 4.0f;
        cVector3 at = food->GetPosition();
        // The target stops short of the food on the bug's own side. A runner coming from x = 0 to
        // a plant at x = 20 aims for x = 16.
        targetPosition = cVector3(at.x - u.x * back, at.y - u.y * back,
                                  targetWaypoint ? targetWaypoint->GetPosition().z : GetPosition().z);
        // One of the two is set and the other cleared; StepEat tells by them what is being eaten.
        targetSeed = className == "caterpillar" ? food : nullptr;
        targetFlower = className == "caterpillar" ? nullptr : food;
        next = kEat;
        return;
    }
    if (!targetWaypoint)
    {
        next = kIdle;
        return;
    }
    cBody* first = Link(targetWaypoint, 0);
    cBody* second = Link(targetWaypoint, 1);
    if (!first)
    {
        targetWaypoint = nullptr;
        next = kIdle;
        return;
    }
    cBody* chosen = first;
    if (second)
    {
        bool toFirst = IsSeedPlace(first), toSecond = IsSeedPlace(second);
        // The seed place decides only when exactly one link leads to one; if both or neither do,
        // the choice is an even toss.
        if (className == "caterpillar" && toFirst != toSecond)
            chosen = toFirst ? first : second;
        else
            chosen = random.IntBelow(100) < 50 ? first : second;
    }
    targetWaypoint = chosen;
    targetPosition = chosen->GetPosition();
}

// Walks up to within 5 of the target, then stands and counts chowTimer. A seed is gone after 1.5,
// a plant after 3, and with nothing left to eat the bug returns to its path after 3.
void ceBug::StepEat(float dt, int& next)
{
    cVector3 toTarget = targetPosition - GetPosition();
    float d = toTarget.Length();
    targetDirection = Flat(toTarget);
    if (d >= 5)
    {
        WalkRule();
        targetSpeed = std::fmin(1.0f, d / 50 + 0.2f) * speed;
        if (modelHolder)
            modelHolder->SetAnimationSpeed(0, GetVelocity().Length() * animRatio + animBaseSpeed);
        return;
    }
    BlendTo(kSlotGrab);
    targetSpeed = 0;
    if (modelHolder) modelHolder->SetAnimationSpeed(kSlotGrab, 2.0f);
    chowTimer += dt;
    // Must come before the seed is used below. With the pointer cleared the meal runs out as an
    // empty one: no hint, no eaten seed, then back to the path.
    if (targetSeed && targetSeed->IsKilled()) targetSeed = nullptr; // taken meanwhile
    ceCollectible* seed = dynamic_cast<ceCollectible*>(targetSeed);
    ceFlower* flower = dynamic_cast<ceFlower*>(targetFlower);
    if (seed && seed->flashTimer == 0 && seed->targetSize != 0) seed->Vanish();
    if (flower) flower->Hurt();
    // Once the seed is killed the limit becomes 3 while chowTimer runs on, so the bug chews for
    // another 1.5 without a seed.
    float chewing = seed ? 1.5f : 3.0f;
    if (chowTimer <= chewing) return;

    cGameWorld* gameWorld = world ? world : GetGameWorld();
    cGameInterface* hud = gameWorld ? gameWorld->GetHud() : nullptr;
    if (seed)
    {
        if (hud)
        {
            if (random.Float(100) < 50)
                hud->RequestHintBox(3, "HINT_BOX_SEEDEATEN");
            else
                hud->RequestHintBox(6, "HINT_BOX_SEEDEATENB");
        }
        // Read while the seed is still in hand, before Kill and the cleared pointer.
        eatenSeedId = seed->GetSubIndex();
        PlayOnce("sfx/bug_eat_seed", 1);
        seed->Kill();
        targetSeed = nullptr;
        return; // it chews on until 3 s
    }
    if (flower)
    {
        int state = flower->GetState();
        // The plant went away during the chewing, so the runner leaves without a meal and
        // hungerTimer stays as it was.
        if (state == ceFlower::Empty || state == ceFlower::Planned || flower->IsTransitioning())
        {
            if (targetWaypoint) targetPosition = targetWaypoint->GetPosition();
            targetFlower = nullptr;
            next = kRoam;
            return;
        }
        if (hud)
        {
            if (random.Float(100) < 50)
                hud->RequestHintBox(3, "HINT_BOX_FLOWEREATEN");
            else
                hud->RequestHintBox(7, "HINT_BOX_FLOWEREATENB");
        }
        PlayOnce("sfx/bug_eatflower", 1);
        // The kind is noted before ClearSpot empties the spot, as it is needed again afterwards.
        bool weed = flower->flowerIndex >= ceFlower::kWeed;
        if (!weed) eatenSeedId = flower->flowerIndex;
        flower->ClearSpot();
        hungerTimer = 3;
        targetFlower = nullptr;
        if (weed)
        {
            Hit(10, true); // the weed poisons the runner
            // Hit may change the bug's state; taking it over here keeps the caller's next from
            // overruling it.
            next = bugState;
        }
        // For a plant that was no weed next stays as it is: the following step finds neither seed
        // nor plant, with chowTimer past 3, and goes on to the lines below.
        return;
    }
    if (targetWaypoint) targetPosition = targetWaypoint->GetPosition();
    next = kRoam;
}

void ceBug::StepFlyTo(float dt, int& next)
{
    activeMode = 0;
    if (speechTime == 0) WalkRule();
    cVector3 toTarget = targetPosition - GetPosition();
    float d = toTarget.Length();
    // The arrival distance grows with the speed, so a fast flyer does not shoot past its
    // way-point: two radii at a speed of 20, four at 40.
    if (d < 2 * GetRadius() * flyToSpeed / 20)
    {
        if (cBody* link = Link(flyToWaypoint, 0))
        {
            flyToWaypoint = link;
            targetPosition = link->GetPosition();
            toTarget = targetPosition - GetPosition();
        }
        else
        {
            flyToWaypoint = nullptr;
            next = kIdle;
        }
    }
    targetDirection = toTarget;
    if (!targetDirection.IsZero()) targetDirection.Normalize();
    // Within 30 of the target the height closes in by 40% of the remaining difference per second:
    // 10 too low and a dt of 0.1 give a rise of 0.4.
    if (toTarget.LengthSquared() < 900)
    {
        cVector3 p = GetPosition();
        p.z += (targetPosition.z - p.z) * 0.4f * dt;
        SetPosition(p);
    }
    float m = IsSpedUp() ? 3.0f : IsSlowed() ? 0.3f : 1.0f;
    targetSpeed = std::fmin(1.0f, d / 50 + 0.2f) * flyToSpeed * m;
    if (Link(flyToWaypoint, 0)) targetSpeed = flyToSpeed * m;
    if (modelHolder) modelHolder->SetAnimationSpeed(0, GetVelocity().Length() * animRatio + animBaseSpeed);
}

// Goes for the nearest flower with nectar. If there is none it flies to a random spot; StepFlyTo
// ends in idle there, and the search starts again.
void ceBug::StepPestIdle(float dt, int& next)
{
    (void)dt;
    ceFlower* nearest = nullptr;
    float best = 0;
    const cNamedList& flowers = Members("Flowers");
    for (int i = 0; i < flowers.GetCount(); i++)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(flowers[i]));
        if (!flower || !flower->HasNectar()) continue;
        float d = flower->GetPosition().DistanceSquared(GetPosition());
        if (nearest && d >= best) continue;
        nearest = flower;
        best = d;
    }
    if (nearest)
    {
        PlayOnce("sfx/bee_regular_start", 0.5f);
        commandTarget = nearest;
        next = kGather;
        return;
    }
    // Three statements fix the order of the random draws, which arguments of one call would leave
    // to the compiler.
    float z = random.FloatRange(-35, -15);
    float y = random.FloatRange(-60, 35);
    float x = random.FloatRange(-45, 20);
    targetPosition = cVector3(x, y, z);
    flyToSpeed = speed;
    flyToWaypoint = nullptr;
    next = kFlyTo;
}

void ceBug::ArriveHome()
{
    if (GetBugClass() != "bumblebee" || !collectible) return;
    collectible->Kill(); // the stolen drop is gone once it is home
    collectible = nullptr;
}

// Bees and actors go on with their queue. A wild bug without a drop turns idle and so looks for
// the next flower; with one it flies home, where ArriveHome destroys the drop.
void ceBug::EndGather(int& next)
{
    if (isBee || scriptedActor)
    {
        NextJobOr(kIdle, next);
        return;
    }
    if (!collectible)
    {
        next = kIdle;
        return;
    }
    next = kReturnHome;
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    if (cGameInterface* hud = gameWorld ? gameWorld->GetHud() : nullptr)
    {
        if (random.Float(100) < 50)
            hud->RequestHintBox(2, "HINT_BOX_NECTARSTOLEN");
        else
            hud->RequestHintBox(5, "HINT_BOX_NECTARSTOLENB");
    }
}
