// A whole script file run by an interpreter with its system commands, in a scratch folder: the way
// configuration, start scripts and every saved file are read back.
#include "core/cModule.h"
#include "tests/fuzz/ScriptEngine.h"

#include <cctype>

namespace
{
class Root : public cModule
{
public:
    Root()
    {
        type = "GAME";
        SetName("Game");
    }
};

struct Engine : fuzz::ScriptEngine
{
    Engine()
    {
        // the tree is put together last
        root = new Root;
        fileSystem->Attach(root);
        interpreter->Attach(root);
        interpreter->SetCurrentModule(root);
    }
    cModule* root;
};

// how often the input names "run" in any case ("runifexists" too): a file that runs itself twice or more
// starts up to the interpreter's limit of files under one run, each with all its lines, which is seconds of
// bounded work under the sanitizers that the fuzzer's timeout would take for a hang
int Runs(const uint8_t* data, size_t size)
{
    int runs = 0;
    for (size_t i = 0; i + 3 <= size; i++)
        if (std::tolower(data[i]) == 'r' && std::tolower(data[i + 1]) == 'u' &&
            std::tolower(data[i + 2]) == 'n')
            runs++;
    return runs;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // one run of itself still reaches the deepest nesting of files
    if (Runs(data, size) > 1) return 0;
    static Engine engine;
    fuzz::Put("Data/fuzz.vsc", data, size);
    engine.interpreter->SetCurrentModule(engine.root);
    engine.interpreter->RunFile("fuzz", engine.root);
    return 0;
}
