// The flower's frame: the order of its update, and what a flower spot shows without words: the bonus
// marker, the indicators over the plant with their warning beeps, the rings of the empty spot, the colours
// and fades of the state models and the places of the two clickable spheres. The frame's parts share this
// file so that they are compiled into the update itself.
#include "world/ceFlower.h"

#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cSoundManager.h"
#include "game/cGame.h"
#include "scene/cAnimatedObject.h"
#include "scene/cSprite.h"
#include "world/cGameWorld.h"
#include "world/ceItem.h"
#include "world/ceMouseDetectorSphere.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265f;
const uint32_t kWhite = 0x00FFFFFFu;
const uint32_t kGrey = 0x00808080u;

uint32_t WithAlpha(float alpha, uint32_t rgb)
{
    return (uint32_t(int(alpha)) << 24) | rgb;
}

float Fraction(float x)
{
    // above 0 and below 2^31 truncation is the floor, and exact: the rings ask it for every spot in every
    // frame
    if (x > 0 && x < 2147483648.0f) return x - float(int(x));
    return x - std::floor(x);
}

// a falling value reached or passed a whole number on its way from before to now
bool FellPastWhole(float now, float before)
{
    return std::ceil(before) > std::ceil(now);
}

// a rising value reached or passed a whole number on its way from before to now
bool RosePastWhole(float before, float now)
{
    return std::floor(now) > std::floor(before);
}
} // namespace

bool ceFlower::IsHovered() const
{
    return (detectorA && detectorA->IsHovered()) || (detectorB && detectorB->IsHovered());
}

void ceFlower::Update(float step, float dt)
{
    if (dt != 0)
        UpdateFrame(step, dt);
    else if (ready)
        cBody::Update(step, dt);
}

void ceFlower::UpdateFrame(float step, float dt)
{
    bin = FindBin();
    compostAvailable = bin && bin->GetFreeCompost() != 0;

    spinAngle += 4 * kPi * dt;
    age += dt;
    if (hurtTimer != 0)
    {
        hurtTimer -= dt;
        if (hurtTimer < 0) hurtTimer = 0;
    }
    UpdateBonusMarker(dt);
    if (ready) UpdateLife(dt);
    // the world marks the spheres hovered after the walk: nothing in this update changes the answer
    const bool hovered = IsHovered();
    UpdateIndicators(dt, hovered);
    if (removalProgress != 0 && ready) UpdateRemoval(dt);
    if (detectorA && detectorB)
    {
        // without a worker bee and without a click the care has nothing to do, nor has the planting
        if (workerBee || IsClicked()) UpdateCare(dt);
        UpdateRings(dt, hovered);
        if (IsClicked()) UpdatePlanting();
        PlaceDetectors();
        if (ready) UpdateModelColours(dt, hovered);
        // a click that no step took is lost
        detectorA->ConsumeClick();
        detectorB->ConsumeClick();
    }
    if (ready) cBody::Update(step, dt);
}

ceItem* ceFlower::FindBin() const
{
    // every flower asks in every frame
    static cGroupLookup itemsGroup("Items");
    const cNamedList& items = itemsGroup.Get()->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
        if (item && item->StringPropertyIs("ItemClass", "bin") && item->IsOwned()) return item;
    }
    return nullptr;
}

void ceFlower::UpdateBonusMarker(float dt)
{
    bool set = instantIndex != -1;
    bonusFade += set ? dt : -dt;
    if (bonusFade > 1) bonusFade = 1;
    if (bonusFade < 0) bonusFade = 0;
    if (!bonusGizmo) return;
    float b = bonusFade;
    bonusGizmo->SetVisible(b != 0);
    if (b == 0) return;
    if (set && b == 1)
    {
        // it blinks between two strengths every third of a second
        bonusGizmo->SetPosition(0, 0, -0.8f);
        bonusGizmo->SetSize(5, 5);
        bonusGizmo->SetColor(WithAlpha(int(3 * age) % 2 == 1 ? 0xC0 : 0xE0, kWhite));
    }
    else if (set || state == Blooming)
    {
        // dropping in and fading in, or, after an instant bloom, rising and fading out
        bonusGizmo->SetPosition(0, 0, 10 * b - 10.8f);
        bonusGizmo->SetSize(20 - 15 * b, 20 - 15 * b);
        bonusGizmo->SetColor(WithAlpha((set ? 192 : 255) * b, kWhite));
    }
    else
    {
        bonusGizmo->SetPosition(0, 0, -0.8f);
        bonusGizmo->SetSize(5 * b, 5 * b);
        uint32_t g = uint32_t(int(255 * b));
        bonusGizmo->SetColor(g << 24 | g << 16 | g << 8 | g);
    }
    bonusGizmo->Build();
}

void ceFlower::UpdateIndicators(float dt, bool hovered)
{
    if (!dropSprite) return;
    // worked out for the first sprite placed: a spot that shows nothing needs none. A kind loading on the job
    // thread is writing its definition: nothing is placed until it is ready
    float height = 0;
    bool heightKnown = false;
    auto place = [&](cSprite* sprite)
    {
        if (!heightKnown)
        {
            height = std::sin(kPi * age) - 11 * (ready ? Definition("ScaleFactor") : 0);
            heightKnown = true;
        }
        sprite->SetPosition(-1, 0, height);
    };
    // the worker ring: closing in while a bee works, dark under the mouse while none does
    auto workerRingRules = [&](bool nectarCase)
    {
        if (workerBee)
        {
            workerRingFade += dt;
            if (workerRingFade > 0.5f) workerRingFade = 0.5f;
            float f = workerRingFade;
            workerRing->SetColor(WithAlpha(nectarCase ? 47 + 416 * f : 48 + 224 * f, kWhite));
            workerRing->SetSize(10 - 10 * f, 10 - 10 * f);
            workerRing->SetVisible(true);
        }
        else if (!hovered)
        {
            workerRingFade = 0;
            workerRing->SetVisible(false);
        }
        else
        {
            workerRing->SetColor(nectarCase ? 0xC0000000u : 0x80000000u);
            workerRing->SetSize(5, 5);
            workerRing->SetVisible(true);
            workerRingFade = 0;
        }
        workerRing->Build();
    };
    auto beep = [](float volume, float frequency)
    {
        if (cSoundManager* sounds = GetSoundManager())
            sounds->PlaySound("sfx/item_flower_warning", volume, 0, frequency, false);
    };

    if (nectar)
    {
        place(workerRing);
        workerRingRules(true);
        return;
    }
    if (compostLeft != 0 && waterMidTimer == 0)
    {
        indicatorFade += dt;
        if (indicatorFade > 1) indicatorFade = 1;
        float c = indicatorFade;
        compostSprite->SetVisible(true);
        fillSprite->SetVisible(false);
        place(compostSprite);
        place(workerRing);
        bool lacking = !compostAvailable;
        compostSprite->SetColor(WithAlpha(160 * c, lacking && !workerBee ? 0x800000u : kGrey));
        workerRingRules(false);
        if (workerBee)
        {
            if (hovered) compostSprite->SetColor(WithAlpha(160 * c, kWhite));
        }
        else if (hovered)
        {
            compostSprite->SetColor(WithAlpha(224 * c, lacking ? 0xFF0000u : kWhite));
            workerRing->SetVisible(!lacking);
        }
        compostSprite->Build();
        return;
    }
    if (waterTimer != 0 && waterTimerMax != 0 && waterMidTimer == 0 &&
        !(state == Withered && bloomingsLeft == 0) && !IsWeed())
    {
        float w = waterTimer, m = waterTimerMax;
        float a = w < 0.5f ? 2 * w : (m - w < 0.5f ? 2 * (m - w) : 1);
        dropSprite->SetVisible(true);
        fillSprite->SetVisible(true);
        dropSprite->SetColor(WithAlpha(192 * a, kGrey));
        fillSprite->SetColor(WithAlpha(112 * a, kGrey));
        // the fill shows its lower part only: the drop empties as the deadline runs
        float cut = 1 - w / m;
        fillSprite->SetEdgeOffsets(0, cut, 0, 0);
        fillSprite->SetUVRect(0, cut, 1, 1);
        if (w < 3)
        {
            warningSprite->SetVisible(true);
            warningSprite->SetColor(WithAlpha(255 * Fraction(5 * w), kWhite));
            if (FellPastWhole(5 * w, 5 * (w + dt))) beep(0.3f, 2.0f); // five a second
            warningSprite->Build();
        }
        else if (w < 15)
        {
            warningSprite->SetVisible(true);
            warningSprite->SetColor(WithAlpha(255 * Fraction(w), kWhite));
            if (FellPastWhole(w, w + dt)) beep(0.3f, 2.0f);
            warningSprite->Build();
        }
        else
            warningSprite->SetVisible(false);
        for (cSprite* sprite : {fillSprite, dropSprite, warningSprite, workerRing})
            place(sprite);
        workerRingRules(false);
        if (hovered)
        {
            dropSprite->SetColor(WithAlpha(255 * a, kWhite));
            fillSprite->SetColor(WithAlpha(160 * a, kWhite));
        }
        dropSprite->Build();
        fillSprite->Build();
        indicatorFade = 1;
        return;
    }
    if (state == Withered && bloomingsLeft == 0) indicatorFade = 0;
    if (indicatorFade != 0)
    {
        indicatorFade -= dt;
        if (indicatorFade < 0) indicatorFade = 0;
        float x = indicatorFade;
        if (x == 0) compostSprite->SetVisible(false);
        dropSprite->SetColor(WithAlpha(192 * x, kWhite));
        fillSprite->SetColor(WithAlpha(112 * x, kWhite));
        compostSprite->SetColor(WithAlpha(112 * x, kWhite));
        workerRing->SetColor(WithAlpha(112 * x, kWhite));
        warningSprite->SetVisible(false);
    }
    if (IsWeed() && state == Blooming && removalProgress == 0)
    {
        // a blooming weed blinks and beeps once a second
        warningSprite->SetVisible(true);
        warningSprite->SetColor(WithAlpha(255 * (1 - Fraction(age)), kWhite));
        warningSprite->Build();
        if (RosePastWhole(age - dt, age)) beep(0.4f, 1.0f);
    }
    else if (indicatorFade == 0)
        for (cSprite* sprite : {fillSprite, dropSprite, warningSprite, workerRing})
            sprite->SetVisible(false);
}

void ceFlower::UpdateRings(float dt, bool hoveredSpot)
{
    float& h = hideTimers[0];
    if (state == Empty)
    {
        h += dt;
        if (h > 1) h = 1;
    }
    else if (h > 0)
    {
        h -= dt;
        if (h < 0) h = 0;
    }
    if (state != Empty && h == 0)
    {
        rings[0]->SetVisible(false);
        rings[1]->SetVisible(false);
        return;
    }
    bool hovered = hoveredSpot && (state != Empty || h >= 1);
    // sizes and colours only: the transform pass lays out every shown sprite before it is drawn
    for (int i = 0; i < 2; i++)
    {
        float p = Fraction(age + 0.5f * i);
        if (hovered)
        {
            rings[i]->SetSize(10 * (1 - p), 10 * (1 - p));
            rings[i]->SetColor(WithAlpha(255 * p * h, kWhite));
        }
        else
        {
            rings[i]->SetSize(5 * p, 5 * p);
            rings[i]->SetColor(WithAlpha(255 * (1 - p) * h, kWhite));
        }
    }
    rings[0]->SetVisible(true);
    rings[1]->SetVisible(hovered);
}

void ceFlower::UpdateModelColours(float dt, bool hovered)
{
    cGame* game = GetGame();
    if (game && game->IsMenuLevel()) return;
    int present = state - 1;
    if (present >= 0 && models[present])
    {
        uint32_t colour;
        float seconds = 0.5f;
        if (bonusFade != 0 && state == Blooming && instantIndex == -1)
        {
            colour = 0xFFFFFF60u; // it has just bloomed at once
            seconds = 0.4f;
        }
        else if (hovered)
        {
            colour = hurtTimer != 0 ? 0xFFFF4040u : (state == Withered ? 0xFFB0A080u : 0xFFFFFFFFu);
            seconds = 0.1f;
        }
        else if (hurtTimer != 0)
            colour = 0xFFFF4040u;
        else if (state == Withered)
            colour = 0xFF605020u;
        else if (state == Drooping && bloomingsLeft == 0)
            colour = 0xFF404040u;
        else if (state == Blooming && nectar)
            colour = 0xFF989080u;
        else
            colour = 0xFF808080u;
        models[present]->FadeTo(colour, seconds);
        models[present]->SetFrozen(false);
        if (state == Drooping && models[Withered - 1]) models[Withered - 1]->SetFrozen(false);
        if (present >= 1) hideTimers[present] = 0;
    }
    for (int i = 0; i < kModels; i++)
    {
        cAnimatedObject* model = models[i];
        if (i == present || !model) continue;
        bool keptWithDrooping = i == Withered - 1 && state == Drooping;
        if (!model->IsVisible() || model->IsFrozen())
        {
            if (i >= 1) hideTimers[i] = 0;
            continue;
        }
        model->FadeTo(0x0E808080u, 0.5f);
        if (hideTimers[i] < 0.5f) hideTimers[i] += dt;
        if (hideTimers[i] >= 0.5f)
        {
            hideTimers[i] = 0.5f;
            if (!keptWithDrooping) model->SetFrozen(true);
        }
    }
}

void ceFlower::PlaceDetectors()
{
    cGameWorld* world = GetGameWorld();
    bool seedSelected = world && world->pickedSeedType != -1;
    float height;
    if (state == Empty)
        height = 1;
    else if (IsWeed())
        height = 4;
    else if (state == Planned || seedSelected)
        height = 2;
    else if (state == Withered || (!NeedsWater() && !nectar))
        height = 4.5f;
    else
        height = 7.777778f * Definition("ScaleFactor"); // over the plant that needs water or holds nectar
    cVector3 p = GetBodyPosition();
    detectorA->SetPosition(cVector3(p.x, p.y, p.z - height));
    detectorB->SetPosition(cVector3(p.x, p.y, p.z - (state == Empty ? 1 : 2.5f)));
}
