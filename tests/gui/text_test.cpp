// The text widget: its markup, wrapping, alignment, extents, colour fades, and safety on any bytes.
#include "GuiFixture.h"

#include "gui/cText.h"
#include "render/cFont.h"
#include "render/cModel.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{

// One glyph as read back from its quad: left, top and the top colour come from vertex 0, right,
// bottom and the bottom colour from vertex 3.
struct Glyph
{
    int index;
    float left, top, right, bottom;
    uint32_t topColour, bottomColour;
};

// Mirrors the glyph model's vertex, 24 bytes in this order. Glyphs reads the raw buffer through
// this type, so a change of the model's format must be repeated here.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class TextTest : public GuiTest
{
protected:
    // The interface has to be started before SetFont, because the fonts belong to it. With
    // advances of 1 each character is a cell of 10 x 20, on which the numbers in the tests rest.
    void SetUp() override
    {
        GuiTest::SetUp();
        StartInterface();
        text = std::make_unique<cText>();
        text->SetFont("system"); // no metrics file: every advance is 1
        text->SetFormat(0, 0xFF102030, 10, 20, 0, 0xFF405060, 0);
        text->SetSize(1000, 100);
    }
    void TearDown() override
    {
        // The text goes before the fixture takes down the interface whose font it uses.
        text.reset();
        GuiTest::TearDown();
    }

    // the glyphs of the last layout, the index read back from the texture coordinates
    std::vector<Glyph> Layout(const std::string& markup)
    {
        // SetText with an unchanged string does not mark the text dirty. A test that writes a
        // public field such as alignment or spacing and lays out the same markup again must
        // therefore call MarkDirty first.
        text->SetText(markup.c_str());
        text->UpdateTransform(cMatrix4(), false);
        return Glyphs();
    }
    std::vector<Glyph> Glyphs()
    {
        cModel* model = text->GetGlyphModel();
        std::vector<Glyph> glyphs;
        const Vertex* v = reinterpret_cast<const Vertex*>(model->GetVertexData());
        EXPECT_EQ(model->GetIndexCount(0), model->GetVertexCount() / 4 * 6);
        for (int q = 0; q < model->GetVertexCount() / 4; q++)
        {
            const Vertex* quad = v + 4 * q;
            // The font texture is a grid of 16 x 16 cells, so column and row come from the
            // coordinates times 16: 'a' (97) has u = 1/16 and v = 6/16, giving 1 + 16 x 6.
            // Rounding removes the float error. Rows outside 0 to 15 still decode, which is how
            // the escapes' large and negative indices show up.
            int index = int(std::lround(quad[0].u * 16)) + 16 * int(std::lround(quad[0].v * 16));
            glyphs.push_back(
                {index, quad[0].x, quad[0].y, quad[3].x, quad[3].y, quad[0].colour, quad[3].colour});
        }
        return glyphs;
    }
    // Writes printable ASCII as itself and any other index as its number in angle brackets, so
    // that a whole layout can be compared as one string.
    static std::string Indices(const std::vector<Glyph>& glyphs)
    {
        std::string out;
        for (const Glyph& g : glyphs)
            out += (g.index >= 32 && g.index < 127) ? std::string(1, char(g.index))
                                                    : "<" + std::to_string(g.index) + ">";
        return out;
    }

    // a font whose metrics file gives the listed advances (in 64ths) and 1 elsewhere
    void WriteMetrics(const std::string& fontName, const std::vector<std::pair<int, int>>& advances)
    {
        // The file holds 256 values of 16 bits, low byte first, with 64 standing for an advance of
        // 1. An entry of 32 is thus half a cell. Write the file before SetFont names the font, as
        // the advances are taken from it.
        std::vector<uint8_t> bytes(512, 0);
        for (int i = 0; i < 256; i++)
            bytes[2 * i] = 64;
        for (auto [glyph, value] : advances)
        {
            bytes[2 * glyph] = uint8_t(value);
            bytes[2 * glyph + 1] = uint8_t(value >> 8);
        }
        std::filesystem::create_directories("Data/FontMetrics");
        std::ofstream(("Data/FontMetrics/" + fontName + ".vfm").c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::unique_ptr<cText> text;
};

TEST_F(TextTest, MarkupCodesAndTheirMalformedEndings)
{
    struct Case
    {
        const char* what;
        std::string markup;
        uint32_t top; // the widget's top colour for this case
        const char* glyphs;
    };
    // An escape is 0xFF and two bytes, and its index is (second - 129) x 128 + third: 0x82 and 5
    // give 128 + 5 = 133, two bytes of 0xFF give 126 x 128 + 255 = 16383. A byte missing at the
    // end counts as 0, so 0x82 alone gives 128 and a lone 0xFF gives -129 x 128 = -16512.
    const Case cases[] = {
        {"plain", "ab", 0xFF102030, "ab"},
        {"white dollar, then the own colours", "#Ca#ca$#C0#c0x", 0xFF102030, "$x"},
        {"alpha code on a transparent top colour is no code", "#O4x", 0x00102030, "O4x"},
        {"alpha code on a visible top colour", "#O4x", 0x10102030, "x"},
        {"colour outside the table", "#Cqx", 0xFF102030, "x"},
        {"no code: the byte alone", "#%x", 0xFF102030, "%x"},
        {"no code, a second hash", "##x", 0xFF102030, "#x"},
        {"a hash as the last byte lays out glyph 0", "#", 0xFF102030, "<0>"},
        {"the same on a later line", "ab\n#", 0xFF102030, "ab<0>"},
        {"not when the line's budget is spent: a new line instead", "ab#", 0xFF102030, "ab"},
        {"measurement takes every hash for a code", "a#%x", 0xFF102030, "ax"},
        {"a colour code cut short", "a#C", 0xFF102030, "a"},
        {"an alpha code cut short", "a#O", 0xFF102030, "a"},
        {"an alpha code cut short on a transparent colour", "#O", 0x00102030, "O"},
        {"a size code cut short", "a#+", 0xFF102030, "a"},
        {"an escape", "\xFF\x82\x05!", 0xFF102030, "<133>!"},
        {"an escape cut short by one", std::string("a\xFF\x82"), 0xFF102030, "a<128>"},
        {"a lone escape byte", std::string("\xFF"), 0xFF102030, "<-16512>"},
        {"the highest escape", "\xFF\xFF\xFF", 0xFF102030, "<16383>"},
        {"bytes above 127 are unsigned", "\xE9\x80", 0xFF102030, "<233><128>"},
        {"a line feed at the end adds nothing", "ab\n", 0xFF102030, "ab"},
    };
    for (const Case& c : cases)
    {
        // The colours come first because the top colour's alpha decides whether an alpha code is a
        // code at all; the two \"#O4x\" cases differ in nothing else.
        text->SetColors(c.top, 0xFF405060);
        EXPECT_EQ(Indices(Layout(c.markup)), c.glyphs) << c.what;
    }
}

TEST_F(TextTest, ColourAlphaAndSizeCodesRunOnAcrossLines)
{
    std::vector<Glyph> g = Layout("#Ca#ca$#C0#c0x");
    ASSERT_EQ(g.size(), 2u);
    // The capital letter sets the top colour and the small one the bottom colour; the digit 0
    // returns to the widget's own.
    EXPECT_EQ(g[0].topColour, 0xFFFFFFFFu);
    EXPECT_EQ(g[0].bottomColour, 0xFFFFFFFFu);
    EXPECT_EQ(g[1].topColour, 0xFF102030u);
    EXPECT_EQ(g[1].bottomColour, 0xFF405060u);

    g = Layout("#O1#o3#Cr#cbx");
    ASSERT_EQ(g.size(), 1u);
    // The alpha digit counts in steps of 0x40, so 1 gives 0x40 and 3 gives 0xC0. It stays in force
    // when a colour code follows.
    EXPECT_EQ(g[0].topColour, 0x40FF0000u);
    EXPECT_EQ(g[0].bottomColour, 0xC04040FFu);

    g = Layout("a#+4b\nc#-4d");
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].top, 0);
    EXPECT_EQ(g[0].bottom, 20);
    EXPECT_EQ(g[1].left, 10);
    // Four units more make the cell 14 x 24. The extra height is split, two above and two below,
    // so the line stays centred; the left edge stays where the previous glyph ended.
    EXPECT_EQ(g[1].top, -2);
    EXPECT_EQ(g[1].right - g[1].left, 14);
    EXPECT_EQ(g[1].bottom, 22);
    EXPECT_EQ(g[2].top, 22); // the next line at the new size: -2 + 1 x 24
    EXPECT_EQ(g[2].right - g[2].left, 14);
    EXPECT_EQ(g[3].top, 20); // back to 20 high with the top at 0: 0 + 1 x 20
}

TEST_F(TextTest, LinesWrapAtTheLastBlankThatFits)
{
    struct Case
    {
        const char* what;
        const char* markup;
        float width;
        int alignment;
        std::vector<std::pair<float, float>> places; // left and top of each glyph
    };
    // A width of 45 holds four cells of 10, so the fifth forces the wrap. The blank at which a
    // line breaks gets no glyph, while a leading blank keeps its own. Centring starts a line at
    // half the free width, (45 - 30) / 2 = 7.5 or (300 - 100) / 2 = 100, and right alignment at
    // all of it, 100 - 20 = 80.
    const Case cases[] = {
        {"two words, the first one fitting",
         "abc def",
         45,
         0,
         {{0, 0}, {10, 0}, {20, 0}, {0, 20}, {10, 20}, {20, 20}}},
        {"no blank: one line",
         "abcdefg",
         45,
         0,
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}}},
        {"a leading blank is no wrap point",
         " abcde",
         45,
         0,
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}},
        {"a word too long runs on to the next blank",
         "abcdef gh",
         45,
         0,
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {0, 20}, {10, 20}}},
        {"centred second line",
         "abc def",
         45,
         1,
         {{7.5f, 0}, {17.5f, 0}, {27.5f, 0}, {7.5f, 20}, {17.5f, 20}, {27.5f, 20}}},
        {"centred in 300",
         "abcdefghij",
         300,
         1,
         {{100, 0},
          {110, 0},
          {120, 0},
          {130, 0},
          {140, 0},
          {150, 0},
          {160, 0},
          {170, 0},
          {180, 0},
          {190, 0}}},
        {"right aligned", "ab\nc", 100, 2, {{80, 0}, {90, 0}, {90, 20}}},
        {"other alignments lay out as left", "ab", 100, 7, {{0, 0}, {10, 0}}},
    };
    for (const Case& c : cases)
    {
        text->SetSize(c.width, 100);
        text->alignment = c.alignment;
        // The alignment is a plain field, so writing it does not announce a change.
        text->MarkDirty();
        std::vector<Glyph> g = Layout(c.markup);
        ASSERT_EQ(g.size(), c.places.size()) << c.what;
        for (size_t i = 0; i < g.size(); i++)
        {
            EXPECT_FLOAT_EQ(g[i].left, c.places[i].first) << c.what << " glyph " << i;
            EXPECT_FLOAT_EQ(g[i].top, c.places[i].second) << c.what << " glyph " << i;
        }
    }
}

TEST_F(TextTest, ExtentsCoverTheLinesInEitherDirection)
{
    Layout("ab\ncde");
    // The widest line has three cells of 10, and two lines of 20 make the height.
    EXPECT_EQ(text->GetExtentWidth(), 30);
    EXPECT_EQ(text->GetExtentHeight(), 40);
    text->lineSpacing = 0.5f;
    text->SetOffset(cVector3(5, 3, 0));
    text->MarkDirty();
    std::vector<Glyph> g = Layout("ab\ncde");
    // The offset counts towards the extent: 5 + 30 across. Down, the half line spacing adds 0.5 x
    // 20 = 10 between the two lines.
    EXPECT_EQ(text->GetExtentWidth(), 35);
    EXPECT_EQ(text->GetExtentHeight(), 3 + 40 + 10);
    EXPECT_EQ(g[2].top, 3 + 20 + 10);
    // world-space texts run upward; the extent keeps its formula
    text->SetLinesRunDown(false);
    text->MarkDirty();
    g = Layout("ab\ncde");
    EXPECT_EQ(g[0].top, 3);
    EXPECT_EQ(g[0].bottom, -17);
    // Running upward reverses the line height but not the spacing, which is still added.
    EXPECT_EQ(g[2].top, 3 - 20 + 10);
    EXPECT_EQ(text->GetExtentHeight(), 3 + 40 + 10);
}

TEST_F(TextTest, ProportionalAdvancesComeFromTheFontAndAnEscapeOpensALine)
{
    WriteMetrics("narrow", {{'i', 32}, {133, 16}});
    text->SetFont("narrow");
    text->alignment = 2;
    text->SetSize(100, 100);
    text->MarkDirty();
    // Glyph 133 advances 16/64 of a cell, 2.5 units, and 'i' 32/64, 5 units. Right aligned in 100,
    // the line starts at 92.5 and its second glyph at 95. The quads stay 10 wide, so their blank
    // parts are 7.5 and 5.
    std::vector<Glyph> g = Layout("\xFF\x82\x05i");
    ASSERT_EQ(g.size(), 2u);
    // the line measures 2.5 + 5 units; each cell is pulled left by half its blank part
    EXPECT_FLOAT_EQ(g[0].left, 92.5f - 3.75f);
    EXPECT_FLOAT_EQ(g[1].left, 95.0f - 2.5f);
    text->proportional = false;
    text->alignment = 0;
    text->spacing = 0.5f;
    text->MarkDirty();
    g = Layout("ii");
    // With proportional off the font's advance is ignored: one cell of 10 plus half a cell of
    // spacing.
    EXPECT_FLOAT_EQ(g[1].left, 15);
}

TEST_F(TextTest, FadesRunOverFramesAndFreezeAtFullTransparency)
{
    text->SetColors(0xFFFFFFFF, 0xFFFFFFFF);
    text->FadeColors(0x00FFFFFF, 0x00FFFFFF, 0);
    text->Update(0.5f, 0.5f);
    EXPECT_EQ(text->GetTopColor(), 0xFFFFFFFFu); // no time: no change
    text->FadeColors(0x00FFFFFF, 0x00FFFFFF, 1);
    text->Update(0.5f, 0.5f);
    // Halfway, alpha 255 becomes 127. The other channels read 0xFE although start and target are
    // both 0xFF, so a fade does not reproduce its target exactly.
    EXPECT_EQ(text->GetTopColor(), 0x7FFEFEFEu);
    EXPECT_TRUE(text->IsDirty());
    EXPECT_FALSE(text->IsFrozen());
    // Together 1.25 seconds pass in a fade of one, so the factor stops at its end. Alpha 0 there
    // is what freezes the text.
    text->Update(0.75f, 0.75f);
    EXPECT_EQ(text->GetTopColor(), 0x00FEFEFEu);
    EXPECT_TRUE(text->IsFrozen());
    text->Update(0.5f, 0.5f);
    EXPECT_TRUE(text->IsFrozen());
    text->FadeColors(0xFF000000, 0xFF000000, 1);
    // Starting a fade does not unfreeze the text by itself; the next Update does.
    EXPECT_TRUE(text->IsFrozen());
    text->Update(0.1f, 0.1f);
    EXPECT_FALSE(text->IsFrozen());
    // a fade that ends visible leaves it unfrozen
    text->Update(1, 1);
    EXPECT_FALSE(text->IsFrozen());
}

TEST_F(TextTest, OnlyRealChangesMarkItDirtyAndNoFontLaysOutNothing)
{
    Layout("same");
    text->SetText("same");
    EXPECT_FALSE(text->IsDirty());
    text->SetFont("system");
    EXPECT_FALSE(text->IsDirty());
    // This font was made at start-up, so the name finds a font other than the current one.
    text->SetFont("menufont_01");
    EXPECT_TRUE(text->IsDirty());
    EXPECT_EQ(text->GetGlyphModel()->GetSlotMaterialName(0), "SYSTEM/blendedgui");

    cText bare;
    bare.SetText("abc");
    EXPECT_TRUE(bare.IsDirty());
    bare.UpdateTransform(cMatrix4(), false);
    EXPECT_EQ(bare.GetGlyphModel()->GetVertexCount(), 0);
    EXPECT_EQ(bare.GetExtentWidth(), 0);
    EXPECT_EQ(bare.GetType(), "TEXT");
}

TEST_F(TextTest, AnyBytesStayWithinTheTextAndTheGlyphCap)
{
    // A fixed seed makes each run use the same strings, so a failure can be repeated.
    std::mt19937 random(12345);
    const uint8_t favourites[] = {'#', 0xFF, '\n', ' ', 'C', 'O', '+', '-', 0x80, 0x81};
    for (int round = 0; round < 400; round++)
    {
        std::string bytes(size_t(random() % 40), 'a');
        for (char& b : bytes)
            b = char(random() % 2 ? favourites[random() % sizeof favourites] : uint8_t(1 + random() % 255));
        text->SetSize(float(random() % 200), 100);
        text->alignment = int(random() % 3);
        text->SetColors(random() % 2 ? 0x00FFFFFF : 0xFFFFFFFF, 0xFFFFFFFF);
        std::vector<Glyph> g = Layout(bytes);
        // A character gives at most one glyph; the extra one leaves room for a glyph made at the
        // very end of the text.
        EXPECT_LE(g.size(), bytes.size() + 1);
    }
    std::vector<Glyph> g = Layout(std::string(20000, 'a'));
    EXPECT_EQ(g.size(), size_t(cText::kMaxGlyphs));
    // only the first 65535 bytes are laid out
    std::string codes;
    // 21845 codes of three bytes fill the 65535 exactly, so \"xyz\" falls outside and nothing is
    // drawn. With one code less, the same three letters are the last bytes that fit.
    for (int i = 0; i < 65535 / 3; i++)
        codes += "#Ca";
    g = Layout(codes + "xyz");
    EXPECT_TRUE(g.empty());
    g = Layout(codes.substr(3) + "xyz");
    EXPECT_EQ(Indices(g), "xyz");
}

TEST_F(TextTest, AParentsUpdateReachesATextWheneverItsUpdateHasWorkToDo)
{
    // a text with no fade, no move and nothing shown is left out of its parent's update; each of these
    // must reach it again
    struct Animations : public cModel
    {
        int count = 0;
        void Animate(float dt) override
        {
            count++;
            cModel::Animate(dt);
        }
    };
    // Overrides Update, so leaving it out of the parent's update would lose behaviour that the
    // parent cannot know about.
    struct OwnUpdate : public cText
    {
        int count = 0;
        void Update(float step, float dt) override
        {
            count++;
            cText::Update(step, dt);
        }
    };
    cInterfaceObject parent;
    cText* child = NEW cText;
    child->Attach(&parent);
    child->SetColors(0xFFFFFFFF, 0xFFFFFFFF);
    child->SetVisible(false);
    Animations* model = NEW Animations;
    child->AddModel(model);
    OwnUpdate* derived = NEW OwnUpdate;
    derived->Attach(&parent);
    derived->SetVisible(false);
    // Lets the child become idle before the next trigger. Without this pause it might still be
    // updated because of the previous one, and the check that follows would prove nothing.
    auto settle = [&]
    {
        for (int i = 0; i < 3; i++)
            parent.Update(0.1f, 0.1f);
    };

    settle();
    EXPECT_EQ(derived->count, 3); // a class of its own keeps its update
    EXPECT_EQ(model->count, 0);
    // the fade as a text updated on its own runs it
    cText alone;
    alone.SetColors(0xFFFFFFFF, 0xFFFFFFFF);
    for (cText* text : {child, &alone})
        text->FadeColors(0xFF000000, 0xFF000000, 1);
    for (float step : {0.5f, 0.75f})
    {
        parent.Update(step, step);
        alone.Update(step, step);
        EXPECT_EQ(child->GetTopColor(), alone.GetTopColor()) << step;
    }
    // Guards against both texts having stood still, which would also make them equal.
    EXPECT_NE(child->GetTopColor(), 0xFFFFFFFFu);

    settle();
    child->MoveTo(100, 0, 1, 0.5f, 0, false);
    // Two seconds in all, enough for the move to end on its target.
    for (int i = 0; i < 4; i++)
        parent.Update(0.5f, 0.5f);
    EXPECT_EQ(child->GetX(), 100);

    settle();
    child->SetVisible(true);
    parent.Update(0.1f, 0.1f);
    EXPECT_EQ(model->count, 1);
    parent.Update(0.0f, 0.0f); // no time animates nothing
    EXPECT_EQ(model->count, 1);

    settle();
    child->Kill();
    // A kill is noticed only by an update in which time passes, so the flag stays off after a step
    // of zero and goes on with the next.
    parent.Update(0.0f, 0.0f);
    EXPECT_FALSE(child->IsKilledSeen());
    parent.Update(0.1f, 0.1f);
    EXPECT_TRUE(child->IsKilledSeen());
}

} // namespace
