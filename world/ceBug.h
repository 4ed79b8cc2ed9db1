// A bee or a pest as the world, the items and the jars use it: its class, the bee flag, its state and job
// queue, the saved values they read, and the operations they call (hits, jobs, speed-up, class scripts, a
// target way-point). How a bug flies, works and fights is its own class's work.
#pragma once

#include "base/cArray.h"
#include "core/cWorker.h"
#include "world/ceActive.h"
#include "world/cBodyWatcher.h"

class ceBug : public ceActive, public cWorker, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kStateIdle = 5;
    static constexpr int kJobSetBugClass = 0;

    struct cQueuedJob
    {
        int job;
        cBody* target; // not owned
        bool operator==(const cQueuedJob& other) const { return job == other.job && target == other.target; }
    };

    ceBug();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "Bugs", then the rigid body's groups
    void DoJob(cJob* job) override;
    void ForgetBody(cBody* body) override;

    void Hit(float damage, bool byProjectile);     // ignored while the bug dies
    void CancelJobsFor(cBody* target, bool reset); // reset: a planned flower target becomes empty again
    void QueueJob(int job, cBody* target);
    void PopJob();        // the first queued job becomes the current one
    int RateJob(int job); // the bee's score for a job
    void SpeedUp(float seconds);
    void SetBugClass(const cString& className, bool inBackground);
    void SetTargetWaypoint(const cString& wayPointName) { targetWaypoint = wayPointName; }

    bool IsBee() const { return isBee; }
    bool IsPest() const { return !isBee; }

    cString bugClass; // "bee", "bee_strong", "bee_smart" or a pest class
    bool isBee;
    int state;            // the current job, kStateIdle when there is none
    cBody* commandTarget; // not owned: the current job's target
    cArray<cQueuedJob> jobs;
    float health;
    int hits;                                    // hits taken, for the HUD's statistics
    cString targetWaypoint;                      // a pest heads there
    float acceleration, directionFactor;         // of the current speed
    float baseAcceleration, baseDirectionFactor; // the class's originals
    float slowDownTimer;

private:
    void ApplyBugClass(const cString& className);
};
