// A fixture with the interpreter as the engine's start-up leaves it: a console of its own as the log sink,
// the interpreter made and told its "Game" root, the file system made after it, and both attached to the root
// only at the end, as the start-up does once its scripts have run. No line has run yet, so the first one
// makes the root current. It makes no folders; fixtures that read files choose the working folder first.
#pragma once

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cModule.h"
#include "tests/support/ConsoleLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class InterpreterFixture : public ::testing::Test
{
protected:
    class Root : public cModule
    {
    public:
        Root()
        {
            type = "GAME";
            SetName("Game");
        }
    };

    void SetUp() override
    {
        console.Init();
        SetLogSink(&console);
        root = NEW Root();
        interpreter = NEW cInterpreter();
        interpreter->SetRoot(root);
        fileSystem = NEW cFileSystem();
        fileSystem->Attach(root);
        interpreter->Attach(root);
        console.Clear();
    }
    void TearDown() override
    {
        root->RemoveChild(interpreter);
        root->RemoveChild(fileSystem);
        delete interpreter;
        delete fileSystem;
        delete root;
        SetLogSink(nullptr);
        console.Shutdown();
    }

    // every line logged since the last call, oldest first
    std::vector<std::string> Logged() { return TakeLoggedLines(console); }

    cConsole console;
    cModule* root = nullptr;
    cFileSystem* fileSystem = nullptr;
    cInterpreter* interpreter = nullptr;
};
