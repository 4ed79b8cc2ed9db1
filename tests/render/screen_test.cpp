// The screen: window, device cascade, full-screen fallbacks, window sizes, the editor's panel and teardown.
#include "LogCapture.h"

#include "render/cScreen.h"

namespace
{

// Each test gets its own Direct3D object and its own screen, but the window, instance, panel and
// mouse-tracking globals are shared by the process. A test that changes those by hand has to put
// them back itself.
class ScreenTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
        screen.SetDirect3D(direct3D);
    }

    // The screen goes first because its device was made from direct3D, and the base fixture goes
    // last.
    void TearDown() override
    {
        screen.Release();
        direct3D->Release();
        RenderTest::TearDown();
    }

    // The predicate returns true for a device creation that must fail with D3DERR_NOTAVAILABLE.
    // The settings are built afresh on each call, so a mode list or a hardwareTnL value from an
    // earlier call does not carry over.
    void Refuse(std::function<bool(const D3DPRESENT_PARAMETERS&, DWORD)> refused, bool hardwareTnL = true,
                std::vector<D3DDISPLAYMODE> modes = {})
    {
        platform::D3DAdapterSettings settings;
        settings.hardwareTnL = hardwareTnL;
        // An empty list keeps the default modes; it does not mean an adapter without modes.
        if (!modes.empty()) settings.modes = modes;
        // The predicate is captured by copy because the filter runs later, during Create, when
        // this function's parameters are gone.
        settings.deviceFilter = [refused](const D3DPRESENT_PARAMETERS& p, DWORD behaviour)
        { return refused(p, behaviour) ? D3DERR_NOTAVAILABLE : D3D_OK; };
        platform::SetD3DAdapterSettings(settings);
    }

    // The division comes before the multiplication, so the result is a multiple of 3. A metric of
    // 1600 gives 1200, and 1083 gives 270 * 3 = 810, where multiplying first would give 812.
    static int Limit(int metric) { return (GetSystemMetrics(metric) / 4) * 3; }

    IDirect3D9* direct3D = nullptr;
    // Create fills this in. The screen holds the reference, so a test releases the device only
    // after an AddRef of its own.
    IDirect3DDevice9* device = nullptr;
    cScreen screen;
};

// Ten attempts are made but four are seen. The ones that need hardware vertex processing are
// passed over with neither a log line nor a device call.
TEST_F(ScreenTest, CascadeLogsOnlyTheAttemptsThatReachTheDevice)
{
    // no hardware transform and lighting, and no 24-bit depth: attempts 4 to 6 fail, 10 succeeds
    Refuse([](const D3DPRESENT_PARAMETERS& p, DWORD) { return p.AutoDepthStencilFormat == D3DFMT_D24X8; },
           false);
    ASSERT_TRUE(screen.Create("Game", 800, 600, 32, false, &device));
    // The whole log is compared, so an added, missing or reordered line fails the test, and so
    // does the loss of the blank line at the end.
    const std::vector<std::string> expected = {
        "Screen[SCREEN]: Creating DirectX 9 device...",
        "Screen[SCREEN]: Fullscreen 800X600.",
        "Screen[SCREEN]: Trying backbuffer format ARGB32 with software vertex processing...",
        "Screen[SCREEN]: Trying backbuffer format XRGB32 with software vertex processing...",
        "Screen[SCREEN]: Trying backbuffer format DESKTOP with software vertex processing...",
        "Screen[SCREEN]: Trying backbuffer format ARGB32 with 16 bit depth buffer and software processing...",
        "Screen[SCREEN]: Device successfully created.",
        " ",
    };
    EXPECT_EQ(Lines(), expected);
    auto calls = platform::GetD3DCreateDeviceCalls();
    // Three calls are refused for their D24X8 depth buffer, and the fourth, with D16, is accepted.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.behaviour, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
        EXPECT_EQ(call.focusWindow, gMainWindow);
    }
    EXPECT_EQ(screen.GetDevice(), device);
    D3DPRESENT_PARAMETERS pp = screen.GetPresentParameters();
    // These are the parameters of the attempt that succeeded: the ARGB32 back buffer together with
    // the 16-bit depth buffer.
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(pp.hDeviceWindow, gMainWindow);
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_TRUE(screen.IsCreated());
    auto window = platform::GetWindowState(gMainWindow);
    EXPECT_EQ(window.className, "OstraEngine");
    EXPECT_EQ(window.caption, "Quillmoor"); // the fixed title, whatever caption was passed
    // Two bits are masked and one is expected, so this checks both that WS_POPUP is set and that
    // WS_SYSMENU is clear.
    EXPECT_EQ(window.style & (WS_POPUP | WS_SYSMENU), WS_POPUP);
    EXPECT_TRUE(window.visible);
}

// Hardware transform and lighting stays on here, so no attempt is skipped and the log count and
// the call count must agree.
TEST_F(ScreenTest, WindowedFirstAttemptUsesTheDesktopFormat)
{
    // every attempt refused: all twelve reach the device; the first one's line still says ARGB32
    Refuse([](const D3DPRESENT_PARAMETERS&, DWORD) { return true; });
    EXPECT_FALSE(screen.Create("Game", 640, 480, 32, true, &device));
    auto lines = Lines();
    auto tried = Matching(lines, "Trying backbuffer");
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried[0], "Screen[SCREEN]: Trying backbuffer format ARGB32...");
    auto calls = platform::GetD3DCreateDeviceCalls();
    ASSERT_FALSE(calls.empty());
    // The log text and the real format differ for the first windowed attempt: it says ARGB32 but
    // asks for X8R8G8B8. The fourth attempt does ask for A8R8G8B8.
    EXPECT_EQ(calls[0].parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(calls[0].parameters.Windowed);
    EXPECT_EQ(calls[0].parameters.BackBufferWidth, 0u); // the client area
    EXPECT_EQ(calls[3].parameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(tried.size(), 12u);
    EXPECT_EQ(calls.size(), 12u);
    auto boxes = platform::GetMessageBoxes();
    // One box for the whole cascade, not one for each refusal.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].text, "Suitable video mode cannot be found!");
    EXPECT_FALSE(screen.IsCreated());
    EXPECT_EQ(device, nullptr);
    // nothing is left behind: the next attempt registers the class again and succeeds
    platform::ResetD3DAdapterSettings();
    EXPECT_TRUE(screen.Create("Game", 640, 480, 32, true, &device));
    // The list of boxes is cumulative, so a count still at 1 means that the successful Create
    // showed none.
    EXPECT_EQ(platform::GetMessageBoxes().size(), 1u);
}

// The filter refuses nothing, so the mode list alone decides each fallback. Four requests are run
// in turn, and the log is emptied between them so that each count covers one request.
TEST_F(ScreenTest, FullScreenWithoutTheModeFallsBack)
{
    // no 960 x 600 mode and no 800 x 600 mode: 960 goes to 800 x 600 full screen, then to an 800 x 600 window
    Refuse([](const D3DPRESENT_PARAMETERS&, DWORD) { return false; }, true,
           {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8}});
    ASSERT_TRUE(screen.Create("Game", 960, 600, 32, false, &device));
    auto lines = Lines();
    // The capital X picks out the size lines only. "Trying 800x600 mode..." has a small x and is
    // checked separately below.
    auto sizes = Matching(lines, "X6");
    const std::vector<std::string> expected = {"Screen[SCREEN]: Fullscreen 960X600.",
                                               "Screen[SCREEN]: Fullscreen 800X600.",
                                               "Screen[SCREEN]: Window 800X600."};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(Matching(lines, "Trying 800x600 mode...").size(), 1u);
    EXPECT_EQ(Matching(lines, "Trying windowed mode...").size(), 1u);
    EXPECT_TRUE(screen.IsWindowed());
    EXPECT_EQ(screen.GetWidth(), 800);
    // The stored size is that of the 800 x 600 fallback, not of the 960 x 600 request.
    EXPECT_EQ(screen.GetPresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(screen.GetPresentParameters().BackBufferHeight, 600u);
    // the full-screen runs called no device at all
    auto calls = platform::GetD3DCreateDeviceCalls();
    // A missing mode ends a full-screen run before the device is asked, so the single call is the
    // first windowed attempt.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].parameters.Windowed);
    EXPECT_EQ(platform::GetWindowState(gMainWindow).clientWidth, 800);
    screen.Destroy();
    // Reading the lines also empties the log, which keeps this run's messages out of the next
    // check.
    Lines();

    // with an 800 x 600 mode the first fallback holds
    Refuse([](const D3DPRESENT_PARAMETERS&, DWORD) { return false; });
    // The request is the same as before. Only the default mode list, back in force through the
    // second Refuse, changes the outcome.
    ASSERT_TRUE(screen.Create("Game", 960, 600, 32, false, &device));
    EXPECT_FALSE(screen.IsWindowed());
    EXPECT_EQ(screen.GetPresentParameters().BackBufferWidth, 800u);
    EXPECT_TRUE(Matching(Lines(), "Trying windowed mode...").empty());
    screen.Destroy();

    // any other width goes straight to a window of its own size
    ASSERT_TRUE(screen.Create("Game", 1000, 700, 32, false, &device));
    lines = Lines();
    EXPECT_TRUE(Matching(lines, "Trying 800x600 mode...").empty());
    EXPECT_EQ(Matching(lines, "Trying windowed mode...").size(), 1u);
    EXPECT_TRUE(screen.IsWindowed());
    // The window keeps the requested 1000 x 700; the 800 x 600 size belongs to the 960-wide
    // fallback only.
    EXPECT_EQ(screen.GetWidth(), 1000);
    EXPECT_EQ(screen.GetHeight(), 700);
    screen.Destroy();

    // the width that counts is the one the desktop gave: 960 by 0 on a 1600-wide desktop is no 960 request
    platform::SetDesktopSize(1600, 1200);
    Refuse([](const D3DPRESENT_PARAMETERS&, DWORD) { return false; }, true,
           {{1024, 768, 60, D3DFMT_X8R8G8B8}});
    ASSERT_TRUE(screen.Create("Game", 960, 0, 32, false, &device));
    lines = Lines();
    // The zero height replaces the whole size with the desktop's, so the 960 is gone before the
    // fallback looks at the width. As 1600 x 1200 is not in the mode list either, the run ends in
    // a window.
    EXPECT_EQ(Matching(lines, "Fullscreen 1600X1200.").size(), 1u);
    EXPECT_TRUE(Matching(lines, "Trying 800x600 mode...").empty());
    EXPECT_EQ(Matching(lines, "Trying windowed mode...").size(), 1u);
    EXPECT_TRUE(screen.IsWindowed());
}

// Several Create calls follow each other without Destroy, since Create tears down the screen it
// finds.
TEST_F(ScreenTest, WindowSizesFollowTheLimits)
{
    // These values hold for the starting desktop only. After SetDesktopSize the metrics change, so
    // the later checks call Limit again.
    const int limitX = Limit(SM_CXFULLSCREEN), limitY = Limit(SM_CYFULLSCREEN);
    EXPECT_EQ(limitX % 3, 0);
    ASSERT_TRUE(screen.Create("Game", 0, 0, 32, true, &device));
    EXPECT_EQ(screen.GetWidth(), limitX);
    EXPECT_EQ(screen.GetHeight(), limitY);
    D3DPRESENT_PARAMETERS pp = screen.GetPresentParameters();
    EXPECT_EQ(LONG(pp.BackBufferWidth), limitX);
    EXPECT_EQ(LONG(pp.BackBufferHeight), limitY);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    auto window = platform::GetWindowState(gMainWindow);
    // Of the five masked bits only the system menu and the minimize box may be set: the window can
    // be neither maximized nor resized by its border.
    EXPECT_EQ(window.style & (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
              WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(window.clientWidth, limitX);
    // The limit applies to the client area, and the frame is added outside it on both sides.
    EXPECT_EQ(window.rect.right - window.rect.left, limitX + 2 * GetSystemMetrics(SM_CXSIZEFRAME));
    // centred on the full-screen area
    EXPECT_EQ(window.rect.left,
              (GetSystemMetrics(SM_CXFULLSCREEN) - (window.rect.right - window.rect.left)) / 2);

    // too wide on a 1600-wide desktop: both limits, the aspect is not kept
    platform::SetDesktopSize(1600, 1200);
    ASSERT_TRUE(screen.Create("Game", 2000, 500, 32, true, &device));
    // A width of 2000 is over the limit of 1600 / 4 * 3 = 1200. The height of 500 would have
    // fitted but is replaced by its limit as well.
    EXPECT_EQ(screen.GetWidth(), 1200);
    EXPECT_EQ(screen.GetHeight(), Limit(SM_CYFULLSCREEN));

    // full screen 0 x 0 is the desktop's size
    ASSERT_TRUE(screen.Create("Game", 0, 0, 32, false, &device));
    // The three-quarter limit is for windows; full screen takes all 1600 x 1200.
    EXPECT_EQ(screen.GetWidth(), 1600);
    EXPECT_EQ(screen.GetHeight(), 1200);
    auto lines = Lines();
    EXPECT_EQ(Matching(lines, "Fullscreen 1600X1200.").size(), 1u);

    // a size below 0 is no size: the limits in a window, the desktop in full screen
    ASSERT_TRUE(screen.Create("Game", -5, 600, 32, true, &device));
    // One bad dimension discards both, so the valid 600 is not used. The full-screen call below
    // drops its valid 800 in the same way.
    EXPECT_EQ(screen.GetWidth(), 1200);
    EXPECT_EQ(screen.GetHeight(), Limit(SM_CYFULLSCREEN));
    ASSERT_TRUE(screen.Create("Game", 800, -1, 32, false, &device));
    EXPECT_EQ(screen.GetWidth(), 1600);
    EXPECT_EQ(screen.GetHeight(), 1200);
    EXPECT_FALSE(screen.IsWindowed());
}

TEST_F(ScreenTest, CreateOnACreatedScreenTearsDownFirst)
{
    ASSERT_TRUE(screen.Create("Game", 640, 480, 32, true, &device));
    IDirect3DDevice9* first = device;
    HWND firstWindow = gMainWindow;
    // The extra reference keeps the first device alive after the screen lets go of it, so its
    // count can still be read. It also keeps the address occupied while the second device is made,
    // which gives the pointer comparison below its meaning.
    first->AddRef();
    ASSERT_TRUE(screen.Create("Game", 800, 600, 32, false, &device));
    EXPECT_EQ(platform::GetD3DReferenceCount(first), 1u); // only the test's reference is left
    first->Release();
    EXPECT_FALSE(IsWindow(firstWindow));
    EXPECT_NE(device, first);
    EXPECT_EQ(screen.GetWidth(), 800);

    // Set by hand so that the check after Destroy shows the flag being cleared.
    gMouseTracking = true;
    screen.Destroy();
    EXPECT_FALSE(screen.IsCreated());
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_EQ(gInstance, nullptr);
    EXPECT_FALSE(gMouseTracking);
    EXPECT_EQ(screen.GetWidth(), 0);
    // the class went with the window
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"OstraEngine";
    // Registration returns 0 while the name is taken, so any other value shows that Destroy
    // unregistered the class.
    EXPECT_NE(RegisterClassW(&wc), 0);
    // The name must be free again, or a later Create could not register it.
    UnregisterClassW(L"OstraEngine", nullptr);
    screen.Destroy(); // not created: nothing
}

TEST_F(ScreenTest, ResizeWindowMovesOnlyAWindow)
{
    ASSERT_TRUE(screen.Create("Game", 800, 600, 32, false, &device));
    screen.ResizeWindow(640, 480);
    // In full screen the call leaves the stored size alone as well as the window.
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetHeight(), 600);
    ASSERT_TRUE(screen.Create("Game", 800, 600, 32, true, &device));
    // Taken before the resize, since the window must keep its top left corner and change only its
    // extent.
    RECT before = platform::GetWindowState(gMainWindow).rect;
    screen.ResizeWindow(640, 480);
    EXPECT_EQ(screen.GetWidth(), 640);
    RECT after = platform::GetWindowState(gMainWindow).rect;
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 640); // the outer size
    EXPECT_EQ(after.bottom - after.top, 480);
}

// The editor's windows must exist before Create, because the panel is looked up during that call.
TEST_F(ScreenTest, EditorPanelForcesAWindowAndTakesThePresentation)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OstraEditorFrame";
    RegisterClassA(&wc);
    // Registration copies the structure, so the same one can be changed and used for the second
    // class.
    wc.lpszClassName = "OstraEditorPanel";
    RegisterClassA(&wc);
    HWND editor = CreateWindowExA(0, "OstraEditorFrame", "OstraEditor - Morvane", WS_POPUP, 0, 0, 1000, 800,
                                  nullptr, nullptr, nullptr, nullptr);
    // A plain WS_CHILD window has no border, so its client area is the full 700 x 500 that the
    // back buffer must match.
    HWND panel = CreateWindowExA(0, "OstraEditorPanel", "Engine", WS_CHILD, 0, 0, 700, 500, editor, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(panel, nullptr);

    // Full screen at 1024 x 768 is requested, but the panel overrides both the mode and the size.
    ASSERT_TRUE(screen.Create("Game", 1024, 768, 32, false, &device));
    EXPECT_EQ(gEditorPanel, panel);
    EXPECT_TRUE(screen.IsWindowed());
    EXPECT_EQ(Matching(Lines(), "Screen[SCREEN]: Editor found.").size(), 1u);
    D3DPRESENT_PARAMETERS pp = screen.GetPresentParameters();
    EXPECT_EQ(pp.hDeviceWindow, panel);
    EXPECT_EQ(pp.BackBufferWidth, 700u); // the panel's client area
    EXPECT_NE(gMainWindow, nullptr);     // the program's own window still exists

    ASSERT_TRUE(screen.Create("Game", 800, 600, 32, false, &device));
    EXPECT_TRUE(screen.IsWindowed());
    EXPECT_EQ(screen.GetPresentParameters().hDeviceWindow, panel);
    // The screen goes before the panel its device presents to, then the child window, then its
    // parent.
    screen.Destroy();
    DestroyWindow(panel);
    DestroyWindow(editor);
    // The handle is dead now, and the global would carry it into the next test.
    gEditorPanel = nullptr;
    // A class can be unregistered only once its windows are destroyed.
    UnregisterClassA("OstraEditorPanel", nullptr);
    UnregisterClassA("OstraEditorFrame", nullptr);
}

} // namespace
