// A ".vtx" texture file read into a texture, with and without its float channel planes.
#include "render/cTexture.h"
#include "tests/fuzz/RenderEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Render();
    fuzz::Put("Data/Textures/fuzz.vtx", data, size);
    {
        cTexture texture;
        texture.LoadVtx("fuzz", "fuzz", TEXTUREKIND_MIPMAPPED, size > 0 && (data[0] & 1));
    }
    return 0;
}
