// A world file as the game reads it: the game started headless as the program starts it, then the file run
// as the world script between the load's first and last steps, a second of the garden's frames, the world
// written back as a world file and that file loaded in turn, as the next start of a saved mission does.
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/entry.h"
#include "game/cGame.h"
#include "platform/win.h"
#include "render/cScreen.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/cGameWorld.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
struct Engine
{
    Engine()
    {
        fuzz::ScratchFolder();
        fuzz::Console();
        std::filesystem::path user =
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor";
        std::filesystem::create_directories(user);
        std::ofstream(user / "config.vsc", std::ios::binary) << "screensize 800 600\r\nfullscreen 0\r\n";
        std::filesystem::create_directories("Data/Worlds");
        gWindowProcedure = WindowProc;
        game = new cGame;
        game->Init();
        if (!game->IsInitialized()) std::abort();
        // whatever the start-up script loads on the job thread ends before the first input
        cJobHandler* jobs = game->GetJobHandler();
        while (jobs && jobs->GetJobCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        world = game->GetWorld();
        // the game ends as the program ends it, before the scratch folder goes
        std::atexit(
            []
            {
                Instance().game->Shutdown();
                delete Instance().game;
            });
    }
    static Engine& Instance()
    {
        static Engine engine;
        return engine;
    }
    void Load(const char* name)
    {
        game->BeginWorld();
        cInterpreter::Get()->RunFile(cString("Worlds/") + name, world);
        game->EndWorld();
        world->ApplyPostedChanges();
    }
    cGame* game;
    cGameWorld* world;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& engine = Engine::Instance();
    fuzz::Put("Data/Worlds/fuzz.vsc", data, size);
    engine.Load("fuzz");
    for (int frame = 0; frame < 100; frame++)
        engine.world->Update(0.01f, 0.01f);
    if (engine.game->SaveWorld("fuzzsaved")) engine.Load("fuzzsaved");
    return 0;
}
