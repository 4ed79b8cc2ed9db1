// Power-ups: a kind offered in one of three slots with its four parts hidden at hiding places in the
// garden, and its effect once all four are found. Free seeds: three seeds fall onto seed places when the
// garden has none left; the seeds power-up drops the same three.
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cProfile.h"
#include "render/cRenderer.h"
#include "scene/cParticleSystem.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

namespace
{
// Keeps each slot's state in level properties: a kind number and four found flags. InitPowerUp
// claims a free slot and scatters its four parts over different hiding places. UsePowerUp checks
// that all four flags are set, applies the effect of the kind and empties the slot for another
// offer. The methods here only read or clear the flags. DropThreeSeeds serves both the seeds
// power-up and DropFreeSeeds, and both of them report through the same flash and text helpers.
const int kSlots = 3;
const int kParts = 4;

// These numbers are what the initpowerup command passes and what the slot property stores. They
// also index the words in PartTexture, so both orders must stay the same.
enum PowerUpKind
{
    kRain,
    kSpeed,
    kPesticide,
    kMoney,
    kTime,
    kSeeds,
};

cString SlotType(int slot)
{
    return cString("PowerUpType") + cString::FromInt(slot, 1);
}

cString SlotPart(int slot, int part)
{
    return cString("PowerUpFound") + cString::FromInt(slot, 1) + cString::FromInt(part, 1);
}

cString PartTexture(int kind, int part)
{
    static const char* const kWords[] = {"rain_", "speed_", "pesticide_", "money_", "time_", "seeds_"};
    // A kind outside 0 to 5 gets an empty word instead of reading past the table. Parts count from
    // 0 but textures from 1: kind 1, part 0 gives "gui/main/hidden_speed_point_01".
    cString word = kind >= 0 && kind < 6 ? kWords[kind] : "";
    return cString("gui/main/hidden_") + word + "point_0" + cString::FromInt(part + 1, 1);
}

cModule* Member(const cNamedList& members, int i)
{
    return static_cast<cModule*>(members[i]);
}
} // namespace

bool cLevel::IsHidingPlace(cModule* wayPoint)
{
    // A value of 1 counts in each level, 2 counts unless TutorialLevel is 1, and other values do
    // not count. InitPowerUp uses this test both to count and to place, so its numbering of places
    // agrees.
    int hidden = ToWhole(wayPoint->GetProperty("IsHidden"));
    return hidden == 1 || (hidden == 2 && TutorialValue("TutorialLevel") != 1);
}

void cLevel::InitPowerUp(int kind)
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    int slot = -1;
    // Running downwards leaves the lowest free slot in the variable: with slots 0 and 2 free it
    // ends as 0. The loop does not stop at a free slot, because a later one may already offer this
    // kind.
    for (int s = kSlots - 1; s >= 0; s--)
    {
        int offered = ToWhole(GetProperty(SlotType(s)));
        if (offered == kind) return;
        if (offered == kEmptyPowerUp) slot = s;
    }
    if (slot < 0) return;

    const cNamedList& wayPoints = cInterpreter::Get()->GetGroup("WayPoints")->GetMembers();
    int places = 0;
    for (int i = 0; i < wayPoints.GetCount(); i++)
        if (IsHidingPlace(Member(wayPoints, i))) places++;
    // four parts need four places: a slot whose parts cannot all be found would be lost for the level
    if (places < kParts) return;

    SetProperty(SlotType(slot), float(kind));
    for (int part = 0; part < kParts; part++)
        SetProperty(SlotPart(slot, part), 0);

    int taken[kParts];
    for (int part = 0; part < kParts; part++)
    {
        ceCollectible* piece = dynamic_cast<ceCollectible*>(world->SpawnEntity("hidden", "COLLECTIBLE"));
        if (!piece) return;
        piece->SetClassID(ceCollectible::kPowerUpPart);
        // Packs slot and part into one number: slot 2, part 3 gives 4 * 2 + 3 = 11. Division by
        // kParts gives the slot back, the remainder the part.
        piece->SetSubIndex(kParts * slot + part);
        piece->SetTexture(PartTexture(kind, part));
        piece->FadeToWhite(5);
        piece->SetClickable(true);

        int place;
        bool again;
        // Draws again until the place differs from those of the earlier parts. The check for at
        // least kParts places keeps this from looping forever: the last part finds at most three
        // of four or more places taken.
        do
        {
            place = DrawIndex(places);
            again = false;
            for (int earlier = 0; earlier < part; earlier++)
                again = again || taken[earlier] == place;
        } while (again);
        taken[part] = place;

        // The drawn number counts hiding places only, not all way points. If points 0, 3 and 4
        // qualify, place 2 means point 4.
        for (int i = 0, eligible = 0; i < wayPoints.GetCount(); i++)
        {
            cBody* point = dynamic_cast<cBody*>(Member(wayPoints, i));
            if (!point || !IsHidingPlace(point)) continue;
            if (eligible++ != place) continue;
            cVector3 at = point->GetPosition();
            piece->SetPosition(cVector3(at.x, at.y, at.z - 1.5f)); // just above it
            break;
        }
    }
}

void cLevel::UsePowerUp(int slot)
{
    cGameWorld* world = GetGameWorld();
    if (!world || slot < 0 || slot >= kSlots) return;
    int kind = ToWhole(GetProperty(SlotType(slot)));
    if (kind == kEmptyPowerUp) return;
    for (int part = 0; part < kParts; part++)
        if (GetProperty(SlotPart(slot, part)) == 0) return;

    cSoundManager* sounds = GetSoundManager();
    if (sounds) sounds->PlaySound("sfx/gui_usepowerup", 1, 0, 1, false);
    const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
    switch (ToWhole(GetProperty(SlotType(slot))))
    {
    case kRain:
        if (cParticleSystem* rain = world->GetParticleSystem("ps_rainobject0")) rain->ResetParticles(0, 1500);
        StartRain();
        if (sounds) sounds->PlaySound("sfx/ambient_thunder_close", 1, 0, 1, false);
        if (ToWhole(GetProperty("CompletionLevel_PowerUp")) == 1) SetProperty("CompletionLevel_PowerUp", 2);
        FlashOverGarden(0xFF0000FFu);
        break;
    case kSpeed:
        for (int i = 0; i < bugs.GetCount(); i++)
        {
            ceBug* bug = dynamic_cast<ceBug*>(Member(bugs, i));
            if (bug && bug->IsBee() && !bug->IsKilled()) bug->SpeedUp(20);
        }
        FlashOverGarden(0xFFFF6000u);
        break;
    case kPesticide:
        for (int i = 0; i < bugs.GetCount(); i++)
        {
            ceBug* bug = dynamic_cast<ceBug*>(Member(bugs, i));
            if (bug && !bug->IsBee() && !bug->IsKilled()) bug->Hit(10, false);
        }
        FlashOverGarden(0xFF00FF00u);
        break;
    case kMoney:
    {
        // A goal of 500 pays 50, into the level's money and the profile's TrophyValue3 alike. The
        // amount is added with its fraction; only the text shows a whole number.
        float money = GetProperty("MoneyGoal") / 10;
        SetProperty("LevelMoney", GetProperty("LevelMoney") + money);
        if (cProfile* profile = GetCurrentProfile())
            profile->SetProperty("TrophyValue3", profile->GetProperty("TrophyValue3") + money);
        FlashOverGarden(0xFFFFCFC0u);
        ShowPowerUpText(cString("+$") + cString::FromInt(ToWhole(money), 1), 200);
        break;
    }
    case kTime:
        dayTime += 30;
        orderTimeOut += 30;
        if (orderTimeOut > orderTimeOutMax) orderTimeOut = orderTimeOutMax;
        // A timed wait gets 30 longer, and a script in another state is held for 30 before it goes
        // on. The money wait is left alone because waitTimer holds the wanted amount there, and
        // adding to it would raise the target.
        if (waitState == kWaitTimed)
            waitTimer += 30;
        else if (waitState != kWaitMoney)
        {
            waitState = kWaitTimed;
            waitTimer = 30;
        }
        FlashOverGarden(0xFFC0FF80u);
        ShowPowerUpText(GetText("GUI_PLUSTIME"), 128);
        break;
    case kSeeds:
        DropThreeSeeds();
        FlashOverGarden(0xFFFF8060u);
        ShowPowerUpText(GetText("GUI_PLUSSEEDS"), 200);
        break;
    default:
        break;
    }

    // Emptying the slot after the effect keeps it from being used twice and lets InitPowerUp offer
    // the same kind again.
    SetProperty(SlotType(slot), float(kEmptyPowerUp));
    for (int part = 0; part < kParts; part++)
        SetProperty(SlotPart(slot, part), 0);
}

void cLevel::FlashOverGarden(uint32_t colour)
{
    cGameWorld* world = GetGameWorld();
    ceLight* flash = world ? dynamic_cast<ceLight*>(world->FindChild("ExplosionLight")) : nullptr;
    if (!flash) return;
    flash->SetPosition(cVector3(0, 0, -50));
    flash->Flash(ceLight::kFlashLinear, colour, 50, 150, 1);
}

void cLevel::ShowPowerUpText(const cString& text, float y)
{
    cGameWorld* world = GetGameWorld();
    ceTextHolder* holder =
        world ? dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER")) : nullptr;
    if (!holder) return;
    cRenderer* renderer = cRenderer::GetRenderer();
    float x = float((renderer ? renderer->GetVirtualWidth() : 0) / 2 - 800);
    holder->Show(false, 2, 1, 4, 2, true, cVector3(x, y, 0), text, 64, 0xCFFFFFC0u, 0xFFFFE080u);
}

void cLevel::DropThreeSeeds()
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    const cNamedList& wayPoints = cInterpreter::Get()->GetGroup("WayPoints")->GetMembers();
    for (int n = 0; n < 3; n++)
    {
        int kind = DrawSeedKind();
        ceCollectible* seed = dynamic_cast<ceCollectible*>(world->SpawnEntity("seed_dropped", "COLLECTIBLE"));
        if (!seed) return;
        seed->SetClassID(ceCollectible::kSeed);
        seed->SetSubIndex(kind);
        // Named variables fix the order of the draws. As constructor arguments their order would
        // be unspecified in C++, and the same random sequence could give other positions.
        float u1 = random.Float(1), u2 = random.Float(1);
        cVector3 start(40 * u2 - 40, 40 * u1 - 25, -50);
        seed->SetPosition(start);
        float u3 = random.Float(1), u4 = random.Float(1);
        // The aim only serves to choose a seed place. Shifting it by up to 10 each way lets seeds
        // that start close together go to different places.
        cVector3 aim(start.x + 20 * u3 - 10, start.y + 20 * u4 - 10, start.z);

        cBody* place = nullptr;
        float nearest = 0;
        for (int i = 0; i < wayPoints.GetCount(); i++)
        {
            cBody* point = dynamic_cast<cBody*>(Member(wayPoints, i));
            if (!point || point->GetProperty("IsSeedPlace") == 0) continue;
            float distance = point->GetPosition().DistanceSquared(aim);
            if (!place || distance < nearest) // on a tie the first by name stays
            {
                place = point;
                nearest = distance;
            }
        }
        // Without a seed place the seed stays at its start position and can still be clicked.
        // Otherwise it lands up to 3 beside the place in x and y.
        if (place)
        {
            float u5 = random.Float(1), u6 = random.Float(1);
            cVector3 at = place->GetPosition();
            cVector3 end(at.x + 6 * u6 - 3, at.y + 6 * u5 - 3, at.z - 1);
            seed->Launch(start, end, nullptr, 1.5f, ceCollectible::kArc);
        }
        seed->SetClickable(true);
    }
}

void cLevel::DropFreeSeeds()
{
    cGameWorld* world = GetGameWorld();
    // Outside challenge levels, UpdateDayClock refunds leftover seeds once dayTime is 2 or less,
    // so none are given from there on. Whether the garden has run out is for the caller to check.
    if (!world || !started || dayTime <= 2) return;
    DropThreeSeeds();
    FlashOverGarden(0xFFFF8060u);
    ShowPowerUpText(GetText("GUI_NOMORESEEDS"), 200);
}
