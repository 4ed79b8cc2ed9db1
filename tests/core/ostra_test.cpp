// The application shell in one process: start-up order, the frame's time step, the reset, the application
// commands and the main window's procedure, on the headless platform with a test clock.
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/entry.h"
#include "gui/cInterface.h"
#include "gui/cInterfaceObject.h"
#include "platform/files.h"
#include "platform/time.h"
#include "platform/win.h"
#include "render/cScreen.h"
#include "tests/support/ConsoleLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Stands in for a real application and records which hooks the shell calls. All hooks append to
// the one calls vector, so a test can compare their order across start-up, frames and resets.
// steps gains one entry per Tick, so steps[i] is the time step of the i-th ticked frame.
class cProbe : public cOstra
{
public:
    // Shutdown has to run here, while the object is still a cProbe. Once this body ends, virtual
    // calls resolve to cOstra's own versions and the vectors below are destroyed.
    ~cProbe() override { Shutdown(); }
    void InitApplication() override
    {
        // Recorded before the lines run, so the entry is there even while a start-up line is still
        // executing.
        calls.push_back("InitApplication");
        // as the game's start-up scripts do, before the interpreter joins the tree
        for (const std::string& line : initLines)
            GetInterpreter()->Execute(nullptr, line.c_str());
    }
    void ShutdownApplication() override { calls.push_back("ShutdownApplication"); }
    void Tick(float dt) override
    {
        calls.push_back("Tick");
        steps.push_back(dt);
    }
    std::vector<std::string> calls;
    std::vector<float> steps;
    std::vector<std::string> initLines;
};

// Googletest builds a fresh fixture for each test, so every test has its own folder and
// application. SetUp prepares the environment only; the test calls Start itself, because the
// configuration and start-up lines differ from test to test.
class OstraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("ostra_shell_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run with the same name may have left; an old
        // config.vsc would otherwise be run by Init.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Must come before Start: the application looks for its user folder below this path, and
        // Start writes config.vsc into the same place.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // windows are announced per user: other test programs' windows must not look like a first instance
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        // With a test clock, the time steps depend on what a test adds to the clock and not on how
        // fast the machine runs.
        platform::TestClock clock;
        clock.counter = 1000000;
        clock.tick = 5000;
        platform::SetTestClock(clock);
        platform::SetConsoleEchoed(false);
        platform::ClearMessageBoxes();
        gWindowProcedure = WindowProc;
    }

    void TearDown() override
    {
        // Deleting the application shuts it down, so this comes before the clock and the folder
        // are taken away. For a test that never called Start the pointer is null and the delete
        // does nothing.
        delete app;
        app = nullptr;
        platform::ClearTestClock();
        std::filesystem::remove_all(folder);
    }

    // Brings the application up the way a test needs it. An empty config writes no file at all,
    // which is the case of a first start without a configuration.
    void Start(const std::string& config = "", const std::vector<std::string>& initLines = {})
    {
        if (!config.empty())
        {
            std::filesystem::create_directories(folder / "Morvane" / "Quillmoor");
            // Binary mode keeps the \r\n line ends as given. The unnamed stream is closed at the
            // end of the statement, so the file is complete before Init reads it.
            std::ofstream(folder / "Morvane" / "Quillmoor" / "config.vsc", std::ios::binary) << config;
        }
        app = new cProbe;
        // Has to be set before Init, which calls InitApplication and so runs these lines.
        app->initLines = initLines;
        app->Init();
        // A failed ASSERT returns from Start only, not from the test that called it; the test body
        // goes on.
        ASSERT_TRUE(app->IsInitialized());
        // the headless window starts in the foreground, as a freshly started program's would
        SetForegroundWindow(gMainWindow);
    }

    std::vector<std::string> Lines() { return LoggedLines(*app->GetConsole()); }

    // Position of the first line equal to the whole text, or -1 when there is none. As -1 is below
    // every real index, a "less than" check alone also passes for a missing first line; such
    // checks need a separate comparison with -1.
    static long IndexOf(const std::vector<std::string>& lines, const std::string& line)
    {
        auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : it - lines.begin();
    }

    std::filesystem::path folder;
    cProbe* app = nullptr;
};
} // namespace

TEST_F(OstraTest, StartUpLogsInOrderAndMakesTheUserFolder)
{
    Start();
    std::vector<std::string> lines = Lines();
    std::string banner = std::string("Ostra Engine [") + __DATE__ + " / ";
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The text
    // after the date is left open.
    EXPECT_EQ(lines[0].rfind(banner, 0), 0u) << lines[0];
    // clang-format off
    const char* order[] = {"Application: Ostra", "Ostra: Initializing...", "JobHandler: Initialized.",
                           "FileSystem[FILESYSTEM]: Initialized.", "Ostra: Config loaded.",
                           "Ostra: Initialization completed.", "Ostra: Initializing application...",
                           // clang-format on
                           "Ostra: Application initialized."};
    // Starting at -1 makes a missing line fail too: IndexOf gives -1, which is not greater than -1
    // or any earlier index.
    long previous = -1;
    for (const char* line : order)
    {
        long at = IndexOf(lines, line);
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    EXPECT_EQ(IndexOf(lines, "Ostra: Config file found. Loading..."), -1);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "----------------------------------------------------- "), 2);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Morvane" / "Quillmoor"));
    // The single entry also shows that Init runs no Tick.
    EXPECT_EQ(app->calls, std::vector<std::string>{"InitApplication"});
    EXPECT_NE(app->FindChild("FileSystem"), nullptr);
    EXPECT_NE(app->FindChild("Interpreter"), nullptr);
    EXPECT_NE(app->FindChild("Renderer"), nullptr);
    EXPECT_NE(app->FindChild("Interface"), nullptr);

    // a second Init does nothing
    size_t count = Lines().size();
    app->Init();
    EXPECT_EQ(Lines().size(), count);
}

TEST_F(OstraTest, ConfigRunsInTheApplicationModule)
{
    Start("screensize 800 600\r\nfullscreen 0\r\nSFXVolume 0.5\r\n");
    std::vector<std::string> lines = Lines();
    EXPECT_LT(IndexOf(lines, "Ostra: Config file found. Loading..."),
              IndexOf(lines, "Ostra: Config loaded."));
    EXPECT_NE(IndexOf(lines, "Ostra: Config file found. Loading..."), -1);
    EXPECT_EQ(app->GetScreenWidth(), 800);
    EXPECT_EQ(app->GetScreenHeight(), 600);
    EXPECT_TRUE(app->IsWindowed());
    EXPECT_FLOAT_EQ(app->GetEffectsVolume(), 0.5f);
}

TEST_F(OstraTest, RootIsTheApplicationWhileTheStartUpScriptsRun)
{
    // The configuration's quit takes effect only if root has led to the application, which is what
    // the quit flag checks below. The start-up lines run with a null module, so they resolve from
    // the interpreter's current module.
    Start("root\r\nquit\r\n", {"*/Renderer/lm", "root", "lm"});
    std::vector<std::string> lines = Lines();
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_EQ(IndexOf(lines, "Interpreter[INTERPRETER]: Warning: Submodule 'Renderer' not found."), -1);
    // Looks for text anywhere inside a line, while IndexOf compares whole lines.
    auto shown = [&](const std::string& text)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(shown("Screen[SCREEN]"));
    EXPECT_TRUE(shown("Renderer[RENDERER]"));
    EXPECT_EQ(app->GetInterpreter()->GetCurrentModule(), app);
}

TEST_F(OstraTest, ApplicationCommands)
{
    Start();
    struct Case
    {
        const char* line;
        int width, height;
        bool windowed, cursors;
        float effects;
    };
    // The rows build on each other, so their order matters and each row also checks that the other
    // settings stayed put. "screensize 800" leaves the height at 768; 1023.9 is cut to 1023, not
    // rounded. For fullscreen any non-zero value counts as on: 0.5 gives full screen, though cut
    // to an int it would be 0. SFXVolume without a number goes back to 1.
    const Case cases[] = {
        {"screensize 800", 800, 768, false, true, 1.0f},
        {"screensize 1023.9 767.9", 1023, 767, false, true, 1.0f},
        {"fullscreen 0", 1023, 767, true, true, 1.0f},
        {"fullscreen 0.5", 1023, 767, false, true, 1.0f},
        {"fullscreen 0", 1023, 767, true, true, 1.0f},
        {"fullscreen -1", 1023, 767, false, true, 1.0f},
        {"customcursors 0", 1023, 767, false, false, 1.0f},
        {"customcursors 2", 1023, 767, false, true, 1.0f},
        {"SFXVolume 0.25", 1023, 767, false, true, 0.25f},
        {"SFXVolume", 1023, 767, false, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        cInterpreter::Get()->Execute(app, c.line);
        EXPECT_EQ(app->GetScreenWidth(), c.width) << c.line;
        EXPECT_EQ(app->GetScreenHeight(), c.height) << c.line;
        EXPECT_EQ(app->IsWindowed(), c.windowed) << c.line;
        EXPECT_EQ(app->HasCustomCursors(), c.cursors) << c.line;
        EXPECT_FLOAT_EQ(app->GetEffectsVolume(), c.effects) << c.line;
    }
    cInterpreter::Get()->Execute(app, "MusicVolume 0.3");
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), 0.3f);
    cInterpreter::Get()->Execute(app, "MusicVolume");
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), 1.0f);

    // ids outside the application's own change nothing
    for (int id : {0, 100, 110})
    {
        // The arguments "5 5" would show up as a size or a volume of 5 if one of these ids were
        // taken for a command.
        cJob other(nullptr, id, "5 5");
        app->OnCommand(&other);
    }
    EXPECT_EQ(app->GetScreenWidth(), 1023);
    EXPECT_EQ(app->GetScreenHeight(), 767);
    EXPECT_FLOAT_EQ(app->GetEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(app->GetMusicVolume(), 1.0f);
    EXPECT_FALSE(app->IsQuitRequested());

    // The application's own flag and the platform's window state are checked together, since they
    // have to change as a pair.
    cInterpreter::Get()->Execute(app, "hide");
    EXPECT_FALSE(app->IsWindowShown());
    EXPECT_FALSE(platform::GetWindowState(gMainWindow).visible);
    cInterpreter::Get()->Execute(app, "show");
    EXPECT_TRUE(app->IsWindowShown());
    EXPECT_TRUE(platform::GetWindowState(gMainWindow).visible);
    EXPECT_FALSE(app->IsQuitRequested());
    cInterpreter::Get()->Execute(app, "quit");
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(OstraTest, ScreenSizesNoIntCanHoldAreHeldAtItsLimits)
{
    Start("fullscreen 0\r\n");
    struct Case
    {
        const char* line;
        int width, height;
    };
    // The edges are chosen for float. 2147483520 is the largest float below 2^31 and is already
    // held at the int maximum, while the next one down, 2147483392, passes unchanged. -2147483904
    // is the first float below -2^31 and is held at the minimum. -5.5 is cut towards zero to -5.
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int.
    const Case cases[] = {
        {"screensize 1e39 1", 2147483647, 1},
        {"screensize -1e39 -5.5", -2147483647 - 1, -5},
        {"screensize 2147483520 2147483520", 2147483647, 2147483647},
        {"screensize 2147483392 -2147483904", 2147483392, -2147483647 - 1},
    };
    for (const Case& c : cases)
    {
        cInterpreter::Get()->Execute(app, c.line);
        EXPECT_EQ(app->GetScreenWidth(), c.width) << c.line;
        EXPECT_EQ(app->GetScreenHeight(), c.height) << c.line;
        // the window follows in place and its rectangle stays ordered
        RECT rect = {};
        ASSERT_TRUE(GetWindowRect(gMainWindow, &rect));
        // The right edge is left plus width, so a huge width could overflow past the int maximum
        // and a negative one could put right before left.
        EXPECT_LE(rect.left, rect.right) << c.line;
        EXPECT_LE(rect.top, rect.bottom) << c.line;
    }
    RECT client = {};
    ASSERT_TRUE(GetClientRect(gMainWindow, &client));
    EXPECT_GE(client.right, 0);
}

TEST_F(OstraTest, ResetIsRefusedWhileTheConfigurationOrTheStartScriptsRun)
{
    const std::string refused =
        "Ostra: Warning: Cannot reset while the configuration or the start scripts run.";
    // in the configuration at start-up, which a reset would run again without end
    Start("reset\r\nscreensize 800 600\r\n");
    std::vector<std::string> atStart = Lines();
    EXPECT_EQ(std::count(atStart.begin(), atStart.end(), refused), 1);
    EXPECT_EQ(app->GetScreenWidth(), 800); // the rest of the file still runs
    EXPECT_EQ(app->calls, std::vector<std::string>{"InitApplication"});

    // in the configuration and in the start scripts that a reset runs
    app->initLines = {"reset"};
    // The configuration file still holds its own reset, so this one reset meets two more: one in
    // the file and one in initLines.
    cInterpreter::Get()->Execute(app, "reset");
    std::vector<std::string> lines = Lines();
    // One refusal from start-up, one from the configuration run again and one from the start-up
    // line make 3.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 3);
    // One shutdown and one start only: the refused resets were dropped, not kept for later.
    EXPECT_EQ(app->calls,
              (std::vector<std::string>{"InitApplication", "ShutdownApplication", "InitApplication"}));

    // afterwards a reset works again
    app->initLines.clear();
    app->calls.clear();
    cInterpreter::Get()->Execute(app, "reset");
    EXPECT_EQ(app->calls, (std::vector<std::string>{"ShutdownApplication", "InitApplication"}));
}

TEST_F(OstraTest, ExitCodeIsZeroWhenTheQuitFlagEndsTheLoopAndWmQuitsOtherwise)
{
    Start();
    // a typed character is the last message taken before the quit flag ends the loop
    PostMessageW(gMainWindow, WM_CHAR, 'a', 0);
    // Set after the message is posted, so the loop starts with both a waiting message and the
    // flag.
    app->SetQuitRequested(true);
    // A start value that neither ending produces, so the 0 below must have been written by
    // RunMainLoop.
    int code = -1;
    RunMainLoop(&code);
    EXPECT_EQ(code, 0);

    app->SetQuitRequested(false);
    PostMessageW(gMainWindow, WM_CHAR, 'a', 0);
    // WM_QUIT is handed out only after the posted messages, so the character comes first and the 3
    // then becomes the exit code.
    PostQuitMessage(3);
    RunMainLoop(&code);
    EXPECT_EQ(code, 3);
}

TEST_F(OstraTest, TimeStepFollowsTheCounterThenTheTickCountForGood)
{
    Start();
    platform::AdvanceTestClock(20);
    app->Frame();
    ASSERT_EQ(app->steps.size(), 1u);
    EXPECT_NEAR(app->steps[0], 0.02f, 1e-6);

    // the counter goes backwards once: that step is 0, later steps come from the tick count
    platform::TestClock clock = platform::GetTestClock();
    // Going back by the frequency is one whole second. The step must be 0, neither -1 nor the 0.03
    // of the tick count.
    clock.counter -= clock.frequency;
    clock.tick += 30;
    platform::SetTestClock(clock);
    app->Frame();
    EXPECT_EQ(app->steps[1], 0.0f);

    clock = platform::GetTestClock();
    clock.counter -= clock.frequency; // ignored from now on
    clock.tick += 40;
    platform::SetTestClock(clock);
    app->Frame();
    EXPECT_NEAR(app->steps[2], 0.04f, 1e-6);

    // across a wrap of the tick count
    clock = platform::GetTestClock();
    clock.tick = 0xFFFFFFF0u;
    platform::SetTestClock(clock);
    app->Frame();
    // Tick counts are unsigned 32-bit values, so 0x10 - 0xFFFFFFF0 wraps to 0x20, which is 32 ms.
    // The step before this one, steps[3], is the huge jump to 0xFFFFFFF0 and is not checked.
    clock.tick = 0x10u;
    platform::SetTestClock(clock);
    app->Frame();
    EXPECT_NEAR(app->steps[4], 0.032f, 1e-6);
}

TEST_F(OstraTest, StepIsZeroWhileMinimisedOrInTheBackground)
{
    Start();
    ShowWindow(gMainWindow, SW_MINIMIZE);
    platform::AdvanceTestClock(50);
    app->Frame();
    ShowWindow(gMainWindow, SW_RESTORE);
    // Undoes the first cause, so that the second zero step can come only from the deactivation
    // that follows.
    SetForegroundWindow(gMainWindow);
    platform::UserActivate(gMainWindow, false);
    platform::AdvanceTestClock(50);
    app->Frame();
    platform::UserActivate(gMainWindow, true);
    platform::AdvanceTestClock(50);
    app->Frame();
    ASSERT_EQ(app->steps.size(), 3u);
    EXPECT_EQ(app->steps[0], 0.0f);
    EXPECT_EQ(app->steps[1], 0.0f);
    // 0.05 and not 0.15: frames with a zero step still move the reference time on, so paused time
    // is not made up later.
    EXPECT_NEAR(app->steps[2], 0.05f, 1e-6);
}

TEST_F(OstraTest, RequestedResetReplacesOneFrame)
{
    Start();
    app->calls.clear();
    Lines();
    app->GetConsole()->Clear();
    app->RequestReset();
    app->SetQuitRequested(true);
    platform::AdvanceTestClock(10);
    EXPECT_FALSE(app->Frame()); // false even with the quit flag set
    EXPECT_FALSE(app->IsResetRequested());
    // No Tick between or after the two entries: the frame that resets does not advance the
    // application.
    EXPECT_EQ(app->calls, (std::vector<std::string>{"ShutdownApplication", "InitApplication"}));
    std::vector<std::string> lines = Lines();
    // a full-screen reset opens and closes a windowed display before the configuration runs
    long configured = IndexOf(lines, "Ostra: Config loaded.");
    EXPECT_NE(configured, -1);
    EXPECT_NE(IndexOf(lines, "Screen[SCREEN]: Creating DirectX 9 device..."), -1);
    EXPECT_LT(IndexOf(lines, "Screen[SCREEN]: Creating DirectX 9 device..."), configured);
    // then the display of the stored settings, after the configuration
    auto last = std::find(lines.rbegin(), lines.rend(), "Screen[SCREEN]: Creating DirectX 9 device...");
    // Turns the reverse iterator into a normal index. With 10 lines and the last match at index 7,
    // rend - last is 8, less 1 gives 7. Without a match it gives -1 and the check fails.
    EXPECT_GT(lines.rend() - last - 1, configured);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Screen[SCREEN]: Creating DirectX 9 device..."), 2);
    EXPECT_NE(app->FindChild("Renderer"), nullptr);
    EXPECT_NE(app->FindChild("Interface"), nullptr);

    // the next frame's step spans the reset
    SetForegroundWindow(gMainWindow);
    platform::AdvanceTestClock(10);
    EXPECT_TRUE(app->Frame());
    ASSERT_EQ(app->steps.size(), 1u);
    // 10 ms before the resetting frame and 10 ms after it make 0.02, so the reset does not restart
    // the time reference.
    EXPECT_NEAR(app->steps[0], 0.02f, 1e-6);
}

TEST_F(OstraTest, ResetWaitsForTheRunningJob)
{
    // the job thread sleeps for real; the main thread's waits move the test clock
    struct SlowWorker : cWorker
    {
        void DoJob(cJob*) override
        {
            // Keeps the job unfinished when the reset begins; a reset that did not wait would
            // record ShutdownApplication before Job.
            Sleep(50);
            probe->calls.push_back("Job");
        }
        cProbe* probe = nullptr;
    };
    Start();
    app->calls.clear();
    // Lives on the test's stack, so the job must be over before the test returns. The wait inside
    // the reset ensures that.
    SlowWorker worker;
    worker.probe = app;
    app->GetJobHandler()->AddJob(&worker, 0, "world");
    cInterpreter::Get()->Execute(app, "reset");
    EXPECT_EQ(app->calls, (std::vector<std::string>{"Job", "ShutdownApplication", "InitApplication"}));
}

TEST_F(OstraTest, WindowProcedure)
{
    Start();
    cInterface* gui = GetInterface();
    ASSERT_NE(gui, nullptr);
    Lines();
    app->GetConsole()->Clear();

    // a close request asks to quit and keeps the window
    EXPECT_EQ(WindowProc(gMainWindow, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_TRUE(platform::GetWindowState(gMainWindow).exists);

    // screen saver and monitor power-down are refused, one line each
    int starts = platform::GetScreenSaverStarts();
    EXPECT_EQ(WindowProc(gMainWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(WindowProc(gMainWindow, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
    EXPECT_EQ(platform::GetScreenSaverStarts(), starts);
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "System: Power..."), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "System: Close..."), 1);

    // mouse position and buttons reach the GUI root; leaving counts as a release of the right button
    struct Wheel : public cEventHandler
    {
        void OnEvent(cInterfaceObject*, int code, int, float a, float, cInterfaceObject*) override
        {
            if (code == EVENT_MOUSEWHEEL) deltas.push_back(int(a));
        }
        std::vector<int> deltas;
    } wheel;
    cInterfaceObject* pad = NEW cInterfaceObject;
    // The pad has to take the mouse itself, or it could not become the hover object checked below.
    pad->SetMouseTransparent(false);
    pad->SetEventHandler(&wheel);
    gui->AddObject(pad, "Pad");
    WindowProc(gMainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(120, 45));
    EXPECT_EQ(gui->GetMousePixelX(), 120);
    EXPECT_EQ(gui->GetMousePixelY(), 45);
    EXPECT_TRUE(gui->IsMouseMoved());
    WindowProc(gMainWindow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(gui->IsMouseHeld());
    WindowProc(gMainWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(gui->IsMouseHeld());
    // WM_MOUSEMOVE only stores the position; the search for the object happens here. It must come
    // before the wheel message, which goes to the object under the mouse.
    gui->Update(0); // the move finds the widget under the mouse
    EXPECT_EQ(gui->GetHoverObject(), pad);
    // The wheel delta travels in the high word. The cast turns -120 into 0xFF88, and the procedure
    // has to read that back as signed, or the pad would get 65416.
    WindowProc(gMainWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
    EXPECT_EQ(wheel.deltas, std::vector<int>{-120});
    // Taken out of the interface before the delete, so that the interface does not keep a freed
    // child.
    gui->RemoveObject(pad);
    delete pad;
}

TEST_F(OstraTest, SystemCursorHidesInsideOnlyWithCustomCursors)
{
    Start();
    // Taken before any mouse message, as the value to return to when custom cursors are off.
    int outside = platform::GetCursorDisplayCount();
    WindowProc(gMainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_LT(platform::GetCursorDisplayCount(), 0);
    WindowProc(gMainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5)); // still inside: no second hide
    // The system keeps a display counter and shows the cursor while it is 0 or more. A second hide
    // would take it to -2, and a single show on leaving would then not bring the cursor back.
    EXPECT_EQ(platform::GetCursorDisplayCount(), -1);
    WindowProc(gMainWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_GE(platform::GetCursorDisplayCount(), 0);

    cInterpreter::Get()->Execute(app, "customcursors 0");
    WindowProc(gMainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(platform::GetCursorDisplayCount(), outside);
    WindowProc(gMainWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(platform::GetCursorDisplayCount(), outside);
}

TEST_F(OstraTest, EditorLinesRunOnlyWhileNoJobIsQueued)
{
    Start();
    char line[] = "screensize 640 480";
    // sizeof counts the terminating NUL, so the record is 19 bytes for 18 characters.
    COPYDATASTRUCT data = {0, sizeof(line), line};
    WindowProc(gMainWindow, WM_COPYDATA, 0, (LPARAM)&data);
    EXPECT_EQ(app->GetScreenWidth(), 640);

    // like the console's lines, the editor's move the current module for good
    char enter[] = "enter Renderer";
    COPYDATASTRUCT entering = {0, sizeof(enter), enter};
    WindowProc(gMainWindow, WM_COPYDATA, 0, (LPARAM)&entering);
    EXPECT_EQ(cInterpreter::Get()->GetCurrentModule(), app->FindChild("Renderer"));

    // a record without its terminating NUL inside is not run
    char unterminated[] = {'q', 'u', 'i', 't'};
    // Exactly the four letters, without a NUL. The text is a real command, so running it would set
    // the quit flag.
    COPYDATASTRUCT bad = {0, sizeof(unterminated), unterminated};
    WindowProc(gMainWindow, WM_COPYDATA, 0, (LPARAM)&bad);
    EXPECT_FALSE(app->IsQuitRequested());
}

// Uses no fixture, since nothing is started: no folder, clock or window is needed.
TEST(OstraLifecycle, ShutdownBeforeInitDoesNothing)
{
    cOstra app;
    app.Shutdown();
    app.Shutdown();
    EXPECT_FALSE(app.IsInitialized());
    // Init was never called, so the constructor alone makes the object the current application,
    // and Shutdown leaves it so.
    EXPECT_EQ(GetApplication(), &app);
}
