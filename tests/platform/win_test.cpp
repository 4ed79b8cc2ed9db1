// The headless windowing contract: message boxes, backend choice, and later windows and the message queue.
#include <gtest/gtest.h>

#include "platform/win.h"

// Drives the platform layer's Win32-style calls on the headless backend and checks what callers
// can observe. The window tests share a fixture that registers a class, shows one window and
// empties the queue before the body runs. A typical test posts input through the platform
// namespace, Drain pumps it, RecordingProc appends each message to gSeen and usually passes it on
// to DefWindowProcW, and the test compares the recorded list. Sent messages and direct activation
// reach the same procedure without being posted. Cursor count, desktop size and key state outlive
// a single test, so they are put back by the test or by the next SetUp.
TEST(MessageBox, RecordsAndNeverBlocks)
{
    platform::ClearMessageBoxes();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Cannot create window.", "Fatal Error!", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error!: Cannot create window.\n");
    EXPECT_EQ(MessageBoxW(nullptr, L"Gr\u00fc\u00dfe", L"Fatal Error!", MB_OK | MB_ICONERROR), IDOK);
    // The answer depends on the button set: MB_OK gives IDOK, MB_YESNO gives IDYES and
    // MB_RETRYCANCEL gives IDRETRY, so code that asks a question goes on without a user.
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_RETRYCANCEL), IDRETRY);
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].text, "Cannot create window.");
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // last byte and the letter e would be read as one oversized value.
    EXPECT_EQ(boxes[1].text, "Gr\xc3\xbc\xc3\x9f"
                             "e");
    EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONERROR);
    // Null text is recorded as an empty string, so readers of the list need no null case.
    EXPECT_EQ(boxes[3].text, "");
    platform::ClearMessageBoxes();
    EXPECT_TRUE(platform::GetMessageBoxes().empty());
}

TEST(Backend, HeadlessUnderTestsEchoesConsole)
{
    // the test runner sets OSTRA_PLATFORM=headless
    EXPECT_TRUE(platform::IsHeadless());
    EXPECT_STREQ(platform::GetBackendName(), "headless");
    EXPECT_TRUE(platform::IsConsoleEchoed());
    platform::SetConsoleEchoed(false);
    EXPECT_FALSE(platform::IsConsoleEchoed());
    // The echo switch outlives this test, so it is turned back on for whatever runs next.
    platform::SetConsoleEchoed(true);
}

TEST(Utf8, RoundTripsAndReplacesBadBytes)
{
    // Holds a three-byte and a four-byte sequence; the second needs a surrogate pair where wchar_t
    // has 16 bits, so the round trip covers that path too.
    const char* good = "Engine \xe2\x82\xac \xf0\x9f\x90\x9d";
    EXPECT_EQ(platform::NarrowToUtf8(platform::WidenUtf8(good).c_str()), good);
    EXPECT_EQ(platform::WidenUtf8("a\xff"
                                  "b"),
              std::wstring(L"a\uFFFDb"));
    // A lead byte with its continuation cut off by the end of the string becomes one replacement
    // character.
    EXPECT_EQ(platform::WidenUtf8("a\xc3"), std::wstring(L"a\uFFFD"));
    // An overlong form of the slash: the two bytes give a single replacement, never the slash
    // itself.
    EXPECT_EQ(platform::WidenUtf8("\xc0\xaf"), std::wstring(L"\uFFFD"));
}

#include <chrono>
#include <thread>

namespace
{

struct Seen
{
    // The arguments are kept as plain values. An lParam that carried a pointer, as WM_COPYDATA
    // does, may dangle once the send has returned, so it must not be followed later.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Appended to without a lock, so the window procedure must run on the test's own thread.
std::vector<Seen> gSeen;
bool gRefuseOpen = false;
bool gRefusePower = false;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before anything is decided, so refused messages show up too, and a message sent
    // from inside DefWindowProcW lands after the one that caused it.
    gSeen.push_back(Seen{hwnd, message, wParam, lParam});
    if (message == WM_QUERYOPEN && gRefuseOpen) return FALSE;
    if (message == WM_SYSCOMMAND && gRefusePower && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER))
        return 0;
    // Answers with the byte count so that a sender on another thread can tell that the result came
    // from this procedure.
    if (message == WM_COPYDATA) return LRESULT(reinterpret_cast<COPYDATASTRUCT*>(lParam)->cbData);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// a registered class and one shown top-level window shaped like the game's, torn down after each test
class Windows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSeen.clear();
        gRefuseOpen = false;
        gRefusePower = false;
        platform::SetDesktopSize(1920, 1080);
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"TestWindows";
        ASSERT_NE(RegisterClassW(&wc), 0);
        // Works back from the wanted client area: with a frame of 4 and a caption of 23, 800 by
        // 600 needs an outer size of 808 by 631.
        int width = 800 + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
        int height = 600 + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
        hwnd = CreateWindowExW(0, L"TestWindows", L"Quillmoor", WS_SYSMENU | WS_MINIMIZEBOX, 10, 20, width,
                               height, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // Whatever creating and showing the window queued is dispatched here and then forgotten,
        // so each test sees only its own messages.
        Drain();
        gSeen.clear();
    }

    void TearDown() override
    {
        // Some tests destroy the window themselves, and after a failed SetUp the handle may still
        // be null.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        Drain();
        // Unregistering fails while a window of the class exists, so this also checks that the
        // window is really gone.
        EXPECT_TRUE(UnregisterClassA("TestWindows", GetModuleHandleA(nullptr)));
    }

    // the main loop's pump: take, translate, dispatch; the result is the exit code of a quit
    static int Drain()
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // A quit is not dispatched; its exit code ends the pump, while -1 means that the queue
            // ran dry without one.
            if (msg.message == WM_QUIT) return int(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return -1;
    }

    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const Seen& s : gSeen)
            out.push_back(s.message);
        return out;
    }

    HWND hwnd = nullptr;
};

} // namespace

TEST_F(Windows, QueueKeepsOrderFiltersAndEndsWithQuit)
{
    // Posted before the other messages yet expected after them, which shows that a quit is held
    // back rather than queued in order.
    PostQuitMessage(7);
    PostMessageW(hwnd, WM_USER + 1, 1, 2);
    PostMessageW(hwnd, WM_USER + 2, 3, 4);
    PostMessageW(nullptr, WM_APP, 5, 6); // a thread message

    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    // Equal lower and upper bounds pick out one message from behind the head of the queue; the
    // earlier one stays and is taken next.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.lParam, 4);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    EXPECT_EQ(msg.hwnd, hwnd);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_APP));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&msg), 0); // nobody handles a thread message
    // the quit comes only when nothing else waits, and only once
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(Windows, TranslateMakesCharactersOfKeys)
{
    struct Case
    {
        std::vector<std::pair<int, bool>> keys;
        std::string chars;
    };
    // Shift counts only while held: in the second case A comes out as a capital, but B follows the
    // release and stays small. Control with C gives 3, the letter's place in the alphabet, and
    // arrows or Shift alone give nothing.
    const Case cases[] = {
        {{{'A', true}, {'A', false}}, "a"},
        {{{VK_SHIFT, true}, {'A', true}, {'A', false}, {VK_SHIFT, false}, {'B', true}}, "Ab"},
        {{{'1', true}, {VK_SHIFT, true}, {'1', true}, {VK_OEM_MINUS, true}, {VK_SHIFT, false}}, "1!_"},
        {{{VK_RETURN, true}, {VK_BACK, true}, {VK_ESCAPE, true}, {VK_SPACE, true}}, "\r\b\x1b "},
        {{{VK_CONTROL, true}, {'C', true}, {VK_CONTROL, false}}, "\x03"},
        {{{VK_LEFT, true}, {VK_SHIFT, true}, {VK_SHIFT, false}}, ""},
    };
    for (const Case& c : cases)
    {
        gSeen.clear();
        for (auto [key, down] : c.keys)
            platform::PostKey(hwnd, key, down);
        Drain();
        std::string chars;
        for (size_t i = 0; i < gSeen.size(); ++i)
            if (gSeen[i].message == WM_CHAR)
            {
                chars += char(gSeen[i].wParam);
                // each character follows the key press it came from
                ASSERT_GT(i, 0u);
                // All keys are queued before the pump starts, so the character made from a press
                // must go ahead of the key events already waiting, such as the release of the same
                // key.
                EXPECT_EQ(gSeen[i - 1].message, UINT(WM_KEYDOWN));
            }
        EXPECT_EQ(chars, c.chars);
        // Releases every key the case pressed, even those already up, since a Shift left down
        // would change the characters of the next case.
        for (auto [key, down] : c.keys)
            if (down) platform::PostKey(hwnd, key, false);
        Drain();
    }
}

TEST_F(Windows, MouseMessagesCarryClientCoordinatesButtonsAndWheel)
{
    platform::PostMouseMove(hwnd, 300, 200);
    platform::PostMouseButton(hwnd, 0, true);
    platform::PostMouseButton(hwnd, 2, true);
    platform::PostMouseWheel(hwnd, -120);
    platform::PostMouseWheel(hwnd, 120);
    platform::PostMouseButton(hwnd, 0, false);
    platform::PostMouseButton(hwnd, 2, false);
    platform::PostMouseButton(hwnd, 1, true);
    platform::PostChar(hwnd, 'x');
    Drain();
    ASSERT_EQ(Messages(),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_MOUSEWHEEL,
                                 WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_CHAR}));
    EXPECT_EQ(LOWORD(gSeen[0].lParam), 300);
    EXPECT_EQ(HIWORD(gSeen[0].lParam), 200);
    // The flags include the button just pressed as well as the one already held; after the last
    // release they are 0.
    EXPECT_EQ(gSeen[2].wParam, WPARAM(MK_LBUTTON | MK_RBUTTON));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(gSeen[3].wParam), -120);
    EXPECT_EQ(short(HIWORD(gSeen[4].wParam)), 120);
    // the wheel's position is on the screen: the window's corner plus frame and caption
    EXPECT_EQ(GET_X_LPARAM(gSeen[3].lParam), 10 + 4 + 300);
    // The wheel call takes no position, so the last move supplies it: 20 + 4 + 23 + 200 = 247 on
    // the screen.
    EXPECT_EQ(GET_Y_LPARAM(gSeen[3].lParam), 20 + 4 + 23 + 200);
    EXPECT_EQ(gSeen[6].wParam, 0u);
    EXPECT_EQ(gSeen[8].wParam, WPARAM('x'));
    platform::PostMouseButton(hwnd, 1, false);
}

TEST_F(Windows, LeaveNotificationComesOnceAfterTracking)
{
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
    platform::PostMouseMove(hwnd, 5, 5);
    ASSERT_TRUE(TrackMouseEvent(&track));
    platform::PostMouseMove(hwnd, 6, 6);
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE}));

    gSeen.clear();
    // The client's columns run from 0 to 799, so this move is reported as a leave instead of a
    // move. That uses up the tracking request, and the explicit leave below adds no second
    // message.
    platform::PostMouseMove(hwnd, 800, 10); // past the client's right edge
    platform::PostMouseLeave(hwnd);
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_MOUSELEAVE}));

    // asking while the pointer is outside gives the leave at once
    gSeen.clear();
    ASSERT_TRUE(TrackMouseEvent(&track));
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_MOUSELEAVE}));

    TRACKMOUSEEVENT bad{sizeof bad - 1, TME_LEAVE, hwnd, 0};
    EXPECT_FALSE(TrackMouseEvent(&bad));
}

TEST_F(Windows, CursorDisplayCount)
{
    int start = platform::GetCursorDisplayCount();
    EXPECT_EQ(start, 0);
    // hiding as the window procedure does: lower the count until it is negative
    while (ShowCursor(FALSE) >= 0)
    {
    }
    // ShowCursor returns the new count, so from 0 the loop stops after one call. Raising it from
    // -2 later takes two calls and leaves the count at 0 again.
    EXPECT_EQ(platform::GetCursorDisplayCount(), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    while (ShowCursor(TRUE) < 0)
    {
    }
    EXPECT_EQ(platform::GetCursorDisplayCount(), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadIcon(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101)), nullptr);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(SetCursor(nullptr), arrow);
}

TEST_F(Windows, MetricsFollowTheDesktopAndFrameTheClient)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1080 - 40 - 23);
    platform::SetDesktopSize(1600, 900);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
    // The same 63 is taken off whatever the desktop height: 1080 leaves 1017 and 900 leaves 837.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 900 - 63);
    RECT desk{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
    EXPECT_EQ(desk.right, 1600);

    RECT client{};
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    ASSERT_TRUE(MoveWindow(hwnd, 100, 50, 1024 + 8, 768 + 8 + 23, TRUE));
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(hwnd, &outer));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.bottom, 50 + 768 + 31);
    auto state = platform::GetWindowState(hwnd);
    EXPECT_EQ(state.clientWidth, 1024);
    EXPECT_EQ(state.clientHeight, 768);
    EXPECT_EQ(state.caption, "Quillmoor");
    EXPECT_EQ(state.className, "TestWindows");

    // a child sits in its parent's client area
    HWND child = CreateWindowExA(0, "testwindows", "Engine", WS_CHILD | WS_VISIBLE, 5, 6, 64, 32, hwnd,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    RECT childRect{};
    ASSERT_TRUE(GetWindowRect(child, &childRect));
    // GetWindowRect gives screen coordinates even for a child: 100 + 4 + 5 = 109 across and 50 + 4
    // + 23 + 6 = 83 down.
    EXPECT_EQ(childRect.left, 100 + 4 + 5);
    EXPECT_EQ(childRect.top, 50 + 4 + 23 + 6);
    EXPECT_TRUE(platform::GetWindowState(child).visible);
    EXPECT_TRUE(platform::GetWindowState(hwnd).foreground); // showing a child does not take the foreground
    EXPECT_FALSE(UnregisterClassA("TestWindows", nullptr)); // windows of the class still exist
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Windows, ShowMinimiseRestoreAndForeground)
{
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    platform::PostMinimize(hwnd);
    Drain();
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    // Only the system command is posted; DefWindowProcW minimises the window, and the loss of
    // activation is reported from within that.
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_SYSCOMMAND, WM_ACTIVATE}));
    EXPECT_EQ(LOWORD(gSeen[1].wParam), WA_INACTIVE);
    EXPECT_EQ(HIWORD(gSeen[1].wParam), 1); // minimised

    // a window that refuses to open stays minimised
    gRefuseOpen = true;
    gSeen.clear();
    platform::PostRestore(hwnd);
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SYSCOMMAND, WM_QUERYOPEN}));
    EXPECT_TRUE(IsIconic(hwnd));

    gRefuseOpen = false;
    gSeen.clear();
    platform::PostRestore(hwnd);
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SYSCOMMAND, WM_QUERYOPEN, WM_ACTIVATE}));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // the user switches to another program and back
    platform::UserActivate(hwnd, false);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    gSeen.clear();
    platform::UserActivate(hwnd, true);
    // Nothing was pumped since the call, so the activation reached the procedure directly.
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_ACTIVATE}));
    EXPECT_EQ(LOWORD(gSeen[0].wParam), WA_CLICKACTIVE);

    // The result tells whether the window was visible before the call, not whether the call
    // worked: true here, false when the hidden window is shown again.
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
    EXPECT_TRUE(platform::GetWindowState(hwnd).foreground);
}

TEST_F(Windows, DefaultProcedureClosesAndLetsThePowerDownThrough)
{
    // The counter is not reset between tests, so only its growth is compared.
    int before = platform::GetScreenSaverStarts();
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    Drain();
    EXPECT_EQ(platform::GetScreenSaverStarts(), before + 2);
    gRefusePower = true;
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    Drain();
    EXPECT_EQ(platform::GetScreenSaverStarts(), before + 2);

    gSeen.clear();
    platform::PostClose(hwnd);
    PostMessageW(hwnd, WM_USER, 0, 0); // dropped with the window
    Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
}

TEST_F(Windows, SendFromAnotherThreadWaitsForTheOwnersPump)
{
    // Needs no atomic of its own: the sender writes it before setting the flag, and it is read
    // only after the join.
    LRESULT result = 0;
    std::atomic<bool> finished{false};
    std::thread sender(
        [&]
        {
            // Six bytes with the terminator, which is the expected result. The buffer can live on
            // the sender's stack because the send does not return until the procedure has
            // answered.
            char text[] = "hello";
            COPYDATASTRUCT data{0, sizeof text, text};
            result = SendMessageW(hwnd, WM_COPYDATA, WPARAM(GetDesktopWindow()), LPARAM(&data));
            finished = true;
        });
    // the procedure runs here, on the window's thread, from the pump
    while (!finished)
    {
        // The pump must keep running until the flag is set, or the sender would wait forever and
        // the join would hang.
        Drain();
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_EQ(result, 6);
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_COPYDATA}));
}

TEST_F(Windows, WaitingForMessagesWakesOnAPostFromAnotherThread)
{
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    std::thread poster(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PostMessageW(hwnd, WM_USER + 5, 42, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PostMessageW(hwnd, WM_USER + 6, 43, 0);
        });
    // With no handles to wait for, the index that stands for message input is 0, hence
    // WAIT_OBJECT_0. The ten seconds only bound a failed run.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 42u);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0)); // blocks until the second one comes
    EXPECT_EQ(msg.wParam, 43u);
    poster.join();
    PostQuitMessage(3);
    // GetMessageW returns false for a quit but still fills in the message, so the exit code can be
    // read from it.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(WinClasses, RegistrationRulesAndConversions)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OnceOnly";
    EXPECT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "ONCEONLY"; // class names ignore case
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // The class exists, but a child window without a parent is refused.
    EXPECT_EQ(CreateWindowExA(0, "OnceOnly", "x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(UnregisterClassA("onceonly", nullptr));
    EXPECT_FALSE(UnregisterClassA("OnceOnly", nullptr));

    wchar_t wide[16];
    // A length of -1 counts the terminator, so 11 letters give 12. A null buffer of size 0 only
    // asks for the size needed.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "OstraEngine", -1, nullptr, 0), 12);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "OstraEngine", -1, wide, 16), 12);
    EXPECT_EQ(std::wstring(wide), L"OstraEngine");
    // With an explicit length just those five characters are converted and no terminator is added.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "OstraEngine", 5, wide, 16), 5);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "OstraEngine", -1, wide, 4), 0); // too small
    char narrow[8];
    // Each accented letter takes two bytes: 2 + 1 + 2 and the terminator make 6, which fits the
    // buffer of 8.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9t\u00e9", -1, narrow, 8, nullptr, nullptr), 6);
    EXPECT_STREQ(narrow, "\xc3\xa9t\xc3\xa9");
}
