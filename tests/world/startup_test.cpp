// The world as the start-up script leaves it: a world loaded on the job thread has been built whole before
// anything on the main thread touches it.
#include "WorldFixture.h"

#include "tests/support/ScratchFolder.h"
#include "world/ceAnimated.h"
#include "world/ceBug.h"

#include <memory>

class StartUpTest : public WorldTest
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_startup_", std::initializer_list<const char*>{"Data/Scripts", "Data/Worlds"});
        std::ofstream(folder->Path() / "Data/Scripts/init.vsc", std::ios::binary) << "LoadWorld start\r\n";
        // long enough that the job thread is still at it when the game's start returns
        std::ofstream world(folder->Path() / "Data/Worlds/start.vsc", std::ios::binary);
        for (int i = 0; i < 400; i++)
            world << "SpawnEntity \"Stone\" STATIC\r\n";
        world << "SpawnEntity \"Last\" STATIC\r\n";
        world.close();
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(StartUpTest, TheStartUpWorldIsWholeBeforeTheMainThreadGoesOn)
{
    EXPECT_EQ(game->GetJobHandler()->GetJobCount(), 0);
    EXPECT_EQ(game->GetState(), cGame::kStatePlaying);
    EXPECT_NE(world->FindEntity("Last"), nullptr);

    // a load of the main thread and a bug with its carried props, as the input tests make them
    Load();
    ceBug* bug = Spawn<ceBug>("Ant", "BUG");
    ASSERT_NE(bug, nullptr);
    for (int i = 0; i < 3; i++)
        world->Update(0.01f, 0.01f);
    EXPECT_EQ(world->FindEntity("Last"), nullptr);
    EXPECT_EQ(static_cast<cBody*>(bug->GetSmallCan()), world->FindEntity("can_small"));
    EXPECT_EQ(static_cast<cBody*>(bug->GetCompostBag()), world->FindEntity("compost_bag"));
}
