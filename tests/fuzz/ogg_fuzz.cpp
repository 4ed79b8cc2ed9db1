// An effect's Ogg file decoded by the sound manager, as the first play of an effect does.
#include "core/cSoundManager.h"
#include "tests/fuzz/FuzzSupport.h"

// The decoding library loses the 8-byte list of stream serial numbers it was collecting when a file's headers
// are damaged; the pointer never leaves the library, so no caller can free it. The sound manager opens each
// damaged file once (it remembers the name), so the loss is bounded; it is not ours to report here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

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
