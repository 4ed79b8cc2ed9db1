// The game started in a copy of the build's Data/, as the program starts in its folder, with the start
// script's world load done; the current level as the level loader leaves it.
#pragma once

#include "ToolRun.h"

#include "tests/world/WorldFixture.h"

#include "core/cJobHandler.h"
#include "gui/cFader.h"
#include "gui/cInterface.h"

#include <chrono>
#include <thread>

#include <unistd.h>

class SampleWorld : public WorldTest
{
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("ostra_sample_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        toolrun::CopyBuiltGame(folder);
        std::filesystem::current_path(folder); // the folder that holds Data/
        WorldTest::SetUp();
        WaitForLoads();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
    }

    // world loads and class loads run on the job thread: until they are done and the game plays again
    void WaitForLoads()
    {
        ASSERT_TRUE(RunFramesUntilPlaying());
        ASSERT_EQ(game->GetJobHandler()->GetJobCount(), 0);
        game->Tick(0.01f); // what the jobs left for this thread applied
        ASSERT_EQ(game->GetState(), game->GetRequestedState());
        // the white of the change faded out, the garden left where the load put it
        cInterface::Get()->GetMiddleFader()->FadeOut(0);
    }

    // the level loaded from its script as the new current level
    cLevel* CurrentLevel(const std::string& levelName)
    {
        cLevel* level = StartLevel(false);
        EXPECT_TRUE(level->Load(levelName.c_str())) << levelName;
        return level;
    }

    void ExpectQuiet()
    {
        for (const std::string& line : Logged())
            for (const char* word : {"not found", "Cannot", "Warning", "Error"})
                EXPECT_EQ(line.find(word), std::string::npos) << line;
    }

public:
    // for helpers outside the fixture
    void Settle() { WaitForLoads(); }
    void Quiet() { ExpectQuiet(); }

protected:
    std::filesystem::path old, folder;
};
