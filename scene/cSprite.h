// The engine's textured rectangle: one quad coloured by one ARGB colour and textured by a UV rectangle or by
// one frame of a square frame atlas. It stays marked for rebuilding, so every change shows at the next
// transform pass; it draws nothing itself and owns nothing beyond the model's geometry.
#pragma once

#include "render/cModel.h"

#include <cstdint>

class cSprite : public cModel
{
public:
    cSprite();

    void Build() override;

    void SetSize(float newWidth, float newHeight);
    void SetColor(uint32_t argb); // also the model's colour; an equal value changes nothing
    uint32_t GetColor() const { return color; }
    void SetUVRect(float left, float top, float right, float bottom);
    void SetFrame(int newFrame); // -1: the UV rectangle
    void SetFramesPerRow(int n) { framesPerRow = n; }
    void SetCornerAnchor(bool on) { cornerAnchor = on; }
    void SetEdgeOffsets(float left, float top, float right, float bottom);
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    int GetFrame() const { return frame; }
    int GetFramesPerRow() const { return framesPerRow; }
    bool IsCornerAnchored() const { return cornerAnchor; }

private:
    float width;
    float height;
    uint32_t color;
    int frame;
    int framesPerRow;  // cells per row and per column of the atlas
    bool cornerAnchor; // the origin at a corner instead of the centre
    float uvLeft, uvTop, uvRight, uvBottom;
    float edgeOffsets[4]; // left, top, right, bottom, as fractions of the width or height
};
