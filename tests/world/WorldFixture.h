// What the world tests share: the game started as the program starts it (headless, with a configuration
// that asks for the screen size under test), its world, and loading a world from script lines in the
// loader's order. Bodies made here are the test's own probes, attached to the world like spawned entities.
#pragma once

#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/cWorker.h"
#include "core/entry.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "gui/cInterface.h"
#include "platform/time.h"
#include "platform/win.h"
#include "render/cBody.h"
#include "render/cLayer.h"
#include "render/cScreen.h"
#include "screens/cGameInterface.h"
#include "tests/support/ConsoleLines.h"
#include "world/cBodyWatcher.h"
#include "world/cGameWorld.h"
#include "world/ceCamera.h"
#include "world/ceMouseRayCast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

// records every update it gets, and every body the world tells it about before deleting it
class ProbeBody : public cBody, public cBodyWatcher
{
public:
    explicit ProbeBody(const char* probeName) : cBodyWatcher(this) { cSearchable::SetName(probeName); }
    void Update(float step, float dt) override
    {
        steps.push_back(step);
        dts.push_back(dt);
        cBody::Update(step, dt);
    }
    void ForgetBody(cBody* body) override
    {
        if (forgotten) forgotten->push_back(body->GetName().CStr());
    }

    std::vector<float> steps;
    std::vector<float> dts;
    std::vector<std::string>* forgotten = nullptr; // outlives the probe
};

// runs the world's clear on the job thread, as a world load does
class ClearJob : public cWorker
{
public:
    explicit ClearJob(cGameWorld* world) : world(world) {}
    void DoJob(cJob* job) override
    {
        (void)job;
        world->Clear();
        done = true;
    }
    cGameWorld* world;
    std::atomic<bool> done{false};
};

class WorldTest : public ::testing::Test
{
protected:
    virtual void BeforeStart() {} // the user folder and the data as the start-up is to find them

    // a virtual width of 1920; the narrow screens' fixture asks for 1024 x 768, a virtual width of 1600
    virtual int ScreenWidth() const { return 1920; }
    virtual int ScreenHeight() const { return 1200; }

    void SetUp() override
    {
        config = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor" / "config.vsc";
        std::filesystem::create_directories(config.parent_path());
        {
            std::ofstream file(config, std::ios::binary);
            // a width of 0 is the configuration that names no screen size
            if (ScreenWidth() > 0) file << "screensize " << ScreenWidth() << " " << ScreenHeight() << "\r\n";
            file << "fullscreen 0\r\n";
        }
        BeforeStart();
        platform::SetConsoleEchoed(false);
        platform::SetDesktopSize(4096, 2560); // the window of every size under test fits in it
        gWindowProcedure = WindowProc;
        game = new cGame;
        game->Init();
        ASSERT_TRUE(game->IsInitialized());
        world = game->GetWorld();
        ASSERT_NE(world, nullptr);
        startLines = Logged();
        AwaitStartUpLoad();
        game->SetProfile("profile1"); // as the menus do when a player is chosen
        Logged();
    }

    // the start-up script may load a world on the job thread; until that load has ended and the game plays
    // the main loop runs frames that leave the world alone, and so does the fixture
    void AwaitStartUpLoad()
    {
        if (game->GetJobHandler()->GetJobCount() == 0) return;
        ASSERT_TRUE(RunFramesUntilPlaying()) << "the start-up load did not end";
        world->ApplyPostedChanges();
    }

    void TearDown() override
    {
        game->Shutdown();
        delete game;
        platform::SetDesktopSize(1920, 1080);
        std::filesystem::remove(config);
    }

    // the loader's order, with the world script given as lines, on this thread; the game plays after it
    void Load(std::initializer_list<const char*> script = {})
    {
        game->BeginWorld();
        for (const char* line : script)
            world->Execute(line);
        game->EndWorld();
        game->SetState(cGame::kStatePlaying);
        game->CompleteStateChange();
    }

    // a level as its loader leaves it, started or not
    cLevel* StartLevel(bool started)
    {
        cLevel* level = new cLevel;
        level->SetStarted(started);
        game->SetLevel(level);
        return level;
    }

    // the frames the program goes on running while the job thread loads, until the game plays again and the
    // job queue is empty; frames run only while a state change is under way, so other jobs (bug classes) run
    // with the world left alone
    bool RunFramesUntilPlaying()
    {
        auto start = std::chrono::steady_clock::now();
        while ((game->GetState() != cGame::kStatePlaying ||
                game->GetRequestedState() != cGame::kStatePlaying ||
                game->GetJobHandler()->GetJobCount() > 0) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        {
            bool changing = game->GetState() != game->GetRequestedState();
            if (changing) game->Frame();
            // the job thread takes its turn between frames; a test clock moves on by a frame's time, so that
            // the fades take as few frames as they would at twenty frames a second
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (changing && platform::HasTestClock()) platform::AdvanceTestClock(50);
        }
        return game->GetState() == cGame::kStatePlaying;
    }

    ProbeBody* AttachProbe(const char* probeName)
    {
        ProbeBody* probe = new ProbeBody(probeName);
        probe->Attach(world);
        return probe;
    }

    template <class T> T* Spawn(const char* entityName, const char* className)
    {
        return dynamic_cast<T*>(world->SpawnEntity(entityName, className));
    }

    // the mouse over a pixel of the 1920 x 1200 screen, as the window procedure reports it
    void MouseAt(int x, int y) { cInterface::Get()->SetMousePixel(x, y); }

    std::vector<std::string> Logged() { return TakeLoggedLines(*game->GetConsole()); }

    std::filesystem::path config;
    std::vector<std::string> startLines; // what the start-up logged
    cGame* game = nullptr;
    cGameWorld* world = nullptr;
};

// the camera at the origin looking along +z and the mouse at the screen's centre: the pick ray runs along z,
// from z 10 to z 1000
class RayAlongZTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        Load();
        // the camera starts above the garden; without a level the world leaves it still where it is put
        world->GetCamera()->SetCameraPosition(cVector3(), true);
        MouseAt(960, 600);
    }
    template <class T> T* Place(const char* entityName, const char* className, float z)
    {
        T* body = Spawn<T>(entityName, className);
        body->SetPosition(cVector3(0, 0, z));
        body->SetRadius(5);
        return body;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            world->Update(0.01f, 0.01f);
    }
};
