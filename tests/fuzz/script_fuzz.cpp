// A whole script file run by an interpreter with its system commands, in a scratch folder: the way
// configuration, start scripts and every saved file are read back.
#include "core/cModule.h"
#include "tests/fuzz/ScriptEngine.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    fuzz::Put("Data/fuzz.vsc", data, size);
    engine.interpreter->SetCurrentModule(engine.root);
    engine.interpreter->RunFile("fuzz", engine.root);
    return 0;
}
