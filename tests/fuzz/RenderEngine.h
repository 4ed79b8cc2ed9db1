// The engine as far as the texture and font readers need it, made once in the start-up's order: console,
// interpreter and file system, then the renderer with its headless device and resource manager.
#pragma once

#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "platform/win.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz
{

struct RenderEngine
{
    RenderEngine()
    {
        ScratchFolder();
        Console();
        gWindowProcedure = DefWindowProcW;
        interpreter = new cInterpreter;
        fileSystem = new cFileSystem;
        if (!fileSystem->IsInitialized()) fileSystem->Init();
        renderer = new cRenderer;
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
    }
    cInterpreter* interpreter;
    cFileSystem* fileSystem;
    cRenderer* renderer;
};

inline RenderEngine& Render()
{
    static RenderEngine engine;
    return engine;
}

} // namespace fuzz
