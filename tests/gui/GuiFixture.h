// What the GUI tests share: a working folder holding "Data", the console as the log sink, the interpreter
// and the file system, and a renderer on a 1024 x 768 full screen (a GUI space 1600 x 1200), made in the
// order of the engine's start-up. Widgets record their events through an EventLog.
#pragma once

#include "tests/render/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include "base/cMemoryPool.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "gui/cEventHandler.h"
#include "gui/cInterface.h"
#include "gui/cInterfaceObject.h"
#include "render/cRenderer.h"
#include "tools/common/TextureFile.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// every event as one line: "<widget> <code> <a> <b>", with " c=<widget>" when c is given
class EventLog : public cEventHandler
{
public:
    void OnEvent(cInterfaceObject* sender, int code, int widgetId, float a, float b,
                 cInterfaceObject* c) override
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
        renderer->InitDevice("Quillmoor", 1024, 768, windowed);
        if (!windowed)
        {
            ASSERT_EQ(renderer->GetVirtualWidth(), 1600);
        }
        Lines();
    }

    void TearDown() override
    {
        delete gui;
        gui = nullptr;
        renderer.reset();
        fileSystem.reset();
        interpreter.reset();
        folder.reset();
        RenderTest::TearDown();
    }

    // the GUI root as the application makes it: Init, then the mouse range of the screen
    void StartInterface()
    {
        gui = NEW cInterface;
        gui->Init();
        gui->SetMouseMax(renderer->GetScreenWidth(), renderer->GetScreenHeight());
    }

    // a texture file under Data/Textures whose every texel is the ARGB colour; the image fills the texture
    static void WriteTexture(const std::string& name, int32_t width, int32_t height, uint32_t colour)
    {
        tools::Picture picture;
        picture.width = picture.imageWidth = width;
        picture.height = picture.imageHeight = height;
        for (int32_t i = 0; i < width * height; i++)
            for (int shift : {16, 8, 0, 24}) // red, green, blue, alpha
                picture.rgba.push_back(uint8_t(colour >> shift));
        std::vector<uint8_t> bytes = tools::EncodeVtx(picture);
        std::filesystem::path path = std::filesystem::path("Data/Textures") / (name + ".vtx");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // a root widget that takes the mouse, with the log as its handler
    cInterfaceObject* AddRoot(const char* widgetName, float x, float y, float w, float h, EventLog* log,
                              int priority = 1000)
    {
        cInterfaceObject* widget = NEW cInterfaceObject;
        widget->SetRect(x, y, w, h);
        widget->SetMouseTransparent(false);
        widget->SetEventHandler(log);
        widget->SetKey(priority);
        gui->AddObject(widget, widgetName);
        gui->SortRoots();
        return widget;
    }

    std::vector<std::string> RootNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < gui->GetBodyCount(); i++)
            names.push_back(gui->GetBody(i)->GetName().CStr());
        return names;
    }

    void Run(const std::string& line) { cInterpreter::Get()->Execute(gui, line.c_str()); }

    bool windowed = false; // a real backend's test chooses a window before SetUp
    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cFileSystem> fileSystem;
    std::unique_ptr<cRenderer> renderer;
    cInterface* gui = nullptr;
};
