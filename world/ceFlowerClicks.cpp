// The flower's clicks: care jobs for the best-rated bee, planting with the selected seed kind, the flight
// of a weed or a withered plant to the bin and a job given back when its bee went idle.
#include "world/ceFlower.h"

#include "base/cMatrix4.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "scene/cAnimatedObject.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceItem.h"
#include "world/ceMouseDetectorSphere.h"

namespace
{
const float kPi = 3.14159265f;

// the jobs a flower gives, in the bees' numbering
enum Job
{
    kFetchSeed = 6,
    kPlant = 8,
    kFetchWater = 9,
    kWater = 10,
    kFetchCompost = 11,
    kCompost = 12,
    kGather = 13,
    kDeliverNectar = 14,
};
} // namespace

// The second detector is asked only when the first had no click to give, so one call takes the
// click of one detector.
void ceFlower::TakeClick()
{
    if (!detectorA->ConsumeClick()) detectorB->ConsumeClick();
}

// One pass over the group "Bugs", which holds pests as well as bees, hence the IsBee test. The
// first living bee is taken whatever its score, so the 0 in best is no threshold: ratings of -2, 5
// and 5 give the second bee.
ceBug* ceFlower::ChooseBee(int job) const
{
    ceBug* choice = nullptr;
    float best = 0;
    const cNamedList& bugs = cInterpreter::Get()->GetGroup("Bugs")->GetMembers();
    for (int i = 0; i < bugs.GetCount(); i++)
    {
        ceBug* bee = dynamic_cast<ceBug*>(static_cast<cModule*>(bugs[i]));
        if (!bee || bee->IsKilled() || !bee->IsBee()) continue;
        float score = bee->RateJob(job);
        if (!choice || score > best) // ties keep the earlier bee
        {
            choice = bee;
            best = score;
        }
    }
    return choice;
}

void ceFlower::Report(const char* textId) const
{
    if (cLevel* level = GetCurrentLevel()) level->OnTutorialEvent(textId);
}

// The branches stand in order of urgency: compost, water, nectar, then removal. The first that
// matches takes the click, so a flower that needs compost does not offer its nectar.
void ceFlower::UpdateCare(float dt)
{
    // a bee that went idle with nothing queued has dropped the job: ask again in this frame
    if (workerBee && !workerBee->IsKilled() && workerBee->IsIdle() && workerBee->GetJobCount() == 0)
    {
        // The second detector's click is dropped and one is set on the first, so exactly one click
        // is left for the branches below. The worker must be cleared as well, since the care
        // branches demand a flower without one.
        detectorB->ConsumeClick();
        workerBee = nullptr;
        detectorA->SetClicked();
    }
    bool clicked = IsClicked();
    // The click is spent and the hint reported even when no bee can be found. The bee is rated for
    // one job but gets two, queued in the order they are to be done: for water, kFetchWater and
    // then kWater with this flower as its target.
    auto give =
        [&](int ratingJob, int first, cBody* firstTarget, int second, cBody* secondTarget, const char* report)
    {
        TakeClick();
        ceBug* bee = ChooseBee(ratingJob);
        if (report) Report(report);
        if (!bee) return;
        bee->QueueJob(first, firstTarget);
        bee->QueueJob(second, secondTarget);
        workerBee = bee;
        PlaySound("sfx/menu_click", 0.5f, 1.0f);
    };
    if (!workerBee && waterMidTimer == 0 && compostLeft != 0)
    {
        if (!clicked) return;
        if (compostAvailable)
            give(kCompost, kFetchCompost, nullptr, kCompost, this, nullptr);
        else
            TakeClick(); // no compost to be had: the click is used up
    }
    else if (NeedsWaterAndFree())
    {
        if (clicked) give(kWater, kFetchWater, nullptr, kWater, this, "HINT_ARROW_WATER");
    }
    else if (nectar && !workerBee)
    {
        if (clicked) give(kGather, kGather, this, kDeliverNectar, nullptr, "HINT_ARROW_NECTAR");
    }
    else if ((IsWeed() && state != Empty && removalProgress == 0) ||
             (state == Withered && removalProgress == 0))
    {
        if (!clicked) return;
        TakeClick();
        PlaySound("sfx/item_flower_wither", 1.0f, 1.5f);
        Report(IsWeed() && state != Empty ? "HINT_ARROW_WEED" : "HINT_ARROW_WITHERED");
        workerBee = nullptr;
        // Any progress other than 0 counts as being in flight, so the flight starts at dt. The
        // tests for 0 above keep a further click from starting it again.
        removalProgress = dt;
    }
}

void ceFlower::UpdatePlanting()
{
    cGameWorld* world = GetGameWorld();
    // A plant already on its way to the bin does not block planting: a click with a seed picked
    // cuts the flight short.
    bool clearing = (state == Withered || IsWeed()) && removalProgress != 0 && ready;
    if (!(state == Empty || clearing) || !world || world->pickedSeedType == -1 || workerBee || !IsClicked())
        return;
    TakeClick();
    // This must come before the new kind and state are set, for it picks the model to reset by the
    // old state and leaves the spot Empty.
    if (clearing) FinishRemoval();
    ceBug* bee = ChooseBee(kPlant);
    world->seedHeldTime = 0;
    Report("HINT_ARROW_PLANTMORE");
    Report("HINT_ARROW_PLANT");
    // Without a bee the click is spent and the spot stays empty, with no kind loaded.
    if (!bee) return;
    SetFlowerIndex(world->pickedSeedType, true);
    bee->QueueJob(kFetchSeed, dynamic_cast<cBody*>(world->FindPickedSeedItem()));
    bee->QueueJob(kPlant, this);
    state = Planned;
    workerBee = bee;
    PlaySound("sfx/gui_plant", 1.0f, 1.5f);
}

// Progress grows by dt up to 1, so the flight takes one second. The position is computed afresh
// from it in each frame.
void ceFlower::UpdateRemoval(float dt)
{
    removalProgress += dt;
    if (removalProgress > 1) removalProgress = 1;
    // With both timers at 0 the flower no longer asks for water and cannot dry out in flight.
    waterTimerMax = waterTimer = 0;
    cAnimatedObject* model = state >= Planned ? models[state - 1] : nullptr;
    cBone* reference = bin ? bin->GetReferenceNode() : nullptr;
    if (bin && model)
    {
        // the plant spins once a second on its straight flight to the point above the bin
        cVector3 above = reference ? reference->GetWorldPosition() : bin->GetWorldPosition();
        cVector3 p = GetBodyPosition();
        cVector3 t(above.x - p.x, above.y - p.y, above.z - 8 - p.z);
        cMatrix4 turn = GetLocalMatrix();
        // Only the rotation may be undone, because t is an offset and not a point; a translation
        // left in would move the target.
        turn.m[12] = turn.m[13] = turn.m[14] = 0;
        cVector3 local = t * cMatrix4::InverseRigid(turn);
        cMatrix4 m = model->GetLocalMatrix();
        // The turn adds up in the model's own matrix from frame to frame, while the translation is
        // overwritten below, so the path stays straight.
        cMatrix4::RotateX(m, 2 * kPi * dt);
        m.m[12] = local.x * removalProgress;
        m.m[13] = local.y * removalProgress;
        m.m[14] = local.z * removalProgress;
        model->SetLocalMatrix(m);
        uint32_t rgb = (state == Withered ? 0xFF605020u : 0xFF808080u) & 0x00FFFFFFu;
        // Opaque for the first half, then fading: progress 0.75 gives 255 - 384 * 0.25 = 159, and
        // progress 1 gives 63.
        uint32_t alpha =
            removalProgress < 0.5f ? 255u : uint32_t(int(255 - 2 * 192 * (removalProgress - 0.5f)));
        model->SetColor(alpha << 24 | rgb);
        float mark = bin->GetItemLevel() != 0 ? 0.1f : 0.45f; // the compost bin sounds early, the can late
        // True only in the frame that crosses the mark, so the sound plays once: with dt 0.02 and
        // mark 0.1, the step from 0.09 to 0.11 triggers it.
        if (removalProgress - dt < mark && removalProgress >= mark) bin->PlayClassSound();
    }
    if (removalProgress == 1) FinishRemoval();
}

void ceFlower::FinishRemoval()
{
    // Only the compost bin gains stock from a plant, and no more once it holds 3.
    if (bin && bin->GetItemLevel() != 0 && bin->compostStock < 3) bin->compostStock++;
    removalProgress = 0;
    if (cAnimatedObject* model = state >= Planned ? models[state - 1] : nullptr)
    {
        // Clears the spin and offset of the flight, which would otherwise stay in the model's
        // matrix.
        cMatrix4 identity;
        identity.SetIdentity();
        model->SetLocalMatrix(identity);
        model->SetFrozen(true);
    }
    hideTimers[0] = 0;
    state = Empty;
}
