/*
 * Lays out a box from five models made in the constructor: a shadow and its soft edge, a rectangle
 * or polygon fill, and a border. The setters only store values and mark the panel dirty; Rebuild
 * then derives all the geometry again from the fields, the size and the outline. Code that writes
 * the public fields directly has to call MarkDirty itself, or the change waits for some later
 * layout.
 */
#include "gui/cPanel.h"

#include "base/cMemoryPool.h"
#include "render/cRectangle.h"
#include "scene/cLine.h"
#include "scene/cShape.h"

#include <cmath>

namespace
{
const float kTilt = 0.70710678f; // sin(pi / 4)
}

cPanel::cPanel()
    : fillTopColor(0xFFFFFFFF), fillBottomColor(0xFFFFFFFF), borderStyle(BORDER_FLAT),
      borderColor(0xFF000000), borderWidth(2), shadowColor(0), shadowWidth(5), shadowOffset(0, 0, 0),
      fillPolygon(NEW cShape), fillRectangle(NEW cRectangle), border(NEW cLine),
      shadowRectangle(NEW cRectangle), shadowBand(NEW cLine)
{
    type = "PANEL";
    SetName("Panel");
    cModel* models[5] = {shadowRectangle, shadowBand, fillRectangle, fillPolygon, border};
    for (cModel* model : models)
    {
        model->SetMaterial("SYSTEM/blendedgui");
        AddModel(model);
    }
}

cPanel::~cPanel()
{
    outline.Clear();
}

void cPanel::SetStyle(uint32_t fillTop, uint32_t fillBottom, int newBorderStyle, uint32_t newBorderColor,
                      float newBorderWidth)
{
    fillTopColor = fillTop;
    fillBottomColor = fillBottom;
    borderStyle = newBorderStyle;
    borderColor = newBorderColor;
    borderWidth = newBorderWidth;
    MarkDirty();
}

// Writing past the end fills the gap with points at the origin: SetPoint(3, ...) on an empty
// outline leaves four points, which already makes the panel a polygon. A negative index is
// ignored.
void cPanel::SetPoint(int i, float px, float py, float pz)
{
    if (i < 0) return;
    while (outline.GetCount() <= i)
        outline.Add(cVector3(0, 0, 0));
    outline[i] = cVector3(px, py, pz);
    MarkDirty();
}

// The outline is kept, so this does not turn a polygon panel back into a rectangle.
void cPanel::ClearShape()
{
    fillPolygon->ClearPoints();
    MarkDirty();
}

void cPanel::Update(float step, float dt)
{
    cInterfaceObject::Update(step, dt);
}

void cPanel::Rebuild()
{
    float w = width, h = height;
    fillPolygon->ClearPoints();
    border->ClearPoints();
    // Two points enclose no area, so the panel stays a rectangle until there are three. The fill
    // not in use is emptied or sized to zero, so the two never show together.
    if (outline.GetCount() <= 2)
    {
        fillRectangle->SetSize(w, h);
        border->SetPoint(0, 0, 0, 0);
        border->SetPoint(1, w, 0, 0);
        border->SetPoint(2, w, h, 0);
        border->SetPoint(3, 0, h, 0);
    }
    else
    {
        fillRectangle->SetSize(0, 0);
        for (int i = 0; i < outline.GetCount(); i++)
        {
            fillPolygon->SetPoint(i, outline[i].x, outline[i].y, outline[i].z);
            border->SetPoint(i, outline[i].x, outline[i].y, outline[i].z);
        }
        // The polygon takes the top colour alone; the gradient belongs to the rectangle.
        fillPolygon->SetColor(fillTopColor);
    }
    fillPolygon->Build(); // an emptied polygon draws nothing
    fillRectangle->SetColors(fillTopColor, fillTopColor, fillBottomColor, fillBottomColor);
    fillRectangle->Build();

    border->ClearKeys();
    // The range tests rely on the enum's order. BORDER_SUNKEN_REVERSED (4) is not raised but is
    // reversed, so it is lit from (-1, -2, -2) with the flag set; flat or unknown styles get no
    // shading.
    if (borderStyle >= BORDER_RAISED && borderStyle <= BORDER_SUNKEN_REVERSED)
    {
        bool raised = borderStyle <= BORDER_RAISED_REVERSED;
        bool reversed = borderStyle == BORDER_RAISED_REVERSED || borderStyle == BORDER_SUNKEN_REVERSED;
        if (raised)
            border->ShadeByLight(kTilt, 1, 2, -2, reversed);
        else
            border->ShadeByLight(kTilt, -1, -2, -2, reversed);
    }
    border->SetColor(borderColor);
    border->SetColorKey(borderWidth, borderColor);
    border->SetClosed();
    border->Build();

    shadowRectangle->SetColors(shadowColor, shadowColor, shadowColor, shadowColor);
    if (shadowColor != 0)
        shadowRectangle->SetSize(w, h);
    else
        shadowRectangle->SetSize(0, 0);
    shadowRectangle->SetPosition(shadowOffset.x, shadowOffset.y, shadowOffset.z);
    shadowRectangle->Build();

    shadowBand->ClearPoints();
    shadowBand->ClearKeys();
    if (shadowWidth != 0 && shadowColor != 0)
    {
        // The offset goes into the points here, while the rectangle is moved by its position; both
        // end up in the same place.
        const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4; i++)
            shadowBand->SetPoint(i, corners[i][0] + shadowOffset.x, corners[i][1] + shadowOffset.y,
                                 shadowOffset.z);
        shadowBand->SetColor(shadowColor);
        // Same RGB with zero alpha, so 0x80102030 runs out to 0x00102030 and the edge fades
        // without changing hue.
        shadowBand->SetColorKey(shadowWidth, shadowColor & 0x00FFFFFF);
    }
    shadowBand->SetClosed();
    // Built even without points, so a shadow that was switched off does not keep its old band.
    shadowBand->Build();

    cInterfaceObject::Rebuild();
}
