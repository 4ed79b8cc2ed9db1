// Clocks over std::chrono's steady and system clocks, and the controlled clock that tests install.
#include "platform/time.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{

// the real counter runs at the controlled clock's default rate, so code sees the same frequency either way
constexpr LONGLONG kRealFrequency = 10000000;

// Read without the lock, so the real clocks cost no locking. The readings themselves are touched
// only under gTestClockLock.
std::atomic<bool> gTestClockInstalled{false};
std::mutex gTestClockLock;
platform::TestClock gTestClock;
LONGLONG gTestClockRemainder =
    0; // counts below one millisecond's worth, kept so that many small steps add up
// The thread whose Sleep moves the clock; set when a clock is first installed and kept while its
// readings are replaced.
std::thread::id gTestClockOwner;

LONGLONG SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// days since 1970-01-01 of a proleptic Gregorian date, and back (exact integer arithmetic over 400-year eras)
LONGLONG DaysFromCivil(LONGLONG year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    year -= month <= 2;
    const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    // The days before each month, with March as month 0, come from (153 * m + 2) / 5. For
    // 1970-01-01 the year is 1969, the era 4, the year of the era 369 and the day of the year 306;
    // that makes day 135080 of the era, and 4 * 146097 + 135080 - 719468 is 0.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + LONGLONG(dayOfEra) - 719468;
}

void CivilFromDays(LONGLONG days, LONGLONG& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
    // 146096 - 100 + 4 - 1 is 145999, which gives year 399, where 146000 would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February go back to the calendar year they were moved out of.
    year = LONGLONG(yearOfEra) + era * 400 + (month <= 2);
}

// Rounds down rather than towards zero, so times before 1970 fall on the right day: -1 millisecond
// divided by a day's length gives day -1, not day 0.
LONGLONG FloorDiv(LONGLONG value, LONGLONG divisor)
{
    LONGLONG quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) return FALSE;
    if (gTestClockInstalled.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> hold(gTestClockLock);
        count->QuadPart = gTestClock.counter;
        return TRUE;
    }
    // One count is 100 nanoseconds at this frequency.
    count->QuadPart = SteadyNanoseconds() / (1000000000 / kRealFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) return FALSE;
    if (gTestClockInstalled.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> hold(gTestClockLock);
        frequency->QuadPart = gTestClock.frequency;
        return TRUE;
    }
    frequency->QuadPart = kRealFrequency;
    return TRUE;
}

DWORD GetTickCount()
{
    if (gTestClockInstalled.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> hold(gTestClockLock);
        return gTestClock.tick;
    }
    // the monotonic clock counts from boot, as the platform's tick count does, and is cut to 32 bits the same
    // way
    return DWORD(uint64_t(SteadyNanoseconds() / 1000000));
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time) return;
    LONGLONG milliseconds;
    if (gTestClockInstalled.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> hold(gTestClockLock);
        milliseconds = gTestClock.systemTime;
    }
    else
        milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    *time = platform::SystemTimeFromUnixMilliseconds(milliseconds);
}

void Sleep(DWORD milliseconds)
{
    if (gTestClockInstalled.load(std::memory_order_acquire))
    {
        bool owner;
        {
            std::lock_guard<std::mutex> hold(gTestClockLock);
            // Only the comparison is done under the lock. AdvanceTestClock takes the same mutex,
            // which is not recursive, so calling it inside this block would deadlock.
            owner = gTestClockOwner == std::this_thread::get_id();
        }
        if (owner)
        {
            platform::AdvanceTestClock(milliseconds);
            return;
        }
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform
{

void SetTestClock(const TestClock& clock)
{
    std::lock_guard<std::mutex> hold(gTestClockLock);
    // Replacing the readings from another thread does not move ownership; only a first install, or
    // one after ClearTestClock, does.
    if (!gTestClockInstalled.load(std::memory_order_relaxed)) gTestClockOwner = std::this_thread::get_id();
    gTestClock = clock;
    gTestClockRemainder = 0;
    // A zero or negative frequency is replaced by the default, so callers that divide by it get a
    // positive number.
    if (gTestClock.frequency <= 0) gTestClock.frequency = TestClock{}.frequency;
    gTestClockInstalled.store(true, std::memory_order_release);
}

void ClearTestClock()
{
    std::lock_guard<std::mutex> hold(gTestClockLock);
    gTestClockInstalled.store(false, std::memory_order_release);
    gTestClock = TestClock{};
    gTestClockRemainder = 0;
    gTestClockOwner = std::thread::id();
}

bool HasTestClock()
{
    return gTestClockInstalled.load(std::memory_order_acquire);
}

TestClock GetTestClock()
{
    std::lock_guard<std::mutex> hold(gTestClockLock);
    return gTestClock;
}

void AdvanceTestClock(DWORD milliseconds)
{
    std::lock_guard<std::mutex> hold(gTestClockLock);
    if (!gTestClockInstalled.load(std::memory_order_relaxed)) return;
    // Works in thousandths of a count. At 1500 counts per second the first millisecond adds 1
    // count and keeps 500, the second makes 2000 and adds 2, so two steps give the same 3 counts
    // as one step of 2 milliseconds.
    const LONGLONG scaled = LONGLONG(milliseconds) * gTestClock.frequency + gTestClockRemainder;
    gTestClock.counter += scaled / 1000;
    gTestClockRemainder = scaled % 1000;
    gTestClock.tick += milliseconds; // unsigned: wraps like the real one
    gTestClock.systemTime += milliseconds;
}

SYSTEMTIME SystemTimeFromUnixMilliseconds(LONGLONG milliseconds)
{
    // With the floor, inDay lies between 0 and 86399999 for negative times too: -1 becomes day -1
    // at 23:59:59.999.
    const LONGLONG days = FloorDiv(milliseconds, 86400000);
    const LONGLONG inDay = milliseconds - days * 86400000;
    LONGLONG year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    SYSTEMTIME time{};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    // Day 0 gives 11 % 7 = 4, Thursday. Adding 11 rather than 4 keeps the sum positive for earlier
    // days: day -1 gives 10 % 7 = 3, Wednesday.
    time.wDayOfWeek = WORD((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
    time.wHour = WORD(inDay / 3600000);
    time.wMinute = WORD(inDay / 60000 % 60);
    time.wSecond = WORD(inDay / 1000 % 60);
    time.wMilliseconds = WORD(inDay % 1000);
    return time;
}

// The day of the week is not read and no field is range-checked; an hour of 24 simply counts as
// hour 0 of the next day.
LONGLONG UnixMillisecondsFromSystemTime(const SYSTEMTIME& time)
{
    const LONGLONG days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
    return days * 86400000 + LONGLONG(time.wHour) * 3600000 + LONGLONG(time.wMinute) * 60000 +
           LONGLONG(time.wSecond) * 1000 + time.wMilliseconds;
}

// A millisecond is 10000 intervals, and the 64-bit count is split into two halves. Time 0 gives
// 116444736000000000 intervals.
FILETIME FileTimeFromUnixMilliseconds(LONGLONG milliseconds)
{
    // 1601-01-01 lies 11644473600 seconds before 1970-01-01
    const uint64_t intervals = uint64_t(milliseconds + 11644473600000LL) * 10000u;
    FILETIME time;
    time.dwLowDateTime = DWORD(intervals);
    time.dwHighDateTime = DWORD(intervals >> 32);
    return time;
}

} // namespace platform
