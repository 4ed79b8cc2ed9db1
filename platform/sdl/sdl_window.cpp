// The SDL2 window backend: one real window per top-level window of the table, and the event pump that turns
// SDL events into the messages a window procedure reads, posted through the same calls tests use. The window
// table stays the one record of visibility, foreground, focus and the mouse; this file only mirrors it.
#include "platform/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

struct RealWindow
{
    SDL_Window* window;
    Uint32 id;
};

// windows are made and pumped on the main thread, but the GL device looks its window up from any caller
std::mutex gLock;
std::thread::id gVideoThread;
std::map<HWND, RealWindow> gWindows;

// where the last reported move left the pointer (pump thread only)
HWND gMouseWindow = nullptr;
int gMouseX = -1;
int gMouseY = -1;

void MoveMouse(HWND hwnd, int x, int y)
{
    if (hwnd == gMouseWindow && x == gMouseX && y == gMouseY) return;
    gMouseWindow = hwnd;
    gMouseX = x;
    gMouseY = y;
    platform::PostMouseMove(hwnd, x, y);
}

HWND HandleOfId(Uint32 id)
{
    std::lock_guard<std::mutex> hold(gLock);
    for (auto& [hwnd, real] : gWindows)
        if (real.id == id) return hwnd;
    return nullptr;
}

void AppendCharacters(HWND hwnd, const char* text)
{
    // UTF-8 to code points; a broken sequence ends the text
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t c = *p;
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0) return;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xC0) != 0x80) return;
            c = (c << 6) | (*p & 0x3F);
        }
        // characters the code page does not have give no message: no font of the game could show them
        if (int code = platform::detail::CodeOfCharacter(c)) platform::PostChar(hwnd, code);
    }
}

// set while the table follows what the user did to a real window, so the table does not move it back
bool gFollowing = false;

// the user (or the window manager) moved or sized the real window: the table's rectangle follows
void FollowRealWindow(HWND hwnd, const platform::WindowState& state)
{
    SDL_Window* window = platform::detail::SdlWindowOf(hwnd);
    if (!window || state.iconic) return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    bool framed = (state.style & WS_CAPTION) == WS_CAPTION;
    int frame = framed ? GetSystemMetrics(SM_CXSIZEFRAME) : 0;
    int caption = framed ? GetSystemMetrics(SM_CYCAPTION) : 0;
    RECT outer{x - frame, y - frame - caption, x + width + frame, y + height + frame};
    if (outer.left == state.rect.left && outer.top == state.rect.top && width == state.clientWidth &&
        height == state.clientHeight)
        return;
    gFollowing = true;
    MoveWindow(hwnd, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, FALSE);
    gFollowing = false;
}

void OnWindowEvent(const SDL_WindowEvent& event)
{
    HWND hwnd = HandleOfId(event.windowID);
    if (!hwnd) return;
    platform::WindowState state = platform::GetWindowState(hwnd);
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        platform::PostClose(hwnd);
        break;
    // the user's own minimise and restore reach the window as its system commands; those the program asked
    // for itself are already in the table
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!state.iconic) platform::PostMinimize(hwnd);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (state.iconic) platform::PostRestore(hwnd);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        platform::UserActivate(hwnd, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        platform::UserActivate(hwnd, false);
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        FollowRealWindow(hwnd, state);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        gMouseWindow = nullptr;
        platform::PostMouseLeave(hwnd);
        break;
    default:
        break;
    }
}

void OnEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
    {
        // an interrupt or termination signal asks the program to close, as its close button does
        std::vector<HWND> windows;
        {
            std::lock_guard<std::mutex> hold(gLock);
            for (auto& [hwnd, real] : gWindows)
                windows.push_back(hwnd);
        }
        for (HWND hwnd : windows)
            platform::PostClose(hwnd);
        break;
    }
    case SDL_WINDOWEVENT:
        OnWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION:
        if (HWND hwnd = HandleOfId(event.motion.windowID)) MoveMouse(hwnd, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        HWND hwnd = HandleOfId(event.button.windowID);
        int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                     : event.button.button == SDL_BUTTON_MIDDLE ? 1
                     : event.button.button == SDL_BUTTON_RIGHT  ? 2
                                                                : -1;
        if (hwnd && button >= 0)
        {
            // the press carries the pointer's position, which a move may not have reported yet
            MoveMouse(hwnd, event.button.x, event.button.y);
            platform::PostMouseButton(hwnd, button, event.type == SDL_MOUSEBUTTONDOWN);
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        if (HWND hwnd = HandleOfId(event.wheel.windowID))
        {
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (notches) platform::PostMouseWheel(hwnd, notches * WHEEL_DELTA);
        }
        break;
    case SDL_TEXTINPUT:
        if (HWND hwnd = HandleOfId(event.text.windowID)) AppendCharacters(hwnd, event.text.text);
        break;
    case SDL_KEYDOWN:
        // the keys whose characters text input does not report
        if (HWND hwnd = HandleOfId(event.key.windowID)) switch (event.key.keysym.sym)
            {
            case SDLK_BACKSPACE:
                platform::PostChar(hwnd, 8);
                break;
            case SDLK_TAB:
                platform::PostChar(hwnd, 9);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                platform::PostChar(hwnd, 13);
                break;
            case SDLK_ESCAPE:
                platform::PostChar(hwnd, 27);
                break;
            default:
                break;
            }
        break;
    default:
        break;
    }
}

} // namespace

namespace platform::detail
{

bool SdlStart(int& desktopWidth, int& desktopHeight)
{
    // the close button is the window's own message; a quit event then comes only from signals
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "Platform: cannot open the display for 'sdl': %s\n", SDL_GetError());
        return false;
    }
    // the windows' framebuffers can then be a device's back buffer with its depth buffer
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        desktopWidth = mode.w;
        desktopHeight = mode.h;
    }
    SDL_StartTextInput();
    gVideoThread = std::this_thread::get_id();
    return true;
}

void SdlCreateWindow(HWND hwnd, const std::string& caption, DWORD style, const RECT& client)
{
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    int width = std::max<int>(1, client.right - client.left);
    int height = std::max<int>(1, client.bottom - client.top);
    SDL_Window* window = SDL_CreateWindow(caption.c_str(), client.left, client.top, width, height, flags);
    if (!window)
    {
        std::fprintf(stderr, "Platform: no real window for '%s': %s\n", caption.c_str(), SDL_GetError());
        return;
    }
    std::lock_guard<std::mutex> hold(gLock);
    gWindows[hwnd] = RealWindow{window, SDL_GetWindowID(window)};
}

void SdlDestroyWindow(HWND hwnd)
{
    SDL_Window* window = nullptr;
    {
        std::lock_guard<std::mutex> hold(gLock);
        auto found = gWindows.find(hwnd);
        if (found == gWindows.end()) return;
        window = found->second.window;
        gWindows.erase(found);
    }
    SDL_DestroyWindow(window);
}

void SdlShowWindow(HWND hwnd, int command)
{
    SDL_Window* window = SdlWindowOf(hwnd);
    if (!window) return;
    switch (command)
    {
    case SW_HIDE:
        SDL_HideWindow(window);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        SDL_ShowWindow(window);
        SDL_MinimizeWindow(window);
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
        SDL_ShowWindow(window);
        break;
    default:
        SDL_ShowWindow(window);
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
        break;
    }
}

void SdlMoveWindow(HWND hwnd, const RECT& client)
{
    if (gFollowing) return;
    if (SDL_Window* window = SdlWindowOf(hwnd))
    {
        SDL_SetWindowPosition(window, client.left, client.top);
        SDL_SetWindowSize(window, std::max<int>(1, client.right - client.left),
                          std::max<int>(1, client.bottom - client.top));
    }
}

void SdlRaiseWindow(HWND hwnd)
{
    if (SDL_Window* window = SdlWindowOf(hwnd)) SDL_RaiseWindow(window);
}

SDL_Window* SdlWindowOf(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto found = gWindows.find(hwnd);
    return found == gWindows.end() ? nullptr : found->second.window;
}

void SdlPumpEvents()
{
    // SDL's events belong to the thread that opened the display
    if (std::this_thread::get_id() != gVideoThread) return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        OnEvent(event);
}

void SdlShowCursor(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

int SdlMessageBox(const std::string& caption, const std::string& text, UINT type)
{
    struct Button
    {
        int id;
        const char* text;
    };
    std::vector<Button> buttons;
    switch (type & 0xF)
    {
    // clang-format off
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
        // clang-format on
    }
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        Uint32 flags = 0;
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL || buttons.size() == 1)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].text});
    }
    UINT icon = type & 0xF0;
    Uint32 flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData box{flags,       nullptr, caption.c_str(), text.c_str(), int(data.size()),
                           data.data(), nullptr};
    int chosen = buttons[0].id;
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0)
        return buttons[0].id; // a box that cannot be shown, or closed without a button, answers the default
    return chosen;
}

int CodeOfCharacter(uint32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    // the code page's own characters in 0x80-0x9F; the five unassigned codes have no character
    static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == c) return 0x80 + i;
    return 0;
}

} // namespace platform::detail
