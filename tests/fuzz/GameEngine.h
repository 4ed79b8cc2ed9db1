// The game started headless as the program starts it, once, for the targets that read what a mission reads:
// a configuration asking for a small window, the start-up script's own load awaited, and the game shut down
// as the program ends, before the scratch folder goes.
#pragma once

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

namespace fuzz
{
struct GameEngine
{
    GameEngine()
    {
        ScratchFolder();
        Console();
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
    static GameEngine& Instance()
    {
        static GameEngine engine;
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

} // namespace fuzz
