// The GUI's box: a fill with a vertical colour gradient (or a polygon when the owner gives three or more
// outline points), a border band that can be shaded like a bevel, and an optional soft drop shadow. It
// lays itself out from its fields whenever it is dirty.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cLine;
class cRectangle;
class cShape;

enum BorderStyle
{
    BORDER_FLAT = 0,
    BORDER_RAISED = 1, // lit from (1, 2, -2)
    BORDER_RAISED_REVERSED = 2,
    BORDER_SUNKEN = 3, // lit from (-1, -2, -2)
    BORDER_SUNKEN_REVERSED = 4,
};

class cPanel : public cInterfaceObject
{
public:
    cPanel();
    ~cPanel() override;

    using cInterfaceObject::SetStyle;
    void SetStyle(uint32_t fillTop, uint32_t fillBottom, int newBorderStyle, uint32_t newBorderColor,
                  float newBorderWidth);
    void SetPoint(int i, float px, float py, float pz); // outline point i; the outline grows with zero points
    void ClearShape();                                  // the fill polygon refills at the next layout
    void Update(float step, float dt) override;
    void Rebuild() override;

    int GetOutlineCount() const { return outline.GetCount(); }
    cShape* GetFillPolygon() const { return fillPolygon; }
    cRectangle* GetFillRectangle() const { return fillRectangle; }
    cLine* GetBorder() const { return border; }
    cRectangle* GetShadowRectangle() const { return shadowRectangle; }
    cLine* GetShadowBand() const { return shadowBand; }

    // owners may also write these and mark the panel dirty
    uint32_t fillTopColor;
    uint32_t fillBottomColor;
    int borderStyle;
    uint32_t borderColor;
    float borderWidth;
    uint32_t shadowColor; // 0: no shadow
    float shadowWidth;
    cVector3 shadowOffset;

private:
    cShape* fillPolygon;         // in the model list
    cRectangle* fillRectangle;   // in the model list
    cLine* border;               // in the model list
    cRectangle* shadowRectangle; // in the model list
    cLine* shadowBand;           // in the model list
    cArray<cVector3> outline;
};
