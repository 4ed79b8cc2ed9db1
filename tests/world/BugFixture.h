// What the bug tests share: a data folder of their own with the bug data, written before the game starts;
// a started level; the loaded world; bugs spawned as the world spawns them, their classes run at once or on
// the job thread and taken over by the next frame.
#pragma once

#include "BugData.h"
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
    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>("ostra_bugs_");
        WriteBugData(folder->Path() / "Data", BugClasses());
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
