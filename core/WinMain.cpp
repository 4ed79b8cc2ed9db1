/*
 * Starts the game, runs its message loop and turns window messages into calls on the application
 * and the interface. WinMain finds the data folder first, since nothing can be loaded without it,
 * then creates and initialises the game, stays in RunMainLoop until the end, and shuts the game
 * down before deleting it. WindowProc is handed over through gWindowProcedure before Init runs. It
 * reaches the application and the interface through global getters and checks both for null before
 * use.
 */
#include "core/entry.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "game/cGame.h"
#include "gui/cInterface.h"
#include "platform/files.h"
#include "render/cScreen.h"

#include <cstring>

namespace
{

void LogSystem(const char* text)
{
    Log(text, 0, "", "");
}

void ShowAndRaise(HWND window)
{
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

bool IsFolder(const char* name)
{
    DWORD attributes = GetFileAttributesA(name);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing name
    // would pass for a folder without the first test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The game reads everything from "Data" in the working folder. Started from elsewhere (a launcher, another
// folder's shell), it works in the program's own folder when that one holds the data, as a shortcut's start
// folder would; with no data in either there is nothing to run, so it says where it looked and ends.
bool FindDataFolder()
{
    if (IsFolder("Data")) return true;
    char program[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A length equal to the buffer size means that the path was cut short, and 0 that the call
    // failed.
    if (length > 0 && length < sizeof program)
    {
        char* slash = std::strrchr(program, '/');
        // A slash at the very start is the root itself; cutting there would leave an empty path.
        if (slash && slash != program)
        {
            *slash = 0;
            // The folder is tested before the switch, so on failure the working folder is
            // unchanged and the message below names the one the program was started in.
            cString data = cString(program) + "/Data";
            if (IsFolder(data.CStr()) && SetCurrentDirectoryA(program)) return true;
        }
    }
    char working[MAX_PATH * 4];
    // A result as large as the buffer means that the path did not fit, so an empty one is shown
    // instead.
    if (GetCurrentDirectoryA(sizeof working, working) >= sizeof working) working[0] = 0;
    cString text = cString("Cannot find the folder 'Data' in '") + working + "'.";
    MessageBoxA(nullptr, text.CStr(), "Fatal Error!", MB_OK);
    return false;
}
} // namespace

// Waiting messages are taken one after another, and a frame is run only once the queue is empty.
// The loop ends on WM_QUIT, with that message's code, or when Frame returns true.
void RunMainLoop(int* exitCode)
{
    cOstra* application = GetApplication();
    MSG message;
    for (;;)
    {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                *exitCode = (int)message.wParam;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        application->RunQueuedEditorLines();
        if (application->Frame())
        {
            // the quit flag is a normal end, whatever message came last
            *exitCode = 0;
            break;
        }
    }
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    gInstance = instance;
    gWindowProcedure = WindowProc;
    if (!FindDataFolder()) return 1;

    cGame* game = NEW cGame;
    game->Init();
    // a loop that ends before any message was taken ends the program normally
    int exitCode = 0;
    RunMainLoop(&exitCode);
    game->Shutdown();
    delete game;
    return exitCode;
}

// A case that returns 0 keeps the message from the system; one that breaks passes it on to
// DefWindowProcW as well.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    cOstra* application = GetApplication();
    cInterface* gui = GetInterface();

    switch (message)
    {
    case WM_QUERYOPEN:
        LogSystem("System: Query Open...");
        ShowAndRaise(gMainWindow);
        break;
    case WM_CLOSE:
        LogSystem("System: Close...");
        if (application) application->RequestQuit();
        // The default handling would destroy the window at once; here the application is merely
        // asked to quit.
        return 0;
    case WM_ACTIVATE:
        if (gui) gui->AcquireKeyboard();
        LogSystem("System: Activate...");
        return 0;
    case WM_COPYDATA:
    {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        if (!data || !application) break;
        // only a text that ends within the record is taken
        const char* text = (const char*)data->lpData;
        if (!text || data->cbData == 0 || !memchr(text, 0, data->cbData)) break;
        application->OnEditorLine(text);
        break;
    }
    case WM_SYSCOMMAND:
        if (wParam == SC_MAXIMIZE || wParam == SC_RESTORE)
        {
            LogSystem("System: Restore...");
            ShowAndRaise(gMainWindow);
        }
        else if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
        {
            LogSystem("System: Power...");
            // Withholding the command from DefWindowProcW keeps the screen saver and the monitor's
            // power saving from starting.
            return 0;
        }
        break;
    case WM_CHAR:
        if (gui) gui->OnChar((int)wParam);
        return 0;
    case WM_MOUSEMOVE:
        if (gui)
        {
            // The halves are signed: 0xFFFF must become -1, not 65535, for a position just left of
            // or above the window.
            gui->SetMousePixel((int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam));
        }
        // A tracking request ends with the WM_MOUSELEAVE it produces, so the first move after each
        // leave asks again.
        if (!gMouseTracking)
        {
            TRACKMOUSEEVENT track = {};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = gMainWindow;
            if (TrackMouseEvent(&track))
            {
                // ShowCursor changes a counter, and the pointer is hidden while it is below 0. The
                // loop goes on until it is, and WM_MOUSELEAVE counts back up to 0.
                if (application && application->HasCustomCursors())
                    while (ShowCursor(FALSE) >= 0)
                        ;
                gMouseTracking = true;
            }
        }
        break;
    case WM_MOUSELEAVE:
        // The release of a button let go outside may never reach this window, so button 2, the
        // right one, is released here.
        if (gui) gui->OnMouseUp(2);
        if (application && application->HasCustomCursors())
            while (ShowCursor(TRUE) < 0)
                ;
        gMouseTracking = false;
        break;
    case WM_LBUTTONDOWN:
        // Buttons are numbered 0 left, 1 middle, 2 right.
        if (gui) gui->OnMouseDown(0);
        break;
    case WM_LBUTTONUP:
        if (gui) gui->OnMouseUp(0);
        break;
    case WM_MBUTTONDOWN:
        if (gui) gui->OnMouseDown(1);
        break;
    case WM_MBUTTONUP:
        if (gui) gui->OnMouseUp(1);
        break;
    case WM_RBUTTONDOWN:
        if (gui) gui->OnMouseDown(2);
        break;
    case WM_RBUTTONUP:
        if (gui) gui->OnMouseUp(2);
        break;
    case WM_MOUSEWHEEL:
        if (gui) gui->OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
