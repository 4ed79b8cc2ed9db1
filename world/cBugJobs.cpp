// The bug's job queue, its rating for the job givers and its two speed modifiers.
#include "base/cMemoryPool.h"
#include "scene/cAnimatedObject.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"

namespace
{
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
const uint32_t kSlowColour = 0xFFCF30FFu;

// The type word is tested before the cast, so null and bodies of other types both give null, and
// callers need just one check.
ceFlower* AsFlower(cBody* body)
{
    return body && body->GetType() == "FLOWER" ? dynamic_cast<ceFlower*>(body) : nullptr;
}

// a flower whose queued job was dropped: a planned spot is empty again, a worked one loses its bee
void ReleaseFlower(cBody* target)
{
    ceFlower* flower = AsFlower(target);
    if (!flower) return;
    if (flower->GetState() == ceFlower::Planned)
    {
        flower->CancelWork(); // a planned spot's cancel empties it and leaves the bees alone
        return;
    }
    if (ceBug* bee = flower->workerBee)
    {
        // Passing false keeps the bee from calling back into the flower's cancel while the flower
        // is already being released here.
        bee->CancelJobsFor(flower, false);
        flower->workerBee = nullptr;
    }
}
} // namespace

// The queue owns the new entry from here on; TakeFrontJob and the cancel methods delete it after
// taking it out.
void ceBug::QueueJob(int job, cBody* target)
{
    cQueueEntry* entry = NEW cQueueEntry();
    entry->job = job;
    entry->target = target;
    jobQueue.Add(entry);
}

// The fetch goes ahead of everything queued so that it is taken next. CancelPlantJobs relies on a
// fetch standing directly before its plant job.
void ceBug::PushFrontJob(cBody* target)
{
    cQueueEntry* entry = NEW cQueueEntry();
    entry->job = kFetchSeed;
    entry->target = target;
    jobQueue.InsertAt(0, entry);
}

// Needs a queue with at least one entry, as entry 0 is read unchecked. Job and target are copied
// into the bug before the entry is deleted.
bool ceBug::TakeFrontJob()
{
    cQueueEntry* entry = jobQueue[0];
    jobQueue.RemoveAt(0);
    bugState = entry->job;
    commandTarget = entry->target;
    delete entry;
    return true;
}

void ceBug::NextJobOrGoHome()
{
    if (!PopJob()) bugState = kReturnHome;
}

// Handles the job in hand first, then the queued ones. With releaseTargets the flowers are told to
// give up their work too; a caller that deals with the target itself passes false.
void ceBug::CancelJobsFor(cBody* target, bool releaseTargets)
{
    if (commandTarget == target)
    {
        if (releaseTargets)
            if (ceFlower* flower = AsFlower(target)) flower->CancelWork();
        NextJobOrGoHome();
    }
    // the scan stays on a freed position: the entry that moved into it is looked at next
    for (int i = 0; i < jobQueue.GetCount();)
    {
        cQueueEntry* entry = jobQueue[i];
        if (entry->target != target)
        {
            i++;
            continue;
        }
        jobQueue.RemoveAt(i);
        // The entry has left the queue but is not yet deleted, so its target can still be read
        // while the release changes the queue again.
        if (releaseTargets) ReleaseFlower(entry->target);
        delete entry;
    }
}

void ceBug::CancelPlantJobs()
{
    if (bugState == kPlant)
        if (ceFlower* flower = AsFlower(commandTarget)) flower->CancelWork();
    for (int i = 0; i < jobQueue.GetCount();)
    {
        cQueueEntry* entry = jobQueue[i];
        if (entry->job != kPlant)
        {
            i++;
            continue;
        }
        // The fetch is kept as a pointer, not an index, because the release below can shift the
        // queue; Find then gives its new place, or a negative number if it has gone.
        cQueueEntry* fetch = i > 0 && jobQueue[i - 1]->job == kFetchSeed ? jobQueue[i - 1] : nullptr;
        // out of the queue before its flower is released: the release may cancel this bee's jobs too
        jobQueue.RemoveAt(i);
        ReleaseFlower(entry->target);
        delete entry;
        if (fetch)
        {
            int at = jobQueue.Find(fetch);
            if (at >= 0)
            {
                jobQueue.RemoveAt(at);
                delete fetch;
                // With the fetch at 2 and its plant job at 3, the next unseen entry ends up at 2
                // once both are out, so the scan steps back there.
                if (at < i) i = at;
            }
        }
        if (i > jobQueue.GetCount()) i = jobQueue.GetCount();
    }
}

// Starts from 5 for an idle bug, less 1 per queued job, then adds the terms of the job. An idle
// strong bee with no queue, water, load or speed-up rates 5 + 3 = 8 for watering, a smart one 5 -
// 1 = 4.
float ceBug::RateJob(int job)
{
    int state = bugState;
    int n = jobQueue.GetCount();
    // The 0 for an empty queue is just a filler, so every use of last is guarded by n > 0.
    int last = n > 0 ? jobQueue[n - 1]->job : 0;
    bool idle = state == kIdle || state == kReturnHome;
    bool carrying = collectible != nullptr;
    cString bugClassName = GetBugClass();
    bool strong = bugClassName == "bee_strong";
    bool smart = bugClassName == "bee_smart";

    float score = idle ? 5.0f : 0.0f;
    score -= float(n);
    if (speedUpTimer != 0) score += 8;
    if (n > 0 && last == job) score += 2;
    switch (job)
    {
    case kPlant:
        score -= float(waterAmount);
        if (strong || smart) score -= 1;
        break;
    case kWater:
        if (idle) score += float(waterAmount);
        if (carrying) score -= 1;
        if (strong)
            score += 3;
        else if (smart)
            score -= 1;
        if (n > 0 && last == kWater) score += 1;
        break;
    case kCompost:
        if (idle) score += 10.0f * float(compostAmount);
        if (carrying) score -= 1;
        if (smart) score -= 1;
        if (n > 0 && last == kCompost) score += 1;
        break;
    case kGather:
        score -= float(waterAmount);
        if (strong)
            score -= 1;
        else if (smart)
            score += 4;
        if (n > 0 && last == kDeliverNectar)
        {
            score += 1;
            if (smart) score += 1;
        }
        break;
    case kUseItem:
        score -= float(waterAmount);
        if (carrying) score -= 1;
        if (strong || smart) score -= 3;
        // Outweighs the 8 given above for being sped up, which leaves 1 less than without it.
        if (speedUpTimer != 0) score -= 9;
        if (n > 0 && last == kUseItem) score -= 15;
        break;
    default:
        break;
    }
    return score;
}

void ceBug::SpeedUp(float seconds)
{
    // A shorter boost does not cut a longer one: with 5 left, SpeedUp(3) keeps 5.
    if (seconds > speedUpTimer) speedUpTimer = seconds;
    slowDownTimer = 0;
    if (modelHolder) modelHolder->FadeTo(kOpaqueWhite, 1.0f);
    // Worked out from the original values, so repeated calls do not multiply up and a slowed bug
    // needs no reset first.
    acceleration = originalAcceleration * 4.0f;
    directionFactor = originalDirectionFactor * 2.5f;
}

void ceBug::SlowDown()
{
    shotPending = false;
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    // Tested before the timer is set below, so a bug hit again while still slow asks for no second
    // hint.
    if (slowDownTimer == 0 && gameWorld && gameWorld->GetHud())
        gameWorld->GetHud()->RequestHintBox(3, "HINT_BOX_WEED");
    slowDownTimer = 20;
    speedUpTimer = 0;
    acceleration = originalAcceleration * 0.5f;
    directionFactor = originalDirectionFactor * 0.75f;
    if (modelHolder) modelHolder->FadeTo(kSlowColour, 1.0f);
}
