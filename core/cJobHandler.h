// The one background thread and its queue: jobs run one per turn, in order of arrival, at below-normal
// priority, with a pause after every turn; the main thread only asks whether work is pending. When the
// thread cannot be created, queued jobs run at once on the thread that adds them, so no wait hangs.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "platform/threads.h"

#include <atomic>

class cJob;
class cWorker;

class cJobHandler
{
public:
    cJobHandler();
    ~cJobHandler(); // Shutdown

    void Init();
    void AddJob(cWorker* worker, int id, const cString& parameters); // from any thread
    void DropJobsOf(cWorker* worker);            // the worker's jobs still waiting; a running one goes on
    int GetJobCount() const { return jobCount; } // the running job included
    void WaitIfBusy();                           // one wait time while busy
    bool IsJobThread() const;
    bool HasThread() const { return thread != nullptr; }
    bool IsStopping() const { return stop; } // a job that waits gives up
    void Shutdown();                         // waits for a running job; drops the rest

    DWORD GetIdleTime() const { return idleTime; }
    DWORD GetWaitTime() const { return waitTime; }

private:
    static DWORD WINAPI ThreadMain(LPVOID handler);
    bool RunTurn();   // runs the first queued job, then removes it; false when the queue was empty
    void RunInline(); // without a thread: drains the queue on the calling thread

    std::atomic<bool> stop;
    cArray<cJob*> queue; // owned; the running job stays first until it has finished
    cJob* running;       // the job being run, or null; guarded by the lock
    HANDLE thread;       // null without a thread
    DWORD threadId;
    CRITICAL_SECTION lock; // guards the queue
    bool lockCreated;
    bool runningInline;        // a drain is under way on the calling thread
    DWORD inlineThreadId;      // the thread of that drain, which counts as the job thread meanwhile
    std::atomic<int> jobCount; // read by the main thread without the lock
    DWORD idleTime;            // the thread's pause after every turn
    DWORD waitTime;            // the main thread's pause per frame while busy
};
