// An animation file played on a small skeleton. The first byte chooses the form as for models: 'B' the rest
// is a binary ".van" animation; anything else a text ".vant" one, compiled and then read again from its
// binary. OSTRA_FUZZ_EXPORT receives the compiled binary.
#include "scene/cAnimatedObject.h"
#include "scene/cBone.h"
#include "tests/fuzz/RenderEngine.h"

#include <cstdlib>
#include <filesystem>

namespace
{
const char* const kSkeleton = "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE Tip\r\n*PARENT Root\r\n"
                              "*NEUTRALPOS 0 0 5\r\n*BONE Leaf\r\n*PARENT Tip\r\n*NEUTRALROT 0 90 0\r\n";

cAnimatedObject* Skeleton()
{
    static cAnimatedObject* object = []
    {
        fuzz::Render();
        fuzz::Put("Data/Models/skeleton.v3dt", kSkeleton);
        auto* made = new cAnimatedObject;
        made->LoadModel(1.0f, 0xFFFFFFFF, "skeleton");
        return made;
    }();
    return object;
}

void Play(cAnimatedObject* object)
{
    object->LoadAnimation(0, true, 1.5f, "fuzz");
    object->Update(0.5f, 0.5f); // evaluate the tracks once past their keys
    object->Update(10.0f, 10.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cAnimatedObject* object = Skeleton();
    if (size == 0) return 0;
    bool binary = data[0] == 'B';
    fuzz::Remove("Data/Models/fuzz.vant");
    fuzz::Remove("Data/Models/fuzz.van");
    fuzz::Put(binary ? "Data/Models/fuzz.van" : "Data/Models/fuzz.vant", data + 1, size - 1);
    Play(object);
    if (!binary && std::filesystem::exists("Data/Models/fuzz.van"))
    {
        fuzz::Export("Data/Models/fuzz.van");
        Play(object);
    }
    return 0;
}
