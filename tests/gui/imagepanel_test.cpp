// Image panels: the texture by name and its image size, the colour and its fades.
#include "GuiFixture.h"

#include "gui/ciImagePanel.h"
#include "render/cTexture.h"
#include "scene/cSprite.h"

namespace
{

using ImagePanelTest = GuiTest;

TEST_F(ImagePanelTest, TheTextureGivesItsImageSizeAndAMissingOneKeepsTheOld)
{
    // a 256 x 128 texture holding a 200 x 100 image
    tools::Picture picture;
    picture.width = 256;
    picture.height = 128;
    picture.imageWidth = 200;
    picture.imageHeight = 100;
    picture.rgba.assign(size_t(256 * 128 * 4), 0xFF);
    std::vector<uint8_t> bytes = tools::EncodeVtx(picture);
    std::filesystem::create_directories("Data/Textures");
    std::ofstream("Data/Textures/card.vtx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    ciImagePanel panel;
    EXPECT_EQ(panel.GetType(), "IMAGEPANEL");
    EXPECT_EQ(panel.GetWidth(), 1600.0f);
    EXPECT_EQ(panel.GetSprite()->GetSlotMaterialName(0), "SYSTEM/blendedgui");
    panel.SetTexture("card");
    EXPECT_EQ(panel.GetWidth(), 200.0f);
    EXPECT_EQ(panel.GetHeight(), 100.0f);
    cTexture* card = panel.GetSprite()->GetSlotTexture(0, 0);
    panel.SetTexture("gone");
    EXPECT_EQ(panel.GetTextureName(), "gone");
    EXPECT_EQ(panel.GetSprite()->GetSlotTexture(0, 0), card);
    EXPECT_EQ(panel.GetWidth(), 200.0f);
    panel.SetSize(10, 10);
    panel.SetTexture("gone"); // the same name again: nothing, not even the size
    EXPECT_EQ(panel.GetWidth(), 10.0f);
    panel.UpdateTransform(cMatrix4(), false);
    EXPECT_EQ(panel.GetSprite()->GetWidth(), 10.0f);
    EXPECT_EQ(panel.GetSprite()->GetLocalMatrix().m[12], 4.0f);
}

TEST_F(ImagePanelTest, AFadeToTransparentEndsAtFactorOneAndFreezes)
{
    ciImagePanel panel;
    panel.FadeTo(0xFFFFFFFF, 1); // the colour it has: nothing
    EXPECT_FALSE(panel.IsFading());
    panel.FadeTo(0x00FFFFFF, 1);
    EXPECT_TRUE(panel.IsFading());
    for (int i = 0; i < 3; i++)
        panel.Update(0.3f, 0.3f);
    panel.FadeTo(0x00FFFFFF, 5); // the running fade's target: not restarted
    panel.Update(0.3f, 0.3f);    // overshoots
    EXPECT_FALSE(panel.IsFading());
    EXPECT_EQ(panel.GetColor(), 0x00FEFEFEu);
    EXPECT_TRUE(panel.IsFrozen());
    panel.Update(0.3f, 0.3f);
    EXPECT_TRUE(panel.IsFrozen());
    // a new fade unfreezes it in its first update; 0 seconds stops a fade where it is
    panel.FadeTo(0xFFFFFFFF, 1);
    panel.Update(0.5f, 0.5f);
    EXPECT_FALSE(panel.IsFrozen());
    uint32_t halfway = panel.GetColor();
    panel.FadeTo(0xFF000000, 0);
    EXPECT_FALSE(panel.IsFading());
    EXPECT_EQ(panel.GetColor(), halfway);
    panel.SetColor(0x80102030);
    EXPECT_EQ(panel.GetSprite()->cModel::GetColor(), 0x80102030u);
}

} // namespace
