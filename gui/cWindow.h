// A framed GUI window with a title bar; a double click collapses it to its title and expands it again. Its
// frame, content area, title bar and title are child widgets laid out from a look and two base colours.
#pragma once

#include "base/cString.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cPanel;
class cText;

class cWindow : public cInterfaceObject
{
public:
    cWindow();
    ~cWindow() override;

    void OnDoubleClick() override; // collapses or expands, then lays out at once
    void Update(float step, float dt) override;
    void Rebuild() override;

    bool IsCollapsed() const { return collapsed; }
    cPanel* GetFrame() const { return frame; }
    cPanel* GetContent() const { return content; }
    cPanel* GetTitleBar() const { return titleBar; }
    cText* GetTitleWidget() const { return titleWidget; }

    // owners write these and mark the window dirty
    int look; // 1 chamfered; other values a plain rectangle
    cString title;
    cString fontName;
    uint32_t frameColor;
    uint32_t titleColor;
    float titleHeight;

private:
    cPanel* frame;      // a child
    cPanel* content;    // a child
    cPanel* titleBar;   // a child
    cText* titleWidget; // a child
    bool collapsed;
    float savedHeight;
};
