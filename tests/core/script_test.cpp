// Script files and groups: line ends, "terminate", the nesting limit of "run", "runifexists", running a
// file for a module, groups made on demand, and scripts on the job thread beside lines on the main thread.
#include "core/cGroup.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cWorker.h"
#include "platform/time.h"
#include "tests/support/InterpreterFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class Named : public cModule
{
public:
    Named(const char* moduleName, const char* moduleType, cModule* parent)
    {
        type = moduleType;
        if (parent)
            AttachTo(parent, moduleName);
        else
            SetName(moduleName);
    }
};

class ScriptTest : public InterpreterFixture
{
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        flowers = NEW Named("Flowers", "FLOWERS", root);
        console.Clear();
    }
    void TearDown() override
    {
        root->RemoveChild(flowers);
        delete flowers;
        InterpreterFixture::TearDown();
    }
    static void Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream("Data/" + name + ".vsc", std::ios::binary) << bytes;
    }
    ScratchFolder folder{"ostra_script_", {"Data/Scripts"}};
    cModule* flowers = nullptr;
};
} // namespace

TEST_F(ScriptTest, LineEndsOfEveryKind)
{
    // a lone LF ends a line as CR LF does; the last line needs no end
    Put("ends", "echo crlf\r\necho lf\n\techo tab\r\n\r\n,, \r\necho last");
    interpreter->RunFile("ends", nullptr);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"crlf", "lf", "tab", "last"}));
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
}

TEST_F(ScriptTest, SavedTextWithALineFeedNeverRunsHalfALine)
{
    interpreter->Execute(nullptr, "root");
    Named* rose = NEW Named("Rose", "FLOWER", flowers);
    rose->RegisterStringProperty("Kind", -1, "", 0); // plain storage
    rose->SetStringProperty("Kind", "tea\necho rose");
    Put("rose", rose->SaveScript("", false).CStr());
    rose->SetStringProperty("Kind", "x");
    console.Clear();
    interpreter->RunFile("rose", rose);
    EXPECT_EQ(std::string(rose->GetStringProperty("Kind").CStr()), "teaecho rose");
    EXPECT_EQ(Logged(), std::vector<std::string>{}); // no half line ran as a command of its own
    flowers->RemoveChild(rose);
    delete rose;
}

TEST_F(ScriptTest, TerminateEndsOnlyItsOwnFile)
{
    Put("inner", "echo one\r\necho two\r\nterminate\r\necho three\r\n");
    Put("outer", "run inner\r\necho after\r\n");
    interpreter->Execute(nullptr, "run outer");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"one", "two", "after"}));
}

TEST_F(ScriptTest, NinthNestedRunIsRefused)
{
    for (int i = 1; i <= 10; i++)
        Put("chain" + std::to_string(i),
            "echo chain" + std::to_string(i) + "\r\nrun chain" + std::to_string(i + 1) + "\r\n");
    interpreter->Execute(nullptr, "run chain1");
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; i++)
        expected.push_back("chain" + std::to_string(i));
    expected.push_back(
        "Interpreter[INTERPRETER]: Warning: Cannot run 'chain9'. Maximum file depth exceeded.");
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(interpreter->GetRunDepth(), 0);

    // the limit counts only nested runs: the top level runs again, and so does a direct run
    Put("single", "echo again\r\n");
    interpreter->Execute(nullptr, "runifexists single");
    interpreter->RunFile("single", nullptr);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"again", "again"}));
}

TEST_F(ScriptTest, FilesStartedUnderOneOutermostFileAreCapped)
{
    // ten runs of itself: the depth limit alone would let it start ten to the eighth files
    std::string fan = "echo x\r\n";
    for (int i = 0; i < 10; i++)
        fan += "run fan\r\n";
    Put("fan", fan);
    interpreter->Execute(nullptr, "run fan");
    std::vector<std::string> lines = Logged();
    const std::string refused =
        "Interpreter[INTERPRETER]: Warning: Cannot run 'fan'. Maximum number of files exceeded.";
    // the ring keeps the last lines: the refusal comes once, and after it no file starts any more
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), refused);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 1);
    EXPECT_EQ(interpreter->GetRunDepth(), 0);

    // the next outermost file counts afresh
    console.Clear();
    Put("twice", "run chain\r\nrun chain\r\n");
    Put("chain", "echo chained\r\n");
    interpreter->RunFile("twice", nullptr);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"chained", "chained"}));
}

TEST_F(ScriptTest, MissingFiles)
{
    interpreter->Execute(nullptr, "runifexists Scripts/nothing");
    EXPECT_TRUE(Logged().empty());
    interpreter->Execute(nullptr, "run Scripts/nothing");
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Interpreter[INTERPRETER]: Warning: File 'Scripts/nothing.vsc' not found."}));
    interpreter->RunFile("Scripts/nothing", flowers);
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
    EXPECT_EQ(interpreter->GetRunDepth(), 0);
}

TEST_F(ScriptTest, RunForAModuleKeepsTheCurrentModule)
{
    interpreter->Execute(nullptr, "root");
    Named* rose = NEW Named("Rose", "FLOWER", flowers);
    Put("Scripts/rose", "enter Rose\r\nlm\r\n");
    interpreter->RunFile("Scripts/rose", flowers);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Submodules of current module:"}));
    EXPECT_EQ(interpreter->GetCurrentModule(), root);

    // a file run by "run" shares the current module with the line that ran it
    Put("Scripts/move", "enter Flowers\r\n");
    interpreter->Execute(nullptr, "run Scripts/move");
    EXPECT_EQ(interpreter->GetCurrentModule(), flowers);
    flowers->RemoveChild(rose);
    delete rose;
}

TEST_F(ScriptTest, IndentedBlocksRunAsPlainOnes)
{
    interpreter->Execute(nullptr, "root");
    Named* rose = NEW Named("Rose", "FLOWER", flowers);
    rose->RegisterStringProperty("Kind", -1, "", 0); // plain storage
    Put("plain", "> \"Flowers\"\r\n> \"Rose\"\r\nsp \"Kind\" \"tea rose\"\r\n<\r\n<\r\n");
    Put("tabbed", "> \"Flowers\"\r\n\t> \"Rose\"\r\n\t\tsp \"Kind\" \"wild rose\"\r\n\t<\r\n<\r\n");
    interpreter->RunFile("plain", root);
    EXPECT_EQ(std::string(rose->GetStringProperty("Kind").CStr()), "tea rose");
    interpreter->RunFile("tabbed", root);
    EXPECT_EQ(std::string(rose->GetStringProperty("Kind").CStr()), "wild rose");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    flowers->RemoveChild(rose);
    delete rose;
}

TEST_F(ScriptTest, GroupsAreMadeOnDemand)
{
    cGroup* group = interpreter->GetGroup("Helpers");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->GetName() == "Helpers");
    EXPECT_EQ(group->GetMembers().GetCount(), 0);
    EXPECT_EQ(interpreter->GetGroup("Helpers"), group);
    EXPECT_EQ(interpreter->GetGroup(cString("Helpers")), group); // by string and by text alike
    EXPECT_NE(interpreter->GetGroup("helpers"), group);
    cGroup* made = interpreter->GetGroup(cString("Tools"));
    EXPECT_EQ(interpreter->GetGroup("Tools"), made);

    Named* a = NEW Named("Light", "LIGHT", root);
    Named* b = NEW Named("Light", "LIGHT", flowers);
    EXPECT_EQ(a->JoinGroup("Lights"), interpreter->GetGroup("Lights"));
    b->JoinGroup("Lights");
    const cNamedList& members = interpreter->GetGroup("Lights")->GetMembers();
    ASSERT_EQ(members.GetCount(), 2);
    EXPECT_TRUE(members[0]->GetName() == "Light");
    EXPECT_TRUE(members[1]->GetName() == "Light1");
    a->LeaveGroup("Lights");
    EXPECT_EQ(members.GetCount(), 1);
    root->RemoveChild(a);
    flowers->RemoveChild(b);
    delete a;
    delete b;
    EXPECT_EQ(members.GetCount(), 0); // the destructor leaves; the empty group is kept
    EXPECT_EQ(interpreter->GetGroup("Lights")->GetMembers().GetCount(), 0);
}

namespace
{
// a module whose "hold" keeps its script waiting until the test lets it go, and whose "mark" counts the
// lines that reached it
class Held : public Named
{
public:
    Held(cModule* parent) : Named("Held", "HELD", parent)
    {
        if (!cInterpreter::Get()->IsTypeRegistered("HELD"))
        {
            cInterpreter::Get()->AddCommand(this, 0, "hold");
            cInterpreter::Get()->AddCommand(this, 1, "mark");
        }
    }
    void OnCommand(cCommand* command) override
    {
        if (command->GetId() == 1)
        {
            marks++;
            return;
        }
        waiting = true;
        while (!released)
            Sleep(1);
    }
    std::atomic<bool> waiting{false};
    std::atomic<bool> released{false};
    std::atomic<int> marks{0};
};

// runs each job's function on the job thread
class Runner : public cWorker
{
public:
    void DoJob(cJob* job) override { work[job->GetId()](); }
    std::function<void()> work[2];
};

// the job handler comes before the interpreter, as in the start-up, and stops before it goes
class JobScriptTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        jobs.Init();
        ScriptTest::SetUp();
    }
    void TearDown() override
    {
        jobs.Shutdown();
        ScriptTest::TearDown();
    }
    void AwaitJobs()
    {
        for (int i = 0; i < 5000 && jobs.GetJobCount() > 0; i++)
            Sleep(1);
        ASSERT_EQ(jobs.GetJobCount(), 0);
    }
    cJobHandler jobs;
    Runner runner;
};
} // namespace

TEST_F(JobScriptTest, AMainThreadLineDoesNotMoveAJobScript)
{
    Held* held = NEW Held(root);
    Put("Scripts/held", "run Scripts/heldinner\r\nmark\r\n");
    Put("Scripts/heldinner", "hold\r\nmark\r\n");
    runner.work[0] = [held] { held->RunFile("Scripts/held"); };
    ASSERT_TRUE(jobs.HasThread());
    interpreter->Execute(nullptr, "root");
    jobs.AddJob(&runner, 0, "Define");
    for (int i = 0; i < 5000 && !held->waiting; i++)
        Sleep(1);
    ASSERT_TRUE(held->waiting);

    // the job's script is one file deep in the held module; the main thread is in no file and moves on
    EXPECT_EQ(interpreter->GetRunDepth(), 0);
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    interpreter->Execute(nullptr, "enter Flowers");
    held->released = true;
    AwaitJobs();

    EXPECT_EQ(held->marks, 2); // both lines after the wait reached the held module
    EXPECT_EQ(Logged(), std::vector<std::string>{});
    EXPECT_EQ(interpreter->GetCurrentModule(), flowers); // the script's end put back only its own
    root->RemoveChild(held);
    delete held;
}

TEST_F(JobScriptTest, EachThreadKeepsItsCurrentModuleAndLosesADeletedOne)
{
    Named* lamp = NEW Named("Lamp", "LAMP", root);
    cModule* seen = lamp;
    runner.work[0] = [&] { interpreter->SetCurrentModule(lamp); };
    runner.work[1] = [&] { seen = interpreter->GetCurrentModule(); };
    interpreter->Execute(nullptr, "enter Flowers");
    jobs.AddJob(&runner, 0, "Move");
    AwaitJobs();
    EXPECT_EQ(interpreter->GetCurrentModule(), flowers);

    // the module goes on the main thread while it is the job thread's current module
    root->RemoveChild(lamp);
    delete lamp;
    jobs.AddJob(&runner, 1, "Look");
    AwaitJobs();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(interpreter->GetCurrentModule(), flowers);
}
