// The window link across real processes: this test program re-runs itself as a second process (chosen
// by OSTRA_LINK_ROLE before the tests start) or runs the editor client, and reads their standard output.
#include <gtest/gtest.h>

#include "platform/link.h"
#include "tests/support/RawLink.h"
#include "platform/time.h"
#include "platform/winlink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// short payloads in hex, long ones by length and hash, so a report line stays short
std::string Describe(const unsigned char* bytes, size_t size)
{
    std::string out;
    char hex[24];
    if (size > 256)
    {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
        std::snprintf(hex, sizeof hex, "#%016llx", (unsigned long long)h);
        return hex;
    }
    for (size_t i = 0; i < size; ++i)
    {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out += hex;
    }
    return out;
}

// ---- the second process: a game window that reports what reaches it --------------------------------------

bool gArmed = false; // the next turn of the loop sends a record to the test's own window

LRESULT CALLBACK EngineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const char* text = static_cast<const char*>(data->lpData);
    if (data->cbData == 6 && std::memcmp(text, "state", 6) == 0)
        return (IsWindowVisible(hwnd) ? 1 : 0) | (GetForegroundWindow() == hwnd ? 2 : 0) |
               (IsIconic(hwnd) ? 4 : 0);
    if (data->cbData == 5 && std::memcmp(text, "quit", 5) == 0)
    {
        PostQuitMessage(0);
        return 1;
    }
    if (data->cbData == 4 && std::memcmp(text, "arm", 4) == 0)
    {
        gArmed = true;
        return 1;
    }
    if (data->cbData == 4 && std::memcmp(text, "rss", 4) == 0)
    {
        // the resident memory in KiB
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
    std::printf("@copydata %lu %u %s %d\n", (unsigned long)data->dwData, unsigned(data->cbData),
                Describe(static_cast<const unsigned char*>(data->lpData), data->cbData).c_str(),
                wParam == WPARAM(GetDesktopWindow()) ? 1 : 0);
    std::fflush(stdout);
    return LRESULT(data->cbData) + 1000;
}

[[noreturn]] void RunRole(const char* role)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = EngineProc;
    wc.lpszClassName = "OstraEngine";
    RegisterClassA(&wc);
    const char* caption = std::strcmp(role, "abandon") == 0 ? "Abandoned" : "Quillmoor";
    HWND hwnd = CreateWindowExA(0, "OstraEngine", caption, WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 640, 480,
                                nullptr, nullptr, nullptr, nullptr);
    const char* start = std::getenv("OSTRA_LINK_START");
    if (start && std::strcmp(start, "min") == 0) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    if (std::strcmp(role, "abandon") != 0)
    {
        std::printf("@ready\n");
        std::fflush(stdout);
    }
    if (std::strcmp(role, "abandon") == 0)
    {
        // gone without a word: its sockets stay behind, a child window's too
        CreateWindowExA(0, "OstraEngine", "Panel", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
        std::printf("@ready\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                DestroyWindow(hwnd);
                std::fflush(stdout);
                std::_Exit(0);
            }
            DispatchMessageA(&msg);
        }
        if (gArmed)
        {
            // sent a little later, while the test is stuck writing a record larger than the socket holds:
            // nothing here reads it until this send waits for its answer
            gArmed = false;
            Sleep(50);
            COPYDATASTRUCT data{0, 9, const_cast<char*>("scribble")};
            SendMessageA(FindWindowA("OstraProbe", nullptr), WM_COPYDATA, 0, LPARAM(&data));
        }
        if (std::chrono::steady_clock::now() > deadline) std::_Exit(3);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}

// runs before the tests when this program is started as the second process
const bool gRoleChecked = []
{
    if (const char* role = std::getenv("OSTRA_LINK_ROLE")) RunRole(role);
    return true;
}();

// ---- the test side ----------------------------------------------------------------------------------------

// a process whose standard output is read line by line; lines of other chatter are skipped
class Child
{
public:
    explicit Child(const std::string& command) : pipe_(popen(command.c_str(), "r")) {}
    ~Child()
    {
        if (pipe_) pclose(pipe_);
    }
    // the next line beginning with prefix, without it; empty at the end of the output
    std::string Line(const std::string& prefix = "@")
    {
        std::string line;
        int c = 0;
        while (pipe_ && (c = std::fgetc(pipe_)) != EOF)
        {
            if (c != '\n')
            {
                line += char(c);
                continue;
            }
            if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
            line.clear();
        }
        return std::string();
    }
    int Wait() // the exit code
    {
        int status = pipe_ ? pclose(pipe_) : -1;
        pipe_ = nullptr;
        return status < 0 ? -1 : (status >> 8) & 0xFF;
    }

private:
    FILE* pipe_;
};

std::string Self()
{
    return fs::read_symlink("/proc/self/exe").string();
}

std::string EditorClient()
{
    return std::string(OSTRA_TOOLS_DIR) + "/editor-client";
}

std::string Role(const std::string& role, const std::string& start = "")
{
    return "OSTRA_LINK_ROLE=" + role + (start.empty() ? "" : " OSTRA_LINK_START=" + start) + " '" + Self() +
           "'";
}

// every test gets a runtime folder of its own
class Link : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[32];
        std::snprintf(name, sizeof name, "olk-%08x", unsigned(std::random_device()()));
        runtime = fs::temp_directory_path() / name;
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(runtime, ignored);
    }

    size_t Announcements() const
    {
        size_t n = 0;
        for (auto& entry : fs::directory_iterator(runtime / "ostra-windows"))
            n += entry.path().filename().string().rfind("t-", 0) == 0;
        return n;
    }

    LRESULT Send(HWND hwnd, const void* bytes, DWORD size, ULONG_PTR dwData = 0)
    {
        COPYDATASTRUCT data{dwData, size, const_cast<void*>(bytes)};
        return SendMessageA(hwnd, WM_COPYDATA, WPARAM(GetDesktopWindow()), LPARAM(&data));
    }

    fs::path runtime;
};

} // namespace

TEST_F(Link, NothingIsFoundWhenNobodyAnnounces)
{
    EXPECT_EQ(FindWindowA("OstraEngine", nullptr), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "OstraEditor - Morvane"), nullptr);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "OstraEditorPanel", "Engine"), nullptr);
    std::string folder = platform::GetLinkFolder();
    ASSERT_EQ(folder, (runtime / "ostra-windows").string());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}

TEST_F(Link, FolderNotTheUsersOwnIsRefused)
{
    fs::path folder = runtime / "ostra-windows";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(platform::GetLinkFolder(), "");
    fs::remove(folder);
    fs::create_directories(runtime / "elsewhere");
    fs::permissions(runtime / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(runtime / "elsewhere", folder);
    EXPECT_EQ(platform::GetLinkFolder(), "");
}

TEST_F(Link, FindsAnotherProcessByClassAndCaptionAndDeliversRecordsExactly)
{
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND byClass = FindWindowA("OstraEngine", nullptr);
    ASSERT_NE(byClass, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Quillmoor"), byClass);
    EXPECT_EQ(FindWindowA("ostraengine", "Quillmoor"), byClass); // class names ignore case
    EXPECT_EQ(FindWindowA("OstraEngine", "quillmoor"), nullptr); // captions do not
    EXPECT_EQ(FindWindowA("OstraEngine", "Other"), nullptr);
    EXPECT_EQ(FindWindowExA(nullptr, byClass, "OstraEngine", nullptr), nullptr);
    EXPECT_TRUE(IsWindow(byClass));

    struct Case
    {
        std::string bytes;
        ULONG_PTR dwData;
    };
    std::string big(300000, 'x'); // more than a socket buffer holds at once
    big[0] = '\0';
    big.back() = '\xff';
    const Case cases[] = {
        {"", 0},
        {std::string("help\0", 5), 0},
        {std::string(100, 'L'), 7}, // a payload without a terminator stays as long as it is
        {std::string("a\0b\r\n\xff", 6), 0},
        {big, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Send(byClass, c.bytes.data(), DWORD(c.bytes.size()), c.dwData),
                  LRESULT(c.bytes.size() + 1000));
        std::string expected =
            "copydata " + std::to_string(c.dwData) + " " + std::to_string(c.bytes.size()) + " " +
            Describe(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()) + " 1";
        EXPECT_EQ(engine.Line(), expected) << "payload of " << c.bytes.size() << " bytes";
    }

    EXPECT_EQ(Send(byClass, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_EQ(FindWindowA("OstraEngine", nullptr), nullptr);
    EXPECT_EQ(Send(byClass, "late", 5), 0); // its window is gone
    EXPECT_FALSE(IsWindow(byClass));
}

// the record being sent while a sent record reaches this thread's window, which overwrites it
std::string* gInFlight = nullptr;
int gScribbles = 0;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (gInFlight) std::memset(gInFlight->data(), 0xEE, gInFlight->size());
    ++gScribbles;
    return 1;
}

TEST_F(Link, RecordIsDeliveredAsItWasWhenSentEvenIfItsMemoryChangesWhileWaiting)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = "OstraProbe";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND probe =
        CreateWindowExA(0, "OstraProbe", "Probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND hwnd = FindWindowA("OstraEngine", nullptr);
    ASSERT_NE(hwnd, nullptr);

    // far more than a socket holds: the send waits, and serves what arrives for this thread meanwhile
    std::string record(8u << 20, '\0');
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = char(i * 131 + (i >> 13));
    std::string expected = "copydata 0 " + std::to_string(record.size()) + " " +
                           Describe(reinterpret_cast<const unsigned char*>(record.data()), record.size()) +
                           " 1";
    EXPECT_EQ(Send(hwnd, "arm", 4), 1);
    gInFlight = &record;
    EXPECT_EQ(Send(hwnd, record.data(), DWORD(record.size())), LRESULT(record.size() + 1000));
    gInFlight = nullptr;
    EXPECT_EQ(gScribbles, 1);
    EXPECT_EQ(engine.Line(), expected);

    EXPECT_EQ(Send(hwnd, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
    DestroyWindow(probe);
    UnregisterClassA("OstraProbe", nullptr);
}

TEST_F(Link, AnotherProcessesWindowIsShownAndBroughtToTheForeground)
{
    Child engine(Role("engine", "min"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND first = FindWindowA("OstraEngine", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Send(first, "state", 6), 1 | 4); // shown minimised, not in front

    // what a second instance does before it ends
    EXPECT_TRUE(ShowWindow(first, SW_SHOWNORMAL));
    EXPECT_TRUE(SetForegroundWindow(first));
    EXPECT_EQ(Send(first, "state", 6), 1 | 2);
    EXPECT_FALSE(ShowWindow(first, 99)); // not a show command: not sent

    EXPECT_EQ(Send(first, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
    EXPECT_FALSE(SetForegroundWindow(first));
}

TEST_F(Link, BadFramesAreRefusedWithoutHarm)
{
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND hwnd = FindWindowA("OstraEngine", "Quillmoor");
    ASSERT_NE(hwnd, nullptr);

    platform::LinkFrameHeader oversized{
        platform::kLinkMagic, platform::kLinkCopyData, 0, 0, platform::kLinkMaxPayload + 1, 0};
    platform::LinkReply reply{};
    ASSERT_TRUE(SendRawToWindow(hwnd, &oversized, sizeof oversized, &reply));
    EXPECT_EQ(reply.status, platform::kLinkRefused);

    struct Bad
    {
        const char* what;
        platform::LinkFrameHeader header;
        size_t sent; // payload bytes that follow before the connection ends
    };
    const Bad bad[] = {
        {"truncated", {platform::kLinkMagic, platform::kLinkCopyData, 0, 0, 100, 0}, 50},
        {"wrong magic", {0x12345678, platform::kLinkCopyData, 0, 0, 4, 0}, 4},
        {"unknown kind", {platform::kLinkMagic, 77, 0, 0, 0, 0}, 0},
        {"show with a payload", {platform::kLinkMagic, platform::kLinkShow, SW_SHOW, 0, 4, 0}, 4},
        {"show command out of range", {platform::kLinkMagic, platform::kLinkShow, 1000, 0, 0, 0}, 0},
    };
    for (const Bad& b : bad)
    {
        std::string bytes(reinterpret_cast<const char*>(&b.header), sizeof b.header);
        bytes.append(b.sent, 'z');
        EXPECT_FALSE(SendRawToWindow(hwnd, bytes.data(), bytes.size(), &reply)) << b.what;
    }
    // half a header is nothing either
    EXPECT_FALSE(SendRawToWindow(hwnd, &oversized, 10, &reply));

    // this side refuses to send what the other would refuse, without reading the bytes
    char small[4] = "abc";
    COPYDATASTRUCT huge{0, platform::kLinkMaxPayload + 1, small};
    EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, LPARAM(&huge)), 0);

    // the window still works, and nothing of the above reached it
    EXPECT_EQ(Send(hwnd, "ok", 3), 1003);
    EXPECT_EQ(engine.Line(), "copydata 0 3 6f6b00 1");
    EXPECT_EQ(Send(hwnd, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(Link, FolderDeeperThanASocketAddressStillWorks)
{
    fs::path deep = runtime / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND hwnd = FindWindowA("OstraEngine", nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Send(hwnd, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(Link, StaleSocketOfADeadProcessIsIgnoredAndRemoved)
{
    Child gone(Role("abandon"));
    ASSERT_EQ(gone.Line(), "ready");
    EXPECT_EQ(gone.Wait(), 0);
    ASSERT_EQ(Announcements(), 1u);
    EXPECT_EQ(FindWindowA("OstraEngine", nullptr), nullptr);
    EXPECT_EQ(Announcements(), 0u);

    // a live one beside a stale one is still found
    Child stale(Role("abandon"));
    ASSERT_EQ(stale.Line(), "ready");
    stale.Wait();
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND live = FindWindowA("OstraEngine", nullptr);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Abandoned"), nullptr);
    EXPECT_EQ(Send(live, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(Link, ConnectionOfAnotherUserIsRefused)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    Child engine(Role("engine"));
    ASSERT_EQ(engine.Line(), "ready");
    HWND hwnd = FindWindowA("OstraEngine", "Quillmoor");
    ASSERT_NE(hwnd, nullptr);

    // open the folders and the socket to everyone, so only the check on the connection stands in the way
    fs::path folder = runtime / "ostra-windows";
    fs::path socketPath;
    for (auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("t-", 0) == 0) socketPath = entry.path();
    ASSERT_FALSE(socketPath.empty());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.string().size() + 1);
    const fs::perms open = fs::perms::owner_all | fs::perms::others_exec;
    fs::permissions(runtime, open, fs::perm_options::replace);
    fs::permissions(folder, open, fs::perm_options::replace);
    fs::permissions(socketPath, fs::perms::all, fs::perm_options::replace);

    std::string frame(sizeof(platform::LinkFrameHeader), '\0');
    platform::LinkFrameHeader header{platform::kLinkMagic, platform::kLinkCopyData, 0, 0, 9, 0};
    std::memcpy(frame.data(), &header, sizeof header);
    frame.append("intruder", 9);

    // the intruder: 2 when it could not even connect, 1 when a reply came, 0 when the link hung up on it
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
        send(s, frame.data(), frame.size(), MSG_NOSIGNAL);
        pollfd wait{s, POLLIN, 0};
        char reply[sizeof(platform::LinkReply)];
        if (poll(&wait, 1, 10000) != 1) _exit(4);
        _exit(read(s, reply, sizeof reply) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // the window still works, and the intruder's record never reached it
    EXPECT_EQ(Send(hwnd, "ok", 3), 1003);
    EXPECT_EQ(engine.Line(), "copydata 0 3 6f6b00 1");
    EXPECT_EQ(Send(hwnd, "quit", 5), 1);
    EXPECT_EQ(engine.Wait(), 0);
}

namespace
{

std::vector<std::string> gCommands;

std::string Record(const std::string& kind, const std::string& payload)
{
    std::string record(64, '\x55'); // the bytes after the kind's NUL are whatever the buffer held
    std::memcpy(record.data(), kind.c_str(), kind.size() + 1);
    return record + payload;
}

LRESULT CALLBACK GameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        gCommands.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        // the game logs while it runs the line: a record goes back while the editor still waits for us
        std::string echo =
            Record("consoleoutput", std::string("*>") + static_cast<const char*>(data->lpData));
        COPYDATASTRUCT back{0, DWORD(echo.size()), echo.data()};
        SendMessageA(FindWindowA(nullptr, "OstraEditor - Morvane"), WM_COPYDATA, WPARAM(GetDesktopWindow()),
                     LPARAM(&back));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(Link, EditorClientSendsCommandLinesAndPrintsRecords)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = "OstraEngine";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND game = CreateWindowExA(0, "OstraEngine", "Quillmoor", WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 640, 480,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(game, nullptr);
    fs::path commands = runtime / "commands.txt";
    std::ofstream(commands, std::ios::binary) << "echo one\r\n\r\nscreensize 800 600\n";
    gCommands.clear();

    Child editor("'" + EditorClient() + "' --timeout 20 '" + commands.string() + "'");
    ASSERT_EQ(editor.Line(""), "ready");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gCommands.size() < 2 && std::chrono::steady_clock::now() < deadline)
    {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ASSERT_EQ(gCommands, (std::vector<std::string>{std::string("echo one\0", 9),
                                                   std::string("screensize 800 600\0", 19)}));
    EXPECT_EQ(editor.Line(""), "consoleoutput\t*>echo one");
    EXPECT_EQ(editor.Line(""), "consoleoutput\t*>screensize 800 600");

    HWND main = FindWindowA(nullptr, "OstraEditor - Morvane");
    ASSERT_NE(main, nullptr);
    HWND panel = FindWindowExA(main, nullptr, "OstraEditorPanel", "Engine");
    EXPECT_NE(panel, nullptr);
    EXPECT_EQ(FindWindowExA(main, panel, "OstraEditorPanel", nullptr), nullptr);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "OstraEditorPanel", "Engine"),
              nullptr); // not a top-level window

    struct Case
    {
        std::string record;
        std::string printed;
    };
    const Case cases[] = {
        {Record("start", ""), "start"},
        {Record("consoleoutput", std::string(100, 'c')), "consoleoutput\t" + std::string(100, 'c')},
        {Record("materiallist", "SYSTEM/Font\r\nleaf\r\n"), "materiallist\tSYSTEM/Font\\r\\nleaf\\r\\n"},
        {Record("image 2 1", std::string("\x01\x02\x03\xff\0\\\t\x7f", 8)),
         "image 2 1\t\\x01\\x02\\x03\xff\\x00\\\\\\t\\x7f"},
        {std::string("short"), ""}, // no header: reported on standard error only
        {Record("treedata", "x"), "treedata\tx"},
    };
    for (const Case& c : cases)
    {
        Send(main, c.record.data(), DWORD(c.record.size()));
        if (!c.printed.empty())
        {
            EXPECT_EQ(editor.Line(""), c.printed);
        }
    }

    // the game ends: the client follows
    DestroyWindow(game);
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_TRUE(UnregisterClassA("OstraEngine", nullptr));
}

TEST_F(Link, SocketsOfKilledProcessesAreRemovedWhenAWindowIsNextAnnounced)
{
    Child gone(Role("abandon"));
    ASSERT_EQ(gone.Line(), "ready");
    EXPECT_EQ(gone.Wait(), 0);
    fs::path folder = runtime / "ostra-windows";
    std::ofstream(folder / (".b-" + std::to_string(999999999) + "-5")); // half-announced, long gone
    auto entries = [&]
    {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string().substr(0, 2));
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(entries(), (std::vector<std::string>{".b", "c-", "t-"}));

    // nothing looks for the child's socket until its parent is found again: the next announcement sweeps
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OstraProbe";
    RegisterClassA(&wc);
    HWND mine =
        CreateWindowExA(0, "OstraProbe", "Probe", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(entries(), std::vector<std::string>{"t-"});
    DestroyWindow(mine);
    UnregisterClassA("OstraProbe", nullptr);
}

TEST_F(Link, RecordsTakeMemoryAsTheyArriveAndConnectionsPerPeerAreCapped)
{
    Child engine(Role("engine") + " 2>&1");
    ASSERT_EQ(engine.Line(), "ready");
    HWND hwnd = FindWindowA("OstraEngine", "Quillmoor");
    ASSERT_NE(hwnd, nullptr);
    long before = long(Send(hwnd, "rss", 4));
    ASSERT_GT(before, 0);

    // each connection promises the largest record and sends a few bytes of it
    std::string path = platform::detail::LinkSocketPath(hwnd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::LinkFrameHeader promise{
        platform::kLinkMagic, platform::kLinkCopyData, 0, 0, platform::kLinkMaxPayload, 0};
    std::string bytes(reinterpret_cast<const char*>(&promise), sizeof promise);
    bytes.append(1000, 'p');
    std::vector<int> open;
    for (int i = 0; i < 40; i++)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        open.push_back(fd);
    }
    // served in turn, then a record of this process's own still gets through on a fresh connection
    EXPECT_EQ(Send(hwnd, "ok", 3), 1003) << "the cap leaves room once the promises are gone";
    long during = long(Send(hwnd, "rss", 4));
    EXPECT_LT(during - before, 64 * 1024) << "KiB for 40 promises of 16 MiB";
    EXPECT_EQ(engine.Line("Link: refused connections of process "),
              std::to_string(getpid()) + " beyond 16 at once");

    // the refused ones are hung up on as the engine comes to them; the rest still wait for their bytes
    std::vector<pollfd> watch;
    for (int fd : open)
        watch.push_back(pollfd{fd, POLLIN, 0});
    size_t hungUp = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // this process's kept connection for its own records counts among its 16
    while (hungUp < 40u - 15u && std::chrono::steady_clock::now() < deadline)
    {
        poll(watch.data(), nfds_t(watch.size()), 100);
        hungUp =
            size_t(std::count_if(watch.begin(), watch.end(), [](const pollfd& p) { return p.revents != 0; }));
    }
    EXPECT_EQ(hungUp, 40u - 15u);
    for (int fd : open)
        close(fd);
    EXPECT_EQ(Send(hwnd, "quit", 5), 1);
    EXPECT_EQ(engine.Line("@nothing"), ""); // its last words about the dropped records are read to the end
    EXPECT_EQ(engine.Wait(), 0);
}

TEST_F(Link, WithoutARuntimeFolderTheFolderIsInTheUsersHome)
{
    fs::path home = runtime / "home";
    fs::create_directories(home);
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // another user's folder in the temp folder would have switched the link off
    std::string folder = platform::GetLinkFolder();
    setenv("HOME", oldHome.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(folder, (home / ".ostra-windows").string());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
}
