// A small module tree with the console and the interpreter, built in the engine's start-up order, for the
// tests of modules, properties, command lines, the interpreter and the save format.
#pragma once

#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cModule.h"
#include "core/cProperty.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// a module of a given type, with a handful of properties of its own that count their hook calls
class TestModule : public cModule
{
public:
    TestModule(const char* moduleName, const char* moduleType, cModule* parentModule = nullptr)
    {
        cSearchable::SetName(moduleName);
        type = moduleType;
        if (parentModule) Attach(parentModule);
    }
    ~TestModule() override
    {
        if (GetParent()) GetParent()->RemoveChild(this);
    }

    void UpdateProperty(cProperty* property) override
    {
        updates++;
        if (property->GetId() == 100)
            property->SetValue(live, 0);
        else if (property->GetId() < 100)
            cModule::UpdateProperty(property);
    }
    void CommitProperty(cProperty* property) override
    {
        commits++;
        if (property->GetId() == 100)
            live = property->GetValue(0);
        else if (property->GetId() < 100)
            cModule::CommitProperty(property);
    }
    void OnCommand(cCommand* command) override
    {
        received.push_back(command->GetId());
        for (int i = 0; i < command->GetArgumentCount(); i++)
            texts.push_back(command->GetArgument(i)->GetString().CStr());
    }
    void SetType(const char* value) { type = value; }

    int updates = 0;
    int commits = 0;
    float live = 0;
    std::vector<int> received;
    std::vector<std::string> texts;
};

// every formatted console line, as the editor link would receive them
inline std::vector<std::string>& CapturedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CaptureLine(const char* line, int length)
{
    CapturedLines().push_back(std::string(line, static_cast<size_t>(length)));
}

class ScriptTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetConsoleEchoed(false);
        console.Init();
        console.SetEditorOutput(CaptureLine);
        SetLogSink(&console);
        root = new TestModule("Game", "GAME");
        interpreter = new cInterpreter;
        interpreter->SetRoot(root);
        renderer = new TestModule("Renderer", "RENDERER", root);
        screen = new TestModule("Screen", "SCREEN", renderer);
        interpreter->Attach(root); // the start-up attaches it last
        CapturedLines().clear();
    }
    void TearDown() override
    {
        delete screen;
        delete renderer;
        root->RemoveChild(interpreter);
        delete interpreter;
        delete root;
        SetLogSink(nullptr);
        CapturedLines().clear();
    }

    // lines logged since the last call
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines = CapturedLines();
        CapturedLines().clear();
        return lines;
    }
    std::vector<std::string> Run(const char* line, cModule* module = nullptr)
    {
        Lines();
        interpreter->Execute(module, line);
        return Lines();
    }

    cConsole console;
    TestModule* root = nullptr;
    cInterpreter* interpreter = nullptr;
    TestModule* renderer = nullptr;
    TestModule* screen = nullptr;
};

typedef std::vector<std::string> Texts;
