// Buttons: the colours of each look and state, the sounds, toggles, radio groups and the check box caption.
#include "GuiFixture.h"

#include "base/ColorHelpers.h"
#include "core/cSoundManager.h"
#include "gui/cButton.h"
#include "gui/cPanel.h"
#include "gui/cText.h"
#include "render/cTexture.h"
#include "scene/cSprite.h"

namespace
{

// Sets up buttons, feeds them mouse events by calling their handlers directly, and reads the
// result from the frame, check mark, image and caption widgets inside. Colours and inner
// rectangles are worked out in the transform pass, so a test sets its state first, calls Lay, then
// reads. One test goes through the interface with script commands and updates instead, because a
// click is decided there. Sounds are checked through the log lines their plays leave.
class ButtonTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        StartInterface();
    }

    // Hangs a framed button under a parent, so that radio buttons have siblings. Buttons made with
    // the default x overlap, which does no harm while events are passed to them directly and no
    // hit test picks between them.
    cButton* AddButton(cModule* parent, const char* buttonName, int buttonMode, float x = 0)
    {
        cButton* button = NEW cButton;
        button->Setup("Go", "system", 16, BUTTON_FRAMED, buttonMode, 0xFF0000FF, 0xFF808080, 0);
        button->SetRect(x, 0, 100, 40);
        button->AttachTo(parent, buttonName);
        return button;
    }

    static void Lay(cInterfaceObject& widget) { widget.UpdateTransform(cMatrix4(), false); }

    // menu sounds that are no audio: each play logs one line naming the sound
    void WriteSounds()
    {
        std::filesystem::create_directories("Data/Audio/sfx");
        for (const char* name : {"menu_click", "menu_mouseover"})
            std::ofstream(std::string("Data/Audio/sfx/") + name + ".ogg") << "not audio";
    }
};

TEST_F(ButtonTest, FramedColoursFollowTheState)
{
    cButton button;
    EXPECT_EQ(button.GetType(), "BUTTON");
    EXPECT_EQ(button.GetStyle(), "Button");
    EXPECT_FALSE(button.IsMouseTransparent());
    EXPECT_EQ(button.GetFrame()->GetName(), "Panel");
    EXPECT_EQ(button.GetCheckMark()->GetName(), "CheckPanel");
    EXPECT_EQ(button.GetCaptionWidget()->GetName(), "Text");
    button.SetRect(0, 0, 200, 40);
    button.color2 = 0xFF808080;
    struct Case
    {
        const char* what;
        bool hovered, pressed, enabled;
        uint32_t fillTop, fillBottom;
        int border;
        uint32_t caption;
    };
    // The fill starts from 0xFF0000FF with alpha BF: idle takes 32 off at the top (FF to DF) and
    // 96 at the bottom (9F). Hover adds 64, capped at FF; a press swaps top and bottom and sinks
    // the border. Channels stop at 0: the disabled blue 5E less 96 gives 00. The caption starts
    // from color2, and hover lifts it by 64, from 80 to C0.
    const Case cases[] = {
        {"idle", false, false, true, 0xBF0000DF, 0xBF00009F, BORDER_RAISED, 0xFE808080},
        {"hovered", true, false, true, 0xBF0000FF, 0xBF0000DF, BORDER_RAISED, 0xFEC0C0C0},
        {"pressed", false, true, true, 0xBF00009F, 0xBF0000DF, BORDER_SUNKEN, 0xFE808080},
        {"hovered and pressed", true, true, true, 0xBF0000DF, 0xBF0000FF, BORDER_SUNKEN, 0xFEC0C0C0},
        {"disabled", false, false, false, 0xBF00003E, 0xBF000000, BORDER_RAISED, 0xFE5F5F5F},
    };
    for (const Case& c : cases)
    {
        cButton b;
        b.SetRect(0, 0, 200, 40);
        b.color2 = 0xFF808080;
        b.SetEnabled(c.enabled);
        if (c.hovered) b.OnMouseEnter();
        if (c.pressed) b.OnMouseDown(0);
        Lay(b);
        cPanel* frame = b.GetFrame();
        EXPECT_EQ(frame->fillTopColor, c.fillTop) << c.what;
        EXPECT_EQ(frame->fillBottomColor, c.fillBottom) << c.what;
        EXPECT_EQ(frame->borderStyle, c.border) << c.what;
        EXPECT_EQ(frame->borderWidth, 3.0f) << c.what;
        EXPECT_EQ(b.GetCaptionWidget()->GetTopColor(), c.caption) << c.what;
        EXPECT_EQ(frame->GetWidth(), 200.0f) << c.what;
        EXPECT_TRUE(frame->IsVisible()) << c.what;
        EXPECT_FALSE(b.GetCheckMark()->IsVisible()) << c.what;
        EXPECT_FALSE(b.GetImage()->IsVisible()) << c.what;
    }
    // the disabled blue, from which the disabled row's colours come
    EXPECT_EQ(BrightenColor(DesaturateColor(0xFF0000FF), -32), 0xFF1F1F5Eu);
}

TEST_F(ButtonTest, RadioButtonsUncheckTheirCheckedSiblingsOnly)
{
    cPanel parent;
    cPanel elsewhere;
    cButton* first = AddButton(&parent, "First", BUTTON_RADIO);
    cButton* second = AddButton(&parent, "Second", BUTTON_RADIO);
    cButton* toggle = AddButton(&parent, "Toggle", BUTTON_TOGGLE);
    cButton* far = AddButton(&elsewhere, "Far", BUTTON_RADIO);
    first->Check();
    toggle->Check();
    far->Check();
    // The press itself checks a radio button, before any release. Toggle shares the parent but has
    // another mode, and Far has another parent, so both stay checked.
    second->OnMouseDown(0);
    EXPECT_TRUE(second->IsChecked());
    EXPECT_FALSE(first->IsChecked());
    EXPECT_TRUE(first->IsDirty());
    EXPECT_TRUE(toggle->IsChecked());
    EXPECT_TRUE(far->IsChecked());
    // Uncheck does nothing while the button is held
    second->Uncheck();
    EXPECT_TRUE(second->IsChecked());
    second->OnMouseUp(0);
    second->Uncheck();
    EXPECT_FALSE(second->IsChecked());
    cButton alone;
    // With no parent there are no siblings to go through, and the press must still check the
    // button.
    alone.mode = BUTTON_RADIO;
    alone.OnMouseDown(0);
    EXPECT_TRUE(alone.IsChecked());
}

TEST_F(ButtonTest, ACheckedRadioPressedAgainIsSilentButStillRaisesItsEvent)
{
    WriteSounds();
    EventLog log;
    cButton button;
    button.SetName("Radio");
    button.mode = BUTTON_RADIO;
    button.SetEventHandler(&log);
    button.OnMouseDown(0); // checked, with no sound manager yet
    button.OnMouseUp(0);
    {
        // a manager of its own: the first play of each sound logs that it is no audio
        cSoundManager sound;
        Lines();
        button.OnMouseEnter();
        button.OnMouseDown(0);
        button.OnMouseUp(0);
        std::vector<std::string> lines = Lines();
        EXPECT_EQ(Matching(lines, "menu_mouseover").size(), 1u);
        // The button was checked already, so its press plays no click. The next block shows that a
        // played click would have left a line.
        EXPECT_TRUE(Matching(lines, "menu_click").empty());
        EXPECT_TRUE(button.IsChecked());
    }
    {
        cSoundManager sound;
        cButton plain;
        Lines();
        plain.OnMouseDown(0);
        EXPECT_EQ(Matching(Lines(), "menu_click").size(), 1u);
    }
    // Code 3 is down, 4 is up and 1 is enter. There is no click, code 5, because these calls go
    // past the interface.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Radio 3 0 0", "Radio 4 0 0", "Radio 1 0 0",
                                                    "Radio 3 0 0", "Radio 4 0 0"}));
}

TEST_F(ButtonTest, AToggleFlipsOnlyOnAClickOnItself)
{
    EventLog log;
    cButton* toggle = NEW cButton;
    toggle->Setup("T", "system", 16, BUTTON_FRAMED, BUTTON_TOGGLE, 0xFF0000FF, 0xFFFFFFFF, 0);
    toggle->SetRect(0, 0, 100, 100);
    toggle->SetEventHandler(&log);
    gui->AddObject(toggle, "Toggle");
    gui->SortRoots();
    // Positions are pixels, 0.64 to a GUI unit: 32 is GUI 50, the middle of the button, and 500 is
    // GUI 781.25, far outside it.
    auto at = [&](int px, int py)
    {
        Run("mousemove " + std::to_string(px) + " " + std::to_string(py));
        gui->Update(0.6f); // never a double click
    };
    at(32, 32);
    Run("mousedown 0");
    Run("mouseup 0");
    gui->Update(0.6f);
    EXPECT_TRUE(toggle->IsChecked());
    Run("mousedown 0");
    // The press is delivered while the mouse is still on the button. The release then comes
    // elsewhere, so it is no click and the toggle stays checked, yet the button is let go.
    gui->Update(0.6f);
    at(500, 500); // dragged off
    Run("mouseup 0");
    gui->Update(0.6f);
    EXPECT_TRUE(toggle->IsChecked());
    EXPECT_FALSE(toggle->IsPressed());
}

TEST_F(ButtonTest, ACheckBoxCaptionTakesTheMouseItself)
{
    cButton box;
    box.Setup("Sound", "system", 16, BUTTON_CHECKBOX, BUTTON_TOGGLE, 0xFF0000FF, 0xFF808080, 0);
    box.SetRect(0, 0, 200, 30);
    box.Check();
    Lay(box);
    // The box is a square as high as the button, 30. The mark lies 3 inside it on each side, 30 -
    // 2 x 3 = 24, and the caption starts 6 past it, at 36.
    EXPECT_EQ(box.GetFrame()->GetWidth(), 30.0f);
    cPanel* mark = box.GetCheckMark();
    EXPECT_TRUE(mark->IsVisible());
    EXPECT_EQ(mark->GetX(), 3.0f);
    EXPECT_EQ(mark->GetWidth(), 24.0f);
    EXPECT_EQ(mark->fillTopColor, 0xFE808080u);
    EXPECT_EQ(mark->fillBottomColor, 0xFEC0C0C0u);
    EXPECT_EQ(mark->borderWidth, 1.5f);
    EXPECT_EQ(box.GetCaptionWidget()->GetX(), 36.0f);
    EXPECT_EQ(box.HitTest(10, 10), &box);
    // The caption is a hit target of its own, so a press there finds the caption widget and not
    // the button.
    EXPECT_EQ(box.HitTest(100, 10), box.GetCaptionWidget());
    box.Uncheck();
    Lay(box);
    EXPECT_FALSE(mark->IsVisible());
}

TEST_F(ButtonTest, ImageButtonsTakeTheirSizeAndColoursFromTheImageAndTheVariant)
{
    WriteTexture("icon", 64, 32, 0xFFFFFFFF);
    cButton button;
    button.Setup("", "system", 16, BUTTON_IMAGE, BUTTON_PLAIN, 0xFF0000FF, 0xFFFFFFFF, 0);
    button.SetImage("icon");
    EXPECT_EQ(button.GetWidth(), 64.0f);
    EXPECT_EQ(button.GetHeight(), 32.0f);
    // A picture that cannot be found leaves the earlier size in place.
    button.SetImage("no/such/icon");
    EXPECT_EQ(button.GetWidth(), 64.0f);
    struct Case
    {
        int variant;
        bool hovered, enabled;
        uint32_t image, captionTop;
    };
    // In this look the caption takes the first colour, blue, although color2 is white: BF0000DF is
    // FF less 32. Disabled, variants 0 and 3 fade the caption to a faint black, while variant 2
    // keeps the disabled blue 1F1F5E nearly opaque.
    const Case cases[] = {
        {0, false, true, 0xE0808080, 0xBF0000DF},  {3, false, true, 0xFFA0A0A0, 0xBF0000DF},
        {1, false, true, 0xE0808080, 0x7F000000},  {0, true, true, 0xFFD0D0D0, 0xFE0000FF},
        {0, false, false, 0x40000000, 0x3F000000}, {3, false, false, 0xC0000000, 0x3F000000},
        {2, false, false, 0x40000000, 0xFE1F1F5E},
    };
    for (const Case& c : cases)
    {
        cButton b;
        b.Setup("x", "system", 16, BUTTON_IMAGE, BUTTON_PLAIN, 0xFF0000FF, 0xFFFFFFFF, 0);
        b.SetRect(0, 0, 64, 32);
        b.imageVariant = c.variant;
        b.SetEnabled(c.enabled);
        if (c.hovered) b.OnMouseEnter();
        Lay(b);
        EXPECT_EQ(b.GetImage()->GetColor(), c.image) << c.variant << c.hovered << c.enabled;
        EXPECT_EQ(b.GetCaptionWidget()->GetTopColor(), c.captionTop) << c.variant << c.hovered << c.enabled;
        EXPECT_TRUE(b.GetImage()->IsVisible());
        EXPECT_FALSE(b.GetFrame()->IsVisible());
        EXPECT_EQ(b.GetImage()->GetLocalMatrix().m[12], 31.0f);
    }
    // A colour set here replaces the one the state would give. The field is written directly, so
    // MarkDirty asks the next pass to apply it.
    button.imageColor = 0xFF112233;
    button.MarkDirty();
    Lay(button);
    EXPECT_EQ(button.GetImage()->GetColor(), 0xFF112233u);
}

} // namespace
