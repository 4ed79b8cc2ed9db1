// The language file "Scripts/lang7.vln" and its character script, loaded as the start-up loads them, then
// a text looked up and a character code read. An input is the character script, a line "--vln--" and the
// .vln bytes; without that line it is the .vln alone and the character script is empty.
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cTextData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cInterpreter* interpreter = []
    {
        fuzz::ScratchFolder();
        fuzz::Console();
        auto* made = new cInterpreter;
        auto* fileSystem = new cFileSystem;
        if (!fileSystem->IsInitialized()) fileSystem->Init();
        return made;
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view marker = "--vln--\n";
    size_t at = input.find(marker);
    std::string_view chars = at == std::string_view::npos ? std::string_view() : input.substr(0, at);
    std::string_view texts = at == std::string_view::npos ? input : input.substr(at + marker.size());
    fuzz::Put("Data/Scripts/lang7_chars.vsc", std::string(chars));
    fuzz::Put("Data/Scripts/lang7.vln", std::string(texts));
    interpreter->LoadLanguage();
    volatile int length = GetText("LEVEL_1").GetLength();
    volatile int code = interpreter->GetChar(0x41);
    (void)length;
    (void)code;
    return 0;
}
