// Threads over std::thread, critical sections over std::recursive_mutex, interlocked operations over the
// compiler's atomic builtins. Scheduling priorities go to the thread's nice value where the system lets them.
#include "platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

// The code wraps std::thread in waitable handle objects and maps locks and atomic operations onto
// the host's own. CreateThread fills a ThreadState, starts RunThread on it and registers the
// owning ThreadObject as a handle; the state is held by shared pointer from both sides, so either
// may go first. The state's lock orders the new thread against waiters and priority changes: a
// priority set early is stored and applied by RunThread, a later one by SetThreadPriority itself.
// A critical section needs InitializeCriticalSection before it is entered, and
// DeleteCriticalSection ends its use.
std::atomic<DWORD> gNextThreadId{1};
std::atomic<bool> gFailNextCreateThread{false};
thread_local DWORD tThreadId = 0;

// Zero is skipped when the 32-bit counter wraps, because a zero tThreadId means that the thread
// has no id yet.
DWORD NewThreadId()
{
    DWORD id;
    do
        id = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
    while (id == 0);
    return id;
}

// The values between the named ones are refused: 2 and 15 pass, 3 to 14 do not.
bool IsPriority(int priority)
{
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

// nice value for a priority, relative to the nice the thread was started with
int NiceFor(int priority, int baseNice)
{
    int nice = baseNice;
    switch (priority)
    {
    case THREAD_PRIORITY_IDLE:
        // Idle ignores the base and takes the weakest nice value outright.
        return 19;
    case THREAD_PRIORITY_LOWEST:
        nice += 10;
        break;
    case THREAD_PRIORITY_BELOW_NORMAL:
        nice += 5;
        break;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        nice -= 2;
        break;
    case THREAD_PRIORITY_HIGHEST:
        nice -= 5;
        break;
    case THREAD_PRIORITY_TIME_CRITICAL:
        nice -= 10;
        break;
    default:
        break;
    }
    // Holds the sum within the system's nice range: a base of 12 at the lowest priority gives 22,
    // which becomes 19.
    return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

// Start, parameter, id and baseNice are written before the thread exists and only read afterwards;
// the lock guards the fields that change while it runs.
struct ThreadState
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    DWORD exitCode = 0;
    DWORD id = 0;
    pid_t systemId = 0; // the kernel's id of the thread, known once it runs
    int baseNice = 0;
    bool priorityWanted = false;
    int priority = THREAD_PRIORITY_NORMAL;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

// The caller holds the state's lock and systemId is already set; a zero there would make
// setpriority act on the calling thread instead.
void ApplyPriority(ThreadState& state)
{
    // raising a priority needs a privilege most users lack; the request is only a hint, so a refusal is
    // ignored
    setpriority(PRIO_PROCESS, id_t(state.systemId), NiceFor(state.priority, state.baseNice));
}

void RunThread(std::shared_ptr<ThreadState> state)
{
    // Makes GetCurrentThreadId inside the thread agree with the id that CreateThread reports to
    // its caller.
    tThreadId = state->id;
    {
        // Publishing systemId and looking for a wanted priority under one lock leaves no gap: a
        // concurrent SetThreadPriority either ran before and is applied here, or sees systemId and
        // applies its own.
        std::lock_guard<std::mutex> hold(state->lock);
        state->systemId = gettid();
        if (state->priorityWanted) ApplyPriority(*state);
    }
    // Runs without the lock, so that waits with a timeout, priority changes and closing the handle
    // are not held up for the thread's whole life.
    DWORD exitCode = state->start(state->parameter);
    std::lock_guard<std::mutex> hold(state->lock);
    state->exitCode = exitCode;
    state->done = true;
    state->ended.notify_all();
}

class ThreadObject : public platform::HandleObject
{
public:
    ThreadObject(std::shared_ptr<ThreadState> state) : mState(std::move(state)) {}

    bool Start()
    {
        try
        {
            mThread = std::thread(RunThread, mState);
        }
        catch (const std::system_error&)
        {
            return false;
        }
        return true;
    }

    BOOL Close() override
    {
        // closing the handle does not end the thread: a running one goes on without it
        if (mThread.joinable())
        {
            bool done;
            {
                std::lock_guard<std::mutex> hold(mState->lock);
                done = mState->done;
            }
            // Once done is set only the tail of RunThread is left, so the join is short. A thread
            // that closes its own handle is not done yet and takes the detach path, never joining
            // itself.
            if (done)
                mThread.join();
            else
                mThread.detach();
        }
        return TRUE;
    }

    // The done flag stays set, so waiting again on an ended thread returns at once, and a timeout
    // of 0 merely polls.
    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> hold(mState->lock);
        if (milliseconds == INFINITE)
        {
            mState->ended.wait(hold, [this] { return mState->done; });
            return WAIT_OBJECT_0;
        }
        bool done = mState->ended.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                           [this] { return mState->done; });
        return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    ThreadState& State() { return *mState; }

private:
    std::shared_ptr<ThreadState> mState; // shared with the running thread, which may outlive the handle
    std::thread mThread;
};

std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section)
{
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    LPDWORD threadId)
{
    if (!start)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The exchange takes the request and clears it in one step, so exactly one call fails for each
    // time it is found set.
    if (gFailNextCreateThread.exchange(false))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->id = NewThreadId();
    state->start = start;
    state->parameter = parameter;
    // The creator's own nice value, which a new thread inherits on Linux, so later priorities are
    // offsets from it.
    state->baseNice = getpriority(PRIO_PROCESS, 0);
    auto* thread = new ThreadObject(state);
    if (!thread->Start())
    {
        delete thread;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = state->id;
    return platform::RegisterHandle(thread);
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    // Handles of other kinds fail the cast and are reported as invalid, like unknown ones.
    auto* thread = dynamic_cast<ThreadObject*>(platform::LookupHandle(handle));
    if (!thread)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!IsPriority(priority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadState& state = thread->State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.priorityWanted = true;
    state.priority = priority;
    // before the thread runs its own start applies the priority; after it has ended there is nothing to set
    if (state.systemId != 0 && !state.done) ApplyPriority(state);
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // Threads that CreateThread did not start, the main thread among them, get their id when they
    // first ask.
    if (tThreadId == 0) tThreadId = NewThreadId();
    return tThreadId;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    new (section->opaque) std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    MutexOf(section).lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    MutexOf(section).unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    using Mutex = std::recursive_mutex;
    MutexOf(section).~Mutex();
}

LONG InterlockedIncrement(LONG volatile* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* target)
{
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. With 5 in the target and a comparand of 3, the target stays 5 and 5 is
    // returned.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

namespace platform
{

void FailNextCreateThread()
{
    gFailNextCreateThread.store(true);
}

} // namespace platform
