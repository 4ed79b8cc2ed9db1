// The renderer's set-up: Direct3D and its capabilities, the device with its default states, and release.
#include "LogCapture.h"

#include "render/cRenderer.h"
#include "render/cResourceManager.h"

#include <cmath>
#include <memory>

namespace
{

// Holds the one renderer a test works with. Tests change the adapter settings first and call Make
// afterwards, because the capabilities are read while Direct3D is being created.
class RendererTest : public RenderTest
{
protected:
    void TearDown() override
    {
        // The renderer goes before the base fixture is torn down, so its release still runs in the
        // environment it was made in.
        renderer.reset();
        RenderTest::TearDown();
    }

    // Without the reset, make_unique would construct the new renderer while the old one still
    // existed, and the old one's destructor would run after the new one was in place. Only
    // Direct3D is created here; tests that need a device call InitDevice themselves.
    void Make()
    {
        renderer.reset(); // one renderer at a time, as the process has
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
    }

    std::unique_ptr<cRenderer> renderer;
};

TEST_F(RendererTest, CreateD3DLogsTheCapabilitiesOnce)
{
    platform::D3DAdapterSettings settings;
    settings.maxTextureSize = 2048;
    settings.maxTextureBlendStages = 6;
    settings.maxSimultaneousTextures = 4;
    settings.sphereMapTexGen = false;
    platform::SetD3DAdapterSettings(settings);
    Make();
    EXPECT_EQ(cRenderer::GetRenderer(), renderer.get());
    // CreateD3D stops short of a device; that comes with InitDevice.
    EXPECT_EQ(cRenderer::GetDevice(), nullptr);
    const std::vector<std::string> expected = {
        "Renderer[RENDERER]: Creating DirectX 9 renderer...",
        "Renderer[RENDERER]: MaxTextureSize: 2048",
        "Renderer[RENDERER]: MaxTextureBlendStages: 6",
        "Renderer[RENDERER]: Initialized.",
        " ",
    };
    // Lines hands over what was logged since it was last called and empties the log, so the later
    // checks in this test see new lines only.
    EXPECT_EQ(Lines(), expected);
    const RendererCaps& caps = cRenderer::GetCaps();
    // The two tables share an index: entry 1 is A8 with 1 byte per texel, entry 3 is A8R8G8B8 with
    // 4. Entry 0 stands for no known format.
    EXPECT_EQ(caps.textureFormats[0], D3DFMT_UNKNOWN);
    EXPECT_EQ(caps.textureFormats[1], D3DFMT_A8);
    EXPECT_EQ(caps.textureFormats[2], D3DFMT_X8R8G8B8);
    EXPECT_EQ(caps.textureFormats[3], D3DFMT_A8R8G8B8);
    EXPECT_EQ(caps.bytesPerTexel[1], 1);
    EXPECT_EQ(caps.bytesPerTexel[3], 4);
    EXPECT_EQ(caps.maxTextureSize, 2048u);
    EXPECT_EQ(caps.maxSimultaneousTextures, 4u);
    EXPECT_FALSE(caps.sphereMapTexGen);
    EXPECT_TRUE(platform::GetMessageBoxes().empty());

    // A second call on a renderer that is already created returns without logging the capabilities
    // again.
    renderer->CreateD3D();
    EXPECT_TRUE(Lines().empty());

    // small textures only: the box, and the renderer goes on
    settings.maxTextureSize = 256;
    platform::SetD3DAdapterSettings(settings);
    Make();
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "GPU cannot support large textures!");
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_TRUE(renderer->IsCreated());
    EXPECT_EQ(Matching(Lines(), "Initialized.").size(), 1u);
}

TEST_F(RendererTest, WithoutDirect3DNothingIsMade)
{
    platform::D3DAdapterSettings settings;
    settings.createFails = true;
    platform::SetD3DAdapterSettings(settings);
    Make();
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "DirectX 9 cannot be initialized.");
    EXPECT_FALSE(renderer->IsCreated());
    // The log ends after the opening line: a failed creation reports through the message box and
    // does not reach "Initialized.".
    EXPECT_EQ(Lines(), std::vector<std::string>{"Renderer[RENDERER]: Creating DirectX 9 renderer..."});
    // InitDevice has to cope with a renderer that has no Direct3D object, and must leave neither a
    // screen nor a device behind.
    renderer->InitDevice("Quillmoor", 800, 600, true);
    EXPECT_EQ(cRenderer::GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetScreen(), nullptr);
    EXPECT_FALSE(renderer->IsDeviceReady());
    EXPECT_FALSE(renderer->IsWidescreen());
}

TEST_F(RendererTest, InitDeviceBuildsScreenDeviceAndDefaults)
{
    Make();
    // Drops the lines logged by CreateD3D, so that the ones read below come from InitDevice.
    Lines();
    renderer->InitDevice("Quillmoor", 1024, 768, false);
    IDirect3DDevice9* device = cRenderer::GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(renderer->IsDeviceReady());
    ASSERT_NE(renderer->GetScreen(), nullptr);
    EXPECT_EQ(renderer->GetScreen()->GetDevice(), device);
    EXPECT_EQ(renderer->FindChild("Screen"), renderer->GetScreen());
    ASSERT_NE(renderer->GetResourceManager(), nullptr);
    EXPECT_EQ(renderer->FindChild("ResourceManager"), renderer->GetResourceManager());
    EXPECT_TRUE(renderer->GetResourceManager()->IsInitialised());
    EXPECT_EQ(renderer->GetScreen()->GetPath(nullptr, "/"), cString("Renderer/Screen"));
    auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    // Counted from the end, so whatever the screen and the resource manager log earlier does not
    // matter.
    EXPECT_EQ(lines[lines.size() - 2], "Renderer[RENDERER]: Device initialized.");
    EXPECT_EQ(lines.back(), " ");

    // what the device holds after the forced defaults
    struct Expect
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Expect states[] = {
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_MULTISAMPLEANTIALIAS, FALSE},
        {D3DRS_LOCALVIEWER, TRUE},
        {D3DRS_LIGHTING, 0},
        {D3DRS_ZENABLE, 1},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_ALPHAREF, 1},
        {D3DRS_ALPHATESTENABLE, 1},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, // the default diffuse is FFFFFFFF
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_AMBIENT, 0x7F101010u}, // FF202020 halved
        {D3DRS_SPECULARENABLE, FALSE},
    };
    // The values are read from the device itself and not from the renderer's cache, so a state
    // that was cached but not sent would show up here.
    for (const Expect& e : states)
        EXPECT_EQ(platform::GetD3DRenderState(device, e.state), e.value) << "state " << e.state;
    for (DWORD sampler : {0u, 1u})
        EXPECT_EQ(platform::GetD3DSamplerState(device, sampler, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
    // The clamp mode goes to sampler 0 only, while the linear mip filter above reaches samplers 0
    // and 1. Sampler 2 is left alone and still has POINT, which is Direct3D 9's own initial
    // magnification filter.
    EXPECT_EQ(platform::GetD3DSamplerState(device, 0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(platform::GetD3DSamplerState(device, 1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(platform::GetD3DSamplerState(device, 2, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    // Stage 0 multiplies the diffuse colour by the texture, and the stages after it are switched
    // off up to 7, the last one Direct3D 9 has.
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 0, D3DTSS_COLORARG1), DWORD(D3DTA_DIFFUSE));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 0, D3DTSS_ALPHAARG2), DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 7, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
    // Direct3D 9 starts each stage with its own number as coordinate set, which would be 1 here.
    // Reading 0 therefore shows that the default stage was really written.
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 1, D3DTSS_TEXCOORDINDEX), 0u);

    // the default target is the back buffer, one reference held
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // GetBackBuffer adds a reference of its own, so this count includes the one held by the test.
    // A value above 1, checked at the end, means that somebody else holds the surface too.
    ULONG withRenderer = platform::GetD3DReferenceCount(back);
    back->Release();

    // a second set-up releases the first device and builds anew
    device->AddRef();
    renderer->InitDevice("Quillmoor", 800, 600, true);
    // The extra reference kept the first device alive through the second set-up, so its count can
    // still be read: 1 is the test's own, hence the renderer gave up all of its references. It
    // also kept the address in use, so the new device is sure to have a different one.
    EXPECT_EQ(platform::GetD3DReferenceCount(device), 1u);
    device->Release();
    ASSERT_NE(cRenderer::GetDevice(), nullptr);
    EXPECT_NE(cRenderer::GetDevice(), device);
    // The screen and the resource manager were replaced; had the old pair stayed, there would be 4
    // children.
    EXPECT_EQ(renderer->GetChildCount(), 2);
    EXPECT_TRUE(renderer->GetScreen()->IsWindowed());
    EXPECT_GT(withRenderer, 1u);
}

TEST_F(RendererTest, ReleaseDeviceUndoesTheSetUp)
{
    Make();
    renderer->ReleaseDevice(); // not ready: nothing
    EXPECT_TRUE(renderer->IsCreated());
    renderer->InitDevice("Quillmoor", 800, 600, true);
    IDirect3DDevice9* device = cRenderer::GetDevice();
    // Keeps the device readable after ReleaseDevice, which would otherwise drop the last reference
    // and destroy it.
    device->AddRef();
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Taken while the renderer still holds its default target, as the base for the difference of
    // one checked after the release.
    ULONG before = platform::GetD3DReferenceCount(back);
    renderer->ReleaseDevice();
    // the renderer gave up its default-target reference; the device, still held here, keeps its own
    EXPECT_EQ(platform::GetD3DReferenceCount(back), before - 1);
    back->Release();
    // The surface was handed back first, so this is the last reference. A result of 0 proves that
    // the renderer kept none to the device.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(cRenderer::GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetScreen(), nullptr);
    EXPECT_EQ(renderer->GetResourceManager(), nullptr);
    EXPECT_EQ(renderer->GetChildCount(), 0);
    EXPECT_FALSE(renderer->IsDeviceReady());
    EXPECT_EQ(renderer->GetScreenWidth(), 0);
    EXPECT_EQ(renderer->GetVirtualWidth(), 0);
    EXPECT_EQ(gMainWindow, nullptr);

    // ReleaseDevice leaves Direct3D in place, so a device can be set up again without another
    // CreateD3D. Shutdown goes further and drops Direct3D as well, which is why IsCreated turns
    // false.
    renderer->InitDevice("Quillmoor", 800, 600, true);
    renderer->Shutdown();
    EXPECT_FALSE(renderer->IsCreated());
    EXPECT_EQ(cRenderer::GetDevice(), nullptr);
    EXPECT_EQ(gMainWindow, nullptr);
    // Destroying a renderer that has already been shut down must work too, and it clears the
    // pointer that GetRenderer returns.
    renderer.reset();
    EXPECT_EQ(cRenderer::GetRenderer(), nullptr);
}

TEST_F(RendererTest, ASetUpWithoutADeviceKeepsNoScreen)
{
    platform::D3DAdapterSettings settings;
    // Refuses each combination of presentation parameters and flags offered to it, so no fallback
    // of the set-up can succeed.
    settings.deviceFilter = [](const D3DPRESENT_PARAMETERS&, DWORD) { return D3DERR_NOTAVAILABLE; };
    platform::SetD3DAdapterSettings(settings);
    Make();
    renderer->InitDevice("Quillmoor", 800, 600, true);
    // The failure is reported once, however many combinations were tried.
    EXPECT_EQ(platform::GetMessageBoxes().size(), 1u);
    EXPECT_EQ(cRenderer::GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetScreen(), nullptr);
    // InitDevice has to take back the screen it made for the attempt, together with its window, or
    // the next set-up would find them in the way.
    EXPECT_EQ(renderer->GetChildCount(), 0);
    EXPECT_FALSE(renderer->IsDeviceReady());
    EXPECT_EQ(gMainWindow, nullptr);
    renderer->Render(0.02f); // nothing to draw with, and no fault

    // the next set-up on a willing adapter works as usual
    platform::ResetD3DAdapterSettings();
    // The same renderer is used without another CreateD3D, so a failed set-up must not spoil the
    // Direct3D object.
    renderer->InitDevice("Quillmoor", 800, 600, true);
    EXPECT_TRUE(renderer->IsDeviceReady());
}

TEST_F(RendererTest, VirtualWidthAndWidescreen)
{
    Make();
    EXPECT_EQ(renderer->GetVirtualWidth(), 0);
    struct Case
    {
        int width, height, virtualWidth;
    };
    // The expected widths follow width × 1200 / height with the fraction dropped: 1024 × 1200 /
    // 768 = 1600, and 1280 × 1200 / 720 = 2133.3, which gives 2133.
    for (const Case& c : {Case{1024, 768, 1600}, Case{1280, 720, 2133}, Case{800, 600, 1600}})
    {
        // Each pass sets the device up again without a release in between; InitDevice clears away
        // the previous one itself.
        renderer->InitDevice("Quillmoor", c.width, c.height, false);
        EXPECT_EQ(renderer->GetScreenWidth(), c.width);
        EXPECT_EQ(renderer->GetScreenHeight(), c.height);
        EXPECT_EQ(renderer->GetVirtualWidth(), c.virtualWidth) << c.width << "x" << c.height;
    }
    // IsWidescreen looks at the desktop and not at the renderer's screen, which stays at 800 by
    // 600 here. 1440 / 960 = 1.5 counts as wide, 1280 / 1024 = 1.25 does not.
    platform::SetDesktopSize(1440, 960);
    EXPECT_TRUE(renderer->IsWidescreen());
    platform::SetDesktopSize(1280, 1024);
    EXPECT_FALSE(renderer->IsWidescreen());
}

TEST_F(RendererTest, WireframeAndScreenSizeReachTheScreenAndDevice)
{
    Make();
    renderer->InitDevice("Quillmoor", 800, 600, true);
    IDirect3DDevice9* device = cRenderer::GetDevice();
    renderer->SetWireframe(true);
    EXPECT_TRUE(renderer->IsWireframe());
    // The fill mode reaches the device at once, without waiting for the next frame.
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));
    renderer->SetWireframe(false);
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
    renderer->SetScreenSize(640, 480);
    EXPECT_EQ(renderer->GetScreenWidth(), 640);
    EXPECT_EQ(platform::GetWindowState(gMainWindow).rect.right -
                  platform::GetWindowState(gMainWindow).rect.left,
              640);

    // the frame stand-in presents while the device is ready
    platform::ClearD3DRecord(device);
    renderer->Render(0.02f);
    // The record was emptied just before, so the count is that of this one Render call.
    EXPECT_EQ(platform::GetD3DPresentCount(device), 1u);
    EXPECT_FALSE(renderer->IsRendering());
}

} // namespace

namespace
{

// Starts each test with a device whose default states are already in the renderer's cache and with
// an empty call record. What the record then holds was caused by the test itself, so the number of
// calls shows whether the cache let a change through.
class RendererCacheTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        Make();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        platform::ClearD3DRecord(device);
    }

    // Reading also empties the record, so each use returns only the calls made since the one
    // before. A test that skips a use would count the earlier calls again.
    std::vector<platform::D3DCall> Calls()
    {
        auto calls = platform::GetD3DRecord(device);
        platform::ClearD3DRecord(device);
        return calls;
    }

    // Repeats the defaults that InitDevice applies; if the two drift apart, the first check for an
    // empty record fails. The values are given by position, so they depend on the order of the
    // fields in RenderStateBlock.
    static RenderStateBlock Block()
    {
        return RenderStateBlock{0,
                                1,
                                1,
                                0,
                                D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA,
                                D3DCMP_GREATEREQUAL,
                                1,
                                1,
                                D3DTEXF_LINEAR,
                                D3DTEXF_LINEAR,
                                D3DTEXF_LINEAR,
                                0xFFFFFFFFu,
                                D3DTADDRESS_CLAMP,
                                D3DTADDRESS_CLAMP};
    }

    // Borrowed from the renderer without a reference. It must be fetched again after the renderer
    // is rebuilt.
    IDirect3DDevice9* device = nullptr;
};

TEST_F(RendererCacheTest, RenderStatesGoOutOnlyWhenTheyChange)
{
    RenderStateBlock block = Block();
    renderer->ApplyRenderStates(block, false); // the defaults are cached already
    EXPECT_TRUE(Calls().empty());
    // Forcing sends the whole block although nothing in it differs from the cache.
    renderer->ApplyRenderStates(block, true);
    auto calls = Calls();
    size_t renderStates = 0, samplerStates = 0;
    for (const auto& call : calls)
    {
        renderStates += call.kind == platform::D3DCallKind::RenderState;
        samplerStates += call.kind == platform::D3DCallKind::SamplerState;
    }
    // Of the 15 fields, 10 are render states sent once each. The 3 filters go to samplers 0 and 1,
    // which makes 6, and the 2 address modes to sampler 0 only: 10 + 6 + 2 = 18.
    EXPECT_EQ(calls.size(), 18u);
    EXPECT_EQ(renderStates, 10u);
    EXPECT_EQ(samplerStates, 8u);
    EXPECT_EQ(calls.front().id, DWORD(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(calls.back().id, DWORD(D3DRS_TEXTUREFACTOR));

    block.mipFilter = D3DTEXF_POINT;
    renderer->ApplyRenderStates(block, false);
    calls = Calls();
    // One changed field costs two calls, since the mip filter is kept equal on samplers 0 and 1;
    // the other fields stay silent.
    ASSERT_EQ(calls.size(), 2u);
    for (DWORD sampler = 0; sampler < 2; sampler++)
    {
        EXPECT_EQ(calls[sampler].kind, platform::D3DCallKind::SamplerState);
        EXPECT_EQ(calls[sampler].stage, sampler);
        EXPECT_EQ(calls[sampler].id, DWORD(D3DSAMP_MIPFILTER));
        EXPECT_EQ(calls[sampler].value, DWORD(D3DTEXF_POINT));
    }
}

TEST_F(RendererCacheTest, MaterialColoursBecomeTheDeviceMaterialAndAmbient)
{
    // The diffuse colour is one step short of white on purpose. Full white makes the device take
    // the diffuse colour from the vertices, as the last part of this test shows, while anything
    // else must come from the material.
    renderer->ApplyMaterialColors(0xFFFFFFFEu, 0xFF404040u, 0, 0, 1.0f, false);
    auto calls = Calls();
    const platform::D3DCall* material = nullptr;
    // The pointer refers into calls, so that vector must not be changed while material is in use.
    for (const auto& call : calls)
        if (call.kind == platform::D3DCallKind::Material) material = &call;
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->material.Diffuse.r, 12.75f); // 255 × 0.05
    EXPECT_FLOAT_EQ(material->material.Diffuse.b, 12.7f);
    // The ambient colour does not travel in the material: it is sent as the AMBIENT render state,
    // here FF404040 halved per channel to 7F202020.
    EXPECT_EQ(material->material.Ambient.r, 0.0f);
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_AMBIENT), 0x7F202020u);
    renderer->ApplyMaterialColors(0xFFFFFFFEu, 0xFF404040u, 0, 0, 1.0f, false);
    EXPECT_TRUE(Calls().empty());
    // a NaN power never equals the cache
    renderer->ApplyMaterialColors(0xFFFFFFFEu, 0xFF404040u, 0, 0, std::nanf(""), false);
    EXPECT_FALSE(Calls().empty());
    // The first NaN differed from the cached 1.0 anyway. Only this repeat, with the NaN already
    // stored, shows that the comparison fails against itself and the material is sent again.
    renderer->ApplyMaterialColors(0xFFFFFFFEu, 0xFF404040u, 0, 0, std::nanf(""), false);
    EXPECT_FALSE(Calls().empty());

    // specular on with no configured width; the ambient scale applies per channel and clamps
    renderer->SetAmbientScale(0x40408000u); // alpha 64, red 64, green 128, blue 0
    // A scale of 64 leaves a channel as it is. Alpha FF and red C0 therefore stay, green C0 (192)
    // doubles to 384 and is clamped to FF, and blue times 0 is 0, which gives FFC0FF00. The
    // specular colour counts as present although its alpha is 0.
    renderer->ApplyMaterialColors(0xFFFFFFFFu, 0xFFC0C0C0u, 0, 0x00FFFFFFu, 10.0f, false);
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_SPECULARENABLE), DWORD(TRUE));
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_COLOR1));
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_AMBIENT), 0xFFC0FF00u);
}

TEST_F(RendererCacheTest, TextureStagesAndTexturesThroughTheCache)
{
    // The fixture has already made a renderer with the usual capabilities, so it has to be
    // replaced before the missing sphere mapping can take effect.
    platform::D3DAdapterSettings settings;
    settings.sphereMapTexGen = false;
    platform::SetD3DAdapterSettings(settings);
    renderer.reset();
    Make(); // capabilities are read when Direct3D is made
    renderer->InitDevice("Quillmoor", 800, 600, true);
    // The pointer stored by SetUp belonged to the renderer just destroyed.
    device = cRenderer::GetDevice();
    platform::ClearD3DRecord(device);

    TextureStage stage = {};
    stage.colorOp = D3DTOP_DISABLE;
    stage.colorArg2 = D3DTA_TEXTURE;
    stage.alphaOp = D3DTOP_DISABLE;
    stage.alphaArg2 = D3DTA_TEXTURE;
    // Asks for sphere mapping, which this adapter lacks; the renderer sends camera-space normals
    // in its place.
    stage.texCoordIndex = D3DTSS_TCI_SPHEREMAP;
    renderer->ApplyTextureStage(1, stage, false);
    EXPECT_EQ(platform::GetD3DTextureStageState(device, 1, D3DTSS_TEXCOORDINDEX),
              D3DTSS_TCI_CAMERASPACENORMAL);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u); // everything else equals the default stage already cached
    // The device now holds another value than the one asked for, yet the repeated request must
    // still count as unchanged. Otherwise the replacement would be sent on each call.
    renderer->ApplyTextureStage(1, stage, false);
    EXPECT_TRUE(Calls().empty());

    stage.textureMatrix.m[8] = 0.25f; // the u offset
    renderer->ApplyTextureStage(1, stage, false);
    calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, platform::D3DCallKind::Transform);
    EXPECT_EQ(calls[0].id, DWORD(D3DTS_TEXTURE1));
    // Element 8 of the flat matrix is row 2, column 0 counted from zero (8 = 2 × 4 + 0), which
    // Direct3D names _31. For two-dimensional coordinates the third row carries the offset.
    EXPECT_FLOAT_EQ(calls[0].matrix._31, 0.25f);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    renderer->SetTexture(2, texture, false);
    renderer->SetTexture(2, texture, false);
    // Two identical requests make one call: the second finds the texture in the cache.
    EXPECT_EQ(Calls().size(), 1u);
    renderer->SetTexture(2, texture, true);
    // Forced, the same texture is sent although the cache already has it.
    EXPECT_EQ(Calls().size(), 1u);
    // Takes the texture off the stage before the test gives up its own reference, so that nothing
    // stays bound to it.
    renderer->SetTexture(2, nullptr, false);
    EXPECT_EQ(platform::GetD3DTexture(device, 2), nullptr);
    texture->Release();
}

} // namespace

#include "core/cOstra.h"
#include "core/entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

// the settings of the configuration script reach the screen and the renderer's caches
TEST(RendererInApplication, ConfiguredSizeAndHiddenWindow)
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("ostra_renderer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run with the same seed, and so the same folder name, may have left.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Morvane" / "Quillmoor");
    std::filesystem::create_directories(folder / "run");
    // The XDG rules want the runtime folder open to its owner alone, so the permissions are
    // replaced and not merely extended.
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    // Both variables must be set before Init, which finds the configuration script below the data
    // folder. They stay set for the rest of the process.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    // The stream is a temporary that is closed at the end of the statement, so the script is
    // complete on disk before Init reads it.
    std::ofstream(folder / "Morvane" / "Quillmoor" / "config.vsc", std::ios::binary)
        << "screensize 800 600\r\nfullscreen 0\r\nhide\r\n";
    // This test has no fixture to set the platform up, so it undoes adapter settings that earlier
    // tests may have left.
    platform::ResetD3DAdapterSettings();
    platform::SetDesktopSize(1920, 1080);
    // Has to be in place before Init, which creates the main window.
    gWindowProcedure = WindowProc;

    // Created with new so that the test can end the application at a chosen point and look at the
    // globals afterwards.
    auto* app = new cOstra;
    app->Init();
    ASSERT_TRUE(app->IsInitialized());
    cRenderer* renderer = app->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(cRenderer::GetRenderer(), renderer);
    EXPECT_EQ(renderer->GetScreenWidth(), 800);
    EXPECT_TRUE(renderer->GetScreen()->IsWindowed());
    EXPECT_FALSE(platform::GetWindowState(gMainWindow).visible); // "hide" ran before the window was made
    EXPECT_EQ(renderer->GetParent(), app);
    EXPECT_EQ(renderer->FindChild("Screen"), renderer->GetScreen());

    // a configured width of 800 keeps specular highlights off for every material
    IDirect3DDevice9* device = cRenderer::GetDevice();
    // Forced, because the cache could otherwise hold the call back.
    renderer->ApplyMaterialColors(0xFFFFFFFFu, 0xFF404040u, 0, 0x00FFFFFFu, 10.0f, true);
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_SPECULARENABLE), DWORD(FALSE));
    app->Execute("screensize 1024 768");
    // The arguments are the same as before and only the configured width has changed. Without
    // force the cache would see no difference, and the specular state would stay off.
    renderer->ApplyMaterialColors(0xFFFFFFFFu, 0xFF404040u, 0, 0x00FFFFFFu, 10.0f, true);
    EXPECT_EQ(platform::GetD3DRenderState(device, D3DRS_SPECULARENABLE), DWORD(TRUE));
    EXPECT_EQ(renderer->GetScreenWidth(), 1024); // the window followed

    // The renderer is a child of the application and goes with it, taking the window along. The
    // folder is removed only after that.
    delete app;
    EXPECT_EQ(cRenderer::GetRenderer(), nullptr);
    EXPECT_EQ(gMainWindow, nullptr);
    std::filesystem::remove_all(folder);
}

} // namespace
