// The GUI layer drawn by the OpenGL backend: a textured sprite of a widget and the mouse pointer land on the
// pixels their GUI positions give, read back from the back buffer.
#include "GuiFixture.h"

#include "gui/cFader.h"
#include "render/cResourceManager.h"
#include "scene/cSprite.h"
#include "tests/platform/real_backend.h"

#include <cstdint>
#include <vector>

namespace
{

class GuiOnGL : public GuiTest
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(); // before anything picks the headless backend
        windowed = true;
        GuiTest::SetUp();
    }

    // the back buffer as ARGB values, row by row
    void ReadBack()
    {
        IDirect3DDevice9* device = cRenderer::GetDevice();
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        width = int(desc.Width);
        height = int(desc.Height);
        IDirect3DTexture9* copy = nullptr;
        ASSERT_EQ(device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        IDirect3DSurface9* copySurface = nullptr;
        copy->GetSurfaceLevel(0, &copySurface);
        ASSERT_EQ(device->GetRenderTargetData(back, copySurface), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        pixels.assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4;
                pixels[size_t(y) * width + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        copy->UnlockRect(0);
        copySurface->Release();
        copy->Release();
        back->Release();
    }

    // the colour (without alpha) at a point of the GUI space
    uint32_t At(float guiX, float guiY) const
    {
        int x = int(guiX * float(width) / float(renderer->GetVirtualWidth()));
        int y = int(guiY * float(height) / 1200.0f);
        return pixels[size_t(y) * width + x];
    }

    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

TEST_F(GuiOnGL, ASpriteAndThePointerLandWhereTheGuiPutsThem)
{
    WriteTexture("red", 16, 16, 0xFFFF0000);
    WriteTexture("gui/gizmos/cursor_v1_a", 32, 32, 0xFF00FF00);
    StartInterface();
    gui->GetTopFader()->FadeOut(0); // no black start-up cover over the picture

    cInterfaceObject* widget = NEW cInterfaceObject;
    widget->SetRect(400, 300, 400, 300);
    cSprite* sprite = NEW cSprite;
    sprite->SetMaterial("SYSTEM/blendedgui");
    sprite->SetSlotTexture(0, renderer->GetResourceManager()->GetTexture("red", true), 0);
    sprite->SetCornerAnchor(true);
    sprite->SetSize(400, 300);
    widget->AddModel(sprite);
    gui->AddObject(widget, "Picture");
    gui->SortRoots();

    // the pointer follows the mouse in the GUI's update
    Run("mousemove " + std::to_string(renderer->GetScreenWidth() * 3 / 4) + " " +
        std::to_string(renderer->GetScreenHeight() / 5));
    renderer->Render(0.02f);
    ReadBack();
    ASSERT_GT(width, 0);
    float vw = float(renderer->GetVirtualWidth());
    EXPECT_EQ(At(410, 310), 0xFF0000u);
    EXPECT_EQ(At(600, 450), 0xFF0000u);
    EXPECT_EQ(At(790, 590), 0xFF0000u);
    EXPECT_EQ(At(390, 450), 0x000000u);
    EXPECT_EQ(At(600, 610), 0x000000u);
    cVector3 mouse = gui->GetMousePosition();
    EXPECT_NEAR(mouse.x, vw * 3 / 4, 1.0f);
    EXPECT_EQ(At(mouse.x + 2, mouse.y + 2), 0x00FF00u);
    EXPECT_EQ(At(mouse.x - 12, mouse.y - 22), 0x00FF00u); // near the cursor's top-left corner
    EXPECT_EQ(At(mouse.x + 30, mouse.y + 20), 0x000000u); // beyond its bottom-right corner
}

} // namespace
