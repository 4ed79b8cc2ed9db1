// Mouse and keyboard dispatch: which widget receives which event, in the order of one GUI update.
#include "GuiFixture.h"

#include "core/cConsole.h"
#include "core/cSoundManager.h"
#include "gui/cFader.h"
#include "gui/cMousePointer.h"
#include "render/cResourceManager.h"
#include "platform/input.h"
#include "scene/cSprite.h"

namespace
{

// Sends mouse and key input through script commands and the platform key state, runs updates, and
// compares the events two root widgets receive. Mouse buttons are queued and delivered by the next
// update, against the widget found under the mouse, so a move needs its own update before a press.
// A log entry is the widget's name, a code and two values: 0 move, 1 enter, 2 leave, 3 down, 4 up,
// 5 click, 6 double click, 7 drag, 8 and 9 drop, 11 key down, 12 key up, 13 character.
class DispatchTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        platform::ReleaseAllKeys();
        StartInterface();
        // two widgets side by side, 100 x 100 GUI units each; pixel = GUI x 0.64
        left = AddRoot("Left", 0, 0, 100, 100, &log);
        right = AddRoot("Right", 200, 0, 100, 100, &log, 1001); // above Left
    }
    void TearDown() override
    {
        platform::ReleaseAllKeys();
        GuiTest::TearDown();
    }

    // the mouse to a GUI position (a multiple of 25 converts exactly), then one update
    void MoveTo(float x, float y)
    {
        Run("mousemove " + std::to_string(int(x * 0.64f)) + " " + std::to_string(int(y * 0.64f)));
        gui->Update(0.01f);
    }

    EventLog log;
    cInterfaceObject* left = nullptr;
    cInterfaceObject* right = nullptr;
};

TEST_F(DispatchTest, PressAndReleaseInOneFrameGiveDownUpAndClick)
{
    MoveTo(50, 50);
    // A move carries the position inside the widget, and it comes after the enter event.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 1 0 0", "Left 0 50 50"}));
    Run("mousedown 0");
    Run("mouseup 0");
    EXPECT_TRUE(log.Take().empty()); // queued until the update
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 3 0 0", "Left 4 0 0", "Left 5 0 0"}));
    gui->Update(0.5f); // no double click after this
    Run("mousedown 2");
    gui->Update(0.01f);
    EXPECT_EQ(gui->GetPressedObject(), left);
    Run("mouseup 2");
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 3 2 0", "Left 4 2 0", "Left 5 2 0"}));
    EXPECT_EQ(gui->GetPressedObject(), nullptr); // kept, but only reported while held
}

TEST_F(DispatchTest, ASecondQuickPressIsADoubleClickAndAThirdIsNot)
{
    MoveTo(50, 50);
    log.Take();
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.3f);
    log.Take();
    // both halves before one update: no click for this cycle
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.2f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 3 0 0", "Left 4 0 0", "Left 6 0 0"}));
    // 0.2 s later: a plain press again
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.3f);
    // The double click used up the earlier press, so this one starts a new pair even though it
    // comes just as soon.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 3 0 0", "Left 4 0 0", "Left 5 0 0"}));
    // the release of a double click coming in a later update gives its click there
    Run("mousedown 0");
    // This press pairs with the plain one before it and is a double click again.
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 3 0 0", "Left 6 0 0"}));
    Run("mouseup 0");
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 4 0 0", "Left 5 0 0"}));
}

TEST_F(DispatchTest, ReleaseOverAnotherWidgetIsADropAndNoClick)
{
    MoveTo(50, 50);
    Run("mousedown 0");
    gui->Update(0.01f);
    log.Take();
    MoveTo(250, 50);
    Run("mouseup 0");
    gui->Update(0.01f);
    // Hover follows the mouse even while Left is held. Left gets the release without a click, and
    // Right gets both drop events with Left as the dragged widget. Right's move reads 50 because
    // its left edge is at 200.
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"Left 2 0 0", "Right 1 0 0", "Right 0 50 50", "Left 4 0 0",
                                        "Right 8 0 0 c=Left", "Right 9 0 0 c=Left"}));
    // over a disabled widget: the release goes to the pressed widget alone
    right->SetEnabled(false);
    MoveTo(50, 50);
    Run("mousedown 0");
    gui->Update(0.01f);
    log.Take();
    MoveTo(250, 50);
    Run("mouseup 0");
    gui->Update(0.01f);
    // A disabled widget gets no enter event and no drop, but Left must still hear of the release
    // or it would stay pressed.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 2 0 0", "Left 4 0 0"}));
}

TEST_F(DispatchTest, APressOnADisabledWidgetPlaysItsSoundAndDeliversNothing)
{
    std::filesystem::create_directories("Data/Audio/sfx");
    std::ofstream("Data/Audio/sfx/menu_disabled.ogg") << "not audio";
    cSoundManager sound;
    right->SetEnabled(false);
    MoveTo(250, 50);
    log.Take();
    // Throws away the lines logged so far, so the count below holds for this press alone.
    Lines();
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.01f);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(Matching(Lines(), "sfx/menu_disabled").size(), 1u);
}

TEST_F(DispatchTest, DragStepsBeginBeyondTenUnitsWithTheWholeMovement)
{
    left->SetDraggable(true);
    MoveTo(50, 50);
    Run("mousedown 0");
    gui->Update(0.01f);
    log.Take();
    MoveTo(50, 59.375f); // 9.375 units: 6 pixels
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 0 50 59.375"}));
    EXPECT_EQ(left->GetY(), 0);
    MoveTo(50, 60.9375f); // 10.9375 units: 7 pixels
    // The first step carries the whole 10.9375 units since the press, not just the 0.9375 beyond
    // the limit, so the widget catches up with the mouse.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 0 50 60.9375", "Left 7 0 10.9375"}));
    EXPECT_EQ(left->GetY(), 10.9375f);
    MoveTo(53.125f, 60.9375f);
    // The widget has moved down by 10.9375, so the mouse is at 60.9375 - 10.9375 = 50 inside it.
    // The move event comes before the step and still shows x 53.125. Once the drag has begun, a
    // step of 2 pixels, 3.125 units, is enough.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 0 53.125 50", "Left 7 3.125 0"}));
    Run("mouseup 0");
    gui->Update(0.01f);
    MoveTo(75, 75);
    EXPECT_EQ(left->GetX(), 3.125f); // released: no more steps
}

TEST_F(DispatchTest, LeavingTheWindowReleasesTheRightButtonOnTheLastPressedWidget)
{
    MoveTo(50, 50);
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.01f);
    log.Take();
    gui->OnMouseUp(2); // what the window procedure does when the mouse leaves
    gui->Update(0.01f);
    // Button 2 was not pressed here. The release goes to the widget remembered from the last
    // press, and since the mouse is still over it, a click follows.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 4 2 0", "Left 5 2 0"}));
}

TEST_F(DispatchTest, NothingIsHitWhileAnotherWindowIsInTheForeground)
{
    MoveTo(50, 50);
    log.Take();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "OtherProgram";
    RegisterClassA(&windowClass);
    HWND other =
        CreateWindowExA(0, "OtherProgram", "Other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    MoveTo(60, 50);
    // The mouse is still inside Left, yet Left is told that it left, as if nothing were under the
    // mouse.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 2 0 0"}));
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.01f);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(gui->GetHoverObject(), nullptr);
    // A window class can be unregistered only when no window of it is left.
    DestroyWindow(other);
    UnregisterClassA("OtherProgram", nullptr);
    // Hits depend on the foreground window, so it is given back to the main window for the tests
    // that follow.
    SetForegroundWindow(gMainWindow);
}

TEST_F(DispatchTest, KeysReachEveryRootFromTheTopAndEscapeClosesAnOpenConsole)
{
    EventLog bottom;
    // The fader has a log of its own, which shows that it gets the key as well as the two widgets.
    gui->GetBottomFader()->SetEventHandler(&bottom);
    platform::PressKey(DIK_A, true);
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Right 11 30 0", "Left 11 30 0"}));
    EXPECT_EQ(bottom.Take(), (std::vector<std::string>{"BottomFader 11 30 0"}));
    gui->Update(0.01f); // held: no new edge
    EXPECT_TRUE(log.Take().empty());
    platform::PressKey(DIK_A, false);
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Right 12 30 0", "Left 12 30 0"}));
    gui->OnChar('x');
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Right 13 120 0", "Left 13 120 0"}));

    // the open console takes the characters and the keys; Escape closes it
    console.SetOpen(true);
    gui->OnChar('q');
    EXPECT_EQ(console.GetInputLine(), "q");
    platform::PressKey(DIK_ESCAPE, true);
    gui->Update(0.01f);
    EXPECT_FALSE(console.IsOpen());
    EXPECT_EQ(console.GetInputLine(), "");
    // The press that closes the console is kept from the widgets. Its release comes when the
    // console is already closed, so they get a key up without a key down.
    EXPECT_TRUE(log.Take().empty());
    platform::PressKey(DIK_ESCAPE, false);
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Right 12 1 0", "Left 12 1 0"}));
    // The fader outlives this test body, but the log it points to does not.
    gui->GetBottomFader()->SetEventHandler(nullptr);
}

TEST_F(DispatchTest, AFocusedWidgetTakesTheKeysAndAClickMovesTheFocus)
{
    left->SetFocusable(true);
    MoveTo(50, 50);
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.01f);
    EXPECT_EQ(gui->GetFocusObject(), left);
    EXPECT_TRUE(left->IsFocused());
    log.Take();
    gui->OnChar('k');
    // Without a focus both widgets would get the character, as in the test above; 107 is 'k'.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Left 13 107 0"}));
    // a click elsewhere takes the focus away; the other widget is not focusable
    MoveTo(250, 50);
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.01f);
    EXPECT_EQ(gui->GetFocusObject(), nullptr);
    EXPECT_FALSE(left->IsFocused());
    // SetFocus works on Right although it was not made focusable; that setting matters for clicks.
    // Moving the focus on also clears the old widget's own flag.
    right->SetFocus(true);
    EXPECT_EQ(gui->GetFocusObject(), right);
    gui->SetFocusObject(left);
    EXPECT_FALSE(right->IsFocused());
    EXPECT_TRUE(left->IsFocused());
}

TEST_F(DispatchTest, APressWhileADropIsQueuedFirstDeliversTheQueue)
{
    MoveTo(50, 50);
    Run("mousedown 0");
    gui->Update(0.01f);
    MoveTo(250, 50);
    log.Take();
    Run("mouseup 0");
    Run("mousedown 0"); // the drop still waits
    // No update has run since the release, so it is the new press that delivers the waiting drop.
    // The press itself is queued until the next update.
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"Left 4 0 0", "Right 8 0 0 c=Left", "Right 9 0 0 c=Left"}));
    gui->Update(0.01f);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Right 3 0 0"}));
}

TEST_F(DispatchTest, ThePointerFollowsTheMouseAndSwitchesItsTextureOnEveryButton)
{
    // The two pictures differ in size, so the sprite's width tells which one is shown: 16 x 1.3 =
    // 20.8 while a button is down, 32 x 1.3 = 41.6 otherwise. The switch needs no update.
    WriteTexture("gui/gizmos/cursor_v1_a", 32, 32, 0xFFFFFFFF);
    WriteTexture("gui/gizmos/cursor_v1_b", 16, 16, 0xFFFFFFFF);
    renderer->GetResourceManager()->LoadTexture("gui/gizmos/cursor_v1_a"); // Init found no file yet
    cMousePointer* pointer = gui->GetMousePointer();
    pointer->SetTexture("gui/gizmos/cursor_v1_a");
    MoveTo(500, 600);
    EXPECT_EQ(pointer->GetWorldPosition().x, 500);
    EXPECT_EQ(pointer->GetWorldPosition().y, 600);
    EXPECT_TRUE(pointer->IsVisible());
    MoveTo(700, 650); // over nothing: the texture still switches
    Run("mousedown 1");
    EXPECT_FLOAT_EQ(pointer->GetSprite()->GetWidth(), 16 * 1.3f);
    Run("mouseup 1");
    EXPECT_FLOAT_EQ(pointer->GetSprite()->GetWidth(), 32 * 1.3f);
}

TEST_F(DispatchTest, AWidgetTreeDrivenOnlyByScriptCommandsAndFrames)
{
    gui->RemoveObject(left);
    gui->RemoveObject(right);
    // The widgets are taken out of the interface before they are deleted, so it holds no pointer
    // to them.
    delete left;
    delete right;
    left = right = nullptr;
    cInterfaceObject* panel = AddRoot("Panel", 400, 400, 400, 200, &log);
    // With the panel transparent to the mouse, the gap between A and B hits nothing.
    panel->SetMouseTransparent(true);
    for (const char* name : {"A", "B"})
    {
        cInterfaceObject* child = NEW cInterfaceObject;
        child->SetName(name);
        child->SetRect(name[0] == 'A' ? 0 : 150, 50, 100, 100);
        child->SetMouseTransparent(false);
        child->SetEventHandler(&log);
        child->Attach(panel);
    }
    // a press hits what the last update saw under the mouse, so every move is followed by a frame
    const char* script[] = {
        "mousemove 288 320", nullptr, "mousedown 0", "mouseup 0", nullptr, // A at (50, 50)
        "mousemove 384 320", nullptr, "mousedown 0", nullptr,              // B at (50, 50)
        "mousemove 330 320", nullptr, "mouseup 0",   nullptr,              // the gap
        "mousemove 400 350", nullptr};                                     // B again
    // A null entry runs one frame. Pixels divided by 0.64 give GUI units: 288, 320 is 450, 500,
    // and A starts at 400, 450, so the mouse is at 50, 50 inside it. Pixel 330 is 515.625, between
    // A's right edge at 500 and B's left edge at 550.
    for (const char* line : script)
        if (line)
            Run(line);
        else
            renderer->Render(0.02f);
    // B's press comes a few frames after A's and is still no double click, because it falls on
    // another widget. Its release over the gap gives neither a click nor a drop.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"A 1 0 0", "A 0 50 50", "A 3 0 0", "A 4 0 0", "A 5 0 0",
                                                    "A 2 0 0", "B 1 0 0", "B 0 50 50", "B 3 0 0", "B 2 0 0",
                                                    "B 4 0 0", "B 1 0 0", "B 0 75 96.875"}));
}

} // namespace
