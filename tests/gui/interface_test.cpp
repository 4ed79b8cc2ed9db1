// The GUI root layer: its start-up set of roots and fonts, root order, removing widgets, and its commands.
#include "GuiFixture.h"

#include "gui/cFader.h"
#include "gui/cMousePointer.h"
#include "render/cFont.h"

#include <cmath>

namespace
{

using InterfaceTest = GuiTest;

TEST_F(InterfaceTest, InitMakesTheRootsFontsAndLayerOnce)
{
    StartInterface();
    EXPECT_EQ(cInterface::Get(), gui);
    EXPECT_EQ(gui->GetName(), "Interface");
    EXPECT_EQ(gui->GetType(), "INTERFACE");
    EXPECT_EQ(gui->key, 5000);
    EXPECT_TRUE(gui->IsGui());
    // The list follows ascending priority: the bottom fader has 0, the pointer 4000 and the top
    // fader 6000.
    EXPECT_EQ(RootNames(),
              (std::vector<std::string>{"BottomFader", "MiddleFader", "MousePointer", "TopFader"}));
    EXPECT_EQ(gui->FindChild("TopFader"), gui->GetTopFader());
    EXPECT_EQ(gui->GetTopFader()->key, 6000);
    EXPECT_EQ(gui->GetMiddleFader()->GetState(), FADER_CLEAR);
    EXPECT_EQ(gui->GetBottomFader()->key, 0);
    EXPECT_EQ(gui->GetMousePointer()->GetMode(), 1);
    EXPECT_TRUE(gui->HasKeyboard());
    ASSERT_EQ(gui->GetFontCount(), 2);
    EXPECT_EQ(gui->GetFont(false, "menufont_01")->GetName(), "menufont_01");
    // the program starts covered and is revealed in two seconds
    EXPECT_EQ(gui->GetTopFader()->GetState(), FADER_FADINGOUT);
    EXPECT_EQ(gui->GetTopFader()->GetLevel(), 1.0f);
    // 101 steps of 0.02 make 2.02 seconds, just over the fade's two, so rounding in the sum cannot
    // leave it unfinished.
    for (int i = 0; i < 101; i++)
        gui->Update(0.02f);
    EXPECT_EQ(gui->GetTopFader()->GetState(), FADER_CLEAR);

    cFader* top = gui->GetTopFader();
    // A second Init must neither add to the roots, children and fonts nor replace a fader, since
    // pointers to the old one are still held.
    gui->Init();
    EXPECT_EQ(gui->GetBodyCount(), 4);
    EXPECT_EQ(gui->GetChildCount(), 4);
    EXPECT_EQ(gui->GetFontCount(), 2);
    EXPECT_EQ(gui->GetTopFader(), top);
}

TEST_F(InterfaceTest, UnknownFontsFallBackOrAreAddedWithDefaultAdvances)
{
    StartInterface();
    cFont* system = gui->GetFont(false, "system");
    ASSERT_NE(system, nullptr);
    // With false as the first argument a name that is not found yields the system font and adds
    // nothing. With true it adds a font under that name, and asking again returns that same font,
    // so the count stays at three.
    EXPECT_EQ(gui->GetFont(false, "unknown"), system);
    EXPECT_EQ(gui->GetFont(false, "syste"), system); // same characters and same length
    cFont* unknown = gui->GetFont(true, "unknown");
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(unknown, system);
    EXPECT_EQ(unknown->GetName(), "unknown");
    EXPECT_EQ(unknown->GetAdvance(65), 1.0f);
    EXPECT_EQ(unknown->GetScale(), 1.0f);
    EXPECT_EQ(gui->GetFontCount(), 3);
    EXPECT_EQ(gui->GetFont(true, "unknown"), unknown);
}

TEST_F(InterfaceTest, RootsKeepAscendingPriorityAndUniqueNames)
{
    StartInterface();
    EventLog log;
    AddRoot("Hud", 0, 0, 10, 10, &log, 10);
    AddRoot("Menus", 0, 0, 10, 10, &log, 3010);
    cInterfaceObject* clash = AddRoot("Menus", 0, 0, 10, 10, &log, 3500);
    // A name already taken gets a number appended, so FindChild can still tell the two roots
    // apart.
    EXPECT_EQ(clash->GetName(), "Menus1");
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"BottomFader", "Hud", "MiddleFader", "Menus", "Menus1",
                                                     "MousePointer", "TopFader"}));
    // equal priorities are exchanged by every sort
    cInterfaceObject* a = AddRoot("A", 0, 0, 10, 10, &log, 7000);
    cInterfaceObject* b = AddRoot("B", 0, 0, 10, 10, &log, 7000);
    // B was added last yet stands before A, because the pair has been exchanged once by the time
    // AddRoot returns. The explicit sort below exchanges them again.
    int last = gui->GetBodyCount() - 1;
    EXPECT_EQ(gui->GetBody(last - 1), b);
    EXPECT_EQ(gui->GetBody(last), a);
    gui->SortRoots();
    EXPECT_EQ(gui->GetBody(last - 1), a);
    EXPECT_EQ(gui->GetBody(last), b);
}

TEST_F(InterfaceTest, RemoveObjectDropsEveryReferenceToTheWidget)
{
    StartInterface();
    EventLog log;
    cInterfaceObject* pad = AddRoot("Pad", 0, 0, 1600, 1200, &log);
    AddRoot("Other", 1500, 1100, 100, 100, &log, 900);
    Run("mousemove 100 100");
    // Hover is worked out in Update, not by the mousemove command, so this must run before the
    // buttons are pressed. The down and up pair then sets the released-on object, and the second
    // mousedown the pressed one, so that all four references point at the pad when it is removed.
    gui->Update(0);
    Run("mousedown 0");
    Run("mouseup 0");
    gui->SetFocusObject(pad);
    EXPECT_EQ(gui->GetHoverObject(), pad);
    EXPECT_EQ(gui->GetReleasedOnObject(), pad);
    EXPECT_EQ(gui->GetFocusObject(), pad);
    Run("mousedown 0");
    EXPECT_EQ(gui->GetPressedObject(), pad);
    gui->RemoveObject(pad);
    EXPECT_EQ(gui->GetHoverObject(), nullptr);
    EXPECT_EQ(gui->GetPressedObject(), nullptr);
    EXPECT_EQ(gui->GetReleasedOnObject(), nullptr);
    EXPECT_EQ(gui->GetFocusObject(), nullptr);
    EXPECT_EQ(gui->FindChild("Pad"), nullptr);
    // The four start-up roots and Other remain.
    EXPECT_EQ(gui->GetBodyCount(), 5);
    // RemoveObject takes the widget out of the interface but leaves it alive, so deleting it falls
    // to the caller.
    delete pad;
    // a wheel goes nowhere until the mouse moves over another widget
    log.Take();
    Run("mousewheel");
    gui->Update(0);
    EXPECT_TRUE(log.Take().empty());
    // On a 1024 x 768 range this is 1010 x 1600 / 1024 = 1578.125 and 750 x 1200 / 768 = 1171.875.
    // Less the widget's corner at 1500, 1100 that gives the local 78.125, 71.875 in the log.
    Run("mousemove 1010 750");
    gui->Update(0);
    Run("mousewheel");
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"Other 1 0 0", "Other 0 78.125 71.875", "Other 10 120 0"}));
}

TEST_F(InterfaceTest, MouseCommandsKeepTheirArgumentsInRange)
{
    StartInterface();
    EventLog log;
    AddRoot("Pad", 0, 0, 1600, 1200, &log);
    struct Case
    {
        const char* line;
        int pixelX, pixelY;
    };
    // Fractions are cut towards zero, values beyond 16 signed bits are clamped to the nearest end,
    // and a missing or non-numeric argument counts as 0.
    const Case moves[] = {{"mousemove 12.9 -7.9", 12, -7},
                          {"mousemove 100000 -100000", 32767, -32768},
                          {"mousemove 1e30 nan", 32767, 0},
                          {"mousemove", 0, 0}};
    for (const Case& c : moves)
    {
        Run(c.line);
        EXPECT_EQ(gui->GetMousePixelX(), c.pixelX) << c.line;
        EXPECT_EQ(gui->GetMousePixelY(), c.pixelY) << c.line;
        EXPECT_TRUE(gui->IsMouseMoved()) << c.line;
    }
    // Without arguments the range is 1280 x 1024, so pixel 640, 512 is the middle of the 1600 x
    // 1200 GUI.
    Run("mousemax");
    EXPECT_EQ(gui->GetMouseMaxX(), 1280);
    EXPECT_EQ(gui->GetMouseMaxY(), 1024);
    Run("mousemove 640 512");
    EXPECT_EQ(gui->GetMousePosition().x, 800.0f);
    EXPECT_EQ(gui->GetMousePosition().y, 600.0f);
    // no range (as without a screen) counts as a range of one pixel
    Run("mousemax 0 -3");
    // With a range of one, pixel 2 maps to 2 x 1600 = 3200: the position is not held inside the
    // GUI's width.
    Run("mousemove 2 1");
    cVector3 at = gui->GetMousePosition();
    EXPECT_EQ(at.x, 3200.0f);
    EXPECT_EQ(at.y, 1200.0f);

    Run("mousemax 1024 768");
    Run("mousemove 10 10");
    // The wheel goes to the hovered widget, so an Update has to find the pad under the mouse
    // first. Take then drops the events this caused.
    gui->Update(0);
    log.Take();
    struct Wheel
    {
        const char* line;
        const char* event;
    };
    // Unlike the mouse position, the wheel amount wraps to 16 signed bits: 70000 - 65536 = 4464,
    // -40000 + 65536 = 25536, and 32768.7 is cut to 32768, which wraps to -32768. Without an
    // argument it is 120.
    const Wheel wheels[] = {{"mousewheel", "Pad 10 120 0"},
                            {"mousewheel -120", "Pad 10 -120 0"},
                            {"mousewheel 70000", "Pad 10 4464 0"},
                            {"mousewheel -40000", "Pad 10 25536 0"},
                            {"mousewheel 32768.7", "Pad 10 -32768 0"}};
    for (const Wheel& w : wheels)
    {
        Run(w.line);
        EXPECT_EQ(log.Take(), std::vector<std::string>{w.event}) << w.line;
    }
}

TEST_F(InterfaceTest, ShutdownDeletesTheRootsAndForgetsTheWidgets)
{
    StartInterface();
    EventLog log;
    AddRoot("Pad", 0, 0, 1600, 1200, &log);
    Run("mousemove 10 10");
    gui->Update(0);
    // The pad is hovered at this point, so Shutdown has a widget reference to clear as well as the
    // roots and fonts.
    gui->Shutdown();
    EXPECT_EQ(gui->GetBodyCount(), 0);
    EXPECT_EQ(gui->GetChildCount(), 0);
    EXPECT_EQ(gui->GetFontCount(), 0);
    EXPECT_EQ(gui->GetHoverObject(), nullptr);
    EXPECT_EQ(gui->GetTopFader(), nullptr);
    EXPECT_FALSE(gui->HasKeyboard());
    EXPECT_FALSE(gui->IsInitialized());
    gui->Shutdown(); // nothing left to do
}

} // namespace
