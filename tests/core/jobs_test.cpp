// The job thread: order, one job at a time, the busy count, shutdown in the middle of a job, and the
// fallback that runs jobs on the caller when no thread can be made.
#include "core/cConsole.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cWorker.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/win.h"
#include "tests/support/ConsoleLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// the calling thread's nice value, as the system reports it
int CurrentNice()
{
    // This path gives the calling thread's own values; a nice value belongs to a thread on Linux,
    // so the process entry could show another one.
    std::ifstream in("/proc/thread-self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the name in parentheses, which may itself hold blanks or parentheses.
    // Cutting after the last ")" and its blank makes field 3 the first one read.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // The counter carries the field's number in the stat line, where nice is field 19.
    for (int i = 3; i <= 19 && fields >> field; ++i)
        if (i == 19) return std::stoi(field);
    // 100 lies outside the nice range of -20 to 19 and so marks a value that was not found.
    return 100;
}

// What one job saw when it started, copied by value so that it can be checked after the job is
// gone.
struct Record
{
    int id;
    std::string name;
    std::string argument;
    bool onJobThread;
    DWORD threadId;
    DWORD tick;
    int countWhileRunning;
    int nice;
};

// DoJob normally runs on the job thread while the test polls from its own. The flags and counters
// shared during a run are therefore atomic, and the records are guarded by the mutex.
class RecordingWorker : public cWorker
{
public:
    explicit RecordingWorker(cJobHandler* jobs) : handler(jobs) {}

    void DoJob(cJob* job) override
    {
        // The count includes this job, so a value above 1 means that another job had not finished.
        int running = ++inside;
        Record record;
        record.id = job->GetId();
        record.name = job->GetName().CStr();
        record.argument = job->GetArgumentCount() > 0 ? job->GetArgument(0)->GetString().CStr() : "";
        record.onJobThread = handler->IsJobThread();
        record.threadId = GetCurrentThreadId();
        record.tick = GetTickCount();
        record.countWhileRunning = handler->GetJobCount();
        record.nice = CurrentNice();
        // Keeps the job running until the test clears the flag. The record is filled before this
        // wait, so its tick and count belong to the job's start.
        while (hold)
            Sleep(1);
        {
            std::lock_guard<std::mutex> guard(mutex);
            records.push_back(record);
        }
        if (running > 1) overlapped = true;
        // Only job 0 queues another one, and that has id 9, so the nesting stops after one step.
        if (addFromInside && record.id == 0) handler->AddJob(this, 9, "Nested");
        --inside;
        // Raised last, so a test that sees the wanted count also finds the records stored.
        done++;
    }

    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return records;
    }

    // May be null at construction, but must be set before a job is added, since DoJob uses it
    // without a check.
    cJobHandler* handler;
    std::atomic<bool> hold{false};
    std::atomic<int> inside{0};
    std::atomic<int> done{0};
    std::atomic<bool> overlapped{false};
    bool addFromInside = false;
    std::mutex mutex;
    std::vector<Record> records;
};

class JobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        console.Init();
        SetLogSink(&console);
        // The boxes are kept outside the fixture, so those of an earlier test would spoil the
        // count.
        platform::ClearMessageBoxes();
    }
    void TearDown() override
    {
        // The sink is taken away before the console shuts down, so no later message is sent to a
        // closed console.
        SetLogSink(nullptr);
        console.Shutdown();
    }
    std::string Newest() { return NewestLine(console); }
    // Gives up silently after 5000 sleeps of 1 ms, at least about five seconds; the checks after
    // the call then report the failure.
    static void WaitFor(const std::atomic<int>& value, int wanted)
    {
        for (int i = 0; i < 5000 && value < wanted; i++)
            Sleep(1);
    }
    cConsole console;
};
} // namespace

TEST_F(JobsTest, JobsRunInOrderOneAtATimeOnTheJobThread)
{
    cJobHandler handler;
    handler.Init();
    EXPECT_EQ(Newest(), "JobHandler: Initialized.");
    ASSERT_TRUE(handler.HasThread());
    EXPECT_FALSE(handler.IsJobThread());
    EXPECT_EQ(handler.GetJobCount(), 0);

    RecordingWorker worker(&handler);
    worker.hold = true; // the first job waits, so both are queued while it runs
    // The single quotes keep the blank inside one argument, while the first word becomes the job's
    // name.
    handler.AddJob(&worker, 0, "LoadWorld 'Worlds/garden one'");
    handler.AddJob(&worker, 1, "LoadWorldSave 5");
    EXPECT_EQ(handler.GetJobCount(), 2);
    EXPECT_EQ(worker.GetPendingJobs(), 2);
    WaitFor(worker.inside, 1);
    EXPECT_EQ(handler.GetJobCount(), 2); // the running job still counts
    worker.hold = false;
    WaitFor(worker.done, 2);
    // The worker raises its count inside DoJob, but the handler still counts the job until after
    // that returns, so the queue needs a wait of its own.
    for (int i = 0; i < 1000 && handler.GetJobCount() > 0; i++)
        Sleep(1);
    EXPECT_EQ(handler.GetJobCount(), 0);
    EXPECT_EQ(worker.GetPendingJobs(), 0);

    std::vector<Record> records = worker.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, 0);
    EXPECT_EQ(records[0].name, "LoadWorld");
    EXPECT_EQ(records[0].argument, "Worlds/garden one");
    EXPECT_EQ(records[1].id, 1);
    EXPECT_EQ(records[1].argument, "5");
    EXPECT_TRUE(records[0].onJobThread);
    EXPECT_TRUE(records[1].onJobThread);
    EXPECT_NE(records[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(records[0].threadId, records[1].threadId);
    // The first job has left the count by now, and the second counts itself.
    EXPECT_EQ(records[1].countWhileRunning, 1);
    // Both ticks were taken at the start of a job. The unsigned difference stays right even if the
    // tick counter wraps to zero in between.
    EXPECT_GE(records[1].tick - records[0].tick, 90u); // one job per turn, a turn's pause between them
    EXPECT_FALSE(worker.overlapped);
    const int mainNice = CurrentNice();
    ASSERT_NE(mainNice, 100);
    // 19 is the highest nice value, so a thread could not be set below a caller that already runs
    // at it.
    if (mainNice < 19)
    {
        EXPECT_GT(records[0].nice, mainNice) << "the job thread runs below normal priority";
    }
    // The worker was declared after the handler and is destroyed first, so the thread is stopped
    // while the worker still exists.
    handler.Shutdown();
}

TEST_F(JobsTest, ShutdownDuringAJobWaitsForItAndDropsTheRest)
{
    // The worker lives outside the block because its records are read after the handler is
    // destroyed.
    RecordingWorker worker(nullptr);
    std::atomic<bool> finished{false};
    {
        cJobHandler handler;
        worker.handler = &handler;
        handler.Init();
        worker.hold = true;
        handler.AddJob(&worker, 0, "First");
        handler.AddJob(&worker, 1, "Second");
        WaitFor(worker.inside, 1);

        // Shutdown blocks until the running job ends, and this thread has to release that job.
        // Calling it here directly would wait forever.
        std::thread closer(
            [&]
            {
                handler.Shutdown();
                finished = true;
            });
        // Gives Shutdown time to return too early, which the next check would notice.
        Sleep(30);
        EXPECT_FALSE(finished); // still waiting for the running job
        worker.hold = false;
        closer.join();
        EXPECT_TRUE(finished);
        EXPECT_EQ(handler.GetJobCount(), 0);
        EXPECT_FALSE(handler.HasThread());
        handler.Shutdown(); // a second shutdown, and the destructor's, do nothing
    }
    std::vector<Record> records = worker.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "First");
    // The dropped job never ran, yet it must be taken off the worker's pending count as well.
    EXPECT_EQ(worker.GetPendingJobs(), 0);
}

TEST_F(JobsTest, WithoutAThreadJobsRunOnTheCallerInOrder)
{
    // Must come before Init, which is where the thread is created.
    platform::FailNextCreateThread();
    cJobHandler handler;
    handler.Init();
    EXPECT_FALSE(handler.HasThread());
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "JobHandler: Unable to create the JobHandler thread.");
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_NE(Newest(), "JobHandler: Initialized.");

    RecordingWorker worker(&handler);
    worker.addFromInside = true; // a job that queues another gets it run after itself
    // AddJob comes back after the job and whatever it queued have run. That puts "Nested" before
    // "After", although the test adds just the other two.
    handler.AddJob(&worker, 0, "LoadWorld garden");
    handler.AddJob(&worker, 1, "After");
    EXPECT_EQ(handler.GetJobCount(), 0); // nothing waits, so no wait on the queue hangs
    handler.WaitIfBusy();

    std::vector<Record> records = worker.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "LoadWorld");
    EXPECT_EQ(records[1].name, "Nested");
    // "LoadWorld" had already left the queue when the nested job started, so that one counts only
    // itself.
    EXPECT_EQ(records[1].countWhileRunning, 1);
    EXPECT_EQ(records[2].name, "After");
    EXPECT_EQ(records[0].threadId, GetCurrentThreadId());
    // a job run here counts as on the job thread while it runs, so a loader inside it runs at once
    for (const Record& record : records)
        EXPECT_TRUE(record.onJobThread) << record.name;
    EXPECT_FALSE(handler.IsJobThread());
    // The nested job waits until the outer DoJob has returned, so the count inside never reaches
    // 2.
    EXPECT_FALSE(worker.overlapped);
    handler.Shutdown();
}
