// What the bug tests share: a data folder of their own with bug class scripts and a small bug model (a root,
// a "grab" node and a mesh with a "Wing" slot, an animation of one second), written before the game starts;
// a started level; the loaded world; bugs spawned as the world spawns them, their classes run at once or on
// the job thread and taken over by the next frame.
#pragma once

#include "WorldFixture.h"

#include "core/cJobHandler.h"
#include "scene/cAnimatedObject.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceBug.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

class BugTest : public WorldTest
{
protected:
    // class scripts by name; tests may add theirs before the fixture's set-up
    virtual std::map<std::string, std::string> Classes() const
    {
        const std::string flier = "sp \"Mass\" 1\r\nsp \"CanFly\" 1\r\nsp \"Speed\" 20\r\nsp \"Radius\" 2\r\n"
                                  "sp \"WaveAmplitude\" 1\r\nsp \"Model\" \"bugs/bee\"\r\n"
                                  "sp \"AnimWalk\" \"bugs/bee_fly\"\r\nsp \"AnimIdle\" \"bugs/bee_fly\"\r\n"
                                  "sp \"AnimTalk\" \"bugs/bee_fly\"\r\nsp \"AnimGrab\" \"bugs/bee_fly\"\r\n"
                                  "sp \"AnimGrabHeavy\" \"bugs/bee_fly\"\r\n";
        return {
            {"bee", flier + "sp \"MaxHealth\" 3\r\n"},
            {"bee_strong", flier + "sp \"MaxHealth\" 5\r\n"},
            {"bee_smart", flier + "sp \"MaxHealth\" 4\r\nsp \"NameText\" \"BUG_SMART\"\r\n"},
            {"caterpillar", "sp \"Mass\" 1\r\nsp \"Speed\" 5\r\nsp \"Radius\" 3\r\nsp \"MaxHealth\" 2\r\n"
                            "sp \"Model\" \"bugs/bee\"\r\n"},
        };
    }

    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_bugs_",
            std::initializer_list<const char*>{"Data/Scripts/Bugs", "Data/Models/bugs", "Data/Models/Props"});
        for (const auto& [name, script] : Classes())
            std::ofstream(folder->Path() / "Data/Scripts/Bugs" / (name + ".vsc"), std::ios::binary) << script;
        std::ofstream(folder->Path() / "Data/Models/bugs/bee.v3dt", std::ios::binary)
            << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE grab\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 2\r\n"
               "*MESH Body\r\n*PARENT Root\r\n*VERTICES 4\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n*NORMALS\r\n"
               "0 0 1\r\n*INDICES 2\r\n0 1 2\r\n2 1 3\r\n*CLUSTER body\r\n0\r\n*CLUSTER Wing\r\n1\r\n";
        std::ofstream(folder->Path() / "Data/Models/bugs/bee_fly.vant", std::ios::binary)
            << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 1 0 0\r\n*BONE grab\r\n*LOCALPOS 0 0 0 2\r\n"
               "*LOCALPOS 15 0 0 2\r\n*MESH Body\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 0 0 0\r\n";
        for (const char* prop : {"can_small", "can_big", "compost_bag_carry"})
        {
            std::ofstream(folder->Path() / "Data/Models/Props" / (std::string(prop) + ".v3dt"),
                          std::ios::binary)
                << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE water_pos\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 "
                   "1\r\n";
            std::ofstream(folder->Path() / "Data/Models/Props" / (std::string(prop) + ".vant"),
                          std::ios::binary)
                << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 0 0 0\r\n*BONE water_pos\r\n"
                   "*LOCALPOS 0 0 0 1\r\n*LOCALPOS 15 0 0 1\r\n";
        }
        WorldTest::SetUp();
        if (HasFailure()) return;
        level = StartLevel(true);
        Load();
        Logged();
    }

    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }

    // a bug as the world spawns it, with its class applied at once
    ceBug* Bug(const char* name, const char* bugClass = "bee")
    {
        ceBug* bug = Spawn<ceBug>(name, "BUG");
        if (bug && bugClass) bug->SetBugClass(bugClass, false);
        return bug;
    }

    // every job posted so far has run on the job thread
    void DrainJobs()
    {
        for (int i = 0; i < 1000 && game->GetJobHandler()->GetJobCount() > 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(game->GetJobHandler()->GetJobCount(), 0);
    }

    // n frames of the world, each of dt seconds: its fixed steps, the first with the frame time
    void Frames(int n, float dt = 0.01f)
    {
        for (int i = 0; i < n; i++)
            world->Update(dt, dt);
    }

    std::unique_ptr<ScratchFolder> folder;
    cLevel* level = nullptr;
};
