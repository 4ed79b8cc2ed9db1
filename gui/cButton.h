// The GUI's push button, check box, radio button and image button in one widget: a frame or box panel, a
// check-mark panel, a caption text and an image, re-laid on every change from its look, mode, two base
// colours and its state (hovered, pressed, checked, enabled). It updates its own state from the mouse and
// plays the menu sounds before it raises the usual events.
#pragma once

#include "base/cString.h"
#include "base/cVector3.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cPanel;
class cSprite;
class cText;

enum ButtonLook
{
    BUTTON_FRAMED = 0,
    BUTTON_CHECKBOX = 1,
    BUTTON_IMAGE = 2,
};

enum ButtonMode
{
    BUTTON_PLAIN = 0,
    BUTTON_TOGGLE = 1,
    BUTTON_RADIO = 2,
};

class cButton : public cInterfaceObject
{
public:
    cButton();
    ~cButton() override;

    void Setup(const cString& newCaption, const cString& newFontName, float newTextSize, int newLook,
               int newMode, uint32_t newColor1, uint32_t newColor2, float newCaptionSpacing);
    void SetText(const cString& newCaption);
    void SetImage(const cString& textureName);
    void Check();
    void Uncheck(); // not while pressed
    bool IsChecked() const { return checked; }
    bool IsPressed() const { return pressed; }
    bool IsHovered() const { return hovered; }

    void Update(float step, float dt) override;
    void Rebuild() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseDown(int button) override;
    void OnMouseUp(int button) override;
    void OnClick(int button) override;

    cPanel* GetFrame() const { return frame; }
    cPanel* GetCheckMark() const { return checkMark; }
    cText* GetCaptionWidget() const { return captionWidget; }
    cSprite* GetImage() const { return image; }

    // screens may also write these and mark the button dirty
    int look;
    int mode;
    cString caption;
    cString fontName;
    uint32_t color1; // frame or box
    uint32_t color2; // caption and check mark
    float textSize;
    float captionSpacing;
    cVector3 captionOffset; // look 2
    int imageVariant;       // colour scheme of look 2
    uint32_t imageColor;    // when not 0, the image's colour in look 2

private:
    cPanel* frame;        // a child
    cPanel* checkMark;    // a child
    cText* captionWidget; // a child
    cSprite* image;       // in the model list
    bool pressed;
    bool hovered;
    bool checked;
};
