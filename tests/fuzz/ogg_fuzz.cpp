// An effect's Ogg file decoded by the sound manager, as the first play of an effect does.
#include "core/cSoundManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ScratchFolder();
    fuzz::Console();
    fuzz::Put("Data/Audio/sfx/fuzz.ogg", data, size);
    {
        cSoundManager sound; // a fresh cache each time
        sound.GetSoundData("sfx/fuzz");
    }
    return 0;
}
