/*
 * Turns mouse events into the hovered, pressed and checked flags, and lays out a frame, a check
 * mark, a caption and an image from them. The handlers and setters change fields and mark the
 * widget dirty; the drawing state is worked out in Rebuild, which derives a palette from the two
 * base colours and then follows one of three branches by look. Radio buttons change on the press
 * and clear their siblings under the same parent, while toggles change on the click. Each handler
 * updates its own state before calling the base class.
 */
#include "gui/cButton.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "core/cSoundManager.h"
#include "gui/cPanel.h"
#include "gui/cText.h"
#include "render/cTexture.h"
#include "scene/cSprite.h"

namespace
{

// Without a sound manager the button works silently.
void Play(const char* sound, float volume)
{
    if (cSoundManager* manager = GetSoundManager()) manager->PlaySound(sound, volume, 0.0f, 1.0f, false);
}

// the colours every look picks from
struct Palette
{
    uint32_t F1, F2, T1, T2, D1, D2, L1, L2, E2, H1, H2, Q1, Q2;

    // A disabled button has both colours greyed and darkened before anything is derived, so every
    // shade below follows without a test of its own.
    Palette(uint32_t colour1, uint32_t colour2, bool enabled)
    {
        uint32_t B1 = enabled ? colour1 : BrightenColor(DesaturateColor(colour1), -32);
        uint32_t B2 = enabled ? colour2 : BrightenColor(DesaturateColor(colour2), -32);
        F1 = ScaleColorAlpha(B1, 255);
        F2 = ScaleColorAlpha(B2, 255);
        T1 = ScaleColorAlpha(B1, 192);
        T2 = ScaleColorAlpha(B2, 192);
        // Both D shades come from the first colour, at two depths of darkening. The counterpart of
        // D1 for the second colour is E2.
        D1 = BrightenColor(T1, -32);
        D2 = BrightenColor(T1, -96);
        L1 = BrightenColor(F1, 64);
        L2 = BrightenColor(F2, 64);
        E2 = BrightenColor(T2, -32);
        // The mask keeps the alpha byte and clears red, green and blue, so the H and Q shades are
        // black at different strengths, whatever the base colours are.
        H1 = ScaleColorAlpha(F1, 128) & 0xFF000000;
        H2 = ScaleColorAlpha(F2, 128) & 0xFF000000;
        Q1 = ScaleColorAlpha(F1, 64) & 0xFF000000;
        Q2 = ScaleColorAlpha(F2, 64) & 0xFF000000;
    }
};

} // namespace

// The frame, check mark and caption are attached as child widgets, while the image is a sprite in
// the button's own model list. All four exist from here on, so Rebuild uses them without null
// checks.
cButton::cButton()
    : look(BUTTON_FRAMED), mode(BUTTON_PLAIN), fontName("system"), color1(0xFF0000FF), color2(0xFFFFFFFF),
      textSize(16), captionSpacing(0), captionOffset(0, 0, 0), imageVariant(0), imageColor(0), frame(nullptr),
      checkMark(nullptr), captionWidget(nullptr), image(nullptr), pressed(false), hovered(false),
      checked(false)
{
    type = "BUTTON";
    SetStyle("Button");
    mouseTransparent = false;
    frame = NEW cPanel;
    frame->AttachTo(this, "Panel");
    checkMark = NEW cPanel;
    checkMark->AttachTo(this, "CheckPanel");
    captionWidget = NEW cText;
    captionWidget->AttachTo(this, "Text");
    image = NEW cSprite;
    image->SetMaterial("SYSTEM/blendedgui");
    AddModel(image);
}

cButton::~cButton() {}

// Stores the values and leaves the layout to Rebuild. The checked state, image, image colour
// scheme and caption offset stay as they were.
void cButton::Setup(const cString& newCaption, const cString& newFontName, float newTextSize, int newLook,
                    int newMode, uint32_t newColor1, uint32_t newColor2, float newCaptionSpacing)
{
    caption = newCaption;
    fontName = newFontName;
    textSize = newTextSize;
    look = newLook;
    mode = newMode;
    color1 = newColor1;
    color2 = newColor2;
    captionSpacing = newCaptionSpacing;
    MarkDirty();
}

void cButton::SetText(const cString& newCaption)
{
    caption = newCaption;
    MarkDirty();
}

// An unknown texture name leaves the old texture in place. The button then takes its size from
// whatever texture the slot holds, and keeps its size when the slot is empty.
void cButton::SetImage(const cString& textureName)
{
    if (cTexture* texture = FindTexture(textureName)) image->SetSlotTexture(0, texture, 0);
    if (cTexture* current = image->GetSlotTexture(0, 0))
    {
        width = float(current->GetImageWidth());
        height = float(current->GetImageHeight());
        MarkDirty();
    }
}

// Sets this button alone: it plays no sound, raises no click and does not clear other radio
// buttons of the group. Only a mouse press does that.
void cButton::Check()
{
    checked = true;
    MarkDirty();
}

void cButton::Uncheck()
{
    if (pressed) return;
    checked = false;
    MarkDirty();
}

void cButton::Update(float step, float dt)
{
    cInterfaceObject::Update(step, dt);
}

void cButton::OnMouseEnter()
{
    hovered = true;
    Play("sfx/menu_mouseover", 0.45f);
    MarkDirty();
    cInterfaceObject::OnMouseEnter();
}

void cButton::OnMouseLeave()
{
    hovered = false;
    MarkDirty();
    cInterfaceObject::OnMouseLeave();
}

void cButton::OnMouseDown(int button)
{
    pressed = true;
    // A button that is already checked stays silent when pressed again, except a toggle, since its
    // click will still change it.
    if (!(checked && mode != BUTTON_TOGGLE)) Play("sfx/menu_click", 0.5f);
    if (mode == BUTTON_RADIO)
    {
        // A radio group is the set of radio buttons under one parent, so two groups need two
        // parents. The loop also meets this button and may clear it, which is why its own flag is
        // set after the loop.
        if (cModule* owner = GetParent())
            for (int i = 0; i < owner->GetChildCount(); i++)
            {
                cButton* other = dynamic_cast<cButton*>(owner->GetChild(i));
                // The style is compared as well as the class, so a button given another style is
                // not cleared by its neighbours.
                if (other && other->GetStyle() == "Button" && other->mode == BUTTON_RADIO && other->checked)
                {
                    other->checked = false;
                    other->MarkDirty();
                }
            }
        checked = true;
    }
    MarkDirty();
    cInterfaceObject::OnMouseDown(button);
}

void cButton::OnMouseUp(int button)
{
    pressed = false;
    MarkDirty();
    cInterfaceObject::OnMouseUp(button);
}

void cButton::OnClick(int button)
{
    // Flipped before the base class is called, so code reached from there reads the new value
    // through IsChecked.
    if (mode == BUTTON_TOGGLE) checked = !checked;
    MarkDirty();
    cInterfaceObject::OnClick(button);
}

// Lays the button out afresh from its fields. A checked button is drawn like one held down, so
// both share one flag.
void cButton::Rebuild()
{
    Palette p(color1, color2, enabled);
    float w = width, h = height;
    bool down = pressed || checked;
    // Both panels are emptied first, so that after a change of look no shape of the previous one
    // remains.
    for (cPanel* panel : {frame, checkMark})
    {
        panel->SetRect(0, 0, 0, 0);
        panel->ClearShape();
    }

    // Four cases from hovered and down: up is raised, down is sunken, and hovering changes the
    // fill colours in both. The third branch is reached only when down.
    auto styleFrame = [&]
    {
        if (!hovered && !down)
            frame->SetStyle(p.D1, p.D2, BORDER_RAISED, p.F1, 3);
        else if (hovered && !down)
            frame->SetStyle(p.T1, p.D1, BORDER_RAISED, p.F1, 3);
        else if (!hovered)
            frame->SetStyle(p.D2, p.D1, BORDER_SUNKEN, p.F1, 3);
        else
            frame->SetStyle(p.D1, p.T1, BORDER_SUNKEN, p.F1, 3);
        frame->SetVisible(true);
    };
    auto layCaption = [&](float x, float y, float cw, float ch, int alignment, uint32_t top, uint32_t bottom)
    {
        captionWidget->SetRect(x, y, cw, ch);
        captionWidget->SetFont(fontName);
        captionWidget->SetText(caption);
        captionWidget->SetFormat(alignment, top, textSize, textSize, captionSpacing, bottom, 0);
        captionWidget->SetVisible(true);
    };

    // The box is a square as high as the button. At 200 by 24 the mark is 18 by 18, inset by 3,
    // and the caption starts at 30 with a width of 170.
    if (look == BUTTON_CHECKBOX)
    {
        frame->SetRect(0, 0, h, h);
        styleFrame();
        if (checked)
        {
            checkMark->SetStyle(p.F2, p.L2, BORDER_RAISED, p.F2, 1.5f);
            checkMark->SetRect(3, 3, h - 6, h - 6);
            checkMark->SetVisible(true);
        }
        else
            checkMark->SetVisible(false);
        uint32_t colour = hovered ? p.L2 : p.F2;
        layCaption(h + 6, 0, w - h - 6, h, 0, colour, colour);
        captionWidget->SetMouseTransparent(false); // over the caption the mouse hits the caption
        image->SetVisible(false);
        checkMark->Rebuild();
        frame->Rebuild();
        captionWidget->Rebuild();
    }
    else if (look == BUTTON_IMAGE)
    {
        uint32_t colour;
        // An explicit image colour overrides every state, so such an image no longer changes when
        // hovered, pressed or disabled; its caption still does.
        if (imageColor != 0)
            colour = imageColor;
        else if (!enabled)
            colour = imageVariant == 3 ? 0xC0000000 : 0x40000000;
        else if (down)
            colour = 0xFFFFFFFF;
        else if (hovered)
            colour = 0xFFD0D0D0;
        else
            colour = imageVariant == 3 ? 0xFFA0A0A0 : 0xE0808080;
        // The caption has its own scheme: variant 2 keeps the full shades when disabled, and
        // variant 1 uses the black ones at rest.
        uint32_t top, bottom;
        if (!enabled)
        {
            top = imageVariant == 2 ? p.F1 : p.Q1;
            bottom = imageVariant == 2 ? p.F2 : p.Q2;
        }
        else if (down)
        {
            top = p.L1;
            bottom = p.L2;
        }
        else if (hovered)
        {
            top = p.F1;
            bottom = p.F2;
        }
        else
        {
            top = imageVariant == 1 ? p.H1 : p.D1;
            bottom = imageVariant == 1 ? p.H2 : p.E2;
        }
        // The caption is centred by height and then shifted by the offset: a height of 40 with
        // text of 16 starts at 12.
        layCaption(captionOffset.x, (h - textSize) / 2 + captionOffset.y, w, h, 1, top, bottom);
        captionWidget->SetMouseTransparent(true);
        image->SetVisible(true);
        image->SetColor(colour);
        image->SetSize(w, h);
        image->SetPosition(w / 2 - 1, h / 2 - 1, 0);
        image->Build();
        frame->SetVisible(false);
        checkMark->SetVisible(false);
        captionWidget->Rebuild();
    }
    else
    {
        frame->SetRect(0, 0, w, h);
        styleFrame();
        uint32_t colour = hovered ? p.L2 : p.F2;
        layCaption((h - textSize) / 2, 0, w, h, 1, colour, colour);
        captionWidget->SetMouseTransparent(true);
        // The framed look has no check mark; a checked button shows by its sunken frame.
        checkMark->SetVisible(false);
        image->SetVisible(false);
        frame->Rebuild();
        captionWidget->Rebuild();
    }
    cInterfaceObject::Rebuild();
}
