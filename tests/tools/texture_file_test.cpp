/*
 * Runs the picmake tool on short drawing scripts and checks the texture files it writes byte by
 * byte. Such a file is a 16-byte header of four little-endian numbers followed by four bytes per
 * texel, row by row from the top, so each test first checks the file size and then picks texels by
 * offset. The last test feeds in faulty scripts and expects a message and no output file.
 */
#include "ToolRun.h"

namespace
{

class PicmakeTest : public toolrun::Scratch
{
protected:
    // width, height, image width and image height, the texture file's header
    static std::vector<uint32_t> Header(const std::vector<uint8_t>& b)
    {
        return {toolrun::Le32(b, 0), toolrun::Le32(b, 4), toolrun::Le32(b, 8), toolrun::Le32(b, 12)};
    }
};

TEST_F(PicmakeTest, WritesHeaderAndTexelsAsBlueGreenRedAlpha)
{
    // one half-transparent red texel, then one opaque green one
    toolrun::WriteText(dir / "tiny.pic", "size 2 1\nrect 0 0 1 1 80FF0000\nrect 1 0 1 1 FF00FF00\n");
    ASSERT_EQ(Run("picmake", {Path("tiny.pic"), Path("tiny.vtx")}), 0) << Messages();
    std::vector<uint8_t> b = toolrun::ReadBytes(dir / "tiny.vtx");
    ASSERT_EQ(b.size(), 16u + 2 * 1 * 4);
    EXPECT_EQ(Header(b), (std::vector<uint32_t>{2, 1, 2, 1}));
    // the script's colours are ARGB and are stored lowest byte first: 80FF0000 becomes 00 00 FF 80
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.end()),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0xFF}));
}

TEST_F(PicmakeTest, RecordsThePicturePartOfALargerTexture)
{
    toolrun::WriteText(dir / "part.pic", "size 64 32\nimage 50 20\nfill FFFFFFFF\n");
    ASSERT_EQ(Run("picmake", {Path("part.pic"), Path("part.vtx")}), 0) << Messages();
    std::vector<uint8_t> b = toolrun::ReadBytes(dir / "part.vtx");
    // the whole 64 x 32 canvas is stored, 8192 bytes of texels; the 50 x 20 picture shows up only
    // in the header
    ASSERT_EQ(b.size(), 16u + 64 * 32 * 4);
    EXPECT_EQ(Header(b), (std::vector<uint32_t>{64, 32, 50, 20}));
}

TEST_F(PicmakeTest, ImageFileBecomesTopLeftOfAPowerOfTwoTexture)
{
    // a 3 x 2 PNG: blue top-left texel, the rest opaque white
    toolrun::WriteText(dir / "src.pic", "size 3 2\nfill FFFFFFFF\nrect 0 0 1 1 FF0000FF\n");
    ASSERT_EQ(Run("picmake", {Path("src.pic"), Path("src.png")}), 0) << Messages();
    // the same tool reads its own PNG back; the width of 3 is rounded up to 4 while the height of
    // 2 already is a power of two, and the header keeps 3 x 2 as the image size
    ASSERT_EQ(Run("picmake", {Path("src.png"), Path("src.vtx")}), 0) << Messages();
    std::vector<uint8_t> b = toolrun::ReadBytes(dir / "src.vtx");
    ASSERT_EQ(b.size(), 16u + 4 * 2 * 4);
    EXPECT_EQ(Header(b), (std::vector<uint32_t>{4, 2, 3, 2}));
    // rows are four texels wide, padding included: texel (2, 1) starts at 16 + (1 * 4 + 2) * 4 =
    // 40
    auto texel = [&](int x, int y)
    { return std::vector<uint8_t>(b.begin() + 16 + (y * 4 + x) * 4, b.begin() + 20 + (y * 4 + x) * 4); };
    EXPECT_EQ(texel(0, 0), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texel(2, 1), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(texel(3, 0), (std::vector<uint8_t>{0, 0, 0, 0})) << "padding is transparent";
}

TEST_F(PicmakeTest, ShapesCoverTheirInsideWithSmoothEdges)
{
    // texel alpha inside, on the rim (a texel centre on the outline: half covered) and outside
    struct Case
    {
        // texel centres lie at half coordinates, which is how the rim texels were chosen: the
        // rect's left edge at 4.5 runs through the centre of column 4, and the triangle's slope x
        // + y = 16 through that of (8, 7), as 8.5 + 7.5 = 16
        const char* shape;
        int inX, inY, rimX, rimY, outX, outY;
    } cases[] = {
        {"circle 8 8 4.5 FFFFFFFF", 8, 8, 12, 8, 14, 14},
        {"rect 4.5 4.5 7 7 FFFFFFFF", 6, 6, 4, 8, 14, 14},
        {"ellipse 8 8 6 2 0 FFFFFFFF", 8, 8, 13, 8, 8, 12},
        {"triangle 2 2 14 2 2 14 FFFFFFFF", 4, 4, 8, 7, 12, 12},
        {"line 2 8.5 14 8.5 4 FFFFFFFF", 8, 8, 8, 10, 8, 13},
    };
    for (const Case& c : cases)
    {
        toolrun::WriteText(dir / "s.pic", std::string("size 16 16\n") + c.shape + "\n");
        ASSERT_EQ(Run("picmake", {Path("s.pic"), Path("s.vtx")}), 0) << c.shape << Messages();
        std::vector<uint8_t> b = toolrun::ReadBytes(dir / "s.vtx");
        ASSERT_EQ(b.size(), 16u + 16 * 16 * 4);
        // alpha is the last of a texel's four bytes; texels no shape touches stay at 0, as the
        // script has no fill
        auto alpha = [&](int x, int y) { return b[16 + (y * 16 + x) * 4 + 3]; };
        EXPECT_EQ(alpha(c.inX, c.inY), 0xFF) << c.shape;
        EXPECT_EQ(alpha(c.outX, c.outY), 0x00) << c.shape;
        EXPECT_GT(alpha(c.rimX, c.rimY), 0x00) << c.shape;
        EXPECT_LT(alpha(c.rimX, c.rimY), 0xFF) << c.shape;
    }
}

TEST_F(PicmakeTest, BadScriptsFailWithoutLeavingAFile)
{
    // each script has one fault, paired with a piece of the message it must cause. The nan case
    // matters because nan compares false with any limit, so a plain "greater than" check would let
    // it through.
    struct Case
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"rect 0 0 1 1 FFFFFFFF\n", "must begin with 'size'"},
        {"size 4 4\nsquiggle 1 2\n", "unknown command 'squiggle'"},
        {"size 4 4\ncircle 1 1 x FFFFFFFF\n", "'x' is not a number"},
        {"size 4 4\nfill FFF\n", "ARGB colour"},
        {"size 4\n", "'size' needs more arguments"},
        {"size 4 4\nfill\n", "'fill' needs more arguments"},
        {"size 0 4\n", "size out of range"},
        {"size 1e12 4\n", "at most 1e7"},
        {"size 4 4\ncircle nan 1 1 FFFFFFFF\n", "at most 1e7"},
        {"size 4 4\npolygon 2 2 2 1000000 0 FFFFFFFF\n", "3 to 64 sides"},
        {"size 4 4\nimage 8 8\n", "larger than the canvas"},
        {"size 4 4\ntext 0 0 10 FFFFFFFF \"no font\"\n", "needs a 'font' first"},
    };
    for (const Case& c : cases)
        ExpectRefused("picmake", "bad.pic", {"bad.vtx"}, c.script, c.message);
}

} // namespace
