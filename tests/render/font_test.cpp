// Fonts: the glyph texture through the resource manager, kept across world loads, and the advance table
// of the ".vfm" file in 64ths.
#include "TextureFixture.h"

#include "render/cFont.h"

namespace
{

// Checks how cFont::Load turns a name into a glyph texture and a table of advances, and what is
// left when the files are missing or of odd length. The tests write the two input files with Put,
// load a font and compare the result with values worked out by hand. The font and the resource
// manager share the texture by its name, so the tests also replace and destroy it behind the
// font's back.
class Font : public TextureTest
{
protected:
    // Builds a metrics file of little-endian 16-bit values, where code n gets 64 + n. With an odd
    // size the last byte belongs to no pair and stays 0.
    static std::vector<uint8_t> Metrics(size_t bytes)
    {
        std::vector<uint8_t> out(bytes);
        for (size_t i = 0; i + 1 < bytes; i += 2)
        {
            uint16_t value = uint16_t(64 + i / 2); // advance 1 + i / 128
            out[i] = uint8_t(value);
            out[i + 1] = uint8_t(value >> 8);
        }
        return out;
    }
};

TEST_F(Font, NewFontAdvancesOneGlyphUnit)
{
    cFont font;
    EXPECT_EQ(font.GetName(), cString(""));
    EXPECT_EQ(font.GetScale(), 1.0f);
    EXPECT_EQ(font.GetTexture(), nullptr);
    // Codes outside the table, such as -1, must give the same 1.0 as the untouched entries.
    EXPECT_EQ(font.GetAdvance(0), 1.0f);
    EXPECT_EQ(font.GetAdvance(1023), 1.0f);
    EXPECT_EQ(font.GetAdvance(1024), 1.0f);
    EXPECT_EQ(font.GetAdvance(-1), 1.0f);
}

TEST_F(Font, LoadReadsTheGlyphTextureAndTheAdvances)
{
    Put("Data/Textures/Fonts/menu.vtx", Vtx(16, 16, 16, 16, 256));
    // 512 bytes hold 256 values, so code 255 is the last one read from the file and 256 keeps its
    // default.
    std::vector<uint8_t> metrics = Metrics(512);
    metrics[0] = 0x20; // 32 / 64
    metrics[1] = 0x00;
    metrics[2] = 0x60; // 96 / 64
    metrics[3] = 0x00;
    metrics[510] = 0x40; // glyph 255: 0x0140 = 320 / 64
    metrics[511] = 0x01;
    Put("Data/FontMetrics/menu.vfm", metrics);

    const int builtIn = manager->GetTextures().GetCount(); // what the built-in set loaded
    cFont font;
    EXPECT_TRUE(font.Load("menu"));
    EXPECT_EQ(font.GetName(), cString("menu"));
    EXPECT_EQ(font.GetAdvance(0), 0.5f);
    EXPECT_EQ(font.GetAdvance(1), 1.5f);
    // Code 2 was not overwritten above and keeps the value from Metrics, 66 / 64.
    EXPECT_EQ(font.GetAdvance(2), 1.0f + 2.0f / 64.0f);
    EXPECT_EQ(font.GetAdvance(255), 5.0f);
    EXPECT_EQ(font.GetAdvance(256), 1.0f);

    cTexture* texture = font.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), cString("Fonts/menu"));
    EXPECT_EQ(manager->GetTexture("Fonts/menu", false), texture);
    EXPECT_EQ(manager->FindChild("Fonts/menu"), texture);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_FALSE(texture->HasChannelData());
    EXPECT_TRUE(texture->IsKept());
    EXPECT_FALSE(texture->IsManaged()); // loaded directly, so no model allocates it
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
    EXPECT_TRUE(Lines().empty());

    // a second load replaces the texture of that name
    cFont again;
    again.Load("menu");
    // The pointer from the first load is not used from here on, since its texture has been
    // replaced.
    EXPECT_NE(again.GetTexture(), nullptr);
    EXPECT_EQ(manager->GetTexture("Fonts/menu", false), again.GetTexture());
    EXPECT_EQ(manager->GetTextures().GetCount(), builtIn + 1);

    // destroyed by a resource command: the font hands out no dead texture, and finds a new one by its name
    interpreter->Execute(manager, "DestroyTexture \"Fonts/menu\"");
    ASSERT_EQ(manager->GetTexture("Fonts/menu", false), nullptr);
    EXPECT_EQ(font.GetTexture(), nullptr);
    interpreter->Execute(manager, "DestroyAllTextures");
    cTexture* made =
        manager->CreateTexture("Fonts/menu", 8, 8, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    // The font finds this texture by name alone, though it was made by CreateTexture and not by a
    // load.
    EXPECT_EQ(font.GetTexture(), made);
}

TEST_F(Font, MetricsFilesOfEveryLength)
{
    struct Case
    {
        size_t bytes;
        // Ten bytes are five values, so codes 0 to 4 are set. 600 bytes would be 300 values, but
        // reading stops at code 255.
        int lastSet; // advances after it stay 1.0
    };
    for (const Case& c : {Case{10, 4}, Case{11, 4}, Case{600, 255}, Case{1, -1}, Case{0, -1}})
    {
        std::vector<uint8_t> metrics = Metrics(c.bytes);
        // If these bytes were read, a pair would give 0x7F7F / 64, about 510, far from the
        // expected 1.0.
        for (size_t i = 0; i < metrics.size(); i++)
            if (i >= 512) metrics[i] = 0x7F;    // never read
        if (c.bytes % 2) metrics.back() = 0x7F; // a half value is no value
        Put("Data/FontMetrics/size.vfm", metrics);
        cFont font;
        font.Load("size");
        for (int code = 0; code < cFont::kGlyphCount; code++)
        {
            float expected = code <= c.lastSet ? 1.0f + float(code) / 64.0f : 1.0f;
            ASSERT_EQ(font.advances[code], expected) << c.bytes << " bytes, code " << code;
        }
    }
}

TEST_F(Font, MissingFilesLeaveAnEmptyTextureAndUnitAdvances)
{
    cFont font;
    // Load returns true even with both files missing, so its result does not tell whether a glyph
    // image was found.
    EXPECT_TRUE(font.Load("none"));
    ASSERT_NE(font.GetTexture(), nullptr);
    EXPECT_EQ(font.GetTexture()->GetName(), cString("Fonts/none"));
    EXPECT_EQ(font.GetTexture()->GetWidth(), 0);
    EXPECT_EQ(font.GetTexture()->GetD3DTexture(), nullptr);
    EXPECT_TRUE(font.GetTexture()->IsKept());
    for (float advance : font.advances)
        ASSERT_EQ(advance, 1.0f);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
