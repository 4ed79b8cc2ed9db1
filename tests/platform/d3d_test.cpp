// The headless Direct3D 9 backend: adapter, device creation, textures, the call record, loss and reset.
#include <gtest/gtest.h>

#include "platform/d3d.h"
#include "platform/win.h"

#include <cstring>

namespace
{

// Passes everything on to the system. CreateWindowExW depends on the answer to WM_NCCREATE, and a
// procedure that returned 0 for it would make the creation fail.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Gives each test a window and a Direct3D object but no device: a test makes that itself with
// Create or CreateWindowed, after changing the adapter if it needs to. A test that releases the
// device or the Direct3D object must also set the member to nullptr, or TearDown would release it
// a second time.
class D3DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The adapter settings, the desktop size and the list of creation calls belong to the
        // process, not to a device. They are put into a known state here so that a test does not
        // depend on what ran before it.
        platform::ResetD3DAdapterSettings();
        platform::SetDesktopSize(1920, 1080);
        platform::ClearD3DCreateDeviceCalls();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"D3DTestWindow";
        RegisterClassW(&wc);
        // a popup has no frame: its client area is its size
        window = CreateWindowExW(0, L"D3DTestWindow", L"test", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        // A failed assertion here skips the test's body, but TearDown still runs, which is why it
        // checks its pointers.
        ASSERT_NE(window, nullptr);
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
    }

    void TearDown() override
    {
        // The device goes before the window it presents to, and the window before its class, since
        // a class with a living window cannot be unregistered.
        if (device) device->Release();
        if (direct3D) direct3D->Release();
        DestroyWindow(window);
        UnregisterClassW(L"D3DTestWindow", GetModuleHandleW(nullptr));
        platform::ResetD3DAdapterSettings();
    }

    // The width and height stay 0, which asks for the window's client area, just as the unknown
    // format asks for the desktop's. The tests take a fresh structure where they need these
    // requests again, because a successful creation replaces them with real values.
    D3DPRESENT_PARAMETERS Windowed()
    {
        D3DPRESENT_PARAMETERS pp = {};
        pp.Windowed = TRUE;
        pp.BackBufferFormat = D3DFMT_UNKNOWN;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        pp.hDeviceWindow = window;
        return pp;
    }

    // The parameters go in by reference because the call writes the real back buffer into them.
    // The new device lands in the member, so a device already there must be released first or its
    // pointer is lost.
    HRESULT Create(D3DPRESENT_PARAMETERS& pp,
                   DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED)
    {
        return direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour, &pp, &device);
    }

    // For tests that need a device but are not about its creation. It returns void, as ASSERT_EQ
    // requires.
    void CreateWindowed()
    {
        D3DPRESENT_PARAMETERS pp = Windowed();
        ASSERT_EQ(Create(pp), D3D_OK);
    }

    // Makes a texture with a single level and hands its one reference to the caller, who must
    // release it. The check is an EXPECT, since a function with a return value cannot use ASSERT;
    // on failure the result stays nullptr.
    IDirect3DTexture9* Texture(UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, usage, format, pool, &texture, nullptr), D3D_OK);
        return texture;
    }

    HWND window = nullptr;
    IDirect3D9* direct3D = nullptr;
    // Null until a test creates a device, and null again after a refused creation.
    IDirect3DDevice9* device = nullptr;
};

// The Direct3D object from SetUp serves both halves of the test. That it reports the new desktop,
// modes and limits after the settings change shows that they are looked up at each query and not
// stored when the object is made.
TEST_F(D3DTest, AdapterReportsThePlausibleDesktopAndFollowsTheSettings)
{
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.Height, 1080u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

    // enumeration ignores alpha, and formats that cannot be shown have no modes
    UINT count = direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_A8R8G8B8), count);
    EXPECT_EQ(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_A8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_A8), 0u);
    // The creation test builds on both facts: its full-screen rows expect 800 x 600 to work and
    // 960 x 600 to be refused.
    bool has800 = false;
    for (UINT i = 0; i < count; i++)
    {
        ASSERT_EQ(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
        has800 = has800 || (mode.Width == 800 && mode.Height == 600);
        EXPECT_FALSE(mode.Width == 960 && mode.Height == 600);
    }
    EXPECT_TRUE(has800);
    // Mode indices run from 0 to count - 1, so count itself is the first that is refused.
    EXPECT_EQ(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, count, &mode),
              D3DERR_INVALIDCALL);

    D3DCAPS9 caps = {};
    ASSERT_EQ(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN_SPHEREMAP);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    platform::SetDesktopSize(1440, 960);
    platform::D3DAdapterSettings settings;
    settings.hardwareTnL = false;
    settings.sphereMapTexGen = false;
    settings.maxTextureSize = 256;
    settings.maxTextureBlendStages = 3;
    // Replaces the whole list of modes instead of adding to it, so the count drops to 1.
    settings.modes = {{1440, 960, 60, D3DFMT_X8R8G8B8}};
    platform::SetD3DAdapterSettings(settings);
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1440u);
    EXPECT_EQ(mode.Height, 960u);
    EXPECT_EQ(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8), 1u);
    ASSERT_EQ(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The capability fields are bit masks, so the single flag is tested and the other bits may
    // hold anything.
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_EQ(caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN_SPHEREMAP, 0u);
    EXPECT_EQ(caps.MaxTextureHeight, 256u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 3u);

    // A version other than D3D_SDK_VERSION gets no object at all, so callers must check for null
    // before their first call.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    settings.createFails = true;
    // The settings still carry the changes made above; TearDown puts the defaults back for the
    // next test.
    platform::SetD3DAdapterSettings(settings);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

// Goes through creation in three parts: what a windowed request with open values turns into, a
// table of accepted and refused combinations, and an adapter that refuses some of them.
TEST_F(D3DTest, CreationWritesTheRealBackBufferBack)
{
    // windowed 0 x 0 is the client area, and an unknown format is the desktop's
    D3DPRESENT_PARAMETERS pp = Windowed();
    ASSERT_EQ(Create(pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(platform::GetD3DBehaviour(device),
              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    // GetBackBuffer adds a reference, which has to be given back before the device is released
    // below.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc = {};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
    back->Release();
    device->Release();
    device = nullptr;

    struct Case
    {
        BOOL windowed;
        UINT width, height;
        D3DFORMAT format;
        D3DFORMAT depth;
        DWORD behaviour;
        HRESULT result;
    };
    // Just one of the two ways of vertex processing must be asked for: the row with both and the
    // row with neither are refused.
    const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {FALSE, 800, 600, D3DFMT_A8R8G8B8, D3DFMT_D24X8, hw, D3D_OK}, // shown in the X8R8G8B8 mode
        {FALSE, 800, 600, D3DFMT_X8R8G8B8, D3DFMT_D16, sw, D3D_OK},
        {FALSE, 960, 600, D3DFMT_X8R8G8B8, D3DFMT_D24X8, hw, D3DERR_INVALIDCALL}, // no such mode
        {FALSE, 800, 600, D3DFMT_UNKNOWN, D3DFMT_D24X8, hw, D3DERR_INVALIDCALL},
        {TRUE, 300, 200, D3DFMT_A8R8G8B8, D3DFMT_D24X8, hw, D3D_OK},
        {TRUE, 300, 200, D3DFMT_A8, D3DFMT_D24X8, hw, D3DERR_INVALIDCALL},
        {TRUE, 300, 200, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, hw, D3DERR_INVALIDCALL}, // not a depth format
        {TRUE, 300, 200, D3DFMT_X8R8G8B8, D3DFMT_D24X8, hw | sw, D3DERR_INVALIDCALL},
        {TRUE, 300, 200, D3DFMT_X8R8G8B8, D3DFMT_D24X8, 0, D3DERR_INVALIDCALL},
    };
    // The parameters are built anew for each row, because an accepted creation has written its
    // real back buffer into them.
    for (const Case& c : cases)
    {
        pp = Windowed();
        pp.Windowed = c.windowed;
        pp.BackBufferWidth = c.width;
        pp.BackBufferHeight = c.height;
        pp.BackBufferFormat = c.format;
        pp.AutoDepthStencilFormat = c.depth;
        // The multithreading flag is added to every row, so the row with behaviour 0 still passes
        // a flag, but none that chooses the vertex processing.
        HRESULT result = Create(pp, c.behaviour | D3DCREATE_MULTITHREADED);
        EXPECT_EQ(result, c.result) << c.width << "x" << c.height << " format " << c.format;
        // This holds for a refused row only because the device of the row before was released and
        // its pointer cleared.
        EXPECT_EQ(device != nullptr, c.result == D3D_OK);
        if (device)
        {
            EXPECT_EQ(platform::GetD3DPresentParameters(device).BackBufferWidth, c.width);
            device->Release();
            device = nullptr;
        }
    }
    // The first creation and the nine rows make 10. Refused calls are listed too, otherwise the
    // number would be smaller.
    EXPECT_EQ(platform::GetD3DCreateDeviceCalls().size(), 1 + std::size(cases));

    // no hardware transform and lighting: only software vertex processing makes a device
    platform::D3DAdapterSettings settings;
    settings.hardwareTnL = false;
    // and a filter refuses one back-buffer format as a driver would
    settings.deviceFilter = [](const D3DPRESENT_PARAMETERS& p, DWORD)
    { return p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DERR_NOTAVAILABLE : D3D_OK; };
    platform::SetD3DAdapterSettings(settings);
    pp = Windowed();
    // The default behaviour asks for hardware vertex processing, which the adapter no longer has.
    // The filter is not the cause, as it accepts any format but A8R8G8B8.
    EXPECT_EQ(Create(pp), D3DERR_NOTAVAILABLE);
    pp = Windowed();
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    // Software processing gets past the missing hardware, so this refusal is the filter's.
    EXPECT_EQ(Create(pp, D3DCREATE_SOFTWARE_VERTEXPROCESSING), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(pp.BackBufferWidth, 0u); // a refused call writes nothing back
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    // Differs from the refused call in the format alone. The structure can be used again as it is,
    // because its size is still 0 x 0.
    EXPECT_EQ(Create(pp, D3DCREATE_SOFTWARE_VERTEXPROCESSING), D3D_OK);
    auto calls = platform::GetD3DCreateDeviceCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().behaviour, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(calls.back().result, D3D_OK);
}

// Covers what a lock gives access to, which textures can be locked, how many levels they get and
// which requests are refused.
TEST_F(D3DTest, TextureTexelsRoundTripThroughLocks)
{
    CreateWindowed();
    IDirect3DTexture9* texture = Texture(5, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Five texels of four bytes fill the row, so no padding is needed here.
    EXPECT_EQ(locked.Pitch, 20);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
        {
            // Each texel holds its own column and row, so a value read back tells where it came
            // from and a swapped axis or a wrong pitch shows at once.
            DWORD texel = D3DCOLOR_ARGB(255, x, y, 7);
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
        }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Locks and unlocks must pair up: a second lock and a second unlock are both refused.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);

    // a part of the level, read back through the level's surface
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    // The right and bottom edges are exclusive, so this is columns 2 to 4 of rows 1 and 2. The
    // pointer that comes back is at the part's own first texel, 2, 1, not at the level's.
    RECT part = {2, 1, 5, 3};
    ASSERT_EQ(surface->LockRect(&locked, &part, D3DLOCK_READONLY), D3D_OK);
    DWORD texel = 0;
    std::memcpy(&texel, locked.pBits, 4);
    EXPECT_EQ(texel, D3DCOLOR_ARGB(255, 2, 1, 7));
    // One pitch is one row down and 8 bytes are two texels to the right: from 2, 1 to 4, 2. The
    // pitch is that of the whole level, even for a locked part.
    std::memcpy(&texel, static_cast<BYTE*>(locked.pBits) + locked.Pitch + 8, 4);
    EXPECT_EQ(texel, D3DCOLOR_ARGB(255, 4, 2, 7));
    surface->UnlockRect();
    // The right edge 6 is beyond the width of 5; the rectangle is refused and not cut to fit.
    RECT outside = {0, 0, 6, 3};
    EXPECT_EQ(surface->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
    surface->Release();
    texture->Release();

    // one-byte texels: rows are padded, so code must step by the pitch
    texture = Texture(3, 2, 0, D3DFMT_A8, D3DPOOL_MANAGED);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Three one-byte texels are padded to 4 bytes. Taking the width for the pitch would read the
    // second row one byte too early.
    EXPECT_EQ(locked.Pitch, 4);
    texture->UnlockRect(0);
    texture->Release();

    // default-pool textures lock only when dynamic; render targets never
    IDirect3DTexture9* target = Texture(16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DTexture9* dynamic = Texture(16, 16, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, 0), D3D_OK);
    dynamic->UnlockRect(0);
    // The two textures above are the device's living default-pool resources. The count must fall
    // back to 0 with their last references, as a reset depends on it.
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 2u);
    dynamic->Release();
    target->Release();
    EXPECT_EQ(platform::GetD3DLiveResourceCount(device, D3DPOOL_DEFAULT), 0u);

    IDirect3DTexture9* mipmapped = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 16, 1, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    &mipmapped, nullptr),
              D3D_OK);
    EXPECT_EQ(mipmapped->GetLevelCount(), 1u); // generated levels are not the application's
    mipmapped->Release();
    IDirect3DTexture9* chain = nullptr;
    // Zero levels asks for the whole chain: 64x16, 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1, seven in
    // all. The shorter side stops at 1 while the longer one goes on halving.
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &chain, nullptr), D3D_OK);
    EXPECT_EQ(chain->GetLevelCount(), 7u);
    D3DSURFACE_DESC desc = {};
    chain->GetLevelDesc(6, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    chain->Release();

    // One pointer serves three requests: a render target outside the default pool, a width above
    // the adapter's 4096 and an unknown format. It is still null at the end, so a refused call
    // hands nothing out.
    IDirect3DTexture9* refused = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    &refused, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &refused, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(refused, nullptr);
}

// Makes one call of each kind, then checks the record in two steps: first the order of the kinds,
// then the values in the entries.
TEST_F(D3DTest, RecordHoldsStatesDrawsAndClears)
{
    CreateWindowed();
    // a new device carries the documented defaults
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(platform::GetD3DSamplerState(device, 2, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    // Empties the record so that the next recorded call is entry 0 and the fixed indices below
    // hold. Creating the texture after it leaves no entry.
    platform::ClearD3DRecord(device);

    IDirect3DTexture9* texture = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP);
    device->SetTexture(0, texture);
    RECT scissor = {128, 192, 192, 224};
    device->SetScissorRect(&scissor);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);

    // The layout has to match the vertex format set below, D3DFVF_XYZ | D3DFVF_DIFFUSE: three
    // floats and then the colour, 16 bytes with no gap.
    struct Vertex
    {
        float x, y, z;
        DWORD colour;
    };
    const Vertex vertices[] = {
        {0, 0, 0, 0xFFFF0000}, {1, 0, 0, 0xFF00FF00}, {0, 1, 0, 0xFF0000FF}, {1, 1, 0, 0xFFFFFFFF}};
    // One triangle whose highest index is 3. It fits the 4 vertices of the accepted draw and is
    // out of range in the later one that declares only 3.
    const WORD indices[] = {1, 2, 3};
    // drawing outside a scene is refused and leaves no trace
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, indices, D3DFMT_INDEX16, vertices,
                                             sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest. The refused call does not end the open scene either, as the draw below
    // succeeds in it.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, indices, D3DFMT_INDEX16, vertices,
                                             sizeof(Vertex)),
              D3D_OK);
    // an index beyond the vertices handed over is a fault of the caller
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices,
                                             sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    device->EndScene();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    auto record = platform::GetD3DRecord(device);
    using K = platform::D3DCallKind;
    // The refused draws and the second BeginScene are missing from the expected list: 11 entries
    // stand for the calls that succeeded.
    std::vector<K> kinds;
    for (const auto& call : record)
        kinds.push_back(call.kind);
    const std::vector<K> expected = {K::RenderState, K::SamplerState, K::TextureStageState,
                                     K::Texture,     K::ScissorRect,  K::Clear,
                                     K::BeginScene,  K::FVF,          K::Draw,
                                     K::EndScene,    K::Present};
    // Has to be an ASSERT, since the lines below index into the record without checking its size.
    ASSERT_EQ(kinds, expected);
    EXPECT_EQ(record[0].id, DWORD(D3DRS_LIGHTING));
    EXPECT_EQ(record[0].value, DWORD(FALSE));
    EXPECT_EQ(record[1].stage, 1u);
    EXPECT_EQ(record[1].id, DWORD(D3DSAMP_MIPFILTER));
    EXPECT_EQ(record[2].value, D3DTSS_TCI_SPHEREMAP);
    EXPECT_EQ(record[3].texture, texture);
    EXPECT_EQ(record[4].rect.left, 128);
    EXPECT_EQ(record[4].rect.bottom, 224);
    // For a clear, the colour has its own field and the value holds the flags.
    EXPECT_EQ(record[5].colour, 0xFF102030u);
    EXPECT_EQ(record[5].value, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // A draw entry also carries what was in force when it was made, the bound textures and the
    // vertex format, so it can be checked without going back through the earlier entries.
    const auto& draw = record[8];
    EXPECT_TRUE(draw.indexed);
    EXPECT_TRUE(draw.userPointers);
    EXPECT_EQ(draw.primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitiveCount, 1u);
    EXPECT_EQ(draw.vertexCount, 4u);
    EXPECT_EQ(draw.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(draw.textures[0], texture);
    EXPECT_EQ(draw.textures[1], nullptr);
    // The sizes are in bytes: 4 * 16 = 64 for the vertices and 3 * 2 = 6 for the indices. They are
    // asserted first so that memcmp does not read past the recorded data.
    ASSERT_EQ(draw.vertices.size(), sizeof vertices);
    EXPECT_EQ(std::memcmp(draw.vertices.data(), vertices, sizeof vertices), 0);
    ASSERT_EQ(draw.indices.size(), sizeof indices);
    EXPECT_EQ(std::memcmp(draw.indices.data(), indices, sizeof indices), 0);
    // The current state can be asked for directly as well, and that agrees with the last recorded
    // change.
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(platform::GetD3DTexture(device, 0), texture);
    EXPECT_EQ(platform::GetD3DPresentCount(device), 1u);

    platform::ClearD3DRecord(device);
    EXPECT_TRUE(platform::GetD3DRecord(device).empty());
    // Unbinding gives up the device's reference, so that the Release below is the last one.
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A render target cannot be locked, so its texels are read by copying them into a system-memory
// texture of the same size and format and locking that.
TEST_F(D3DTest, RenderTargetsCopyBackToSystemMemory)
{
    CreateWindowed();
    IDirect3DTexture9* target = Texture(8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* input = Texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DSurface9 *targetSurface = nullptr, *inputSurface = nullptr, *back = nullptr;
    target->GetSurfaceLevel(0, &targetSurface);
    input->GetSurfaceLevel(0, &inputSurface);
    // Kept so that the back buffer can be made the target again later; the getter adds a reference
    // that is released at the end.
    device->GetRenderTarget(0, &back);

    ASSERT_EQ(device->SetRenderTarget(0, targetSurface), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF4020, 1.0f, 0);
    ASSERT_EQ(device->GetRenderTargetData(targetSurface, inputSurface), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(inputSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD texel = 0;
    // Row 3 and byte 20, which is texel 5 at four bytes each. A texel away from the corner shows
    // that the clear filled more than the start of the surface.
    std::memcpy(&texel, static_cast<BYTE*>(locked.pBits) + 3 * locked.Pitch + 20, 4);
    EXPECT_EQ(texel, 0x80FF4020u);
    inputSurface->UnlockRect();
    // the copy goes from a render target into system memory only
    EXPECT_EQ(device->GetRenderTargetData(inputSurface, targetSurface), D3DERR_INVALIDCALL);
    // Target 0 can be replaced but not removed, and a system-memory surface cannot take its place.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, inputSurface), D3DERR_INVALIDCALL);

    // the back buffer stretched into the target
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    // A colour other than the first clear's, so that the value read below cannot be left over from
    // the earlier copy.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The whole 640 x 480 back buffer shrinks to 8 x 8. It has a single colour, so the filter does
    // not change the result.
    ASSERT_EQ(device->StretchRect(back, nullptr, targetSurface, nullptr, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(targetSurface, inputSurface), D3D_OK);
    inputSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    std::memcpy(&texel, locked.pBits, 4);
    EXPECT_EQ(texel, 0xFF00FF00u);
    inputSurface->UnlockRect();
    auto record = platform::GetD3DRecord(device);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back().kind, platform::D3DCallKind::GetRenderTargetData);
    EXPECT_EQ(record[record.size() - 2].kind, platform::D3DCallKind::StretchRect);
    EXPECT_EQ(record[record.size() - 2].value, DWORD(D3DTEXF_LINEAR));

    // Each surface came from a getter that added a reference, so each is released apart from its
    // texture. The back buffer is the current target by now, so the device no longer uses the
    // texture.
    back->Release();
    targetSurface->Release();
    inputSurface->Release();
    target->Release();
    input->Release();
}

// Follows the device through its states: lost, then ready for a reset, then working again. A reset
// is refused in the first state and, in the second, for as long as anything from the default pool
// is held.
TEST_F(D3DTest, LostDeviceResetsOnlyWhenDefaultPoolIsGivenUp)
{
    RECT client = {};
    CreateWindowed();
    IDirect3DTexture9* managed = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* target = Texture(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DSurface9* defaultTarget = nullptr;
    device->GetRenderTarget(0, &defaultTarget);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, managed);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    platform::LoseD3DDevice(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = Windowed();
    // While the device is lost, Reset reports that and does not get as far as looking at the
    // resources still held.
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);

    platform::MakeD3DDeviceResettable(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // the default target and the render-target texture are still held
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // A refused reset changes nothing: the device goes on waiting for one and the call can be
    // repeated.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The two references are given up one at a time to show that the render-target texture alone
    // is enough to block the reset.
    defaultTarget->Release();
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    target->Release();

    // Applies to a single reset. The next one, with the same parameters, goes through.
    platform::FailNextD3DReset(device, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->Reset(&pp), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // the window grew meanwhile: a windowed 0 x 0 reset takes the new client area
    MoveWindow(window, 0, 0, 800, 500, FALSE);
    // The expected size is read from the window and not written down. It can arrive in the
    // parameters because the refused resets left their 0 x 0 untouched.
    GetClientRect(window, &client);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(LONG(pp.BackBufferWidth), client.right);
    EXPECT_EQ(LONG(pp.BackBufferHeight), client.bottom);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // states and bindings are back to the defaults; managed textures survive
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(platform::GetD3DTexture(device, 0), nullptr);
    // The reset also unbound the texture from stage 0 and with that gave back the device's
    // reference; the one left is the test's own.
    EXPECT_EQ(platform::GetD3DReferenceCount(managed), 1u);
    D3DLOCKED_RECT locked = {};
    // Managed textures need no work from the application after a reset: the same pointer can be
    // locked straight away.
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    managed->Release();
    EXPECT_EQ(platform::GetD3DRecord(device).back().kind, platform::D3DCallKind::Reset);
}

// Checks the counts that decide when a resource goes away, as code that releases in the wrong
// number or order would meet them on the platform.
TEST_F(D3DTest, ReferencesCountAsThePlatformCounts)
{
    CreateWindowed();
    IDirect3DTexture9* texture = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    EXPECT_EQ(platform::GetD3DReferenceCount(texture), 1u);
    // a level's surface counts on its texture
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    EXPECT_EQ(platform::GetD3DReferenceCount(texture), 2u);
    // Release returns the references left. The surface shares its texture's count, so the answer
    // is the texture's 1 and not 0.
    EXPECT_EQ(surface->Release(), 1u);
    // a bound texture is held by the device until unbound
    device->SetTexture(3, texture);
    EXPECT_EQ(platform::GetD3DReferenceCount(texture), 2u);
    device->SetTexture(3, nullptr);
    EXPECT_EQ(platform::GetD3DReferenceCount(texture), 1u);

    IDirect3DSurface9 *first = nullptr, *second = nullptr;
    device->GetRenderTarget(0, &first);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &second);
    // The back buffer is the default render target, so both getters return the same surface and
    // each adds a reference to it.
    EXPECT_EQ(first, second);
    // The count is read and not assumed, as the device's own references are part of it; the test
    // relies just on Release taking one away.
    ULONG held = platform::GetD3DReferenceCount(first);
    EXPECT_EQ(second->Release(), held - 1);
    first->Release();

    // the device holds its Direct3D object, and resources may outlive the device
    device->SetTexture(0, texture);
    // The reference left is the device's. The pointer is cleared so that TearDown does not release
    // the object again.
    EXPECT_EQ(direct3D->Release(), 1u);
    direct3D = nullptr;
    // Zero means that the device is gone, and with it its hold on the texture bound to stage 0,
    // whose count is back to 1 below.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(platform::GetD3DReferenceCount(texture), 1u);
    D3DLOCKED_RECT locked = {};
    // The texels can still be reached without the device; the texture ends with its own last
    // release.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    EXPECT_EQ(texture->Release(), 0u);
}

// Clears in different colours and reads single texels back, so the colour of a texel tells which
// clear was the last to reach it.
TEST_F(D3DTest, ClearReachesTheViewportAndTheScissorRectangleOnly)
{
    CreateWindowed();
    IDirect3DTexture9* target = Texture(16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* copy = Texture(16, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DSurface9 *targetSurface = nullptr, *copySurface = nullptr, *back = nullptr;
    target->GetSurfaceLevel(0, &targetSurface);
    copy->GetSurfaceLevel(0, &copySurface);
    device->GetRenderTarget(0, &back);
    // Copies the whole target again at each call, so a value is never older than the last clear.
    // The offset is y rows of one pitch plus x texels of four bytes.
    auto texelAt = [&](int x, int y)
    {
        EXPECT_EQ(device->GetRenderTargetData(targetSurface, copySurface), D3D_OK);
        D3DLOCKED_RECT locked = {};
        copySurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        DWORD texel = 0;
        std::memcpy(&texel, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        copySurface->UnlockRect();
        return texel;
    };
    ASSERT_EQ(device->SetRenderTarget(0, targetSurface), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    // the scissor rectangle counts only while the test is on; rectangles are cut to it
    RECT scissor = {4, 4, 8, 8};
    device->SetScissorRect(&scissor);
    // The rectangle is set but its test is still off, so even the corner 0, 0 is reached.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(texelAt(0, 0), 0xFF0000FFu);
    // Back to black everywhere while the test is still off, so that black below means not reached.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    // Columns 6 to 15 of rows 0 to 5. Cut to the scissor rectangle, whose texels are 4 to 7 on
    // both axes, this leaves columns 6 and 7 of rows 4 and 5.
    const D3DRECT part = {6, 0, 16, 6};
    device->Clear(1, &part, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    struct Case
    {
        int x, y;
        DWORD expected;
    };
    // White fills the scissor rectangle and green its upper right part. 3, 4 and 8, 7 lie just
    // outside it; 7, 6 is below the cleared part and stays white; 10, 2 is inside the part but
    // outside the scissor rectangle, so it stays black.
    for (Case c : {Case{4, 4, 0xFFFFFFFFu}, Case{7, 7, 0xFFFFFFFFu}, Case{3, 4, 0xFF000000u},
                   Case{8, 7, 0xFF000000u}, Case{6, 4, 0xFF00FF00u}, Case{7, 5, 0xFF00FF00u},
                   Case{7, 6, 0xFFFFFFFFu}, Case{10, 2, 0xFF000000u}})
        EXPECT_EQ(texelAt(c.x, c.y), c.expected) << c.x << ", " << c.y;

    // so does the viewport, and setting a render target puts viewport and scissor rectangle over all of it
    D3DVIEWPORT9 viewport = {0, 0, 2, 2, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // Switching away and back sets the target anew, which drops the 2 x 2 viewport set just
    // before.
    device->SetRenderTarget(0, back);
    device->SetRenderTarget(0, targetSurface);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0);
    EXPECT_EQ(texelAt(0, 0), 0xFF804020u);
    // The scissor test is still on, so reaching the far corner shows that the scissor rectangle
    // was widened along with the viewport.
    EXPECT_EQ(texelAt(15, 15), 0xFF804020u);
    // Has to come after the target is set, since setting the target would replace it.
    device->SetViewport(&viewport);
    // With the test off, the viewport alone limits the clear. It ends before column 2, so 1, 1
    // turns black and 2, 1 keeps its colour.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(texelAt(1, 1), 0xFF000000u);
    EXPECT_EQ(texelAt(2, 1), 0xFF804020u);

    // Takes the texture off the device before its references are given up, so that the releases
    // below are the last ones.
    device->SetRenderTarget(0, back);
    back->Release();
    copySurface->Release();
    targetSurface->Release();
    copy->Release();
    target->Release();
}

} // namespace
