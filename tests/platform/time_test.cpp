// The clocks: the controlled clock that tests install, the tick count's wrap and the calendar conversion.
#include <gtest/gtest.h>

#include "platform/time.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

// Removes the test clock on leaving the scope, even after a fatal assertion. Otherwise later tests
// that need the real clock would still run on it.
struct TestClockGuard
{
    ~TestClockGuard() { platform::ClearTestClock(); }
};

LONGLONG Counter()
{
    LARGE_INTEGER value;
    EXPECT_TRUE(QueryPerformanceCounter(&value));
    return value.QuadPart;
}

} // namespace

TEST(TestClock, DrivesEveryReadingAndSleepAdvancesIt)
{
    TestClockGuard guard;
    platform::TestClock clock;
    clock.counter = 5000;
    // At 1000 counts per second one count is one millisecond, so counter and tick count advance by
    // equal amounts.
    clock.frequency = 1000;
    clock.tick = 77;
    clock.systemTime = 951825600000; // 2000-02-29 12:00:00.000 UTC
    platform::SetTestClock(clock);
    ASSERT_TRUE(platform::HasTestClock());

    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000);
    EXPECT_EQ(Counter(), 5000);
    EXPECT_EQ(GetTickCount(), 77u);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2000);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wHour, 12);

    auto before = std::chrono::steady_clock::now();
    Sleep(60000); // a minute of test time, no real wait
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_EQ(Counter(), 5000 + 60000);
    EXPECT_EQ(GetTickCount(), 77u + 60000);
    GetSystemTime(&now);
    EXPECT_EQ(now.wHour, 12);
    EXPECT_EQ(now.wMinute, 1);

    platform::AdvanceTestClock(250);
    // 5000 + 60000 + 250. The tick count likewise comes to 77 + 60000 + 250.
    EXPECT_EQ(Counter(), 65250);
    EXPECT_EQ(GetTickCount(), 60327u);
    GetSystemTime(&now);
    EXPECT_EQ(now.wMilliseconds, 250);

    // an odd frequency still adds up exactly over many small steps
    clock = platform::TestClock{};
    // One millisecond is 3579.545 counts. Dropping the fraction at each step would end at 3579000
    // after a second, 545 short, so the remainder has to be carried over.
    clock.frequency = 3579545;
    platform::SetTestClock(clock);
    for (int i = 0; i < 1000; ++i)
        Sleep(1);
    EXPECT_EQ(Counter(), 3579545);
}

TEST(TestClock, CounterCanGoBackwardsAndTickCountWraps)
{
    TestClockGuard guard;
    platform::TestClock clock;
    clock.counter = 1000000;
    // Sixteen below the wrap: adding 0x30 passes 2^32 and leaves 0x20.
    clock.tick = 0xFFFFFFF0u;
    platform::SetTestClock(clock);

    LONGLONG first = Counter();
    // Takes the current state, changes only the counter and puts it back, so the tick count keeps
    // its value.
    clock = platform::GetTestClock();
    clock.counter -= 500;
    platform::SetTestClock(clock);
    EXPECT_LT(Counter() - first, 0) << "a reader sees the step go negative";

    DWORD previous = GetTickCount();
    platform::AdvanceTestClock(0x30);
    DWORD current = GetTickCount();
    EXPECT_EQ(current, 0x20u) << "the tick count wraps at 32 bits";
    EXPECT_LT(current, previous);
    EXPECT_EQ(DWORD(current - previous), 0x30u) << "an unsigned difference still gives the elapsed time";
}

TEST(TestClock, SleepOnAnotherThreadLeavesTheClockAlone)
{
    TestClockGuard guard;
    platform::SetTestClock(platform::TestClock{});
    // Only the thread that controls the clock moves it by sleeping, so a worker's sleep can't
    // disturb a test's timing.
    std::thread worker([] { Sleep(5); });
    worker.join();
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(Counter(), 0);
}

TEST(RealClock, CounterAndTickCountRunTogether)
{
    // Fails if an earlier test left its clock installed.
    ASSERT_FALSE(platform::HasTestClock());
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // Ten million counts per second make 10000 per millisecond, the divisor used below.
    EXPECT_EQ(frequency.QuadPart, 10000000);
    LONGLONG a = Counter();
    DWORD tick = GetTickCount();
    LONGLONG b = Counter();
    EXPECT_LE(a, b);
    // both read the one monotonic clock: the tick count is the counter in milliseconds, cut to 32 bits
    EXPECT_LE(DWORD(tick - DWORD(a / 10000)), 1u);
    Sleep(2);
    EXPECT_GE(Counter() - b, 2 * 10000);

    SYSTEMTIME now;
    GetSystemTime(&now);
    LONGLONG system = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // The two clocks are read one after the other, so they are compared with two seconds of
    // tolerance.
    EXPECT_LT(std::llabs(platform::UnixMillisecondsFromSystemTime(now) - system), 2000);
}

TEST(SystemTime, CalendarConversion)
{
    struct Case
    {
        LONGLONG milliseconds;
        // Days of the week count from Sunday as 0, so the 4 for 1 January 1970 is a Thursday.
        WORD year, month, day, dayOfWeek, hour, minute, second, millisecond;
    };
    // The row for -1 needs division that rounds down: it must give the last millisecond of 1969,
    // not negative fields. The others cover the epoch, a leap day in a century year and the last
    // millisecond of 2099.
    const Case cases[] = {
        {0, 1970, 1, 1, 4, 0, 0, 0, 0},
        {-1, 1969, 12, 31, 3, 23, 59, 59, 999},
        {951825600000, 2000, 2, 29, 2, 12, 0, 0, 0},
        {4102444799999, 2099, 12, 31, 4, 23, 59, 59, 999},
    };
    for (const Case& c : cases)
    {
        SYSTEMTIME t = platform::SystemTimeFromUnixMilliseconds(c.milliseconds);
        EXPECT_EQ(t.wYear, c.year) << c.milliseconds;
        EXPECT_EQ(t.wMonth, c.month) << c.milliseconds;
        EXPECT_EQ(t.wDay, c.day) << c.milliseconds;
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek) << c.milliseconds;
        EXPECT_EQ(t.wHour, c.hour) << c.milliseconds;
        EXPECT_EQ(t.wMinute, c.minute) << c.milliseconds;
        EXPECT_EQ(t.wSecond, c.second) << c.milliseconds;
        EXPECT_EQ(t.wMilliseconds, c.millisecond) << c.milliseconds;
        // Converting back must return the same number, for times before 1970 as well.
        EXPECT_EQ(platform::UnixMillisecondsFromSystemTime(t), c.milliseconds);
    }
}
