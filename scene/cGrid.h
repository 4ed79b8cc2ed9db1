// The square line grid of the editor: 2 x size + 1 lines in each direction, centred on the origin, with the
// centre lines and every highlightEvery-th line out from them highlighted. The owner writes the fields and
// raises the rebuild flag; the build leaves it set, so the grid follows its fields on every pass.
#pragma once

#include "render/cModel.h"

#include <cstdint>

class cGrid : public cModel
{
public:
    static constexpr int kMaxSize = 8191; // four runs of 2 x size + 1 vertices stay within 16-bit indices

    cGrid();

    void Build() override;

    float spacing;
    int size; // lines on each side of the centre line; negative counts as 0, beyond kMaxSize as kMaxSize
    uint32_t color;
    uint32_t highlightColor;
    int highlightEvery; // 0 or less highlights nothing
};
