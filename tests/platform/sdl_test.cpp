// The SDL2 window backend under a real (virtual) display: events pushed into SDL come out of the queue as the
// messages a window procedure reads, and the table's window state reaches the real window.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_window.h"
#include "platform/win.h"
#include "tests/platform/real_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

struct Seen
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> gSeen;

// the tests share one display, so other tests' windows take the focus from this one at any time: only the
// window events a test pushes itself (marked in data1) get through
const Sint32 kPushed = 0x5EED;

int OnlyPushedWindowEvents(void*, SDL_Event* event)
{
    return event->type != SDL_WINDOWEVENT || event->window.event == SDL_WINDOWEVENT_SHOWN ||
           event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.data1 == kPushed;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    gSeen.push_back(Seen{message, wParam, lParam});
    if (message == WM_CLOSE) return 0; // the game asks to quit and keeps its window
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class SdlWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        SDL_SetEventFilter(OnlyPushedWindowEvents, nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OstraEngine";
        ASSERT_NE(RegisterClassW(&wc), 0);
        int width = 320 + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
        int height = 200 + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
        hwnd = CreateWindowExW(0, L"OstraEngine", L"Quillmoor", WS_SYSMENU | WS_MINIMIZEBOX, 40, 30, width,
                               height, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
        window = platform::detail::SdlWindowOf(hwnd);
        ASSERT_NE(window, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // the display's own answers to the new window (mapping, exposure, focus) arrive for a while: let them
        // land before the test pushes its events
        for (int i = 0; i < 10; ++i)
        {
            Drain();
            SDL_Delay(10);
        }
        Drain();
        gSeen.clear();
    }

    void TearDown() override
    {
        if (hwnd) DestroyWindow(hwnd);
        Drain();
        UnregisterClassA("OstraEngine", GetModuleHandleA(nullptr));
    }

    static void Drain()
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    SDL_Event WindowEvent(Uint8 kind)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = kind;
        event.window.data1 = kPushed;
        return event;
    }

    std::vector<Seen> Taken(UINT message)
    {
        std::vector<Seen> out;
        for (const Seen& s : gSeen)
            if (s.message == message) out.push_back(s);
        return out;
    }

    HWND hwnd = nullptr;
    SDL_Window* window = nullptr;
};

} // namespace

TEST_F(SdlWindow, RealWindowFollowsTheTable)
{
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Quillmoor");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);

    // the outer size given to MoveWindow holds the frame and the caption; the real window gets the client
    // area
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    MoveWindow(hwnd, rect.left, rect.top, 400 + 2 * GetSystemMetrics(SM_CXSIZEFRAME),
               300 + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION), TRUE);
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // the user moves the real window: the table follows, frame and caption around the client area
    SDL_SetWindowPosition(window, 100, 120);
    // the display answers the move (and the earlier resize) in its own time
    for (int settled = 0, i = 0; settled < 3 && i < 100; ++i)
    {
        Drain();
        SDL_Delay(10);
        int px = 0, py = 0;
        SDL_GetWindowPosition(window, &px, &py);
        settled = (px == 100 && py == 120) ? settled + 1 : 0;
    }
    Push(WindowEvent(SDL_WINDOWEVENT_MOVED));
    Drain();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, x - GetSystemMetrics(SM_CXSIZEFRAME));
    EXPECT_EQ(rect.top, y - GetSystemMetrics(SM_CYSIZEFRAME) - GetSystemMetrics(SM_CYCAPTION));
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    HWND gone = hwnd;
    hwnd = nullptr;
    DestroyWindow(gone);
    EXPECT_EQ(platform::detail::SdlWindowOf(gone), nullptr);
}

TEST_F(SdlWindow, CloseButtonBecomesCloseAndKeepsTheWindow)
{
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    Drain();
    EXPECT_EQ(Taken(WM_CLOSE).size(), 1u);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_NE(platform::detail::SdlWindowOf(hwnd), nullptr);

    // an interrupt from the terminal asks the same way
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Drain();
    EXPECT_EQ(Taken(WM_CLOSE).size(), 2u);
}

TEST_F(SdlWindow, MouseBecomesClientCoordinatesButtonsWheelAndLeave)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(window);
    motion.motion.x = 30;
    motion.motion.y = 170;
    Push(motion);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = SDL_GetWindowID(window);
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 30;
    press.button.y = 170;
    Push(press);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(window);
    wheel.wheel.y = -2;
    Push(wheel);
    Drain();

    auto moves = Taken(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u); // the press at the same place adds no move
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 170);
    auto downs = Taken(WM_RBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 30);
    EXPECT_TRUE(downs[0].wParam & MK_RBUTTON);
    auto wheels = Taken(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -240);

    // leaving reaches the window once it asked to be told
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    Push(WindowEvent(SDL_WINDOWEVENT_LEAVE));
    Drain();
    EXPECT_EQ(Taken(WM_MOUSELEAVE).size(), 1u);
}

TEST_F(SdlWindow, TextBecomesSingleByteCharacters)
{
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(window);
    // a, e acute, the euro sign, and a character the code page lacks
    std::strcpy(text.text.text, "a\xc3\xa9\xe2\x82\xac\xe4\xb8\xad");
    Push(text);
    for (SDL_Keycode key : {SDLK_BACKSPACE, SDLK_TAB, SDLK_RETURN, SDLK_ESCAPE, SDLK_LEFT})
    {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.windowID = SDL_GetWindowID(window);
        down.key.keysym.sym = key;
        Push(down);
    }
    Drain();
    std::vector<WPARAM> codes;
    for (const Seen& s : Taken(WM_CHAR))
        codes.push_back(s.wParam);
    EXPECT_EQ(codes, (std::vector<WPARAM>{'a', 0xE9, 0x80, 8, 9, 13, 27}));
}

TEST_F(SdlWindow, FocusIsActivationAndTheForeground)
{
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Drain();
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    auto lost = Taken(WM_ACTIVATE);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(LOWORD(lost[0].wParam), WA_INACTIVE);

    gSeen.clear();
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Drain();
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    auto gained = Taken(WM_ACTIVATE);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_EQ(LOWORD(gained[0].wParam), WA_CLICKACTIVE);

    // the user's minimise is the system command, and the window is iconic afterwards
    Push(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    Drain();
    EXPECT_TRUE(IsIconic(hwnd));
    auto commands = Taken(WM_SYSCOMMAND);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].wParam, WPARAM(SC_MINIMIZE));
}

TEST_F(SdlWindow, HeldKeysBecomeDirectInputScanCodes)
{
    // SDL keeps the held keys in one array of its own, filled by its event pump from the display's key
    // events; a test sets it as the pump would, since it cannot press a real key
    int count = 0;
    Uint8* held = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
    ASSERT_NE(held, nullptr);
    struct Case
    {
        SDL_Scancode key;
        int code; // the DIK_ value
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    };
    for (const Case& c : cases)
    {
        ASSERT_LT(int(c.key), count);
        std::memset(held, 0, size_t(count));
        held[c.key] = 1;
        BYTE keys[256];
        platform::detail::SdlKeyState(keys);
        for (int code = 0; code < 256; ++code)
            ASSERT_EQ(keys[code], code == c.code ? 0x80 : 0) << SDL_GetScancodeName(c.key) << " at " << code;
    }
    std::memset(held, 0, size_t(count));
    BYTE keys[256];
    platform::detail::SdlKeyState(keys);
    EXPECT_EQ(std::count(keys, keys + 256, 0), 256);
}

TEST(SdlCodePage, CharactersOfWindows1252)
{
    using platform::detail::CodeOfCharacter;
    EXPECT_EQ(CodeOfCharacter('A'), 'A');
    EXPECT_EQ(CodeOfCharacter(0xFF), 0xFF);
    EXPECT_EQ(CodeOfCharacter(0x20AC), 0x80);
    EXPECT_EQ(CodeOfCharacter(0x0178), 0x9F);
    EXPECT_EQ(CodeOfCharacter(0x0081), 0); // a C1 control, not a character of the code page
    EXPECT_EQ(CodeOfCharacter(0x4E2D), 0);
}
