// The engine as far as script readers need it, made once in the start-up's order: console, job handler,
// interpreter, file system.
#pragma once

#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>

namespace fuzz
{

struct ScriptEngine
{
    ScriptEngine()
    {
        ScratchFolder();
        Console();
        jobs = new cJobHandler;
        jobs->Init();
        interpreter = new cInterpreter;
        fileSystem = new cFileSystem;
        if (!fileSystem->IsInitialized()) fileSystem->Init();
        // the job thread ends before the process's memory goes, as the program's shutdown ends it
        static cJobHandler* running = jobs;
        std::atexit([] { running->Shutdown(); });
    }
    cJobHandler* jobs;
    cInterpreter* interpreter;
    cFileSystem* fileSystem;
};

} // namespace fuzz
