// A whole script file run by an interpreter with its system commands, in a scratch folder: the way
// configuration, start scripts and every saved file are read back.
#include "core/cConsole.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/cModule.h"
#include "tests/fuzz/FuzzSupport.h"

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

struct Engine
{
    Engine()
    {
        fuzz::ScratchFolder();
        fuzz::Console();
        // the start-up's order: console, job handler, interpreter, file system; the tree is put together last
        jobs = new cJobHandler;
        jobs->Init();
        interpreter = new cInterpreter;
        fileSystem = new cFileSystem;
        if (!fileSystem->IsInitialized()) fileSystem->Init();
        root = new Root;
        fileSystem->Attach(root);
        interpreter->Attach(root);
        interpreter->SetCurrentModule(root);
    }
    cJobHandler* jobs;
    cInterpreter* interpreter;
    cFileSystem* fileSystem;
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
