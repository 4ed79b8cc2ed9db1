// The simplest model: an axis-aligned quad in the local X/Y plane from the origin to (width, height), with
// one colour per corner and texture coordinates 0 to 1. The model's tint colour is not applied to it.
// Users set the size and colours and then build it themselves.
#pragma once

#include "render/cModel.h"

#include <cstdint>

class cRectangle : public cModel
{
public:
    cRectangle();

    void Build() override;
    void SetSize(float newWidth, float newHeight);
    void SetColors(uint32_t colour0, uint32_t colour1, uint32_t colour2, uint32_t colour3);
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    uint32_t GetCornerColor(int corner) const { return corner >= 0 && corner < 4 ? corners[corner] : 0; }

private:
    uint32_t corners[4]; // at the origin, (width, 0), (0, height), (width, height)
    float width;
    float height;
};
