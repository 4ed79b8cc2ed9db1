// The game around its world: loading a world file on the job thread, the playing frame, saving the world
// and reading it back; the level's and the profile's parts the world uses.
#include "tests/world/WorldFixture.h"

#include "core/cJobHandler.h"
#include "game/cProfile.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceCamera.h"
#include "world/ceFlower.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

// Drives the game against a small world file in a temporary data folder and checks what arrives in
// the world, the level or the profile. SetUp writes the file before the base fixture's SetUp runs,
// so the tests can load it by name. One test posts its load and runs frames until the game plays
// again, another calls LoadWorld and SaveWorld directly. TearDown goes the other way round: the
// base fixture ends first, then the folder is removed.
class GameWorldTest : public WorldTest
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_gameworld_", std::initializer_list<const char*>{"Data/Worlds", "Data/Scripts/Levels"});
        // Lines between "> Rose" and "<" act on Rose. All spawn lines stand before the blocks, so
        // Gate2 exists by the time ConnectTo names it.
        WriteData("Worlds/meadow.vsc", "SpawnEntity Camera CAMERA\r\n"
                                       "SpawnEntity Rose FLOWER\r\n"
                                       "SpawnEntity Gate WAYPOINT\r\n"
                                       "SpawnEntity Gate2 WAYPOINT\r\n"
                                       "sp FogColor ff102030\r\n"
                                       "> Rose\r\n"
                                       "\tsp Position 10 20 0\r\n"
                                       "\tsp Save_FlowerIndex 3\r\n"
                                       "\t<\r\n"
                                       "> Gate\r\n"
                                       "\tConnectTo Gate2\r\n"
                                       "\t<\r\n");
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }

    void WriteData(const std::string& name, const std::string& text)
    {
        // Binary mode keeps each "\r\n" as written. The temporary stream closes at the end of the
        // statement, so the file is complete when the caller goes on.
        std::ofstream(folder->Path() / "Data" / name, std::ios::binary) << text;
    }
    std::string ReadData(const std::string& name)
    {
        std::ifstream in(folder->Path() / "Data" / name, std::ios::binary);
        std::stringstream text;
        // A file that cannot be opened gives an empty string here, not an error.
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(GameWorldTest, AWorldFileLoadsOnTheJobThreadAndThePlayingFrameRunsIt)
{
    game->Execute("LoadWorld meadow");
    ASSERT_TRUE(RunFramesUntilPlaying());
    ASSERT_TRUE(world->IsLoaded());
    // The cast gives null for a missing entity and for one of another class, so the one assertion
    // covers both.
    ceFlower* rose = dynamic_cast<ceFlower*>(world->FindEntity("Rose"));
    ASSERT_NE(rose, nullptr);
    EXPECT_FLOAT_EQ(rose->GetPosition().x, 10);
    EXPECT_EQ(rose->GetFlowerIndex(), 3);
    EXPECT_EQ(world->GetLayer()->clearColour, 0xFF102030u);
    // the script's camera is the world's; none is added
    EXPECT_EQ(static_cast<cBody*>(world->GetCamera()), world->FindEntity("Camera"));
    EXPECT_EQ(world->FindEntity("Camera1"), nullptr);
    EXPECT_NE(world->GetRayCast(), nullptr);
    // the conveyor's order is the way-points' links
    cBody* gate = world->FindEntity("Gate");
    ASSERT_EQ(gate->GetLinkCount(), 1);
    EXPECT_EQ(gate->GetLink(0), world->FindEntity("Gate2"));

    ProbeBody* probe = AttachProbe("Probe");
    game->Tick(0.02f);
    // One tick of 0.02 reaches the probe as two steps: a frame's time is split into smaller
    // updates.
    EXPECT_EQ(probe->steps.size(), 2u);
    EXPECT_FALSE(world->GetHud()->IsFrozen());

    // a second load starts from an empty world, and the fog from its defaults
    game->Execute("LoadWorld meadow");
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_EQ(world->FindEntity("Probe"), nullptr);
    EXPECT_NE(world->FindEntity("Rose"), nullptr);
    // Rose1 would be the sign of a second Rose made beside one left from the first load.
    EXPECT_EQ(world->FindEntity("Rose1"), nullptr);
}

TEST_F(GameWorldTest, ASavedWorldHoldsItsEntitiesButNotTheirHelpersAndReadsBack)
{
    // With false as the second argument the load runs inside the call, so no frames are needed
    // before the world is used.
    game->LoadWorld("meadow", false, false);
    ceFlower* tulip = Spawn<ceFlower>("Tulip", "FLOWER");
    tulip->state = ceFlower::Growing;
    tulip->SetPosition(cVector3(-5, 7, 0));
    ASSERT_TRUE(game->SaveWorld("saved"));
    std::string text = ReadData("Worlds/saved.vsc");
    // The writer puts names and classes in quotes although meadow.vsc has none; the reload below
    // shows that the quoted form is read as well.
    for (const char* line :
         {"ConnectTo \"Gate2\"\r\n", "SpawnEntity \"Rose\" \"FLOWER\"\r\n",
          "SpawnEntity \"Tulip\" \"FLOWER\"\r\n", "SpawnEntity \"Gate\" \"WAYPOINT\"\r\n", "> \"Tulip\"\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // owners and the world make these anew
    for (const char* left :
         {"MouseDetector", "GameRayCast", "MOUSEDETECTORSPHERE", "MOUSERAYCAST", "\"Camera\""})
        EXPECT_EQ(text.find(left), std::string::npos) << left;

    game->LoadWorld("saved", false, false);
    ceFlower* back = dynamic_cast<ceFlower*>(world->FindEntity("Tulip"));
    ASSERT_NE(back, nullptr);
    // Growing, set before the save, comes back as 2, so the flower's state travels in the file.
    EXPECT_EQ(back->GetState(), 2);
    EXPECT_FLOAT_EQ(back->GetPosition().y, 7);
    EXPECT_EQ(world->FindEntity("Camera1"), nullptr);
    EXPECT_TRUE(world->IsLoaded());
}

TEST_F(GameWorldTest, TheWorldLoadRunsTheLevelsQueueUpToTheFirstLineThatEndsLoading)
{
    WriteData("Scripts/Levels/level_1_01.vsc", "sp Type menu\r\n"
                                               "menumode\r\n"
                                               "Script \"addhint HINT_A\"\r\n"
                                               "Script waitforload\r\n"
                                               "Script start\r\n");
    cLevel* level = new cLevel;
    game->SetLevel(level);
    ASSERT_TRUE(level->Load("level_1_01"));
    // the plain lines acted at once, the queued ones wait for the world
    EXPECT_TRUE(level->IsMenuMode());
    EXPECT_EQ(level->scriptQueue.GetCount(), 3);
    EXPECT_TRUE(game->IsMenuLevel());
    Load();
    EXPECT_TRUE(world->menuMode);
    EXPECT_EQ(level->hints.GetCount(), 1);
    // Of the three queued lines the load runs addhint, which gives the one hint, and uses up
    // waitforload, where it stops. That leaves 3 - 2 = 1 line, "start", and a level not yet
    // started.
    ASSERT_EQ(level->scriptQueue.GetCount(), 1);
    EXPECT_STREQ(level->scriptQueue[0]->CStr(), "start");
    EXPECT_FALSE(level->IsStarted());
}

TEST_F(GameWorldTest, TheProfileKeepsItemStatesInItsScript)
{
    cProfile* profile = game->GetProfile();
    EXPECT_EQ(profile->GetItemState("hive"), cProfile::kLocked); // known from now on
    // Asking for an unknown item adds it as locked, which is why the script below holds a line for
    // "hive" with state 0.
    EXPECT_EQ(profile->GetItemCount(), 1);
    profile->SetItemState("faucet", cProfile::kOwned);
    profile->SetProperty("TotalMoney", 250);
    std::string script = profile->SaveScript("", false).CStr();
    EXPECT_NE(script.find("SetItemState \"hive\" 0\r\n"), std::string::npos);
    EXPECT_NE(script.find("SetItemState \"faucet\" 3\r\n"), std::string::npos);

    cProfile copy;
    std::istringstream lines(script);
    // getline cuts at "\n" only, so each line reaches the copy with its "\r" still at the end.
    for (std::string line; std::getline(lines, line);)
        copy.Execute(line.c_str());
    EXPECT_EQ(copy.GetItemState("faucet"), cProfile::kOwned);
    EXPECT_FLOAT_EQ(copy.GetProperty("TotalMoney"), 250);
}
