// The platform's clocks: the performance counter, the millisecond tick count, the UTC system time and Sleep,
// over the monotonic and the real-time clocks. Tests can install a controlled clock that every reading, and
// Sleep on the installing thread, goes through instead; nothing here measures or limits frame times.
#pragma once

#include "platform/wintypes.h"

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;     // 1 to 12
    WORD wDayOfWeek; // 0 Sunday to 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct FILETIME // 100-nanosecond intervals since 1601-01-01 UTC
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);       // monotonic, in counts of the frequency
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency); // counts per second, fixed for the process
DWORD GetTickCount();                  // milliseconds of the monotonic clock; wraps at 2^32
void GetSystemTime(LPSYSTEMTIME time); // now, UTC
void Sleep(DWORD milliseconds);        // 0 gives up the rest of the time slice

namespace platform
{

// A controlled clock. While one is installed every reading above comes from it, on every thread. Sleep on the
// thread that installed it advances it instead of sleeping; other threads (a worker under test) still sleep
// for real, so a worker's idle loop neither spins nor moves the clock under the test's feet.
struct TestClock
{
    LONGLONG counter = 0;          // performance counter reading; may be set backwards
    LONGLONG frequency = 10000000; // counts per second
    DWORD tick = 0;                // tick count; set near 0xFFFFFFFF to see it wrap
    LONGLONG systemTime = 0;       // milliseconds since 1970-01-01 00:00 UTC
};

void SetTestClock(
    const TestClock& clock); // installs the clock, or replaces the readings of the installed one
void ClearTestClock();       // back to the real clocks
bool HasTestClock();
TestClock GetTestClock();                  // the installed clock's readings (defaults when none is installed)
void AdvanceTestClock(DWORD milliseconds); // counter, tick count and system time move together

// UTC calendar time of milliseconds since 1970-01-01, and back; FILETIME of the same.
SYSTEMTIME SystemTimeFromUnixMilliseconds(LONGLONG milliseconds);
LONGLONG UnixMillisecondsFromSystemTime(const SYSTEMTIME& time);
FILETIME FileTimeFromUnixMilliseconds(LONGLONG milliseconds);

} // namespace platform
