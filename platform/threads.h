// Threads, critical sections and interlocked operations as the engine calls them, over std::thread and
// std::recursive_mutex. A thread handle is a kernel handle (platform/handles.h): waited for with
// WaitForSingleObject and closed with CloseHandle. No thread pools, events or semaphores.
#pragma once

#include "platform/handles.h"
#include "platform/time.h" // Sleep, which every thread loop calls

#ifndef WINAPI
#define WINAPI
#endif

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

// Created with no thread pool, security or suspended start; the stack size is the system's default whatever
// is asked. NULL (and GetLastError) when the thread cannot be started.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// A hint: lowers the thread's scheduling priority where the system allows it, and never fails for that
// (FALSE only for a handle that is not a thread or a value that is not a priority).
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD GetCurrentThreadId(); // unique among the process's threads while they live; never 0

// A re-entrant lock that the owner initialises and deletes explicitly. Entering, leaving and the storage
// itself never allocate, so the memory pool can build its own lock on one before anything else exists.
struct CRITICAL_SECTION
{
    alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Sequentially consistent; each returns what the platform's call returns.
LONG InterlockedIncrement(LONG volatile* target);                                      // the new value
LONG InterlockedDecrement(LONG volatile* target);                                      // the new value
LONG InterlockedExchange(LONG volatile* target, LONG value);                           // the old value
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand); // the old value

namespace platform
{

// Test hook: the next CreateThread fails (NULL, ERROR_NOT_ENOUGH_MEMORY) without starting anything.
void FailNextCreateThread();

} // namespace platform
