/*
 * Builds a window from four child widgets and lays them out from the window's size, look, colours
 * and title. The constructor creates and attaches the children once; Rebuild then rewrites their
 * rectangles, styles and text and rebuilds them before the base class. OnDoubleClick flips the
 * collapsed state, hides or shows the content and calls Rebuild itself, so the new layout doesn't
 * wait for a dirty mark.
 */
#include "gui/cWindow.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "gui/cPanel.h"
#include "gui/cText.h"

namespace
{

const uint32_t kShade = 0x80000000; // black with alpha 80

} // namespace

cWindow::cWindow()
    : look(1), fontName("system"), frameColor(0xFF404080), titleColor(0xFFFFFFFF), titleHeight(24),
      frame(nullptr), content(nullptr), titleBar(nullptr), titleWidget(nullptr), collapsed(false),
      savedHeight(0)
{
    type = "WINDOW";
    SetName("Window");
    mouseTransparent = false; // a double click on it collapses it
    // the names keep the drawing order: frame, content, title bar, title
    frame = NEW cPanel;
    frame->AttachTo(this, "Frame");
    content = NEW cPanel;
    content->AttachTo(this, "FrameContent");
    titleBar = NEW cPanel;
    titleBar->AttachTo(this, "Title");
    titleWidget = NEW cText;
    titleWidget->AttachTo(this, "TitleText");
    MarkDirty();
}

cWindow::~cWindow() {}

void cWindow::OnDoubleClick()
{
    if (!collapsed)
    {
        savedHeight = height;
        content->SetVisible(false);
        collapsed = true;
    }
    else
    {
        content->SetVisible(true);
        height = savedHeight;
        // The zero move runs after the height is restored but while collapsed is still true, so
        // moving these lines changes the state that OnDrag sees.
        OnDrag(0, 0);
        collapsed = false;
    }
    Rebuild();
    cInterfaceObject::OnDoubleClick();
}

void cWindow::Update(float step, float dt)
{
    cInterfaceObject::Update(step, dt);
}

void cWindow::Rebuild()
{
    // t is the size of the corner cut: a title height of 24 gives corners cut by 12 along both
    // edges.
    float w = width, h = height, T = titleHeight, t = T / 2;
    uint32_t Fh = ScaleColorAlpha(frameColor, 128), Ft = ScaleColorAlpha(frameColor, 192),
             Tt = ScaleColorAlpha(titleColor, 192);
    // Both looks share these widgets. The plain look sets no points and the chamfered one sets no
    // title bar rectangle, so leftovers are cleared first.
    titleBar->SetRect(0, 0, 0, 0);
    titleBar->ClearShape();
    frame->ClearShape();
    if (look == 1)
    {
        if (collapsed) h = T;
        frame->SetRect(0, 0, w, h);
        frame->SetStyle(kShade, kShade, BORDER_RAISED, Ft, 3);
        // Runs round the frame from the left edge. When collapsed, h equals T, so h - t equals t
        // and the side points meet in pairs.
        const float frameOutline[8][2] = {{0, t},     {t, 0},     {w - t, 0}, {w, t},
                                          {w, h - t}, {w - t, h}, {t, h},     {0, h - t}};
        for (int i = 0; i < 8; i++)
            frame->SetPoint(i, frameOutline[i][0], frameOutline[i][1], 0);
        titleBar->SetStyle(Fh, Fh, BORDER_RAISED, Fh, 3);
        const float barOutline[6][2] = {{0, t}, {t, 0}, {w - t, 0}, {w, t}, {w - t, T}, {t, T}};
        for (int i = 0; i < 6; i++)
            titleBar->SetPoint(i, barOutline[i][0], barOutline[i][1], 0);
        content->SetRect(0, T + 6, w, h - T - 6);
        content->SetStyle(0, 0, BORDER_FLAT, Fh, 0);
        titleWidget->SetRect(0, 0, w, T);
        titleWidget->SetFont(fontName);
        titleWidget->SetText(title);
        titleWidget->charWidth = 16;
        titleWidget->alignment = 1;
    }
    else
    {
        if (collapsed) h = T + 6;
        frame->SetRect(0, 0, w, h);
        frame->SetStyle(kShade, kShade, BORDER_RAISED, Ft, 3);
        // With a height of 100 and T of 24 the content starts at 30 and is 67 high, which leaves 3
        // below it.
        content->SetRect(3, T + 6, w - 6, h - 9 - T);
        content->SetStyle(0, 0, BORDER_FLAT, Fh, 0);
        titleBar->SetStyle(Fh, Fh, BORDER_RAISED, Fh, 3);
        titleBar->SetRect(0, 0, w, T + 6);
        titleWidget->SetRect(3, 3, w - 6, T);
        titleWidget->SetFont(fontName);
        titleWidget->SetText(title);
        titleWidget->alignment = 0;
        titleWidget->charWidth = T;
    }
    titleWidget->charHeight = T;
    titleWidget->spacing = 0;
    titleWidget->lineSpacing = 0;
    titleWidget->SetColors(Tt, Tt);
    titleWidget->proportional = true;
    frame->Rebuild();
    titleBar->Rebuild();
    titleWidget->Rebuild();
    content->Rebuild();
    cInterfaceObject::Rebuild();
}
