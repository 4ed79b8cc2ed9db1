// A particle drawn by the renderer on OpenGL under a real (virtual) display: one additive quad of a known
// colour at a known place, read back from the back buffer.
#include "tests/platform/real_backend.h"
#include "tests/render/LogCapture.h"

#include "core/cInterpreter.h"
#include "render/cBody.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"
#include "scene/cpsDynamic.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

class ParticlesOnGL : public RenderTest
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(); // before anything picks the headless backend
        RenderTest::SetUp();
        interpreter = std::make_unique<cInterpreter>();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override
    {
        delete body; // with its particle system
        renderer.reset();
        interpreter.reset();
        RenderTest::TearDown();
    }

    // the back buffer's pixel, B, G, R as bytes in the low 24 bits
    uint32_t Pixel(int x, int y)
    {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        IDirect3DTexture9* copy = nullptr;
        EXPECT_EQ(device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                        nullptr),
                  D3D_OK);
        IDirect3DSurface9* copySurface = nullptr;
        copy->GetSurfaceLevel(0, &copySurface);
        EXPECT_EQ(device->GetRenderTargetData(back, copySurface), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + size_t(x) * 4,
                    4);
        copy->UnlockRect(0);
        copySurface->Release();
        copy->Release();
        back->Release();
        return value & 0xFFFFFFu;
    }

    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cRenderer> renderer;
    IDirect3DDevice9* device = nullptr;
    cBody* body = nullptr;
    cLayer layer;
};

TEST_F(ParticlesOnGL, AnAdditiveParticleAddsItsColourOnItsSquare)
{
    cResourceManager* resources = renderer->GetResourceManager();
    cTexture* white =
        resources->CreateTexture("white", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    ASSERT_NE(white, nullptr);
    TextureSurface surface = white->Lock(false);
    ASSERT_NE(surface.bits, nullptr);
    for (int y = 0; y < surface.height; y++)
        std::memset(surface.bits + size_t(y) * surface.pitch, 0xFF, size_t(surface.width) * 4);
    white->Unlock();

    cpsDynamic* system = NEW cpsDynamic();
    system->SetParticleCount(8);
    system->SetMaterial("SYSTEM/xadditive");
    system->SetTexture(white);
    // the layer's y axis points down the screen: camera up is -y, and the camera looks along -z
    system->SetBillboardAxes(cVector3(0, 0, -1), cVector3(0, -1, 0));
    cParticle p = system->GetTemplate();
    p.position = cVector3(200, 150, 0);
    p.width = p.height = 20;
    p.colour = 0x80FF8040u; // half of (FF, 80, 40) added
    system->AddParticle(p, cDynamicParticle{0, cVector3(0, 0, 0), 0, 0});
    body = NEW cBody();
    body->AddModel(system);

    layer.SetKey(128);
    layer.SetOrthographic(800, 600, 0, 0);
    layer.SetClearColour(0xFF101010u);
    layer.Enable();
    layer.AddBody(body);
    renderer->AddLayer(&layer);
    renderer->Render(0.01f);
    ASSERT_EQ(system->GetDrawnCount(), 1);

    // inside: the clear colour plus half the particle's
    for (auto [x, y] : {std::pair{200, 150}, std::pair{191, 141}, std::pair{208, 158}})
    {
        uint32_t c = Pixel(x, y);
        EXPECT_NEAR(int(c >> 16 & 0xFF), 0x10 + 0x80, 2) << x << "," << y;
        EXPECT_NEAR(int(c >> 8 & 0xFF), 0x10 + 0x40, 2) << x << "," << y;
        EXPECT_NEAR(int(c & 0xFF), 0x10 + 0x20, 2) << x << "," << y;
    }
    // outside its 20 x 20 square: the clear colour
    for (auto [x, y] : {std::pair{188, 150}, std::pair{212, 150}, std::pair{200, 138}, std::pair{200, 162}})
        EXPECT_EQ(Pixel(x, y), 0x101010u) << x << "," << y;
}

} // namespace
