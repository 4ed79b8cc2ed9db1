/*
 * Runs queued jobs one at a time in the order they were added, on a low-priority thread or, when
 * that thread could not be created, inside AddJob on the caller's thread. Both ways go through
 * RunTurn, which leaves a job at the head of the queue until it has finished. Init has to come
 * before AddJob, and after Shutdown it can start the handler anew.
 */
#include "core/cJobHandler.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cJob.h"
#include "core/cWorker.h"
#include "platform/time.h"
#include "platform/win.h"

cJobHandler::cJobHandler()
    : stop(false), running(nullptr), thread(nullptr), threadId(0), lockCreated(false), runningInline(false),
      inlineThreadId(0), jobCount(0), idleTime(100), waitTime(20)
{
}

cJobHandler::~cJobHandler()
{
    Shutdown();
}

void cJobHandler::Init()
{
    if (lockCreated) return;
    stop = false;
    idleTime = 100;
    waitTime = 20;
    InitializeCriticalSection(&lock);
    lockCreated = true;
    thread = CreateThread(nullptr, 0, &cJobHandler::ThreadMain, this, 0, &threadId);
    if (!thread)
    {
        // The lock stays created, so AddJob still accepts jobs and runs them inline.
        threadId = 0;
        MessageBoxA(nullptr, "JobHandler: Unable to create the JobHandler thread.", "Fatal Error!", MB_OK);
        return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    Log("JobHandler: Initialized.", 0, cString(), cString());
}

void cJobHandler::AddJob(cWorker* worker, int id, const cString& parameters)
{
    if (!lockCreated)
    {
        Log("JobHandler: Cannot add job '" + parameters + "'. Not initialized.", 4, cString(), cString());
        return;
    }
    EnterCriticalSection(&lock);
    queue.Add(NEW cJob(worker, id, parameters));
    if (worker) worker->pendingJobs++;
    jobCount++;
    LeaveCriticalSection(&lock);
    if (!thread) RunInline();
}

void cJobHandler::DropJobsOf(cWorker* worker)
{
    if (!lockCreated || !worker) return;
    EnterCriticalSection(&lock);
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (int i = queue.GetCount() - 1; i >= 0; i--)
    {
        cJob* job = queue[i];
        // The running job stays listed, because RunTurn removes and deletes it afterwards.
        if (job == running || job->GetWorker() != worker) continue;
        queue.RemoveAt(i);
        worker->pendingJobs--;
        jobCount--;
        delete job;
    }
    LeaveCriticalSection(&lock);
}

bool cJobHandler::RunTurn()
{
    EnterCriticalSection(&lock);
    if (queue.GetCount() == 0)
    {
        LeaveCriticalSection(&lock);
        return false;
    }
    cJob* job = queue[0];
    running = job;
    LeaveCriticalSection(&lock);

    // Runs outside the lock, so other threads can queue jobs meanwhile. New ones go to the end and
    // DropJobsOf skips this one, so index 0 is still this job below.
    job->Run();

    EnterCriticalSection(&lock);
    running = nullptr;
    queue.RemoveAt(0);
    if (cWorker* worker = job->GetWorker()) worker->pendingJobs--;
    delete job;
    jobCount--;
    LeaveCriticalSection(&lock);
    return true;
}

void cJobHandler::RunInline()
{
    // a job that adds another one gets it run after itself, in order, not inside itself
    if (runningInline) return;
    inlineThreadId = GetCurrentThreadId();
    runningInline = true;
    while (RunTurn())
    {
    }
    runningInline = false;
}

DWORD WINAPI cJobHandler::ThreadMain(LPVOID parameter)
{
    cJobHandler* handler = static_cast<cJobHandler*>(parameter);
    while (!handler->stop)
    {
        handler->RunTurn();
        // Sleeps after each turn, even with jobs waiting: ten queued jobs add about a second of
        // sleep at 100 ms each.
        Sleep(handler->idleTime);
    }
    return 0;
}

void cJobHandler::WaitIfBusy()
{
    // One short pause, not a wait for the queue to empty.
    if (jobCount > 0) Sleep(waitTime);
}

bool cJobHandler::IsJobThread() const
{
    if (runningInline && GetCurrentThreadId() == inlineThreadId) return true;
    return thread && GetCurrentThreadId() == threadId;
}

void cJobHandler::Shutdown()
{
    if (!lockCreated) return;
    stop = true;
    if (thread)
    {
        // The flag is read between turns, so a job in progress finishes first. Once the thread has
        // ended, the queue can be emptied without the lock.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
        threadId = 0;
    }
    // jobs still queued are dropped without running
    for (int i = 0; i < queue.GetCount(); i++)
    {
        if (cWorker* worker = queue[i]->GetWorker()) worker->pendingJobs--;
        delete queue[i];
    }
    queue.Clear();
    jobCount = 0;
    DeleteCriticalSection(&lock);
    lockCreated = false;
}
