// The outside-editor link end to end: the application runs in this process, the test editor
// (tools/editor-client) runs as a real process beside it, and what each side receives is read from the
// editor's standard output. A second role of this program plays a misbehaving sender and a decoy window.
#include "core/cConsole.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/cWorker.h"
#include "core/entry.h"
#include "platform/link.h"
#include "platform/winlink.h"
#include "tests/support/RawLink.h"
#include "render/cScreen.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <memory>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// ---- the second process ---------------------------------------------------------------------------------

LRESULT CALLBACK DecoyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->cbData == 5 && std::memcmp(data->lpData, "quit", 5) == 0)
    {
        PostQuitMessage(0);
        return 1;
    }
    std::printf("@record %u\n", unsigned(data->cbData));
    std::fflush(stdout);
    return 1;
}

// an editor that, before it answers the line "nest now", sends the game a line of its own and waits for
// the game's answer: the game is then inside its own send
LRESULT CALLBACK NesterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string record(static_cast<const char*>(data->lpData), data->cbData);
    if (record.find("nest now") != std::string::npos)
    {
        char line[] = "screensize 320 200";
        COPYDATASTRUCT back{0, sizeof line, line};
        SendMessageA(FindWindowA("OstraEngine", nullptr), WM_COPYDATA, 0, LPARAM(&back));
        std::printf("@answered\n");
        std::fflush(stdout);
    }
    if (record.find("bye now") != std::string::npos) PostQuitMessage(0);
    return 1;
}

// "decoy": an editor-like window under another caption, reporting whatever reaches it;
// "sender": sends the game's main window records no editor should send, then one good line;
// "nester": the editor above; "hung": an editor window whose process never serves it
[[noreturn]] void RunRole(const std::string& role)
{
    if (role == "nester" || role == "hung" || role == "decoy")
    {
        // an editor-like window: the decoy under another caption
        WNDCLASSA wc{};
        wc.lpfnWndProc = role == "decoy" ? DecoyProc : NesterProc;
        wc.lpszClassName = "OstraEditor";
        RegisterClassA(&wc);
        const char* caption = role == "decoy" ? "OstraEditor - Elsewhere" : "OstraEditor - Morvane";
        HWND hwnd = CreateWindowExA(0, "OstraEditor", caption, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
        std::printf("@ready\n");
        std::fflush(stdout);
        if (role == "hung")
        {
            // alive, its socket accepting, but nothing ever read: until its standard input ends
            char c;
            while (read(0, &c, 1) > 0)
                ;
            std::_Exit(0);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (hwnd && std::chrono::steady_clock::now() < deadline)
        {
            MSG msg{};
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                if (msg.message == WM_QUIT) std::_Exit(0);
                DispatchMessageA(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        std::_Exit(1);
    }

    HWND game = FindWindowA("OstraEngine", nullptr);
    if (!game) std::_Exit(1);
    auto send = [&](const void* bytes, DWORD size)
    {
        COPYDATASTRUCT data{0, size, const_cast<void*>(bytes)};
        SendMessageA(game, WM_COPYDATA, 0, LPARAM(&data));
    };
    send("quit", 4);   // no NUL within the record
    send(nullptr, 0);  // nothing at all
    send("\0quit", 6); // an empty line first
    platform::LinkFrameHeader oversized{
        platform::kLinkMagic, platform::kLinkCopyData, 0, 0, platform::kLinkMaxPayload + 1, 0};
    platform::LinkReply reply{};
    bool refused =
        SendRawToWindow(game, &oversized, sizeof oversized, &reply) && reply.status == platform::kLinkRefused;
    // a record that ends before its announced length
    std::string truncated(reinterpret_cast<const char*>(&oversized), sizeof oversized);
    reinterpret_cast<platform::LinkFrameHeader*>(truncated.data())->length = 64;
    truncated += "quit";
    bool truncatedAnswered = SendRawToWindow(game, truncated.data(), truncated.size(), &reply);
    send("screensize 1024 768", 20);
    std::printf("@done %d %d\n", refused ? 1 : 0, truncatedAnswered ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0);
}

const bool gRoleChecked = []
{
    if (const char* role = std::getenv("OSTRA_EDITORLINK_ROLE")) RunRole(role);
    return true;
}();

// ---- the test side --------------------------------------------------------------------------------------

// runs the main window's message pump until done() or the deadline; true when done
bool PumpUntil(const std::function<bool()>& done, int seconds = 15)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// a process whose standard output is collected by a thread, so the main thread can pump meanwhile
class Child
{
public:
    explicit Child(const std::string& command) : pipe_(popen(command.c_str(), "r"))
    {
        if (pipe_) reader_ = std::thread([this] { Read(); });
    }
    ~Child() { Wait(); }

    // the next line that begins with prefix (earlier ones are skipped), waiting while pumping
    bool Next(const std::string& prefix, std::string* line = nullptr, int seconds = 15)
    {
        bool found = PumpUntil(
            [&]
            {
                std::lock_guard<std::mutex> hold(lock_);
                while (!lines_.empty())
                {
                    std::string first = lines_.front();
                    lines_.pop_front();
                    if (first.compare(0, prefix.size(), prefix) == 0)
                    {
                        if (line) *line = first;
                        return true;
                    }
                }
                return ended_;
            },
            seconds);
        return found && (!line || !line->empty() || prefix.empty());
    }

    // every line received so far that begins with prefix, taken out
    std::vector<std::string> Take(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> taken;
        std::deque<std::string> rest;
        for (std::string& l : lines_)
            (l.compare(0, prefix.size(), prefix) == 0 ? taken.push_back(l) : rest.push_back(l));
        lines_.swap(rest);
        return taken;
    }

    int Wait()
    {
        if (!pipe_) return status_;
        int status = 0;
        {
            status = pclose(pipe_);
            pipe_ = nullptr;
        }
        if (reader_.joinable()) reader_.join();
        status_ = status < 0 ? -1 : (status >> 8) & 0xFF;
        return status_;
    }

private:
    void Read()
    {
        std::string line;
        int c = 0;
        while ((c = std::fgetc(pipe_)) != EOF)
        {
            if (c != '\n')
            {
                line += char(c);
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(line);
            line.clear();
        }
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
    }

    FILE* pipe_;
    std::thread reader_;
    std::mutex lock_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    int status_ = -1;
};

std::string EditorClient()
{
    return std::string(OSTRA_TOOLS_DIR) + "/editor-client";
}

std::string Self()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// a job that holds the job thread until it is let go
class cHolder : public cWorker
{
public:
    void DoJob(cJob* job) override
    {
        (void)job;
        std::unique_lock<std::mutex> hold(lock);
        started = true;
        wake.notify_all();
        wake.wait(hold, [this] { return released; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        wake.notify_all();
    }
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;
    bool released = false;
};

// logs from the job thread while the main thread logs too
class cChatter : public cWorker
{
public:
    void DoJob(cJob* job) override
    {
        (void)job;
        for (int i = 0; i < kLines; i++)
            Log(cString("job line ") + cString(std::to_string(i).c_str()) + " " +
                    cString(std::string(200, 'j').c_str()),
                0);
    }
    static constexpr int kLines = 40;
};

class EditorLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWindowProcedure = WindowProc;
        folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) / ("editorlink-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        delete app;
        app = nullptr;
        if (fifo >= 0) close(fifo);
        editor.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // the test editor, reading its command lines from a pipe this test writes
    void StartEditor()
    {
        fs::path lines = folder / "lines";
        ASSERT_EQ(mkfifo(lines.c_str(), 0600), 0);
        editor = std::make_unique<Child>("echo pid $$; exec '" + EditorClient() +
                                         "' --acknowledge --timeout 60 '" + lines.string() + "'");
        fifo = open(lines.c_str(), O_WRONLY | O_CLOEXEC); // waits for the editor to open its end
        ASSERT_GE(fifo, 0);
        std::string pid;
        ASSERT_TRUE(editor->Next("pid ", &pid));
        editorPid = std::atoi(pid.c_str() + 4);
        ASSERT_TRUE(editor->Next("ready"));
    }

    void StartGame()
    {
        app = new cOstra;
        app->Init();
        ASSERT_TRUE(app->IsInitialized());
    }

    // one command line through the editor, waiting until the game has answered it
    void SendLine(const std::string& line)
    {
        std::string text = line + "\n";
        ASSERT_EQ(write(fifo, text.data(), text.size()), ssize_t(text.size()));
        std::string got;
        ASSERT_TRUE(editor->Next("sent\t", &got)) << line;
        EXPECT_EQ(got, "sent\t" + line);
    }

    fs::path folder;
    std::unique_ptr<Child> editor;
    int fifo = -1;
    int editorPid = 0;
    cOstra* app = nullptr;
};

} // namespace

TEST_F(EditorLink, RecordsArriveWithTheirExactSizes)
{
    StartEditor();
    StartGame();
    ASSERT_TRUE(app->IsEditorRunning());

    // start-up lines come first, then the start record: a header without payload, exactly 64 bytes (the
    // editor prints a tab and the payload for anything longer)
    std::string line;
    ASSERT_TRUE(editor->Next("consoleoutput\tOstra: Initializing...", &line));
    ASSERT_TRUE(editor->Next("start", &line));
    EXPECT_EQ(line, "start");

    // a line of 100 characters is a 164-byte record: 100 payload bytes, no NUL (it would print as \x00)
    std::string hundred;
    for (int i = 0; i < 100; i++)
        hundred += char('a' + i % 26);
    Log(cString(hundred.c_str()), 0);
    ASSERT_TRUE(editor->Next("consoleoutput\t", &line));
    EXPECT_EQ(line, "consoleoutput\t" + hundred);

    // the largest payload that fits goes out whole; one byte more is refused with a warning
    const int room = cOstra::kEditorBufferSize - cOstra::kEditorHeaderSize;
    std::string fits(room, 'f');
    app->SendToEditor("treedata", fits.data(), room);
    ASSERT_TRUE(editor->Next("treedata", &line));
    EXPECT_EQ(line, "treedata\t" + fits);
    std::string over(room + 1, 'o');
    app->SendToEditor("treedata", over.data(), room + 1);
    app->SendToEditor("entitytypelist", over.data(), -1);
    ASSERT_TRUE(editor->Next("consoleoutput\t", &line));
    EXPECT_EQ(line, "consoleoutput\tOstra: Warning: Record 'treedata' is too large for the editor.");
    ASSERT_TRUE(editor->Next("consoleoutput\t", &line));
    EXPECT_EQ(line, "consoleoutput\tOstra: Warning: Record 'entitytypelist' is too large for the editor.");

    // a console line too long for the record is refused the same way, and the game goes on
    Log(cString(std::string(room + 10, 'x').c_str()), 0);
    ASSERT_TRUE(editor->Next("consoleoutput\t", &line));
    EXPECT_EQ(line, "consoleoutput\tOstra: Warning: Record 'consoleoutput' is too large for the editor.");

    // a kind text longer than the header is cut to 63 characters and its NUL
    std::string longKind(80, 'k');
    app->SendToEditor(longKind.c_str(), "p", 1);
    ASSERT_TRUE(editor->Next("kkk", &line));
    EXPECT_EQ(line, std::string(63, 'k') + "\tp");
    EXPECT_TRUE(editor->Take("treedata").empty());
    EXPECT_TRUE(editor->Take("entitytypelist").empty());
}

TEST_F(EditorLink, EditorLinesRunWhileNoJobRunsAndAreDroppedOtherwise)
{
    StartEditor();
    StartGame();

    SendLine("screensize 640 480");
    EXPECT_EQ(app->GetScreenWidth(), 640);
    EXPECT_EQ(app->GetScreenHeight(), 480);

    // while a job holds the job thread, lines are answered but never run, not even later
    cHolder holder;
    app->GetJobHandler()->AddJob(&holder, 0, "");
    ASSERT_GT(app->GetJobHandler()->GetJobCount(), 0);
    SendLine("screensize 320 200");
    SendLine("quit");
    EXPECT_EQ(app->GetScreenWidth(), 640);
    EXPECT_FALSE(app->IsQuitRequested());
    holder.Release();
    ASSERT_TRUE(PumpUntil([&] { return app->GetJobHandler()->GetJobCount() == 0; }));
    PumpUntil([] { return false; }, 0);
    EXPECT_EQ(app->GetScreenWidth(), 640);
    EXPECT_FALSE(app->IsQuitRequested());

    // with the queue empty again, lines run as before
    SendLine("screensize 800 600");
    EXPECT_EQ(app->GetScreenWidth(), 800);
    EXPECT_EQ(app->GetScreenHeight(), 600);
}

TEST_F(EditorLink, BothThreadsLogWholeRecords)
{
    StartEditor();
    StartGame();
    ASSERT_TRUE(editor->Next("start"));
    editor->Take("");

    cChatter chatter;
    app->GetJobHandler()->AddJob(&chatter, 0, "");
    const int kMain = 40;
    for (int i = 0; i < kMain; i++)
        Log(cString("main line ") + cString(std::to_string(i).c_str()) + " " +
                cString(std::string(200, 'm').c_str()),
            0);
    ASSERT_TRUE(PumpUntil([&] { return app->GetJobHandler()->GetJobCount() == 0; }));

    // every record reached the editor whole and once, whichever thread built it
    std::string last =
        "consoleoutput\tjob line " + std::to_string(cChatter::kLines - 1) + " " + std::string(200, 'j');
    std::vector<std::string> all;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            for (std::string& l : editor->Take("consoleoutput\t"))
                all.push_back(l);
            return std::find(all.begin(), all.end(), last) != all.end() &&
                   std::count_if(all.begin(), all.end(),
                                 [](const std::string& l)
                                 { return l.rfind("consoleoutput\tmain line ", 0) == 0; }) == kMain;
        }));
    for (int i = 0; i < cChatter::kLines; i++)
    {
        std::string expected = "consoleoutput\tjob line " + std::to_string(i) + " " + std::string(200, 'j');
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << i;
    }
    for (int i = 0; i < kMain; i++)
    {
        std::string expected = "consoleoutput\tmain line " + std::to_string(i) + " " + std::string(200, 'm');
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << i;
    }
    for (const std::string& l : all)
        EXPECT_TRUE(l.rfind("consoleoutput\tjob line ", 0) == 0 ||
                    l.rfind("consoleoutput\tmain line ", 0) == 0)
            << l;
}

TEST_F(EditorLink, MalformedAndOversizedRecordsAreRefusedWithoutHarm)
{
    StartGame();
    Child sender("OSTRA_EDITORLINK_ROLE=sender '" + Self() + "'");
    std::string done;
    ASSERT_TRUE(sender.Next("@done ", &done));
    EXPECT_EQ(done, "@done 1 0"); // the oversized frame was refused; the truncated one never answered
    EXPECT_EQ(sender.Wait(), 0);

    // none of the bad records ran; the good one after them did
    EXPECT_FALSE(app->IsQuitRequested());
    EXPECT_EQ(app->GetScreenWidth(), 1024);
    EXPECT_EQ(app->GetScreenHeight(), 768);
}

TEST_F(EditorLink, NothingIsSentOrLoggedWithoutTheEditor)
{
    Child decoy("OSTRA_EDITORLINK_ROLE=decoy '" + Self() + "'");
    ASSERT_TRUE(decoy.Next("@ready"));
    StartGame();
    EXPECT_FALSE(app->IsEditorRunning());

    cConsole* console = app->GetConsole();
    cConsole::cEntry before;
    ASSERT_TRUE(console->GetEntry(1, before));
    std::string big(cOstra::kEditorBufferSize, 'b');
    app->SendToEditor("start", nullptr, 0);
    app->SendToEditor("treedata", big.data(), int(big.size())); // too large, yet nobody to refuse it to
    cConsole::cEntry after;
    ASSERT_TRUE(console->GetEntry(1, after));
    EXPECT_EQ(std::string(after.message.CStr()), std::string(before.message.CStr()));
    Log("a line for nobody", 0);

    // a window of another caption gets nothing, from start-up to now
    HWND other = FindWindowA(nullptr, "OstraEditor - Elsewhere");
    ASSERT_NE(other, nullptr);
    COPYDATASTRUCT quit{0, 5, const_cast<char*>("quit")};
    SendMessageA(other, WM_COPYDATA, 0, LPARAM(&quit));
    EXPECT_EQ(decoy.Wait(), 0);
    EXPECT_TRUE(decoy.Take("@record").empty());
}

TEST_F(EditorLink, AnEditorThatEndedIsNoLongerSentTo)
{
    StartEditor();
    StartGame();
    ASSERT_TRUE(editor->Next("start"));
    ASSERT_GT(editorPid, 0);
    ASSERT_EQ(kill(editorPid, SIGKILL), 0);
    editor.reset();

    // its window is gone with it: logging and sending neither wait nor report anything
    auto begin = std::chrono::steady_clock::now();
    Log("after the editor", 0);
    app->SendToEditor("materiallist", "x\r\n", 3);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(app->IsEditorRunning());
    cConsole::cEntry newest;
    ASSERT_TRUE(app->GetConsole()->GetEntry(1, newest));
    EXPECT_EQ(std::string(newest.message.CStr()), "after the editor");
}

TEST_F(EditorLink, LinesArrivingWhileTheGameWaitsInsideASendRunLaterFromTheMessageLoop)
{
    Child nester("OSTRA_EDITORLINK_ROLE=nester '" + Self() + "'");
    ASSERT_TRUE(nester.Next("@ready"));
    StartGame();
    ASSERT_TRUE(app->IsEditorRunning());

    // the editor's line arrives while this log line waits for the editor's answer: it is answered, not run
    Log("nest now", 0);
    ASSERT_TRUE(nester.Next("@answered"));
    EXPECT_EQ(app->GetScreenWidth(), 0);

    // the message loop runs it between messages and frames
    app->SetQuitRequested(true);
    int code = -1;
    RunMainLoop(&code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app->GetScreenWidth(), 320);
    EXPECT_EQ(app->GetScreenHeight(), 200);
    Log("bye now", 0);
    EXPECT_EQ(nester.Wait(), 0);
}

TEST_F(EditorLink, AHungEditorCostsOneTimeoutAndIsSentNothingMore)
{
    platform::detail::SetLinkAnswerTimeout(300);
    // the hung editor's standard input; only its read end reaches the child
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(input[0], F_SETFD, 0), 0);
    Child hung("OSTRA_EDITORLINK_ROLE=hung '" + Self() + "' <&" + std::to_string(input[0]));
    close(input[0]);
    ASSERT_TRUE(hung.Next("@ready"));

    // start-up logs some twenty lines: one waits, the others are not sent
    auto begin = std::chrono::steady_clock::now();
    StartGame();
    for (int i = 0; i < 20; i++)
        Log("a line nobody reads", 0);
    auto spent = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(spent, std::chrono::milliseconds(3000));
    EXPECT_TRUE(app->IsEditorRunning()); // it is still there, only not sent to

    close(input[1]);
    EXPECT_EQ(hung.Wait(), 0);
    platform::detail::SetLinkAnswerTimeout(30000);
}
