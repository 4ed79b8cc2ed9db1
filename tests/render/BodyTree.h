// What the scene-node tests share: the console and the interpreter as start-up builds them, a model that
// counts its pass calls and destructions, and a body that takes itself out of its parent when deleted.
#pragma once

#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "platform/win.h"
#include "render/cBody.h"
#include "render/cModel.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/SavedScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CountingModel : public cModel
{
public:
    explicit CountingModel(int* deaths = nullptr) : deaths(deaths) {}
    ~CountingModel() override
    {
        if (deaths) (*deaths)++;
    }
    void Build() override
    {
        builds++;
        cModel::Build();
    }
    void Animate(float dt) override
    {
        animated += dt;
        animations++;
        cModel::Animate(dt);
    }
    void UpdateTransform(const cMatrix4& parent, bool mark) override
    {
        transforms++;
        cModel::UpdateTransform(parent, mark);
    }

    int* deaths;
    int builds = 0;
    int animations = 0;
    int transforms = 0;
    float animated = 0;
};

class SceneNode : public cBody
{
public:
    SceneNode(const char* bodyName, cModule* parentModule = nullptr, int* deaths = nullptr) : deaths(deaths)
    {
        cSearchable::SetName(bodyName);
        if (parentModule) Attach(parentModule);
    }
    ~SceneNode() override
    {
        if (deaths) (*deaths)++;
    }
    // the owner takes a body out of its parent before deleting it
    static void Destroy(cBody* body)
    {
        if (body->GetParent()) body->GetParent()->RemoveChild(body);
        delete body;
    }

    int* deaths;
};

class BodyTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetConsoleEchoed(false);
        console.Init();
        SetLogSink(&console);
        interpreter = new cInterpreter;
        world = new SceneNode("World");
        interpreter->Attach(world);
        Lines();
    }
    void TearDown() override
    {
        world->RemoveChild(interpreter);
        delete interpreter;
        delete world;
        SetLogSink(nullptr);
        console.Shutdown();
    }

    // every line logged since the last call, oldest first
    std::vector<std::string> Lines() { return TakeLoggedLines(console); }

    // runs a saved text line by line with the module as the current one, as a script run for it does
    void RunSaved(cModule* module, const std::string& text) { ::RunSaved(interpreter, module, text); }

    cConsole console;
    cInterpreter* interpreter = nullptr;
    SceneNode* world = nullptr; // the interpreter's root, deleted with its subtree
};
