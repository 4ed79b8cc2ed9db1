// What the GUI tests share: a working folder holding "Data", the console as the log sink, the interpreter
// and the file system, and a renderer on a 1024 x 768 full screen (a GUI space 1600 x 1200), made in the order of
// the engine's start-up. Widgets record their events through an EventLog.
#pragma once

#include "tests/render/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "gui/cEventHandler.h"
#include "gui/cInterfaceObject.h"
#include "render/cRenderer.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// every event as one line: "<widget> <code> <a> <b>", with " c=<widget>" when c is given
class EventLog : public cEventHandler
{
public:
    void OnEvent(cInterfaceObject* sender, int code, int widgetId, float a, float b, cInterfaceObject* c) override
    {
        std::ostringstream line;
        line << sender->GetName().CStr() << " " << code << " " << a << " " << b;
        if (c) line << " c=" << c->GetName().CStr();
        lines.push_back(line.str());
        lastId = widgetId;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
    int lastId = 0;
};

class GuiTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        folder = std::make_unique<ScratchFolder>("gui_", std::initializer_list<const char*>{"Data"});
        interpreter = std::make_unique<cInterpreter>();
        fileSystem = std::make_unique<cFileSystem>();
        fileSystem->Init();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 1024, 768, false);
        ASSERT_EQ(renderer->GetVirtualWidth(), 1600);
        Lines();
    }

    void TearDown() override
    {
        renderer.reset();
        fileSystem.reset();
        interpreter.reset();
        folder.reset();
        RenderTest::TearDown();
    }

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cFileSystem> fileSystem;
    std::unique_ptr<cRenderer> renderer;
};
