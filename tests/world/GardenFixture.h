// A garden to simulate bees in: the flower tests' data folder and started level, with bug classes and a bug
// model written into it, seed boxes of kinds 2 and 5, a faucet, a compost bin and the funnel spawned apart
// from each other, flower spots and bees. The game's own frame drives it with a simulated clock: every
// frame is the world's fixed steps and transform, as the game runs them.
#pragma once

#include "BugData.h"
#include "FlowerFixture.h"

#include "core/cJobHandler.h"

#include <chrono>
#include <functional>
#include <thread>
#include <map>
#include <string>

class GardenTest : public FlowerTest
{
protected:
    std::map<std::string, std::string> Definitions() const override
    {
        std::map<std::string, std::string> definitions = FlowerTest::Definitions();
        definitions["g_seeds2"] = "sp \"ItemClass\" \"seed\"\r\nsp \"ItemLevel\" 2\r\n" + kBox;
        definitions["g_seeds5"] = "sp \"ItemClass\" \"seed\"\r\nsp \"ItemLevel\" 5\r\n" + kBox;
        definitions["g_faucet"] = "sp \"ItemClass\" \"faucet\"\r\n" + kBox;
        definitions["g_bin"] = "sp \"ItemClass\" \"bin\"\r\nsp \"ItemLevel\" 1\r\n" + kBox;
        definitions["g_funnel"] = "sp \"ItemClass\" \"funnel\"\r\n" + kBox;
        return definitions;
    }

    void SetUp() override
    {
        FlowerTest::SetUp();
        if (HasFailure()) return;
        WriteBugData(folder->Path() / "Data", BugClasses());
        seeds2 = Place("g_seeds2", cVector3(-100, 0, 0));
        seeds5 = Place("g_seeds5", cVector3(-100, 60, 0));
        faucet = Place("g_faucet", cVector3(100, 0, 0));
        bin = Place("g_bin", cVector3(100, 60, 0));
        funnel = Place("g_funnel", cVector3(0, 100, 0));
        Transform();
        Logged();
    }

    ceItem* Place(const char* name, const cVector3& where)
    {
        ceItem* item = Item(name);
        if (item) item->SetPosition(where);
        return item;
    }

    // a bee whose class is applied and whose home is where it starts
    ceBug* WorkerBee(const char* name, const cVector3& where, const char* bugClass = "bee")
    {
        ceBug* bee = Spawn<ceBug>(name, "BUG");
        if (!bee) return nullptr;
        bee->SetBugClass(bugClass, false);
        bee->SetPosition(where);
        bee->SetBasePosition(where);
        bee->targetPosition = where;
        return bee;
    }

    // a flower spot of kind 2 at a place, as a planted spot looks after its growth: waiting for water
    ceFlower* ThirstySpot(const char* name, const cVector3& where)
    {
        ceFlower* spot = Spawn<ceFlower>(name, "FLOWER");
        if (!spot) return nullptr;
        spot->SetPosition(where);
        spot->SetFlowerIndex(2, false);
        spot->state = ceFlower::Growing;
        spot->wateringsLeft = 2;
        spot->compostLeft = 0;
        spot->waterMidTimer = 0;
        spot->waterTimer = spot->waterTimerMax = 60;
        return spot;
    }

    void Transform() { world->UpdateTransform(cMatrix4(), true); }

    // every job posted so far has run on the job thread
    void DrainJobs()
    {
        for (int i = 0; i < 1000 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(game->GetJobHandler()->GetJobCount(), 0);
    }

    // one frame of the game of dt seconds
    void Frame(float dt = kFrame)
    {
        game->Tick(dt);
        clock += dt;
    }

    // frames until the condition holds or the simulated seconds have passed; whether it held
    bool RunUntil(const std::function<bool()>& done, float seconds)
    {
        float end = clock + seconds;
        while (clock < end)
        {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    void Run(float seconds)
    {
        float end = clock + seconds;
        while (clock < end)
            Frame();
    }

    static constexpr float kFrame = 0.05f; // five fixed steps
    float clock = 0;                       // simulated seconds
    ceItem* seeds2 = nullptr;
    ceItem* seeds5 = nullptr;
    ceItem* faucet = nullptr;
    ceItem* bin = nullptr;
    ceItem* funnel = nullptr;
};
