// An image file of any format the decoder reads, loaded into a texture by the image path.
#include "render/cTexture.h"
#include "tests/fuzz/RenderEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Render();
    fuzz::Put("Data/Textures/fuzz.png", data, size);
    {
        cTexture texture;
        texture.LoadImage("Data/Textures/fuzz.png", "fuzz");
    }
    return 0;
}
