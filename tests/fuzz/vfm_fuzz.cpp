// A font's ".vfm" advance table read beside its glyph texture.
#include "render/cFont.h"
#include "tests/fuzz/RenderEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Render();
    fuzz::Put("Data/FontMetrics/fuzz.vfm", data, size);
    {
        cFont font;
        font.Load("fuzz");
    }
    return 0;
}
