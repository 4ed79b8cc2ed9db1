// The back buffer as the GUI's GL tests compare it: RGB values (no alpha) row by row, looked up by a point
// of the GUI space.
#pragma once

#include "render/cRenderer.h"
#include "tests/support/BackBuffer.h"

#include <cstdint>
#include <vector>

struct BackBuffer
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    bool Read()
    {
        UINT w = 0, h = 0;
        IDirect3DDevice9* device = cRenderer::GetDevice();
        pixels = device ? ReadBackBuffer(device, w, h) : std::vector<D3DCOLOR>();
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFF;
        width = int(w);
        height = int(h);
        return !pixels.empty();
    }

    // the colour at a point of the GUI space (1200 units high, virtualWidth wide)
    uint32_t At(float guiX, float guiY, int virtualWidth) const
    {
        int x = int(guiX * float(width) / float(virtualWidth));
        int y = int(guiY * float(height) / 1200.0f);
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[size_t(y) * width + x];
    }
};
