/*
 * Bakes small font recipes with the fontbake tool and checks the pixels and advances it writes.
 * Bake has to run before anything is decoded: it fills atlas and metrics, from which Alpha and
 * Advance pick single values. The refusal test decodes nothing and relies on the scratch fixture
 * to check exit codes and leftover files.
 */
#include "ToolRun.h"

namespace
{

class FontbakeTest : public toolrun::Scratch
{
protected:
    void Bake(int cell)
    {
        toolrun::WriteText(dir / "f.font", "ttf DejaVuSans.ttf\ncell " + std::to_string(cell) + "\n");
        ASSERT_EQ(Run("fontbake", {Path("f.font"), Path("f.vtx"), Path("f.vfm")}), 0) << Messages();
        atlas = toolrun::ReadBytes(dir / "f.vtx");
        metrics = toolrun::ReadBytes(dir / "f.vfm");
    }

    // the advance as the engine reads it: a little-endian 16-bit value in 64ths of the cell
    double Advance(int code) const { return (metrics[code * 2] | metrics[code * 2 + 1] << 8) / 64.0; }

    // Cells lie in 16 columns and 16 rows by character code, after 16 header bytes. With cell 16,
    // 'A' (65) is in row 4, column 1: its top left texel is 64 * 256 + 16 = 16400, its alpha byte
    // 16 + 65600 + 3 = 65619.
    uint8_t Alpha(int cell, int code, int x, int y) const
    {
        int side = 16 * cell;
        size_t texel = size_t((code / 16) * cell + y) * side + size_t((code % 16) * cell + x);
        return atlas[16 + texel * 4 + 3];
    }

    std::vector<uint8_t> atlas, metrics;
};

TEST_F(FontbakeTest, AtlasIsSixteenBySixteenCellsOfWhiteGlyphs)
{
    Bake(16);
    // A failed ASSERT inside Bake returns only from Bake, so this size check also stops the test
    // before it indexes an empty atlas.
    ASSERT_EQ(atlas.size(), 16u + 256 * 256 * 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(toolrun::Le32(atlas, i * 4), 256u);
    bool allWhite = true;
    for (size_t i = 16; i < atlas.size(); i += 4)
        allWhite = allWhite && atlas[i] == 0xFF && atlas[i + 1] == 0xFF && atlas[i + 2] == 0xFF;
    EXPECT_TRUE(allWhite) << "colour comes from the text, the atlas carries coverage only";

    auto ink = [&](int code)
    {
        int sum = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                sum += Alpha(16, code, x, y);
        return sum;
    };
    EXPECT_GT(ink('A'), 0);
    EXPECT_GT(ink(0xE9), 0) << "e acute, Windows-1252 byte E9";
    EXPECT_GT(ink(0x80), 0) << "euro sign, Windows-1252 byte 80";
    EXPECT_EQ(ink(' '), 0);
    EXPECT_EQ(ink(0x81), 0) << "a byte without a character";
    EXPECT_EQ(ink(0x0A), 0);
}

TEST_F(FontbakeTest, AdvancesAreLittleEndianFractionsOfTheCell)
{
    Bake(32);
    ASSERT_EQ(metrics.size(), 512u);
    for (int code = 0; code < 256; code++)
    {
        EXPECT_GT(Advance(code), 0.0) << code;
        EXPECT_LE(Advance(code), 1.0) << code;
    }
    EXPECT_LT(Advance('i'), Advance('m'));
    EXPECT_LT(Advance('.'), Advance('W'));
    EXPECT_EQ(Advance('0'), Advance('9')) << "the font's digits share one width";
    EXPECT_EQ(Advance(0x81), 1.0) << "bytes without a glyph keep the engine's default";
}

TEST_F(FontbakeTest, GlyphInkIsCentredInItsCell)
{
    // the text layout centres each glyph's advance in its cell, so a symmetric glyph sits mid-cell
    Bake(32);
    long weighted = 0, total = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
        {
            // Pixel centres lie at x + 0.5; doubling them to 2x + 1 keeps the sum in integers, and
            // the final division by 2 undoes it. Equal ink in columns 15 and 16 gives (31 + 33) /
            // 2 / 2 = 16, the middle of the cell.
            weighted += long(Alpha(32, 'o', x, y)) * (2 * x + 1);
            total += Alpha(32, 'o', x, y);
        }
    ASSERT_GT(total, 0);
    EXPECT_NEAR(double(weighted) / double(total) / 2.0, 16.0, 0.75);
}

TEST_F(FontbakeTest, RefusesMissingFontAndBadCell)
{
    const char* recipes[] = {"ttf NoSuchFont.ttf\ncell 32\n", "ttf DejaVuSans.ttf\ncell 4\n", "cell 32\n",
                             "ttf DejaVuSans.ttf\nweight bold\n"};
    for (const char* r : recipes)
        ExpectRefused("fontbake", "bad.font", {"bad.vtx", "bad.vfm"}, r);
}

} // namespace
