// A polyline turned into a flat ribbon: at every point a column of vertices across the line, one per width
// key with its own colour, neighbouring columns joined by quads and corners mitred so that each band keeps
// its width. Point colours multiply the key colours; ShadeByLight makes them grey levels of a light. The
// setters do not rebuild: the caller builds when it is done.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>

uint32_t MultiplyColor(uint32_t a, uint32_t b); // per channel (a x b) >> 8

class cLine : public cModel
{
public:
    struct Key
    {
        float width;
        uint32_t color;
    };

    cLine();
    ~cLine() override;

    void Build() override;

    void SetColor(uint32_t argb) { color = argb; }
    void SetPoint(int i, float px, float py, float pz); // its colour back to white
    void ClearPoints() { points.SetCount(0); }
    void SetPointColor(int i, uint32_t argb);
    void ClearKeys();
    void SetColorKey(float width, uint32_t argb); // key 0 of the right-hand side
    void SetClosed() { closed = true; }
    void SetFlatShaded() { flatShaded = true; }
    void ShadeByLight(float bias, float lightX, float lightY, float lightZ, bool flip);
    int GetPointCount() const { return points.GetCount(); }
    uint32_t GetPointColor(int i) const { return i >= 0 && i < pointColors.GetCount() ? pointColors[i] : 0; }

    uint32_t color; // of the vertex on the line itself
    bool closed;
    bool flatShaded;

private:
    cArray<Key> rightKeys; // from the line outwards
    cArray<Key> leftKeys;  // from the line outwards
    cArray<cVector3> points;
    cArray<uint32_t> pointColors;
};
