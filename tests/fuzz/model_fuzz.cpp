// A model file through the loader. The first byte chooses the form: 'B' the rest is a binary ".v3d" model;
// anything else, the rest is a text ".v3dt" model, compiled into its binary (the text deleted) and then
// loaded again from that binary, as a second start of the game does. OSTRA_FUZZ_EXPORT names a file that
// receives the compiled binary, which makes binary seeds from text ones.
#include "scene/cAnimatedObject.h"
#include "tests/fuzz/RenderEngine.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Render();
    if (size == 0) return 0;
    bool binary = data[0] == 'B';
    fuzz::Remove("Data/Models/fuzz.v3dt");
    fuzz::Remove("Data/Models/fuzz.v3d");
    fuzz::Put(binary ? "Data/Models/fuzz.v3d" : "Data/Models/fuzz.v3dt", data + 1, size - 1);
    {
        cAnimatedObject object;
        object.LoadModel(1.0f, 0xFFFFFFFF, "fuzz");
    }
    if (!binary && std::filesystem::exists("Data/Models/fuzz.v3d"))
    {
        fuzz::Export("Data/Models/fuzz.v3d");
        cAnimatedObject again;
        again.LoadModel(1.0f, 0xFFFFFFFF, "fuzz");
    }
    return 0;
}
