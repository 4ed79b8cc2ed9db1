// The GUI layer drawn by the OpenGL backend: a textured sprite of a widget and the mouse pointer land on the
// pixels their GUI positions give, read back from the back buffer.
#include "BackBuffer.h"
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

    uint32_t At(float guiX, float guiY) const { return back.At(guiX, guiY, renderer->GetVirtualWidth()); }

    BackBuffer back;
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
    ASSERT_TRUE(back.Read());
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
