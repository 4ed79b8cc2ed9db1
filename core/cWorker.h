// Anything that can receive jobs on the job thread: the application, flowers and bugs derive from it.
// It only receives: queuing and running belong to cJobHandler.
#pragma once

#include <atomic>

class cJob;

class cWorker
{
public:
    virtual ~cWorker() = default;
    virtual void DoJob(cJob* job) { (void)job; } // runs on the job thread; nothing by default

    int GetPendingJobs() const { return pendingJobs; } // queued for this worker and not yet finished

private:
    friend class cJobHandler;
    std::atomic<int> pendingJobs{0};
};
