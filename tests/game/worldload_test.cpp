// Loading worlds, levels and saved missions on the job thread behind the loading screen, and the world files
// the game writes: their layout, what they leave out, the backups in "Worlds/" and the names they refuse.
#include "tests/world/WorldFixture.h"

#include "core/cJobHandler.h"
#include "editor/cEditor.h"
#include "game/cLoadScreen.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceFlower.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

// Loads and saves real world files and checks the world, the level, the game state and the folders
// afterwards. A posted load runs on the job thread, which waits there until the frames bring the
// loading state, so most tests that post one keep running frames until the game plays again;
// LoadWorld with false as its second argument does the work inside the call. The worlds and the
// item script are written in BeforeStart, and saves go either to "Data/Worlds" in the scratch
// folder or to the user folder beside the configuration file.
class WorldLoadTest : public WorldTest
{
protected:
    // a small screen: every frame the loads run clears it
    int ScreenWidth() const override { return 800; }
    int ScreenHeight() const override { return 500; }

    void BeforeStart() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_worldload_",
            std::initializer_list<const char*>{"Data/Worlds", "Data/Scripts/Levels", "Data/Scripts/Items"});
        // WorldID all ties the item to no single world. That is why the tests find a "seedbox" in
        // meadow although meadow.vsc spawns none.
        WriteData("Scripts/Items/seedbox.vsc", "sp WorldID all\r\nsp ItemClass seed\r\n");
        WriteData("Worlds/meadow.vsc", "SpawnEntity Rose FLOWER\r\n"
                                       "SpawnEntity Gate WAYPOINT\r\n"
                                       "SpawnEntity Gate2 WAYPOINT\r\n"
                                       "sp FogColor ff102030\r\n"
                                       "> Rose\r\n"
                                       "\tsp Position 10 20 0\r\n"
                                       "\t<\r\n"
                                       "> Gate\r\n"
                                       "\tConnectTo Gate2\r\n"
                                       "\t<\r\n");
        WriteData("Worlds/pond.vsc", "SpawnEntity Lily FLOWER\r\n");
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        // The user files lie beside the configuration file, so they are removed by name. The
        // error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        for (const char* saved : {"saved_world.vsc", "profile1_level.vsc", "profile1_world.vsc"})
            std::filesystem::remove(config.parent_path() / saved, ignored);
        folder.reset();
    }

    void WriteData(const std::string& name, const std::string& text)
    {
        std::ofstream(folder->Path() / "Data" / name, std::ios::binary) << text;
    }
    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // the spawn lines and block heads of a world file: which entities it makes, under which names
    static std::vector<std::string> Outline(const std::string& text)
    {
        // rfind with position 0 matches only at the start of a line, so the tab-indented lines
        // inside a block are dropped. The kept lines still end in "\r", which does no harm as both
        // sides of a comparison have it.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SpawnEntity ", 0) == 0 || line.rfind("> ", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::string ReadData(const std::string& name) const { return Read(folder->Path() / "Data" / name); }
    std::filesystem::path UserFile(const std::string& name) const { return config.parent_path() / name; }

    // the backups "Worlds/#" + name + a stamp that the folder holds
    std::vector<std::string> Backups(const std::string& worldName) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder->Path() / "Data" / "Worlds"))
        {
            std::string file = entry.path().filename().string();
            if (file.rfind("#" + worldName, 0) == 0) names.push_back(file);
        }
        // The directory is listed in no fixed order. After sorting, the stamps run from old to
        // new, and for one stamp ".vsc" comes before "_1.vsc" because '.' sorts before '_'.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<ScratchFolder> folder;
};

// ---- loading ---------------------------------------------------------------------------------------------

TEST_F(WorldLoadTest, AWorldTypedAtTheConsoleReplacesTheWorldBehindTheLoadingScreenAndLeavesTheLevel)
{
    cLevel* level = StartLevel(true);
    // The level names another world than the one loaded, so the check at the end can tell the
    // level's own property from the world's name.
    level->SetStringProperty("World", "elsewhere");
    Load({"SpawnEntity Old STATIC"});
    // a console line goes through the interpreter with no module current
    cInterpreter::Get()->Execute(nullptr, "LoadWorld meadow");
    EXPECT_EQ(game->GetRequestedState(), cGame::kStatePlaying); // only posted so far
    EXPECT_EQ(game->GetJobHandler()->GetJobCount(), 1);

    bool screenSeen = false;
    // The loading state may last only a few frames, so it is looked for after every one of them.
    // The sleep leaves the job thread time to work, and 500 rounds of 5 ms bound the wait.
    for (int i = 0; i < 500 && game->GetJobHandler()->GetJobCount() > 0; i++)
    {
        game->Frame();
        screenSeen = screenSeen ||
                     (game->GetState() == cGame::kStateLoading && game->GetLoadScreen()->GetLayer()->visible);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An empty job list does not yet mean the playing state is back; further frames may be needed
    // to take it.
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_TRUE(screenSeen);
    EXPECT_FALSE(game->GetLoadScreen()->GetLayer()->visible);
    EXPECT_EQ(world->FindEntity("Old"), nullptr);
    ASSERT_NE(world->FindEntity("Rose"), nullptr);
    EXPECT_FLOAT_EQ(world->FindEntity("Rose")->GetPosition().x, 10);
    EXPECT_STREQ(world->worldName.CStr(), "meadow");
    EXPECT_EQ(cInterpreter::Get()->GetCurrentModule(), game);
    // the level is the same one, not started again, still naming its own world
    EXPECT_EQ(game->GetLevel(), level);
    EXPECT_STREQ(level->GetStringProperty("World").CStr(), "elsewhere");
}

TEST_F(WorldLoadTest, ASavedWorldComesFromTheUserFolderAndStartsTheLevel)
{
    std::ofstream(UserFile("saved_world.vsc"), std::ios::binary) << "SpawnEntity Tulip FLOWER\r\n";
    // The level begins unstarted, so a started level after the load can only be the load's doing.
    cLevel* level = StartLevel(false);
    game->Execute("LoadWorldSave saved_world");
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_NE(world->FindEntity("Tulip"), nullptr);
    EXPECT_EQ(world->FindEntity("Rose"), nullptr);
    EXPECT_TRUE(level->IsStarted());

    // a world of the data folder leaves the level's start to its script
    level->SetStarted(false);
    game->Execute("LoadWorld meadow");
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_FALSE(level->IsStarted());
}

// runs a world script on the job thread, as a world load does
class ScriptJob : public cWorker
{
public:
    explicit ScriptJob(cGameWorld* world) : world(world) {}
    void DoJob(cJob* job) override
    {
        (void)job;
        // This runs on the job thread, so the load is finished when Execute returns and Lily can
        // be looked up on the next line.
        GetGame()->Execute("LoadWorld pond");
        loadedWithin = world->FindEntity("Lily") != nullptr;
        // Set last: the atomic store makes loadedWithin, a plain bool, visible to the thread that
        // sees done as true.
        done = true;
    }
    cGameWorld* world;
    bool loadedWithin = false; // read once done is seen
    std::atomic<bool> done{false};
};

TEST_F(WorldLoadTest, ALoadAskedForOnTheJobThreadRunsAtOnceInsideTheJob)
{
    Load();
    ScriptJob job(world);
    game->GetJobHandler()->AddJob(&job, 0, "Script");
    // The frames have to go on while the job runs, since the load inside it needs them to reach
    // the loading state. The job lives on the test's stack, so the test waits for done before it
    // goes on.
    for (int i = 0; i < 500 && !job.done; i++)
    {
        game->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(job.done);
    EXPECT_TRUE(job.loadedWithin); // not queued behind the job
    EXPECT_NE(world->FindEntity("Lily"), nullptr);
    ASSERT_TRUE(RunFramesUntilPlaying());
}

TEST_F(WorldLoadTest, TheSameWorldTwiceMakesTheBodyClassesOnceAndThePresetsEachTime)
{
    StartLevel(false)->SetStringProperty("World", "meadow");
    game->LoadWorld("meadow", false, false);
    ASSERT_TRUE(world->IsBuilt());
    // The address is kept: finding the same pointer after the second load shows that the class was
    // not made again.
    cBody* prototype = world->GetBodyClass("FLOWER");
    ASSERT_NE(prototype, nullptr);
    // A jar and an item are taken away first, so that finding them after the second load proves it
    // made them anew.
    world->DespawnEntity("jar_1");
    world->DespawnEntity("seedbox");
    game->LoadWorld("meadow", false, false);
    EXPECT_EQ(world->GetBodyClass("FLOWER"), prototype);
    EXPECT_NE(world->FindEntity("jar_1"), nullptr);
    EXPECT_NE(world->FindEntity("seedbox"), nullptr);
    EXPECT_EQ(world->FindEntity("Rose1"), nullptr);
}

TEST_F(WorldLoadTest, AMissingWorldStillGivesTheClearedPresetWorldAndPlays)
{
    // Both fog values are moved off their defaults, so the load has something to put back: the
    // colour to 0xFF000000 and the end from 20 to 1000.
    Load({"SpawnEntity Old STATIC", "sp FogColor ff102030", "sp FogEnd 20"});
    game->Execute("LoadWorld nowhere");
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_EQ(world->fogColor, 0xFF000000u); // the fog back to its defaults
    EXPECT_FLOAT_EQ(world->fogEnd, 1000);
    EXPECT_EQ(world->fogType, 0);
    EXPECT_EQ(world->FindEntity("Old"), nullptr);
    EXPECT_NE(world->FindEntity("jar_mix"), nullptr);
    EXPECT_TRUE(world->IsLoaded());
    // The world takes the name that was asked for even though no such file exists.
    EXPECT_STREQ(world->worldName.CStr(), "nowhere");
}

TEST_F(WorldLoadTest, AQuitDuringALoadEndsTheWaitAndLeavesTheWorld)
{
    Load({"SpawnEntity Old STATIC"});
    // the main loop is over: no frame comes to take the loading state
    game->Execute("quit");
    game->Execute("quit");
    ASSERT_TRUE(game->IsQuitRequested());
    game->Execute("LoadWorld meadow");
    auto start = std::chrono::steady_clock::now();
    // No frame is run here, so the job has to give up its wait by itself. The 5 seconds only keep
    // a stuck job from hanging the test; the real demand is the one second below.
    while (game->GetJobHandler()->GetJobCount() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The load gave up before it cleared anything: the old entity is still there and none of
    // meadow's was made.
    EXPECT_NE(world->FindEntity("Old"), nullptr);
    EXPECT_EQ(world->FindEntity("Rose"), nullptr);
}

namespace
{
// a body that runs "reset" from its update, as a line run inside the frame's tick would
class ResettingBody : public ProbeBody
{
public:
    ResettingBody() : ProbeBody("Resetting") {}
    void Update(float step, float dt) override
    {
        ProbeBody::Update(step, dt);
        // The exchange disarms the body before the line runs, so the reset is asked for once
        // although a single tick may call Update several times.
        if (armed.exchange(false)) cInterpreter::Get()->Execute(nullptr, "*/reset");
    }
    // Off at first, so the body can be attached and updated without effect until a test arms it.
    std::atomic<bool> armed{false};
};
} // namespace

// a reset asked for while a load waits for the loading state: the load ends first, then the reset happens
class ResetDuringLoadTest : public WorldLoadTest
{
protected:
    // the job thread has opened the world file and waits for the frames to bring the loading state
    void PostWaitingLoad(const char* worldName)
    {
        game->Execute(cString("LoadWorld ") + worldName);
        auto start = std::chrono::steady_clock::now();
        // Only polls and runs no frame, so the game cannot take the state the job asks for.
        // Loading requested while playing is still current is exactly the waiting load the tests
        // need.
        while (game->GetRequestedState() != cGame::kStateLoading &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The helper returns void because gtest's ASSERT macros can return only from a void
        // function.
        ASSERT_EQ(game->GetRequestedState(), cGame::kStateLoading);
        ASSERT_EQ(game->GetState(), cGame::kStatePlaying);
    }
    // frames as the main loop runs them until the configuration has been read again; the lines logged
    std::vector<std::string> FramesUntilReset()
    {
        std::vector<std::string> lines;
        auto start = std::chrono::steady_clock::now();
        // The log line about the configuration marks the end of the reset. The limit is measured
        // on the steady clock, so it also holds while the game runs on a test clock.
        while (std::find(lines.begin(), lines.end(), "Ostra: Config loaded.") == lines.end() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        {
            game->Frame();
            // Each call hands over the lines logged since the one before, so they are gathered
            // here to keep their order over all the frames.
            for (const std::string& line : Logged())
                lines.push_back(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // When a test clock is set, each round also moves it on by 50 ms.
            if (platform::HasTestClock()) platform::AdvanceTestClock(50);
        }
        return lines;
    }
    static long IndexOf(const std::vector<std::string>& lines, const std::string& line)
    {
        // A missing line gives -1, which is less than any real index. The tests therefore assert
        // that "built" was found before they compare: "built" at 4 and the configuration at 9
        // pass, and a missing configuration line fails.
        auto found = std::find(lines.begin(), lines.end(), line);
        return found == lines.end() ? -1 : static_cast<long>(found - lines.begin());
    }
};

TEST_F(ResetDuringLoadTest, ARequestedResetLetsTheWaitingLoadFinishFirst)
{
    // The echo is the world script's own mark in the log: it shows when the file's lines were run.
    WriteData("Worlds/echoing.vsc", "echo built\r\n");
    Load();
    PostWaitingLoad("echoing");
    game->RequestReset(); // as the options screen asks for one
    std::vector<std::string> lines = FramesUntilReset();
    EXPECT_FALSE(game->IsResetRequested());
    EXPECT_EQ(game->GetJobHandler()->GetJobCount(), 0);
    ASSERT_NE(IndexOf(lines, "built"), -1);
    EXPECT_LT(IndexOf(lines, "built"), IndexOf(lines, "Ostra: Config loaded."));
}

TEST_F(ResetDuringLoadTest, AResetFromTheJobThreadOrInsideAFrameWaitsForTheNextFrame)
{
    // from the world script the job thread runs
    WriteData("Worlds/resetting.vsc", "*/reset\r\necho built\r\n");
    Load();
    game->Execute("LoadWorld resetting");
    std::vector<std::string> lines = FramesUntilReset();
    EXPECT_FALSE(game->IsResetRequested());
    ASSERT_NE(IndexOf(lines, "built"), -1);
    EXPECT_LT(IndexOf(lines, "built"), IndexOf(lines, "Ostra: Config loaded."));

    // from a body's update while a load waits for the loading state
    world = game->GetWorld();
    AwaitStartUpLoad();
    WriteData("Worlds/echoing.vsc", "echo built\r\n");
    Load();
    ResettingBody* body = new ResettingBody;
    body->Attach(world);
    PostWaitingLoad("echoing");
    // Armed only now that the load is waiting, so the request falls inside the next frame's
    // update.
    body->armed = true;
    game->Frame();
    // Disarmed means the update ran the reset line; the request still standing after the frame
    // means it was not carried out inside that frame.
    EXPECT_FALSE(body->armed);
    EXPECT_TRUE(game->IsResetRequested());
    lines = FramesUntilReset();
    EXPECT_FALSE(game->IsResetRequested());
    ASSERT_NE(IndexOf(lines, "built"), -1);
    EXPECT_LT(IndexOf(lines, "built"), IndexOf(lines, "Ostra: Config loaded."));
}

TEST_F(WorldLoadTest, LevelsAndSavedMissionsLoadTheirScriptThenTheirWorld)
{
    WriteData("Scripts/Levels/level_2_01.vsc", "sp World pond\r\nsp Type mission\r\n");
    game->LoadLevel("level_2_01");
    cLevel* level = game->GetLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->GetStringProperty("Type").CStr(), "mission"); // on this thread, before the job
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_NE(world->FindEntity("Lily"), nullptr);
    EXPECT_EQ(game->GetLevel(), level); // reset, not replaced, by the next level
    game->LoadLevel("level_2_01");
    EXPECT_EQ(game->GetLevel(), level);
    ASSERT_TRUE(RunFramesUntilPlaying());

    // without a profile there is no saved mission to continue
    cProfile* profile = game->GetProfile();
    ASSERT_NE(profile, nullptr);
    std::ofstream(UserFile("profile1_level.vsc"), std::ios::binary) << "sp World pond\r\n";
    // "Resumed" stands only in this file, while the level script beside it names pond. Finding it
    // shows that the mission's saved world was loaded.
    std::ofstream(UserFile("profile1_world.vsc"), std::ios::binary) << "SpawnEntity Resumed STATIC\r\n";
    game->ContinueGame();
    ASSERT_TRUE(RunFramesUntilPlaying());
    EXPECT_NE(world->FindEntity("Resumed"), nullptr);
    // Nothing in the two files starts the level; continuing a saved mission does, as LoadWorldSave
    // does above.
    EXPECT_TRUE(level->IsStarted());
}

// ---- world files -----------------------------------------------------------------------------------------

TEST_F(WorldLoadTest, APresetsOnlyWorldWritesItsBlockAndOneBlockPerItemAndJar)
{
    StartLevel(false)->SetStringProperty("World", "meadow");
    Load();
    ASSERT_TRUE(game->SaveWorld("bare"));
    std::string text = ReadData("Worlds/bare.vsc");
    EXPECT_EQ(text.find("SpawnEntity"), std::string::npos) << text;
    // The two searches agree when the first block after a blank line is that of "jar_1". They
    // would also agree if neither matched, so it is the loop below that makes sure the block is
    // there.
    EXPECT_EQ(text.find("\r\n\r\n> \"jar_1\"\r\n"), text.find("\r\n\r\n> "))
        << "the world block, then blocks";
    for (const char* block : {"> \"jar_mix\"\r\n", "> \"jar_1\"\r\n", "> \"jar_2\"\r\n", "> \"jar_3\"\r\n",
                              "> \"seedbox\"\r\n", "\t<\r\n\r\n"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
    for (const char* left : {"Camera", "ExplosionLight", "ProjectileLight", "GameRayCast", "ps_"})
        EXPECT_EQ(text.find(left), std::string::npos) << left;
    EXPECT_EQ(text.rfind("sp \"", 0), 0u); // the world's own properties first
    // A successful save gives the world the name it was saved under.
    EXPECT_STREQ(world->worldName.CStr(), "bare");
}

TEST_F(WorldLoadTest, ASavedWorldLoadsBackToTheSameEntitiesAndSavesTheSameAgain)
{
    StartLevel(false)->SetStringProperty("World", "meadow");
    game->LoadWorld("meadow", false, false);
    cBody* killed = world->SpawnEntity("Gone", "STATIC");
    // The killed body is still held by the world when the save runs, so the writer itself has to
    // pass over it.
    killed->Kill();
    ASSERT_TRUE(game->SaveWorld("copy"));
    std::string first = ReadData("Worlds/copy.vsc");
    EXPECT_EQ(first.find("Gone"), std::string::npos); // killed, not yet removed
    // The first text spans three lines to pin down their order: Gate, Gate2, Rose, although
    // meadow.vsc spawns Rose first.
    for (const char* line : {"SpawnEntity \"Gate\" \"WAYPOINT\"\r\nSpawnEntity \"Gate2\" \"WAYPOINT\"\r\n"
                             "SpawnEntity \"Rose\" \"FLOWER\"\r\n",
                             "> \"Gate\"\r\n", "\tConnectTo \"Gate2\"\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;

    game->LoadWorld("copy", false, false);
    EXPECT_NE(world->FindEntity("Rose"), nullptr);
    EXPECT_EQ(world->FindEntity("Rose1"), nullptr);
    // "jar_11" would be a second "jar_1": the saved block has to act on the preset jar, not add
    // another.
    EXPECT_EQ(world->FindEntity("jar_11"), nullptr);
    ASSERT_EQ(world->FindEntity("Gate")->GetLinkCount(), 1);
    ASSERT_TRUE(game->SaveWorld("copy2"));
    // Only the spawn lines and block heads are compared, so a difference in a property would not
    // show here.
    EXPECT_EQ(Outline(ReadData("Worlds/copy2.vsc")), Outline(first));
}

TEST_F(WorldLoadTest, SaveFlagsLeaveOutTheWorldsOwnBlockOrAnEntity)
{
    Load({"SpawnEntity Rock STATIC", "SpawnEntity Hidden STATIC"});
    world->FindEntity("Hidden")->DisableSave();
    world->DisableSave();
    ASSERT_TRUE(game->SaveWorld("flags"));
    std::string text = ReadData("Worlds/flags.vsc");
    // Without the world's own block the file opens with the blank line that comes before the spawn
    // lines.
    EXPECT_EQ(text.rfind("\r\nSpawnEntity \"Rock\" \"STATIC\"\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    world->EnableSave();
}

TEST_F(WorldLoadTest, SavesIntoWorldsKeepEveryOldFileAsABackupAndTheUserFolderNone)
{
    platform::TestClock clock;
    // The fields are year, month, weekday, day, hour, minute, second and millisecond: 7 March
    // 2026, 09:05:04, which gives the stamp 20260307-090504.
    clock.systemTime = platform::UnixMillisecondsFromSystemTime({2026, 3, 0, 7, 9, 5, 4, 0});
    platform::SetTestClock(clock);
    Load({"SpawnEntity Rock STATIC"});
    ASSERT_TRUE(game->SaveWorld("kept"));
    EXPECT_TRUE(Backups("kept").empty()); // a new file has nothing to keep
    std::string first = ReadData("Worlds/kept.vsc");
    world->SpawnEntity("Stone", "STATIC");
    ASSERT_TRUE(game->SaveWorld("kept"));
    std::string second = ReadData("Worlds/kept.vsc");
    // The second save kept the first text under the plain stamp. This one keeps the second text,
    // and as the fixed clock gives the same stamp, its backup gets "_1".
    ASSERT_TRUE(game->SaveWorld("kept")); // the same second
    platform::ClearTestClock();
    std::vector<std::string> backups = Backups("kept");
    ASSERT_EQ(backups, (std::vector<std::string>{"#kept20260307-090504.vsc", "#kept20260307-090504_1.vsc"}));
    EXPECT_EQ(ReadData("Worlds/" + backups[0]), first);
    EXPECT_EQ(ReadData("Worlds/" + backups[1]), second);

    // With true the file goes to the user folder; the second save replaces it and leaves no backup
    // in "Worlds/".
    ASSERT_TRUE(game->SaveWorld("saved_world", true));
    ASSERT_TRUE(game->SaveWorld("saved_world", true));
    EXPECT_TRUE(std::filesystem::exists(UserFile("saved_world.vsc")));
    EXPECT_TRUE(Backups("saved_world").empty());
}

TEST_F(WorldLoadTest, AReadOnlyWorldFileIsReportedAndLeftAlone)
{
    Load({"SpawnEntity Rock STATIC"});
    WriteData("Worlds/locked.vsc", "old\r\n");
    std::filesystem::path locked = folder->Path() / "Data/Worlds/locked.vsc";
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    // A successful save would change this name, so finding "before" afterwards shows that the
    // refused one left the world's name alone.
    world->worldName = "before";
    // Drops the lines logged so far, so that only those of the save are searched.
    Logged();
    EXPECT_FALSE(game->SaveWorld("locked"));
    std::vector<std::string> lines = Logged();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Game[GAME]: Warning: Cannot save world. World 'locked' is read only."),
              lines.end());
    EXPECT_EQ(ReadData("Worlds/locked.vsc"), "old\r\n");
    EXPECT_TRUE(Backups("locked").empty());
    EXPECT_STREQ(world->worldName.CStr(), "before");
    // Write permission is given back so that the scratch folder can be removed, as some systems
    // refuse to delete a read-only file.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(WorldLoadTest, WorldNamesThatWouldLeaveTheFolderOrBreakTheJobLineAreRefused)
{
    Load({"SpawnEntity Rock STATIC"});
    Logged();
    // Separators, a drive colon and ".." could lead out of the folder; blanks, commas, tabs and
    // quotes could split the line the job is given. Each name is tried as a save, as a posted load
    // and as a posted load with the last argument true.
    for (const char* name : {"..\\x", "../x", "a/b", "c:x", "a b", "a,b", "a\tb", "a\"b", "a'b", ".."})
        for (int action = 0; action < 3; action++)
        {
            if (action == 0)
                EXPECT_FALSE(game->SaveWorld(name)) << name;
            else
                game->LoadWorld(name, true, action == 2);
            // The name is refused before anything is posted, so no job may be left even for a
            // moment.
            EXPECT_EQ(game->GetJobHandler()->GetJobCount(), 0) << action << " " << name;
            std::vector<std::string> lines = Logged();
            // Exactly one line per refusal; the assertion also guards the index below.
            ASSERT_EQ(lines.size(), 1u) << action << " " << name;
            EXPECT_NE(lines[0].find("Warning: Cannot"), std::string::npos) << lines[0];
        }
    // as typed at the console
    cInterpreter::Get()->Execute(nullptr, "SaveWorld ..\\x");
    EXPECT_EQ(Logged().size(), 1u);
    // From "Data/Worlds" the name ..\x leads to "Data/x.vsc", and from "Data" to "x.vsc" in the
    // folder itself; neither may appear.
    EXPECT_FALSE(std::filesystem::exists(folder->Path() / "Data/x.vsc"));
    EXPECT_FALSE(std::filesystem::exists(folder->Path() / "x.vsc"));
    // Rock is still there, so none of the refused loads cleared the world.
    EXPECT_NE(world->FindEntity("Rock"), nullptr);
}
