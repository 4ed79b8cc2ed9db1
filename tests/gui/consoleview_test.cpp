// The console view: the newest log lines and the prompt while the console is open, its commands, the glyph
// cap and the cut of over-long lines.
#include "GuiFixture.h"

#include "gui/cConsoleView.h"
#include "platform/input.h"
#include "render/cModel.h"

#include <cmath>
#include <cstring>

namespace
{

// Reads the console view's text back from the quads it builds, so the tests can compare whole rows
// as strings. A test logs lines or types characters, opens the console and runs a frame; Rows then
// turns each quad's position into a row and column and its texture corner into a byte. This struct
// is laid over the model's raw vertex data, so the order and size of its fields must match what
// the view writes.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class ConsoleViewTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        platform::ReleaseAllKeys();
        StartInterface();
        // as the application makes it
        view = NEW cConsoleView;
        view->Build();
        view->SetConsole(&console);
        gui->AddObject(view, view->GetName());
        gui->SortRoots();
        interpreter->SetCurrentModule(gui);
        console.Clear();
        // A step of 0 lets no time pass, so the blink times in the tests count from zero.
        Frame(0); // the first transform pass makes the glyph storage
    }
    void TearDown() override
    {
        // The view leaves the interface before it is deleted, and both happen before the base
        // fixture takes the interface down.
        gui->RemoveObject(view);
        delete view;
        platform::ReleaseAllKeys();
        GuiTest::TearDown();
    }

    // the shown text, row by row, read back from the glyph quads
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows(size_t(view->GetLineCount()));
        cModel* model = view->GetGlyphModel();
        const Vertex* v = reinterpret_cast<const Vertex*>(model->GetVertexData());
        EXPECT_EQ(model->GetIndexCount(0), model->GetVertexCount() / 4 * 6);
        for (int q = 0; q < model->GetVertexCount() / 4; q++)
        {
            const Vertex* quad = v + 4 * q;
            size_t row = size_t(std::lround(quad[0].y / view->GetCharHeight()));
            // Columns are 0.7 of a character width apart, though each quad has the full width:
            // with width 10, column 3 starts at x 21.
            size_t column = size_t(std::lround(quad[0].x / (view->GetCharWidth() * 0.7f)));
            int b = int(std::lround(quad[0].u * 16)) + 16 * int(std::lround(quad[0].v * 16));
            if (row >= rows.size()) continue;
            // A column without a quad reads as '?', so a gap in a line fails the comparison.
            // Spaces therefore need quads too.
            if (rows[row].size() <= column) rows[row].resize(column + 1, '?');
            rows[row][column] = char(b);
        }
        return rows;
    }

    void Frame(float dt = 0.01f) { gui->Update(dt); }

    cConsoleView* view = nullptr;
};

TEST_F(ConsoleViewTest, AnOpenConsoleShowsTheNewestLinesAboveThePrompt)
{
    Frame();
    EXPECT_FALSE(view->IsVisible());
    // The closed view has 4 lines. Open, it has 17: rows 0 to 15 for the log, filled from the
    // bottom, and row 16 for the prompt.
    EXPECT_EQ(view->GetLineCount(), 4);
    Log("first", 0);
    Log("careful", 2);
    Log("broken", 4, "Thing", "THING");
    Log("plain", 0, "Named", "");
    console.SetOpen(true);
    console.OnChar('l');
    console.OnChar('s');
    Frame(0.1f); // the cursor shows in the first half of the blink period
    EXPECT_TRUE(view->IsVisible());
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 17u);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(rows[size_t(i)], "") << i;
    EXPECT_EQ(rows[12], "first");
    EXPECT_EQ(rows[13], "Warning: careful");
    EXPECT_EQ(rows[14], "Thing[THING]: Error: broken");
    EXPECT_EQ(rows[15], "Named: plain");
    EXPECT_EQ(rows[16], "Interface[INTERFACE]>ls_");
    console.Close();
    Frame();
    EXPECT_FALSE(view->IsVisible());
}

TEST_F(ConsoleViewTest, TheCursorBlinksInTheFirstHalfOfEveryPeriod)
{
    console.SetOpen(true);
    struct Step
    {
        float dt;
        bool cursor;
    };
    // The steps add up to 0.1, 0.2, 0.3, 0.45 and 0.55, so the cursor goes out between 0.2 and 0.3
    // and is back by 0.55.
    const Step steps[] = {{0.1f, true}, {0.1f, true}, {0.1f, false}, {0.15f, false}, {0.1f, true}};
    for (const Step& s : steps)
    {
        Frame(s.dt);
        std::string prompt = Rows()[16];
        EXPECT_EQ(!prompt.empty() && prompt.back() == '_', s.cursor) << prompt;
    }
    // A delay of zero is raised to 0.01.
    cInterpreter::Get()->Execute(view, "blinkdelay 0");
    EXPECT_EQ(view->GetBlinkDelay(), 0.01f);
}

TEST_F(ConsoleViewTest, CommandsSetTheSizeAndColours)
{
    cInterpreter::Get()->Execute(view, "fontsize 10 12");
    cInterpreter::Get()->Execute(view, "colors FF00FF00 FF0000FF");
    EXPECT_TRUE(view->IsDirty());
    Log("\xE9", 0);
    console.SetOpen(true);
    Frame();
    const Vertex* v = reinterpret_cast<const Vertex*>(view->GetGlyphModel()->GetVertexData());
    // More than one quad, because the prompt follows the log line in the buffer. The first quad is
    // therefore the logged byte, on row 15.
    ASSERT_GT(view->GetGlyphModel()->GetVertexCount(), 4);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);
    EXPECT_EQ(v[0].y, 15 * 12.0f);
    EXPECT_EQ(v[1].x - v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].u, 9.0f / 16); // byte E9: column 9, row 14
    EXPECT_FLOAT_EQ(v[0].v, 14.0f / 16);
}

TEST_F(ConsoleViewTest, LongLinesAreCutAndLinesBeyondTheGlyphCapLeftOut)
{
    std::string longLine(300, 'x');
    Log(longLine.c_str(), 0);
    console.SetOpen(true);
    for (int i = 0; i < 300; i++)
        console.OnChar('y');
    Frame(0.3f);
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[15], std::string(259, 'x'));
    // The cut counts the prompt as well: 21 characters of it leave room for 238 of the 300 typed.
    ASSERT_EQ(rows[16].size(), 259u);
    EXPECT_EQ(rows[16].substr(0, 21), "Interface[INTERFACE]>");
    EXPECT_EQ(rows[16].back(), 'y');

    // eight lines of 259 characters pass 2048: the later long ones are left out, a short one still shows
    console.Clear();
    // The nine long lines stand in rows 6 to 14. Seven take 7 x 259 = 1813 glyphs and an eighth
    // would make 2072, but the 5 of the short line still fit.
    for (int i = 0; i < 9; i++)
        Log(longLine.c_str(), 0);
    Log("short", 0);
    Frame(0.3f);
    rows = Rows();
    int shown = 0;
    for (int i = 0; i < 15; i++)
        shown += rows[size_t(i)].size() == 259;
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(rows[15], "short");
    EXPECT_LT(view->GetGlyphModel()->GetVertexCount() / 4, cConsoleView::kMaxGlyphs);
}

TEST_F(ConsoleViewTest, TheKeyLeftOfOneOpensTheConsole)
{
    // A root that logs its events shows that the opening key is not passed on to the widgets.
    EventLog roots;
    AddRoot("Screen", 0, 0, 10, 10, &roots);
    platform::PressKey(DIK_GRAVE, true);
    Frame();
    EXPECT_TRUE(console.IsOpen());
    EXPECT_TRUE(roots.Take().empty());
    platform::PressKey(DIK_GRAVE, false);
    Frame();
    gui->OnChar('e');
    EXPECT_EQ(console.GetInputLine(), "e");
    platform::PressKey(DIK_ESCAPE, true);
    Frame();
    EXPECT_FALSE(console.IsOpen());
}

} // namespace
