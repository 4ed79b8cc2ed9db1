// Threads behind handles, critical sections and interlocked operations.
#include <gtest/gtest.h>

#include "platform/threads.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// the calling thread's nice value, as the system reports it
int CurrentNice()
{
    // This path describes the thread that reads it, so the function must be called on the thread
    // being examined.
    std::ifstream in("/proc/thread-self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The thread's name, in parentheses, may itself contain spaces or parentheses, so parsing
    // starts after the last one. Skipping two characters lands on field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i)
        if (i == 19) return std::stoi(field);
    // Nice values run from -20 to 19, so 100 can only mean that the field wasn't read.
    return 100;
}

// Shared between a test and its thread, hence the atomics. It lives on the test's stack, so the
// test must not return before the thread has finished with it.
struct Probe
{
    std::atomic<DWORD> seenId{0};
    std::atomic<int> nice{0};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

// Reads the nice value only after the release, so a priority set in the meantime is visible. The
// finished flag comes last, because a test without a handle may destroy the probe once it is set.
DWORD WINAPI RecordAndWait(LPVOID parameter)
{
    auto* probe = static_cast<Probe*>(parameter);
    probe->seenId = GetCurrentThreadId();
    while (!probe->release)
        Sleep(1);
    probe->nice = CurrentNice();
    probe->finished = true;
    return 7;
}

CRITICAL_SECTION gSection;
// Deliberately not atomic: if the section let two threads in at once, increments could be lost and
// the total would fall short.
long gGuarded = 0;
LONG volatile gCounter = 0;

DWORD WINAPI CountUnderLock(LPVOID)
{
    for (int i = 0; i < 20000; ++i)
    {
        EnterCriticalSection(&gSection);
        EnterCriticalSection(&gSection); // re-entered by its owner
        ++gGuarded;
        LeaveCriticalSection(&gSection);
        LeaveCriticalSection(&gSection);
        // Runs outside the section, so the interlocked increment alone has to keep this count
        // exact.
        InterlockedIncrement(&gCounter);
    }
    return 0;
}

} // namespace

TEST(Thread, RunsWaitsAndCloses)
{
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL)); // a hint that never fails
    // The thread is still held by the release flag, so a short wait has to time out.
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    probe.release = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.finished);
    const int mainNice = CurrentNice();
    ASSERT_NE(mainNice, 100);
    // Below normal adds 5 to the nice value, capped at 19: from 0 it gives 5, from 16 it gives 19.
    EXPECT_EQ(probe.nice.load(), std::min(mainNice + 5, 19))
        << "below normal runs that thread alone at a higher nice";
    EXPECT_EQ(probe.seenId.load(), id) << "the thread's own id is the one CreateThread gave";
    // A finished thread stays signalled, so waiting again succeeds at once.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));

    // Clears the error first, so the code read below must come from the second close.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning)
{
    Probe probe;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(SetThreadPriority(thread, 3)) << "not a priority";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(thread));
    probe.release = true;
    // With the handle closed there is nothing to wait on. The loop also keeps the probe alive
    // until the thread is done.
    while (!probe.finished)
        Sleep(1);
}

TEST(Thread, FailNextCreateThreadFailsOnce)
{
    Probe probe;
    probe.release = true;
    platform::FailNextCreateThread();
    // A recognisable value, to show that a failed creation leaves the id untouched.
    DWORD id = 12345;
    EXPECT_EQ(CreateThread(nullptr, 0, RecordAndWait, &probe, 0, &id), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(id, 12345u);
    EXPECT_EQ(probe.seenId.load(), 0u) << "nothing ran";

    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(CriticalSection, ReentrantAndExclusive)
{
    // The section must exist before the first thread starts, and it is deleted only after the last
    // has been waited for.
    InitializeCriticalSection(&gSection);
    gGuarded = 0;
    gCounter = 0;
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, CountUnderLock, nullptr, 0, nullptr));
    // The test's own thread competes as the fifth, hence 5 * 20000 = 100000.
    CountUnderLock(nullptr);
    for (HANDLE thread : threads)
    {
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    EXPECT_EQ(gGuarded, 5 * 20000);
    EXPECT_EQ(gCounter, 5 * 20000);
    DeleteCriticalSection(&gSection);
}

TEST(Interlocked, ResultsAreThePlatformsOwn)
{
    // Increment and decrement return the new value, while both exchanges return the old one.
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 9) << "no exchange when the comparand differs";
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    value = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&value), LONG(0x80000000u)) << "wraps like the platform's";
}
