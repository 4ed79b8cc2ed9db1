// The blur material: its set-up (local textures, buffer, states) and the per-frame blend and smoothing of
// what was drawn into its render target, on the headless device and, with a display, on OpenGL.
#include "LogCapture.h"

#include "core/cInterpreter.h"
#include "base/cMemoryPool.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"
#include "render/cmatBlur.h"
#include "tests/platform/real_backend.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

class BlurTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        interpreter = std::make_unique<cInterpreter>();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
        blur = std::make_unique<cmatBlur>();
        blur->SetName("GAME/Blur");
    }

    void TearDown() override
    {
        blur.reset();
        renderer.reset();
        interpreter.reset();
        RenderTest::TearDown();
    }

    cTexture* Local(const char* name) { return renderer->GetResourceManager()->GetTexture(name, false); }

    // what a layer would have drawn into the render target: the whole target cleared to one colour
    void Draw(D3DCOLOR colour)
    {
        IDirect3DSurface9* target = Local("GAME/Blur/rt")->GetSurface();
        ASSERT_NE(target, nullptr);
        IDirect3DSurface9* back = nullptr;
        device->GetRenderTarget(0, &back);
        ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        device->SetRenderTarget(0, back);
        back->Release();
        target->Release();
    }

    // a picture copied into the render target from a texture of the device's own pool
    void Draw(const std::function<D3DCOLOR(int x, int y)>& picture)
    {
        IDirect3DTexture9* source = nullptr;
        ASSERT_EQ(device->CreateTexture(128, 128, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &source, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
            {
                D3DCOLOR colour = picture(x, y);
                std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + size_t(x) * 4,
                            &colour, 4);
            }
        source->UnlockRect(0);
        IDirect3DSurface9* from = nullptr;
        source->GetSurfaceLevel(0, &from);
        IDirect3DSurface9* target = Local("GAME/Blur/rt")->GetSurface();
        ASSERT_EQ(device->StretchRect(from, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
        target->Release();
        from->Release();
        source->Release();
    }

    // the loading screen's arrangement: the material filed as "GAME/Blur", its "rt" the target of a layer
    // that clears to white
    cmatBlur* Frame()
    {
        cmatBlur* material = NEW cmatBlur();
        renderer->GetResourceManager()->AddMaterial(material, "GAME/Blur");
        material->Setup();
        layer.SetTarget(Local("GAME/Blur/rt"));
        layer.SetClearColour(0xFFFFFFFFu);
        renderer->AddLayer(&layer);
        return material;
    }

    // the output's texels, B, G, R, A per pixel, rows of 128
    std::vector<uint8_t> Output()
    {
        cTexture* output = Local("GAME/Blur/output");
        TextureSurface surface = output->Lock(true);
        std::vector<uint8_t> texels;
        if (surface.bits)
            for (int y = 0; y < surface.height; y++)
                texels.insert(texels.end(), surface.bits + size_t(y) * surface.pitch,
                              surface.bits + size_t(y) * surface.pitch + size_t(surface.width) * 4);
        output->Unlock();
        return texels;
    }

    static const uint8_t* Pixel(const std::vector<uint8_t>& texels, int x, int y)
    {
        return &texels[(size_t(y) * 128 + x) * 4];
    }

    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cRenderer> renderer;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<cmatBlur> blur;
    cLayer layer;
};

TEST_F(BlurTest, BeforeSetupUpdateTouchesNoTexture)
{
    EXPECT_EQ(blur->GetBuffer(), nullptr);
    EXPECT_EQ(blur->GetLocalTextures().GetCount(), 0);
    platform::ClearD3DRecord(device);
    blur->Update(0.02f);
    EXPECT_TRUE(platform::GetD3DRecord(device).empty());
    EXPECT_EQ(blur->GetStageTexture(0), nullptr);
}

TEST_F(BlurTest, SetupMakesTheThreeTexturesBufferAndStates)
{
    blur->Setup();
    EXPECT_EQ(blur->GetWidth(), 128);
    EXPECT_EQ(blur->GetHeight(), 128);
    struct Expect
    {
        const char* name;
        TextureKind kind;
        bool prepared;
    } expected[] = {
        {"GAME/Blur/rt", TEXTUREKIND_RENDERTARGET, true},
        {"GAME/Blur/input", TEXTUREKIND_SYSTEMMEMORY, true},
        {"GAME/Blur/output", TEXTUREKIND_NORMAL, true}, // prepared by going on stage 0
    };
    for (const Expect& e : expected)
    {
        cTexture* texture = Local(e.name);
        ASSERT_NE(texture, nullptr) << e.name;
        EXPECT_EQ(texture->GetKind(), e.kind) << e.name;
        EXPECT_EQ(texture->GetWidth(), 128);
        EXPECT_EQ(texture->GetFormat(), TEXTUREFORMAT_A8R8G8B8);
        EXPECT_EQ(texture->IsPrepared(), e.prepared) << e.name;
        EXPECT_NE(texture->GetD3DTexture(), nullptr) << e.name;
        EXPECT_FALSE(texture->HasChannelData());
    }
    EXPECT_EQ(blur->GetStageTexture(0), Local("GAME/Blur/output"));
    ASSERT_NE(blur->GetBuffer(), nullptr);
    for (int i = 0; i < 128 * 128 * 4; i++)
        ASSERT_EQ(blur->GetBuffer()[i], 0) << i;

    const RenderStateBlock& states = blur->GetRenderStates();
    EXPECT_EQ(states.zEnable, 0u);
    EXPECT_EQ(states.zWriteEnable, 0u);
    EXPECT_EQ(states.alphaBlendEnable, 1u);
    EXPECT_EQ(states.srcBlend, uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(states.destBlend, uint32_t(D3DBLEND_ONE));
    EXPECT_FALSE(blur->IsTwoSided());

    // a second set-up starts over: new textures, a black buffer
    Draw(0xFFFFFFFFu);
    blur->Update(0.02f);
    blur->Setup();
    EXPECT_EQ(blur->GetLocalTextures().GetCount(), 3);
    EXPECT_NE(Local("GAME/Blur/output"), nullptr);
    EXPECT_EQ(blur->GetStageTexture(0), Local("GAME/Blur/output"));
    EXPECT_EQ(blur->GetBuffer()[0], 0);
}

TEST_F(BlurTest, ConstantInputAccumulatesAndSettlesBelowIt)
{
    blur->Setup();
    // B 255, G 100, R 0, alpha 0: every byte follows its own truncating blend
    Draw(D3DCOLOR_ARGB(0, 0, 100, 255));
    struct Step
    {
        int frames; // total so far
        int blue, green;
    } steps[] = {
        {1, 7, 3}, {32, 152, 52}, {49, 189, 69}, {81, 223, 69}, {82, 224, 69}, {300, 224, 69},
    };
    int done = 0;
    for (const Step& step : steps)
    {
        for (; done < step.frames; done++)
            blur->Update(0.02f);
        std::vector<uint8_t> out = Output();
        ASSERT_EQ(out.size(), size_t(128 * 128 * 4));
        // a constant picture stays constant under the smoothing, borders included; alpha is opaque whatever
        // was drawn
        size_t wrong = out.size();
        for (size_t i = 0; i < out.size() && wrong == out.size(); i += 4)
            if (out[i] != step.blue || out[i + 1] != step.green || out[i + 2] != 0 || out[i + 3] != 255)
                wrong = i;
        ASSERT_EQ(wrong, out.size()) << step.frames << " frames: " << int(out[wrong]) << " "
                                     << int(out[wrong + 1]) << " " << int(out[wrong + 2]) << " "
                                     << int(out[wrong + 3]);
        EXPECT_EQ(std::memcmp(out.data(), blur->GetBuffer(), out.size()), 0) << "the buffer holds the result";
    }
}

TEST_F(BlurTest, SmoothingSpreadsAnEdgeButNotAtTheBorders)
{
    blur->Setup();
    // the left half white, the right half black
    Draw([](int x, int) { return x < 64 ? 0xFFFFFFFFu : 0xFF000000u; });
    blur->Update(0.02f);
    std::vector<uint8_t> out = Output();
    // blend: 255 / 32 = 7 on the left; then (left + 2 x centre + right) / 4 across the edge
    struct Expect
    {
        int x, y, value;
    } expected[] = {
        {0, 0, 7},  {0, 64, 7},  {1, 5, 7},     {62, 5, 7}, {63, 5, 5}, // (7 + 14 + 0) / 4
        {64, 5, 1},                                                     // (7 + 0 + 0) / 4
        {65, 5, 0}, {127, 0, 0}, {127, 127, 0},
    };
    for (const Expect& e : expected)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(Pixel(out, e.x, e.y)[c], e.value) << e.x << ", " << e.y;

    // a bright row through the middle: the rows beside it catch a quarter, the border rows keep the blend
    blur->Setup();
    Draw([](int, int y) { return y == 60 || y == 0 ? 0xFFFFFFFFu : 0xFF000000u; });
    blur->Update(0.02f);
    out = Output();
    EXPECT_EQ(Pixel(out, 40, 60)[0], 3); // (0 + 14 + 0) / 4
    EXPECT_EQ(Pixel(out, 40, 59)[0], 1); // (0 + 0 + 7) / 4
    EXPECT_EQ(Pixel(out, 40, 58)[0], 0);
    EXPECT_EQ(Pixel(out, 40, 0)[0], 7); // the top row is not smoothed vertically
    EXPECT_EQ(Pixel(out, 40, 1)[0], 1);
    EXPECT_EQ(Pixel(out, 40, 60)[3], 255);
}

TEST_F(BlurTest, EveryFrameReadsTheTargetBackOnce)
{
    blur->Setup();
    Draw(0xFF808080u);
    platform::ClearD3DRecord(device);
    blur->Update(0.02f);
    auto record = platform::GetD3DRecord(device);
    int readBacks = 0;
    for (const platform::D3DCall& call : record)
        if (call.kind == platform::D3DCallKind::GetRenderTargetData) readBacks++;
    EXPECT_EQ(readBacks, 1);
    EXPECT_FALSE(Local("GAME/Blur/output")->IsModified()) << "the output has no planes to upload";

    // a lost device takes the target away: the frame skips the blur and the image waits
    std::vector<uint8_t> before = Output();
    Local("GAME/Blur/rt")->OnLostDevice();
    blur->Update(0.02f);
    EXPECT_EQ(Output(), before);
    Local("GAME/Blur/rt")->Prepare();
    Draw(0xFF808080u);
    blur->Update(0.02f);
    EXPECT_GT(Pixel(Output(), 10, 10)[0], Pixel(before, 10, 10)[0]);
}

// in the frame: materials update before the layers draw, so each frame blurs what the layer left in the
// target the frame before; a layer copying the back buffer back into "rt" shows its clear colour there
TEST_F(BlurTest, TheFrameBlursWhatTheLayerDrewEveryFrame)
{
    Frame();
    platform::ClearD3DRecord(device);
    for (int i = 0; i < 33; i++)
        renderer->Render(0.02f);
    int readBacks = 0;
    for (const platform::D3DCall& call : platform::GetD3DRecord(device))
        if (call.kind == platform::D3DCallKind::GetRenderTargetData) readBacks++;
    EXPECT_EQ(readBacks, 33);
    // the first frame read the empty target; 32 blends of white since
    std::vector<uint8_t> out = Output();
    ASSERT_FALSE(out.empty());
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(Pixel(out, 70, 20)[c], 152) << c;
    EXPECT_EQ(Pixel(out, 0, 127)[3], 255);

    // destroyed by the manager like any material: its local textures go with it
    renderer->GetResourceManager()->DestroyAllMaterials();
    EXPECT_EQ(Local("GAME/Blur/rt"), nullptr);
    EXPECT_EQ(Local("GAME/Blur/output"), nullptr);
}

// the same on OpenGL: the layer's picture copied into the target by the device, read back with glReadPixels,
// and the output added onto the back buffer as the material's states say
class BlurOnGL : public BlurTest
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(); // before anything picks the headless backend
        BlurTest::SetUp();
    }
};

TEST_F(BlurOnGL, FeedsBackAndAddsOntoTheScreen)
{
    cmatBlur* material = Frame();
    for (int i = 0; i < 33; i++)
        renderer->Render(0.02f);
    std::vector<uint8_t> out = Output();
    ASSERT_EQ(out.size(), size_t(128 * 128 * 4));
    for (int c = 0; c < 3; c++)
    {
        EXPECT_EQ(Pixel(out, 0, 0)[c], 152) << c;
        EXPECT_EQ(Pixel(out, 64, 64)[c], 152) << c;
        EXPECT_EQ(Pixel(out, 127, 127)[c], 152) << c;
    }
    EXPECT_EQ(Pixel(out, 5, 100)[3], 255);

    // drawn onto black with source alpha and one: the blurred picture itself
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    } quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                 {127.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                 {-0.5f, 127.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
                 {127.5f, 127.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f}};
    renderer->ApplyRenderStates(material->GetRenderStates(), true);
    renderer->ApplyTextureStage(0, material->GetStage(0), true);
    renderer->SetTexture(0, material->GetStageTexture(0)->GetD3DTexture(), true);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();

    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    IDirect3DTexture9* copy = nullptr;
    ASSERT_EQ(
        device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    IDirect3DSurface9* copySurface = nullptr;
    copy->GetSurfaceLevel(0, &copySurface);
    ASSERT_EQ(device->GetRenderTargetData(back, copySurface), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const BYTE* pixel = static_cast<const BYTE*>(locked.pBits) + size_t(64) * locked.Pitch + 64 * 4;
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(pixel[c], 152, 1) << c;
    const BYTE* outside = static_cast<const BYTE*>(locked.pBits) + size_t(200) * locked.Pitch + 200 * 4;
    EXPECT_EQ(outside[0], 0);
    copy->UnlockRect(0);
    copySurface->Release();
    copy->Release();
    back->Release();
}

} // namespace
