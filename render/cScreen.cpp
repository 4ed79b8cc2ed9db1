/*
 * Makes and tears down the program's main window and the Direct3D 9 device that presents into it.
 * SetDirect3D has to supply the Direct3D object first; Create then registers the window class,
 * settles size and style, and walks kCascade until CreateDevice succeeds. A full-screen request
 * that gets no device calls Create again with easier settings, ending in a window. The window, the
 * instance and the editor panel are globals shared with other code, while the device and the
 * present parameters belong to the object. Destroy takes things down in the order device, window,
 * class.
 */
#include "render/cScreen.h"

#include "core/cConsole.h"
#include "core/cOstra.h"
#include "platform/link.h"

#include <cwchar>
#include <iterator>

WNDPROC gWindowProcedure = nullptr;
bool gMouseTracking = false;
HWND gMainWindow = nullptr;
HINSTANCE gInstance = nullptr;
HWND gEditorPanel = nullptr;

namespace
{

WCHAR gCaption[256] = {};
WCHAR gClassName[256] = {};

const char* const kClassName = "OstraEngine";

struct cAttempt
{
    int backBuffer; // 0 A8R8G8B8, 1 X8R8G8B8, 2 the desktop's
    D3DFORMAT depth;
    bool hardware;
    const char* message;
};

// Entries are tried from top to bottom and the first device made wins, so the order is the
// preference: 24 bit depth before 16 bit, and within each depth hardware vertex processing before
// software. An adapter without hardware transform starts at the fourth entry and later skips the
// seventh to ninth.
const cAttempt kCascade[] = {
    {0, D3DFMT_D24X8, true, "Trying backbuffer format ARGB32..."},
    {1, D3DFMT_D24X8, true, "Trying backbuffer format XRGB32..."},
    {2, D3DFMT_D24X8, true, "Trying backbuffer format DESKTOP..."},
    {0, D3DFMT_D24X8, false, "Trying backbuffer format ARGB32 with software vertex processing..."},
    {1, D3DFMT_D24X8, false, "Trying backbuffer format XRGB32 with software vertex processing..."},
    {2, D3DFMT_D24X8, false, "Trying backbuffer format DESKTOP with software vertex processing..."},
    {0, D3DFMT_D16, true, "Trying backbuffer format ARGB32 with 16 bit depth buffer..."},
    {1, D3DFMT_D16, true, "Trying backbuffer format XRGB32 with 16 bit depth buffer..."},
    {2, D3DFMT_D16, true, "Trying backbuffer format DESKTOP with 16 bit depth buffer..."},
    // clang-format off
    {0, D3DFMT_D16, false, "Trying backbuffer format ARGB32 with 16 bit depth buffer and software processing..."},
    {1, D3DFMT_D16, false, "Trying backbuffer format XRGB32 with 16 bit depth buffer and software processing..."},
    {2, D3DFMT_D16, false, "Trying backbuffer format DESKTOP with 16 bit depth buffer and software processing..."},
    // clang-format on
};

// the application's window-shown flag ("hide" and "show"); a screen without an application shows its window
bool WindowShown()
{
    cOstra* application = GetApplication();
    return !application || application->IsWindowShown();
}

void FatalBox(const char* text)
{
    MessageBoxA(nullptr, text, "Fatal Error!", MB_OK);
}

} // namespace

cScreen::cScreen()
    : width(0), height(0), bitsPerPixel(0), hasDirect3D(false), created(false), windowed(false),
      direct3D(nullptr), device(nullptr), presentParameters()
{
    name = "Screen";
    type = "SCREEN";
}

cScreen::~cScreen()
{
    if (created) Destroy();
}

void cScreen::SetDirect3D(IDirect3D9* object)
{
    // A null object also counts as the first one and blocks later calls until Release; Create then
    // stops at its display mode check.
    if (hasDirect3D) return;
    direct3D = object;
    hasDirect3D = true;
}

bool cScreen::CreateMainWindow(DWORD style, int outerWidth, int outerHeight)
{
    // Centres the outer rectangle: an outer width of 1000 on 1920 columns gives x = 460. The
    // position turns negative when the window is larger than the screen area.
    int x = (GetSystemMetrics(SM_CXFULLSCREEN) - outerWidth) / 2;
    int y = (GetSystemMetrics(SM_CYFULLSCREEN) - outerHeight) / 2;
    gMainWindow = CreateWindowExW(0, gClassName, gCaption, style, x, y, outerWidth, outerHeight, nullptr,
                                  nullptr, gInstance, nullptr);
    if (!gMainWindow)
    {
        FatalBox("Cannot create window.");
        return false;
    }
    // The device presents into the editor's panel when there is one. Create has to reset
    // presentParameters before this call, or the handle would be wiped again.
    presentParameters.hDeviceWindow = gEditorPanel ? gEditorPanel : gMainWindow;
    if (WindowShown()) ShowWindow(gMainWindow, SW_SHOW);
    UpdateWindow(gMainWindow);
    SetFocus(gMainWindow);
    return true;
}

void cScreen::DropWindowAndClass()
{
    // Windows refuses to unregister a class while a window of it exists, so the window goes first.
    if (gMainWindow) DestroyWindow(gMainWindow);
    gMainWindow = nullptr;
    UnregisterClassA(kClassName, gInstance);
}

bool cScreen::Create(const cString& caption, int requestedWidth, int requestedHeight, int bits,
                     bool wantWindowed, IDirect3DDevice9** out)
{
    if (created) Destroy();

    HWND editor = FindWindowA(nullptr, "OstraEditor - Morvane");
    HWND panel = FindWindowExA(editor, nullptr, "OstraEditorPanel", "Engine");
    if (panel)
    {
        gEditorPanel = panel;
        Log("Editor found.", 0);
    }
    // A panel found by an earlier call still counts, and it overrides a full-screen request.
    windowed = gEditorPanel ? true : wantWindowed;

    gInstance = GetModuleHandleW(nullptr);
    // The length -1 copies the terminating null too. The wide copy registers the class and the
    // narrow kClassName unregisters it, so both must spell the same name.
    MultiByteToWideChar(CP_ACP, 0, kClassName, -1, gClassName, 256);
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = gWindowProcedure;
    windowClass.hInstance = gInstance;
    windowClass.hIcon = LoadIconW(gInstance, MAKEINTRESOURCEW(101));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = gClassName;
    Log("Creating DirectX 9 device...", 0);
    if (!RegisterClassW(&windowClass))
    {
        FatalBox("Cannot register window class.");
        return false;
    }

    D3DDISPLAYMODE desktop = {};
    D3DCAPS9 caps = {};
    if (!direct3D || FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)))
    {
        // The class is registered by now, so each exit without a device has to unregister it, or
        // the next Create would fail at RegisterClassW.
        UnregisterClassA(kClassName, gInstance);
        FatalBox("Suitable video mode cannot be found!");
        return false;
    }
    bool hardwareTnL = SUCCEEDED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)) &&
                       (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    // A window may take three quarters of the screen. The division comes first and drops the
    // remainder: 1366 columns give 341 * 3 = 1023.
    int limitX = (GetSystemMetrics(SM_CXFULLSCREEN) / 4) * 3;
    int limitY = (GetSystemMetrics(SM_CYFULLSCREEN) / 4) * 3;
    int w = requestedWidth, h = requestedHeight;
    int outerWidth, outerHeight;
    DWORD style;
    if (windowed)
    {
        // the aspect is not kept: an over-large request becomes the limits whole; a size below 0 (a
        // configuration line) counts as no size at all
        if (w <= 0 || h <= 0 || w > limitX || h > limitY)
        {
            w = limitX;
            h = limitY;
        }
        // w and h are the client area, so the frame and title bar are added: 1024 x 768 with a
        // frame of 8 and a caption of 23 becomes 1040 x 807 outside.
        outerWidth = w + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
        outerHeight = h + 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
        style = WS_SYSMENU | WS_MINIMIZEBOX;
        Log("Window " + cString::FromInt(w, 1) + "X" + cString::FromInt(h, 1) + ".", 0);
    }
    else
    {
        if (w <= 0 || h <= 0)
        {
            w = int(desktop.Width);
            h = int(desktop.Height);
        }
        outerWidth = GetSystemMetrics(SM_CXFULLSCREEN);
        outerHeight = GetSystemMetrics(SM_CYFULLSCREEN);
        style = WS_POPUP;
        Log("Fullscreen " + cString::FromInt(w, 1) + "X" + cString::FromInt(h, 1) + ".", 0);
    }

    // the window shows the fixed title whatever caption was passed
    std::wcsncpy(gCaption, L"Quillmoor", 255);

    presentParameters = D3DPRESENT_PARAMETERS();
    presentParameters.BackBufferCount = 1;
    presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (windowed)
    {
        // The back buffer's width and height stay 0 here, which makes Direct3D take them from the
        // client area of the device window.
        presentParameters.Windowed = TRUE;
        presentParameters.BackBufferFormat = desktop.Format;
    }
    else
    {
        presentParameters.Windowed = FALSE;
        presentParameters.BackBufferWidth = UINT(w);
        presentParameters.BackBufferHeight = UINT(h);
        presentParameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    }

    // In windowed mode the window comes before the cascade; a full-screen window waits until an
    // attempt has found a matching display mode.
    if (windowed && !CreateMainWindow(style, outerWidth, outerHeight))
    {
        UnregisterClassA(kClassName, gInstance);
        return false;
    }

    IDirect3DDevice9* made = nullptr;
    for (size_t index = 0; index < std::size(kCascade); index++)
    {
        const cAttempt& attempt = kCascade[index];
        if (attempt.hardware && !hardwareTnL) continue;
        D3DFORMAT format = attempt.backBuffer == 1 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
        // a window's first attempt takes the desktop's format, though its line names ARGB32
        if (attempt.backBuffer == 2 || (index == 0 && windowed)) format = desktop.Format;
        presentParameters.BackBufferFormat = format;
        presentParameters.AutoDepthStencilFormat = attempt.depth;

        UINT modes = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
        // For a window it is enough that the adapter has some mode in this format, and the search
        // below is skipped. Full screen needs a mode of exactly the requested width and height.
        bool modeFound = windowed && modes > 0;
        for (UINT i = 0; i < modes && !modeFound; i++)
        {
            D3DDISPLAYMODE mode = {};
            if (SUCCEEDED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode)) &&
                mode.Width == presentParameters.BackBufferWidth &&
                mode.Height == presentParameters.BackBufferHeight)
                modeFound = true;
        }
        if (!modeFound) continue;
        if (!gMainWindow && !CreateMainWindow(style, outerWidth, outerHeight))
        {
            UnregisterClassA(kClassName, gInstance);
            return false;
        }
        DWORD behaviour =
            (attempt.hardware ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING) |
            D3DCREATE_MULTITHREADED;
        // The message is logged after the call and skipped entries log nothing, so the log lists
        // just the attempts that reached CreateDevice.
        HRESULT result = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, gMainWindow, behaviour,
                                                &presentParameters, &made);
        Log(attempt.message, 0);
        if (result == D3D_OK) break;
        made = nullptr;
    }

    if (!made)
    {
        if (windowed)
        {
            DropWindowAndClass();
            FatalBox("Suitable video mode cannot be found!");
            return false;
        }
        DropWindowAndClass();
        // the width as step 5 left it: a full-screen request of 0 columns is the desktop's width here
        if (w == 960)
        {
            // The retry asks for 800 columns, so it cannot come back to this branch: 960 full
            // screen, 800 full screen, then a window, whose failure ends the chain.
            Log("Trying 800x600 mode...", 0);
            return Create(caption, 800, 600, bits, false, out);
        }
        Log("Trying windowed mode...", 0);
        // The size passed on is the resolved one. A desktop size of 1920 x 1080 exceeds the window
        // limits and is cut to them in that call.
        return Create(caption, w, h, bits, true, out);
    }

    Log("Device successfully created.", 0);
    ::Log(" ", 0);
    device = made;
    if (out) *out = made;
    width = w;
    height = h;
    bitsPerPixel = bits;
    created = true;
    return true;
}

void cScreen::Destroy()
{
    if (!created) return;
    if (device) device->Release();
    device = nullptr;
    // The device is already released, since it presents into this window. A failure here or at the
    // class leaves created set, so a later Destroy resumes at the step that failed.
    if (gMainWindow && !DestroyWindow(gMainWindow))
    {
        Log("Cannot destroy window.", 3);
        return;
    }
    gMainWindow = nullptr;
    if (!UnregisterClassA(kClassName, gInstance))
    {
        Log("Cannot unregister class.", 3);
        return;
    }
    gInstance = nullptr;
    created = false;
    width = 0;
    height = 0;
    bitsPerPixel = 0;
    gMouseTracking = false;
}

void cScreen::Release()
{
    if (created) Destroy();
    // Clearing the flag lets SetDirect3D accept a new object; until then Create fails.
    hasDirect3D = false;
    direct3D = nullptr;
}

void cScreen::ResizeWindow(int newWidth, int newHeight)
{
    if (!windowed) return;
    width = newWidth;
    height = newHeight;
    RECT rect = {};
    GetWindowRect(gMainWindow, &rect);
    // The top left corner stays where it is. The device is not reset here and presentParameters is
    // left alone.
    MoveWindow(gMainWindow, rect.left, rect.top, newWidth, newHeight, TRUE);
}
