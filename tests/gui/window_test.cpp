// Windows: the layout of both looks and collapsing and expanding on a double click.
#include "GuiFixture.h"

#include "gui/cPanel.h"
#include "gui/cText.h"
#include "gui/cWindow.h"
#include "scene/cShape.h"

namespace
{

using WindowTest = GuiTest;

// Collapsing changes the frame and hides the content but leaves the window's own height at 400,
// which is what the second double click restores.
TEST_F(WindowTest, ADoubleClickCollapsesToTheTitleAndTheNextOneExpands)
{
    StartInterface();
    EventLog log;
    cWindow* window = NEW cWindow;
    window->title = "Tools";
    // The right edge is at 1700 and the bottom at 1300. Expanding moves the window to 1600 - 300 =
    // 1300 and 1200 - 400 = 800.
    window->SetRect(1400, 900, 300, 400); // partly outside the GUI space
    window->SetDraggable(true);
    window->SetEventHandler(&log);
    gui->AddObject(window, "Tools");
    // The layout is lazy, so the parts have their sizes only after a transform pass.
    window->UpdateTransform(cMatrix4(), false);
    EXPECT_EQ(window->GetFrame()->GetHeight(), 400);
    EXPECT_EQ(window->GetFrame()->GetOutlineCount(), 8);
    EXPECT_EQ(window->GetTitleBar()->GetOutlineCount(), 6);
    EXPECT_EQ(window->GetContent()->GetY(), 30);
    EXPECT_EQ(window->GetContent()->GetHeight(), 400 - 30);
    EXPECT_EQ(window->GetTitleWidget()->GetText(), "Tools");
    EXPECT_EQ(window->GetTitleWidget()->GetTopColor(), 0xBFFFFFFFu);
    EXPECT_EQ(window->GetFrame()->borderColor, 0xBF404080u);
    EXPECT_EQ(window->GetTitleBar()->fillTopColor, 0x7F404080u);

    window->OnDoubleClick();
    EXPECT_TRUE(window->IsCollapsed());
    EXPECT_FALSE(window->GetContent()->IsVisible());
    EXPECT_EQ(window->GetFrame()->GetHeight(), 24); // the title's height
    EXPECT_EQ(window->GetHeight(), 400);            // kept for the expansion
    window->OnDoubleClick();
    EXPECT_FALSE(window->IsCollapsed());
    EXPECT_TRUE(window->GetContent()->IsVisible());
    EXPECT_EQ(window->GetFrame()->GetHeight(), 400);
    EXPECT_EQ(window->GetX(), 1300); // kept inside the GUI space
    EXPECT_EQ(window->GetY(), 800);
    // Between the two double clicks, event 6, the log holds a drag event 7 with no movement. A
    // handler has to expect a drag that no mouse made.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Tools 6 0 0", "Tools 7 0 0", "Tools 6 0 0"}));
}

// Look 0 takes 6 more than the title height for its bar, 20 + 6 = 26, and leaves the content 100 -
// 9 - 20 = 71. It collapses to the bar's 26, not to the bare title height.
TEST_F(WindowTest, APlainLookIsRectangularWithALeftAlignedTitle)
{
    StartInterface();
    cWindow window;
    window.look = 0;
    window.titleHeight = 20;
    window.SetRect(0, 0, 200, 100);
    window.UpdateTransform(cMatrix4(), false);
    EXPECT_EQ(window.GetFrame()->GetOutlineCount(), 0);
    EXPECT_EQ(window.GetTitleBar()->GetHeight(), 26);
    EXPECT_EQ(window.GetContent()->GetX(), 3);
    EXPECT_EQ(window.GetContent()->GetHeight(), 100 - 9 - 20);
    EXPECT_EQ(window.GetTitleWidget()->alignment, 0);
    EXPECT_EQ(window.GetTitleWidget()->charWidth, 20);
    window.OnDoubleClick();
    EXPECT_EQ(window.GetFrame()->GetHeight(), 26);
}

} // namespace
