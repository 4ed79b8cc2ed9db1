// The level's tutorial: the events the entities report, which close the arrow they answer and move the
// lessons on, and the step that shows the next arrow or hint box once a second.
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "render/cRenderer.h"
#include "scene/cBone.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"
#include "world/ceJar.h"
#include "world/ceTextHolder.h"

namespace
{
const int kModeScriptedShop = 7;

// Each property counts the steps done in one lesson. Planting and watering end at 3, honey and the
// power-up at 4.
const char* const kPlanting = "CompletionLevel_Planting";
const char* const kWatering = "CompletionLevel_WateringThrowing";
const char* const kHoney = "CompletionLevel_Honey";
const char* const kPowerUp = "CompletionLevel_PowerUp";

const float kArrowSize = 2.5f;
const uint32_t kArrowTop = 0xCFFF8000u;
const uint32_t kArrowBottom = 0xFFFFCF80u;

const cNamedList& Members(const char* group)
{
    return cInterpreter::Get()->GetGroup(group)->GetMembers();
}

// the last member of the group of that class that passes the test, or null
template <class T, class tTest> T* LastOf(const char* group, tTest test)
{
    // Members of another class fail the cast and never reach the test, so one group may hold mixed
    // classes.
    const cNamedList& members = Members(group);
    T* found = nullptr;
    for (int i = 0; i < members.GetCount(); i++)
        if (T* member = dynamic_cast<T*>(static_cast<cModule*>(members[i])); member && test(member))
            found = member;
    return found;
}

cVector3 Plus(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

// An entity of that name that is not a jar gives null too, so callers need just one check.
ceJar* Jar(cGameWorld* world, const char* jarName)
{
    return dynamic_cast<ceJar*>(world->FindEntity(jarName));
}
} // namespace

int cLevel::TutorialValue(const char* name)
{
    return ToWhole(GetProperty(name));
}

// An event carries the text id of the arrow it answers. Each lesson moves only from the value just
// before, so a repeated or early event changes nothing: HINT_ARROW_PLANT with planting at 0 leaves
// it at 0.
void cLevel::OnTutorialEvent(const cString& textId)
{
    tutorialEvents.Add(NEW cString(textId));
    // This comes before the interface check, so the arrow closes even when no lesson can move on.
    // Clearing the pointer is what lets UpdateTutorial look for the next arrow while the old one
    // is still fading.
    if (tutorialArrow && tutorialArrowText == textId)
    {
        tutorialArrow->SetAutoHide(true); // it fades out and goes
        tutorialArrow = nullptr;
    }
    cGameWorld* world = GetGameWorld();
    cGameInterface* hud = world ? world->GetHud() : nullptr;
    if (!hud) return;

    int stage = TutorialValue("TutorialLevel");
    int planting = TutorialValue(kPlanting);
    int watering = TutorialValue(kWatering);
    int honey = TutorialValue(kHoney);
    auto is = [&textId](const char* id) { return textId == id; };
    // Planting already counts in stage 0, so a player who plants before the lessons begin need not
    // repeat it. The praise is kept for stage 1.
    if (stage == 0 || stage == 1)
    {
        if (is("HINT_ARROW_PICKSEED") && planting == 0)
            SetProperty(kPlanting, 1);
        else if (is("HINT_ARROW_PLANT") && planting == 1)
            SetProperty(kPlanting, 2);
        else if (is("HINT_ARROW_PLANTMORE") && planting == 2)
        {
            SetProperty(kPlanting, 3);
            if (stage == 1) hud->RequestHintBox(1, "HINT_BOX_GREATJOB");
        }
    }
    if (stage == 1)
    {
        if (is("HINT_ARROW_WATER") && watering == 0)
        {
            SetProperty(kWatering, 1);
            hud->RequestHintBox(4, "HINT_BOX_MORETASKS");
        }
        else if (is("HINT_ARROW_WITHERED") && watering == 1)
            SetProperty(kWatering, 2);
        else if (is("HINT_ARROW_COLLECTSEED") && watering == 2)
            SetProperty(kWatering, 3);
        else if (is("HINT_ARROW_NECTAR") && honey == 0)
            SetProperty(kHoney, 1);
        else if (is("HINT_ARROW_FILLMIXJAR") && honey == 1)
            SetProperty(kHoney, 2);
        else if (is("HINT_ARROW_FILLORDER") && (honey == 2 || honey == 3))
        {
            // Honey may be 2 or 3 here, as UpdateTutorial moves it to 3 once the jar holds
            // something. A jar that is not full brings the failure box and leaves the count alone,
            // so the order lesson can be shown again.
            if (ceJar* jar = Jar(world, "jar_3"))
            {
                if (jar->IsFull())
                    SetProperty(kHoney, 4);
                else
                    hud->RequestHintBox(2, "HINT_BOX_ORDERFAILED");
            }
        }
        else if (is("HINT_ARROW_POWERUP") && TutorialValue(kPowerUp) == 0)
            SetProperty(kPowerUp, 1);
    }
    // Resting ends the lessons, because stage 0 has no arrows.
    if (stage == 5 && is("HINT_ARROW_REST"))
    {
        SetProperty("TutorialLevel", 0);
        hud->RequestHintBox(0, "HINT_BOX_REST");
    }
}

void cLevel::ShowTutorialArrow(const cString& textId, const cVector3& at, float size, bool inWorld)
{
    // OnTutorialEvent compares against this id to decide whether an event answers the arrow on
    // screen.
    tutorialArrowText = textId;
    cGameWorld* world = GetGameWorld();
    tutorialArrow = world ? dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER")) : nullptr;
    // If the spawn fails the pointer is null, and the next pass of UpdateTutorial tries again.
    if (!tutorialArrow) return;
    // An arrow in the world uses world coordinates and the arrow style, the other kind is a fading
    // text at a place on the screen.
    if (inWorld)
        tutorialArrow->Show(true, ceTextHolder::kArrow, 2, 0, 1, false, at, GetText(textId), size, kArrowTop,
                            kArrowBottom);
    else
        tutorialArrow->Show(false, ceTextHolder::kFade, 3, 0, 2, false, at, GetText(textId), size, kArrowTop,
                            kArrowBottom);
}

// Returns false for a null item or one without a reference node, so the result of a search can be
// passed in unchecked.
bool cLevel::ShowArrowAtItem(ceItem* item, const cString& textId, float size)
{
    cBone* node = item ? item->GetReferenceNode() : nullptr;
    if (!node) return false;
    ShowTutorialArrow(textId, Plus(node->GetWorldPosition(), cVector3(0, 0, -7)), size, true);
    return true;
}

// Looks through the lessons of the stage in a fixed order and stops at the first that has
// something to point at. The world must exist, which UpdateTutorial makes sure of through its
// interface check. True means that an arrow was asked for, not that its spawn succeeded.
bool cLevel::ShowLessonArrow(int stage, int mode)
{
    cGameWorld* world = GetGameWorld();
    // A null target yields false, which lets each lesson hand over its search result directly and
    // fall through to the next one.
    auto arrowAt = [this](cBody* target, const char* textId, const cVector3& offset, float size = kArrowSize)
    {
        if (!target) return false;
        ShowTutorialArrow(textId, Plus(target->GetWorldPosition(), offset), size, true);
        return true;
    };
    auto lastFlower = [](auto test) { return LastOf<ceFlower>("Flowers", test); };
    switch (stage)
    {
    case 1:
    {
        int planting = TutorialValue(kPlanting);
        // A player who has got to step 1 but holds no seed, with pickedSeedType at -1, is sent
        // back to the seed.
        if (planting == 0 || (planting == 1 && world->pickedSeedType == -1))
        {
            ceItem* seeds = dynamic_cast<ceItem*>(world->FindSeedItem(1));
            cBone* node = seeds ? seeds->GetReferenceNode() : nullptr;
            if (arrowAt(node, "HINT_ARROW_PICKSEED", cVector3(-1.5f, 0, -5))) return true;
        }
        else if (planting == 1 || planting == 2)
        {
            // Steps 1 and 2 look for the same empty spot and differ only in the text.
            ceFlower* place = lastFlower([](ceFlower* f) { return f->GetState() == ceFlower::Empty; });
            if (arrowAt(place, planting == 1 ? "HINT_ARROW_PLANT" : "HINT_ARROW_PLANTMORE",
                        cVector3(1, 0, -6)))
                return true;
        }

        // Reached only when planting is finished or has nothing to point at, so a planting arrow
        // goes before a watering one.
        int watering = TutorialValue(kWatering);
        cGameInterface* hud = world->GetHud();
        if (watering == 0)
        {
            if (ceFlower* dry = lastFlower([](ceFlower* f) { return f->NeedsWater(); }))
            {
                // The box is requested along with the arrow. While that arrow stands,
                // UpdateTutorial does not call this method, which keeps the box from being
                // requested every second.
                hud->RequestHintBox(2, "HINT_BOX_WATER");
                return arrowAt(dry, "HINT_ARROW_WATER", cVector3(1, 0, -14));
            }
        }
        else if (watering == 1)
        {
            if (ceFlower* dead = lastFlower([](ceFlower* f) { return f->GetState() == ceFlower::Withered; }))
            {
                hud->RequestHintBox(0, "HINT_BOX_SEEDS");
                return arrowAt(dead, "HINT_ARROW_WITHERED", cVector3(1, 0, -14));
            }
        }
        else if (watering == 2)
        {
            ceCollectible* seed =
                LastOf<ceCollectible>("Collectibles", [](ceCollectible* c) { return c->GetClassID() == 0; });
            if (arrowAt(seed, "HINT_ARROW_COLLECTSEED", cVector3(1, 0, -7))) return true;
        }

        // Honey comes after watering in the same way: it gets its turn when no watering arrow was
        // placed.
        int honey = TutorialValue(kHoney);
        if (honey == 0)
        {
            if (ceFlower* sweet = lastFlower([](ceFlower* f) { return f->HasNectar(); }))
            {
                hud->RequestHintBox(1, "HINT_BOX_LOVENECTAR");
                return arrowAt(sweet, "HINT_ARROW_NECTAR", cVector3(1, 0, -14));
            }
        }
        else if (honey == 1)
        {
            ceJar* mix = Jar(world, "jar_mix");
            // The mixing jar is pointed at only once its level is 1 or more, so that there is
            // something to pour.
            if (mix && mix->GetLevel() >= 1 && arrowAt(mix, "HINT_ARROW_FILLMIXJAR", cVector3(-1, 0, -8)))
                return true;
        }
        else if (honey == 2 || honey == 3)
        {
            ceJar* order = Jar(world, "jar_3");
            if (order && order->GetState() == 3)
            {
                hud->RequestHintBox(4, "HINT_BOX_FIRSTORDER");
                return arrowAt(order, "HINT_ARROW_FILLORDER", cVector3(-1, 0, -8));
            }
        }

        if (TutorialValue(kPowerUp) == 0)
        {
            // Takes the part with the greatest z; among equal ones the first in the group stays.
            ceCollectible* highest = nullptr;
            const cNamedList& parts = Members("Collectibles");
            for (int i = 0; i < parts.GetCount(); i++)
            {
                ceCollectible* part = dynamic_cast<ceCollectible*>(static_cast<cModule*>(parts[i]));
                if (part && part->GetClassID() == 2 &&
                    (!highest || part->GetWorldPosition().z > highest->GetWorldPosition().z))
                    highest = part;
            }
            // A part whose y is below -30 gets an arrow of size 5 instead of the usual 2.5, with
            // an offset of its own.
            if (highest)
                return highest->GetWorldPosition().y < -30
                           ? arrowAt(highest, "HINT_ARROW_POWERUP", cVector3(1, 0, -7), 5)
                           : arrowAt(highest, "HINT_ARROW_POWERUP", cVector3(2, -1, -9));
        }
        // Nothing to teach at the moment; the next pass asks again.
        return false;
    }
    case 2:
        // In the scripted shop the arrow goes to an item the player can really buy: available,
        // affordable and not yet owned, either itself or through its upgrade.
        if (mode == kModeScriptedShop)
            return ShowArrowAtItem(LastOf<ceItem>("Items",
                                                  [](ceItem* item) {
                                                      return item->IsAvailable() && !item->IsOwned() &&
                                                             item->CanAfford() && !item->IsUpgradeOwned();
                                                  }),
                                   "GUI_CLICKTOBUY", kArrowSize);
        // It is enough that a living bumblebee exists. The warning has a fixed place on the screen
        // and does not follow the insect.
        if (LastOf<ceBug>("Bugs",
                          [](ceBug* bug) {
                              return bug->GetBugClass() == "bumblebee" && !bug->IsKilled() && !bug->IsDying();
                          }))
        {
            cRenderer* renderer = GetGame() ? GetGame()->GetRenderer() : nullptr;
            // The left edge of the centred area 1600 wide that CommandGuiText uses too: a width of
            // 1920 gives 960 - 800 = 160.
            int half = renderer ? renderer->GetVirtualWidth() / 2 : 0;
            ShowTutorialArrow("HINT_ARROW_PEST", cVector3(float(half - 800), 850, 0), 64, false);
            return true;
        }
        return false;
    case 3:
        // A weed still growing or changing state is passed over, so the arrow waits until it
        // stands.
        return arrowAt(lastFlower(
                           [](ceFlower* f)
                           {
                               return f->GetFlowerIndex() == ceFlower::kWeed &&
                                      f->GetState() != ceFlower::Empty &&
                                      f->GetState() != ceFlower::Growing && !f->IsTransitioning();
                           }),
                       "HINT_ARROW_WEED", cVector3(1, 0, -14));
    case 5:
        // Nothing is shown before the level has started; CommandMovie clears this flag when a
        // movie scene begins.
        if (!started) return false;
        return ShowArrowAtItem(
            LastOf<ceItem>("Items",
                           [](ceItem* item) { return item->IsOwned() && item->GetName() == "hive_w1_rest"; }),
            "HINT_ARROW_REST", 4.5f);
    case 6:
        if (mode != kModeScriptedShop) return false;
        return ShowArrowAtItem(LastOf<ceItem>("Items", [](ceItem* item)
                                              { return item->CanUpgrade() && item->CanAffordUpgrade(); }),
                               "GUI_CLICKTOUPGRADE", 4.5f);
    default:
        return false; // stages 0 and 4 show nothing
    }
}

// Works in passes a second apart: the calls in between only run the delay down. A pass first looks
// for an arrow if none stands, then moves on the steps that depend on the state of the level and
// not on an event.
void cLevel::UpdateTutorial(float dt)
{
    if (tutorialDelay != 0.0f)
    {
        tutorialDelay -= dt;
        // Brought to exactly 0, because a negative delay would pass the test above on every call
        // and no further pass would come.
        if (tutorialDelay <= 0.0f) tutorialDelay = 0;
        return;
    }
    cGameWorld* world = GetGameWorld();
    cGameInterface* hud = world ? world->GetHud() : nullptr;
    // Leaving here sets no new delay, so the check is repeated on the next call and the lessons
    // begin as soon as the interface exists.
    if (!hud || !cInterpreter::Get()) return;
    int stage = TutorialValue("TutorialLevel");
    if (!tutorialArrow) ShowLessonArrow(stage, hud->GetMode());

    ceJar* order = Jar(world, "jar_3");
    // Step 3 marks the time bonus box as requested, so it comes once, when the order jar first
    // holds something.
    if (TutorialValue(kHoney) == 2 && order && order->GetLevel() >= 1)
    {
        hud->RequestHintBox(4, "HINT_BOX_TIMEBONUS");
        SetProperty(kHoney, 3);
    }

    // Waits until the hint box is free, so that a power-up message does not compete with another.
    if (stage == 1 && !hud->IsHintBoxBusy())
    {
        // Adds up PowerUpFound00 to PowerUpFound03; with each of them at 1 the sum is 4.
        int found = 0;
        for (int part = 0; part < 4; part++)
            found += TutorialValue((cString("PowerUpFound0") + cString::FromInt(part, 1)).CStr());
        int powerUp = TutorialValue(kPowerUp);
        bool rainInSlot0 = TutorialValue("PowerUpType0") == 0;
        // Steps 1 and 2 need the first slot to hold type 0 and differ in the parts found, fewer
        // than four and then four. Step 3 waits for a shower to run, which a nonzero rainTimer
        // shows.
        if (powerUp == 1 && rainInSlot0 && found < 4)
        {
            hud->RequestHintBox(4, "HINT_BOX_POWERUP_01");
            SetProperty(kPowerUp, 2);
        }
        else if (powerUp == 2 && rainInSlot0 && found == 4)
        {
            hud->RequestHintBox(4, "HINT_BOX_POWERUP_02");
            SetProperty(kPowerUp, 3);
        }
        else if (powerUp == 3 && rainTimer != 0.0f)
        {
            hud->RequestHintBox(0, "HINT_BOX_POWERUP_03");
            SetProperty(kPowerUp, 4);
        }
    }
    tutorialDelay = 1;
}

// Drops the pointer when the arrow's own body is named, so that OnTutorialEvent does not call an
// object that is gone.
void cLevel::ForgetBody(cBody* body)
{
    if (body && body == tutorialArrow) tutorialArrow = nullptr;
}
