// The level's orders: the order groups and their templates, OrderSetup, and the order step of the update:
// the wait between orders, the weighted draw, the jars sent for it, the warning, the time-out, the pay and
// the bonus spots of a completed order.
#include "game/cLevel.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "game/cGame.h"
#include "game/cProfile.h"
#include "render/cRenderer.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceItem.h"
#include "world/ceJar.h"
#include "world/ceLight.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceTextHolder.h"

namespace
{
const int kOrderJars = 3;

// Looks the jar up by name on each call, so no pointer outlives a jar that leaves the world. The
// index must be 0 to 2; the result is null without a world, or when the name is missing or belongs
// to another class.
ceJar* OrderJar(int i)
{
    static const char* const kNames[kOrderJars] = {"jar_1", "jar_2", "jar_3"};
    cGameWorld* world = GetGameWorld();
    return world ? dynamic_cast<ceJar*>(world->FindEntity(kNames[i])) : nullptr;
}

// the order meter's detector sphere, the last "meter" of "Items"; without a meter the texts and flashes
// come up at the garden's origin
cVector3 MeterPosition()
{
    cVector3 where;
    const cNamedList& items = cInterpreter::Get()->GetGroup("Items")->GetMembers();
    for (int i = 0; i < items.GetCount(); i++)
    {
        // The static_cast is unchecked and relies on the group holding modules; the dynamic_cast
        // then passes over those that are not items.
        ceItem* item = dynamic_cast<ceItem*>(static_cast<cModule*>(items[i]));
        if (item && item->GetStringProperty("ItemClass") == "meter" && item->GetDetector())
            where = item->GetDetector()->GetWorldPosition();
    }
    return where;
}

// All order flashes share the one light entity, so a new flash moves it and takes over from one
// still fading. Without the entity the order runs on with no flash.
void Flash(const cVector3& where, int envelope, uint32_t colour, float intensity, float seconds)
{
    cGameWorld* world = GetGameWorld();
    ceLight* light = world ? dynamic_cast<ceLight*>(world->FindEntity("ExplosionLight")) : nullptr;
    if (!light) return;
    light->SetPosition(where);
    light->Flash(envelope, colour, intensity, 15, seconds);
}

void PlayEvent(const char* sound)
{
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(sound, 1, 0, 1, false);
}

// Reads the property and writes back the sum, both by name, so a negative amount would subtract.
void AddTo(cModule* module, const char* property, float amount)
{
    module->SetProperty(property, module->GetProperty(property) + amount);
}
} // namespace

cOrderGroup::cOrderGroup() : weight(0)
{
    Clear();
}

cOrderGroup::~cOrderGroup()
{
    Clear();
}

void cOrderGroup::Clear()
{
    for (int i = templates.GetCount() - 1; i >= 0; i--)
        delete templates[i];
    // The deleted pointers must go from the array too: the destructor calls Clear again and would
    // otherwise delete them twice.
    templates.Clear();
    weight = 0;
}

void cOrderGroup::AddTemplate(int flower1, int flower2, int flower3, float time, float frequency, int bonus,
                              int timeBonus)
{
    // The initializer follows the field order of cOrderTemplate, where frequency comes last, not
    // the parameter order. Swapping the two bonuses here would still compile.
    templates.Add(NEW cOrderTemplate{flower1, flower2, flower3, time, bonus, timeBonus, frequency});
}

void cLevel::OrderSetup(int group, int flower1, int flower2, int flower3, float time, float frequency,
                        int bonus, int timeBonus)
{
    // The upper bound also limits the loop below, which creates every group up to the number
    // given.
    if (group < 0 || group > kMaxOrderGroup)
    {
        Log("Cannot set up order group " + cString::FromInt(group, 1) + ". Groups run from 0 to " +
                cString::FromInt(kMaxOrderGroup, 1) + ".",
            2);
        return;
    }
    // Fills the gaps so that a group's number stays its index: a first call for group 3 creates
    // groups 0 to 3, the first three empty. New groups have weight 0, and adding a template does
    // not change that.
    while (orderGroups.GetCount() <= group)
        orderGroups.Add(NEW cOrderGroup());
    orderGroups[group]->AddTemplate(flower1, flower2, flower3, time, frequency, bonus, timeBonus);
}

// Challenges are exempt from the two day-clock limits on orders: the last half minute in
// UpdateOrders and the cap in StartOrder.
bool cLevel::IsChallenge()
{
    return HasType("challenge");
}

// One branch runs per step: a wait in progress, else a running order, else the draw of the next
// wait. A clock at exactly 0 is idle, which is why each is set to 0 when it ends.
void cLevel::UpdateOrders(float dt)
{
    if (orderTimer != 0.0f)
    {
        orderTimer -= dt;
        if (orderTimer > 0.0f) return;
        orderTimer = 0;
        // no new order in a mission's last half minute
        if (IsChallenge() || dayTime > 30.0f) StartOrder();
    }
    else if (orderTimeOut != 0.0f)
        RunOrder(dt);
    else if (orderWaitMax != 0.0f)
        orderTimer = DrawUniform(orderWaitMin, orderWaitMax);
}

// Each template's share is its group's weight times its own frequency, so more templates give a
// group more of the draw. Weight 60 with frequencies 1 and 1, and weight 40 with frequency 2, give
// 0.6, 0.6 and 0.8, sum 2. A draw of 0.65 makes r 1.3; the running sums 0.6 and 1.2 fall short, so
// the third template is taken.
const cOrderTemplate* cLevel::DrawOrder()
{
    float sum = 0;
    for (int g = 0; g < orderGroups.GetCount(); g++)
        for (int t = 0; t < orderGroups[g]->templates.GetCount(); t++)
            sum += orderGroups[g]->weight / 100.0f * orderGroups[g]->templates[t]->frequency;
    if (sum == 0.0f) return nullptr;
    float r = sum * DrawUniform(0, 1);
    float running = 0;
    for (int g = 0; g < orderGroups.GetCount(); g++)
        for (int t = 0; t < orderGroups[g]->templates.GetCount(); t++)
        {
            running += orderGroups[g]->weight / 100.0f * orderGroups[g]->templates[t]->frequency;
            // The strict comparison keeps a template of share 0 from being picked, even when r is
            // 0.
            if (running > r) return orderGroups[g]->templates[t];
        }
    // Reached when r is not below the full sum, as with a draw of exactly 1; StartOrder then
    // starts nothing.
    return nullptr;
}

void cLevel::StartOrder()
{
    const cOrderTemplate* order = DrawOrder();
    if (!order) return;
    orderTimeOut = orderTimeOutMax = order->time + 8;
    // the order ends 5 s before the day does
    if (!IsChallenge() && dayTime - 5 < orderTimeOut) orderTimeOut = orderTimeOutMax = dayTime - 5;

    const int flowers[kOrderJars] = {order->flower1, order->flower2, order->flower3};
    int sent = 0;
    for (int i = 0; i < kOrderJars; i++)
    {
        // A flower of -1 leaves its jar alone, and the later jars keep their own numbers. Only
        // jars actually found count as sent, which decides between the two texts.
        ceJar* jar = flowers[i] >= 0 ? OrderJar(i) : nullptr;
        if (!jar) continue;
        jar->SetJarType(i, flowers[i]);
        jar->SetState(ceJar::kMoving);
        sent++;
    }
    orderBonus = order->bonus;
    timeBonus = order->timeBonus;

    cRenderer* renderer = cRenderer::GetRenderer();
    int width = renderer ? renderer->GetVirtualWidth() : 0;
    ShowFloatingText(false, ceTextHolder::kZoom, 1, 4, 2, cVector3(float(width / 2 - 800), 128, 0),
                     GetText(sent > 1 ? "GUI_MAKEMORE" : "GUI_MAKE"), 64, 0xCFFFFFC0u, 0xFFFFE080u);
    if (cGameInterface* hud = Hud()) hud->ShowOrderFlowers(order->flower1, order->flower2, order->flower3);

    cVector3 m = MeterPosition();
    Flash(m, ceLight::kFlashLinear, 0xFFFFFFFFu, 3, 1.5f);
    if (ceTextHolder* text =
            ShowFloatingText(true, ceTextHolder::kZoom, 1, 4, 1, cVector3(m.x - 12, m.y, m.z + 6),
                             GetText("GUI_NEWORDER"), 2.5f, 0xCF00FF00u, 0xFFFFFF40u))
        text->SetVelocity(cVector3(0, 0, -1));
    AddTo(this, "Stat_AllOrders", 1);
    PlayEvent("sfx/event_neworder");
}

void cLevel::RunOrder(float dt)
{
    float before = orderTimeOut;
    orderTimeOut -= dt;
    cVector3 m = MeterPosition();
    cVector3 aside(m.x - 3, m.y, m.z);
    // Fires in the one step that crosses 30 s. An order that starts with 30 s or less gets no
    // warning.
    if (orderTimeOut <= 30.0f && before > 30.0f)
    {
        Flash(aside, ceLight::kFlashQuick, 0xFFFF8000u, 3, 1);
        if (ceTextHolder* text = ShowFloatingText(true, ceTextHolder::kZoom, 1, 3, 1, m,
                                                  GetText("GUI_30SECLEFT"), 2.5f, 0xCFFFC080u, 0xFFC08000u))
            text->SetVelocity(cVector3(0, 0, -0.5f));
        PlayEvent("sfx/event_warning");
    }
    if (orderTimeOut <= 0.0f)
    {
        Flash(aside, ceLight::kFlashQuick, 0xFFFF0000u, 6, 1.5f);
        if (ceTextHolder* text = ShowFloatingText(true, ceTextHolder::kZoom, 1, 3, 1, m,
                                                  GetText("GUI_TIMESUP"), 2.5f, 0xCFFFC040u, 0xFFC00000u))
            text->SetVelocity(cVector3(0, 0, -0.5f));
        if (dayTime > 10.0f)
        {
            cGameInterface* hud = Hud();
            // Read before OnTutorialEvent below closes this arrow: while the lesson about filling
            // orders is showing, the failure hint stays away.
            if (tutorialArrowText != "HINT_ARROW_FILLORDER" && hud)
                hud->RequestHintBox(3, "HINT_BOX_FAILEDORDER");
            PlayEvent("sfx/event_fail");
        }
        OnTutorialEvent("HINT_ARROW_FILLORDER");
    }

    // complete: at least one jar at its filling place, and every jar there full
    bool waiting = false, full = true;
    for (int i = 0; i < kOrderJars; i++)
        if (ceJar* jar = OrderJar(i); jar && jar->GetState() == ceJar::kFilling)
        {
            waiting = true;
            full = full && jar->IsFull();
        }
    if (waiting && full) CompleteOrder(m);

    // Time-out and completion both end here, since CompleteOrder sets orderTimeOut to 0. Clearing
    // it also removes a negative rest, which UpdateOrders would take for a running order.
    if (orderTimeOut > 0.0f) return;
    orderTimeOut = orderTimeOutMax = 0;
    for (int i = 0; i < kOrderJars; i++)
        if (ceJar* jar = OrderJar(i); jar && jar->GetState() == ceJar::kFilling) jar->SendAway();
}

void cLevel::CompleteOrder(const cVector3& meter)
{
    int pay = orderBonus + GetCurrentTimeBonus();
    cGame* game = GetGame();
    cProfile* profile = game ? game->GetProfile() : nullptr;
    // With the day clock at 0 the order earns no money and no statistics, though the sound and the
    // bonus spots still come.
    if (dayTime > 0.0f)
    {
        AddTo(this, "LevelMoney", float(pay));
        if (profile) AddTo(profile, "TrophyValue3", float(pay));
        AddTo(this, "Stat_CompletedOrders", 1);
        AddTo(this, "Stat_OrderMoney", float(pay));
    }
    cString text = GetText("SCORE_ORDERCOMPLETED") + "\n#Ca#ca$#C0#c0" + cString::FromInt(pay, 1);
    PlayEvent("sfx/event_completed");
    if (dayTime > 0.0f)
        if (ceTextHolder* holder =
                ShowFloatingText(true, ceTextHolder::kZoom, 1, 6, 1, cVector3(meter.x - 12, meter.y, meter.z),
                                 text, 2.5f, 0xCFFFC080u, 0xFFFFFF40u))
            holder->SetVelocity(cVector3(0, 0, -1));
    orderTimeOut = 0;

    // bonus spots: 1, 3 or 5 for one, two or three full jars; none in the first tutorial stages
    int tutorial = TutorialValue("TutorialLevel");
    int fullJars = 0;
    for (int i = 0; i < kOrderJars; i++)
        if (ceJar* jar = OrderJar(i); jar && jar->IsFull()) fullJars++;
    // Twice the full jars less one: 1, 2 and 3 jars give 1, 3 and 5 spots.
    int spots = tutorial == 1 || tutorial == 2 || fullJars == 0 ? 0 : 2 * fullJars - 1;
    if (spots == 0) return;
    // The first spot is placed alone to learn whether the garden had room, so the hint appears
    // only with a spot to show. The last call places the rest, 4 of 5 for three jars.
    bool placed = PlaceBonusSpots(1, true, -1) > 0;
    cGameInterface* hud = Hud();
    if (placed && tutorial == 3 && hud && !hud->IsHintBoxBusy()) // stage 2 places no spots
        hud->RequestHintBox(0, "HINT_BOX_BONUSSPOT");
    PlaceBonusSpots(spots - 1, true, -1);
}
