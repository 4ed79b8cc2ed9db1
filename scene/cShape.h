// A flat polygon filled with one colour, cut into triangles by ear clipping on its corner points (x and y;
// z is ignored). Setting points or the colour does not rebuild: the caller builds when it is done.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>

class cShape : public cModel
{
public:
    cShape();
    ~cShape() override;

    void Build() override;

    void SetColor(uint32_t argb) { color = argb; }
    uint32_t GetColor() const { return color; }
    void SetPoint(int i, float px, float py, float pz); // grows the list with zero points up to i
    void ClearPoints() { points.SetCount(0); }
    int GetPointCount() const { return points.GetCount(); }

    // ear clipping of n corners (x and y) into 3 × (n - 2) indices; work is emptied before and after
    static void Triangulate(const cVector3* corners, int n, cArray<int>& work, uint16_t* indices);

private:
    uint32_t color;
    cArray<cVector3> points;
    cArray<int> workList; // corners still to be clipped; empty outside Build
};
