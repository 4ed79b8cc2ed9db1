// The game's files in the user folder: "config.vsc" with its best times, volumes and last profile, written
// and run again at the next start; the choice of a profile; the best-time tables; a mission saved in
// progress as the profile's level and world scripts.
#include "tests/game/LevelFixture.h"

#include "core/cSoundManager.h"
#include "platform/sound.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Cuts at each "\r\n" and drops it, so "a\r\nb\r\n" gives "a" and "b" with no empty line at the
// end, and an empty text gives no lines. A last line without an ending is kept: its end is the
// text's size, and the step of two past it ends the loop. A lone "\n" does not split.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// the game started as the program starts it, on a user folder the test fills first
class ConfigTest : public ::testing::Test
{
protected:
    // Every test begins on an empty user folder, so no profile or configuration of an earlier test
    // is read. XDG_DATA_HOME must be set by then. The game is not started here: a test first
    // writes the files and sets the sound device that start-up is to find.
    void SetUp() override
    {
        user = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor";
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
        platform::SetConsoleEchoed(false);
        gWindowProcedure = WindowProc;
    }
    // The game ends before its folder goes. The sound device setting belongs to the platform layer
    // and outlives the game, so it is put back for the next test. The folder's own permissions
    // come before those of its files, because a folder that cannot be read cannot be listed.
    void TearDown() override
    {
        Stop();
        platform::SetSoundDeviceAvailable(true);
        std::filesystem::permissions(user, std::filesystem::perms::owner_all);
        for (const auto& entry : std::filesystem::directory_iterator(user))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
        std::filesystem::remove_all(user);
    }
    void Start()
    {
        game = new cGame;
        game->Init();
        // A fatal assertion returns from this helper alone; the test that called Start goes on to
        // its next line.
        ASSERT_TRUE(game->IsInitialized());
    }
    // Does nothing without a game, so a test may stop and start again in its middle and TearDown
    // can still call it.
    void Stop()
    {
        if (!game) return;
        game->Shutdown();
        delete game;
        game = nullptr;
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(user / name, std::ios::binary) << text;
    }
    // A file that is missing reads as an empty text, the same as an empty file; where the
    // difference matters the tests ask the file system.
    std::string Read(const std::string& name)
    {
        std::ifstream in(user / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Config() { return SplitLines(Read("config.vsc")); }
    // Tests also call this for its effect alone: with the result dropped, the lines logged so far
    // are out of the way of the next expectation.
    std::vector<std::string> Logged() { return TakeLoggedLines(*game->GetConsole()); }
    // every table as key: name time, ...
    std::vector<std::string> Tables()
    {
        std::vector<std::string> tables;
        const cNamedList& list = game->GetHighScores();
        for (int t = 0; t < list.GetCount(); t++)
        {
            auto* table = static_cast<cGame::cHighScores*>(list[t]);
            // Times are printed with the six decimals of std::to_string, 50.25 as "50.250000". An
            // empty name leaves two blanks in a row, which tells it from the "-" of a free place.
            std::string text = std::string(table->GetName().CStr()) + ":";
            for (int i = 0; i < cGame::cHighScores::kPlaces; i++)
                text += std::string(" ") + table->names[i].CStr() + " " + std::to_string(table->times[i]);
            tables.push_back(text);
        }
        return tables;
    }

    std::filesystem::path user;
    // Null whenever no game is running; Stop relies on it.
    cGame* game = nullptr;
};

// What a table without a single time looks like in the file: all five places are written, each
// with the name "-" and time zero.
const char* const kEmptyPlaces[] = {
    "HighScore challenge_02 \"-\" 0.000", "HighScore challenge_02 \"-\" 0.000",
    "HighScore challenge_02 \"-\" 0.000", "HighScore challenge_02 \"-\" 0.000",
    "HighScore challenge_02 \"-\" 0.000"};
} // namespace

// The two files disagree on purpose: the configuration says 0.3 and 0.2, the profile it names last
// says 0.8 and 0.4, and the profile's pair must reach the game, the sound manager and the
// rewritten file.
TEST_F(ConfigTest, TheLastProfilesVolumesWinAtStartUpAndTheFileIsWrittenBackWhole)
{
    Write("profile1.vsc", "MissionInProgress 0\r\nsp \"PlayerName\" \"Ann\"\r\nsp \"SFXVolume\" 0.8\r\n"
                          "sp \"MusicVolume\" 0.4\r\n");
    Write("config.vsc", "screensize 1024 768\r\nfullscreen 0\r\ncustomcursors 1\r\n"
                        "HighScore challenge_01 \"Ann\" 83.5\r\nHighScore challenge_01 \"-\" 0\r\n"
                        "SFXVolume 0.3\r\nMusicVolume 0.2\r\nLastProfile profile1\r\n");
    Start();
    ASSERT_NE(game->GetProfile(), nullptr);
    EXPECT_STREQ(game->GetProfile()->GetFileName().CStr(), "profile1");
    // the profile ran before the sound manager existed: its volumes are what the manager was made with
    EXPECT_FLOAT_EQ(game->GetEffectsVolume(), 0.8f);
    EXPECT_FLOAT_EQ(game->GetMusicVolume(), 0.4f);
    ASSERT_NE(game->GetSoundManager(), nullptr);
    EXPECT_NEAR(game->GetSoundManager()->GetSFXVolume(), 0.8f, 1e-5f);
    EXPECT_NEAR(game->GetSoundManager()->GetMusicVolume(), 0.4f, 1e-5f);
    // Start-up alone has rewritten the file; nothing here asks for it. The two score lines given
    // come back as five, the free places filled up, times with three decimals and volumes with
    // two.
    std::vector<std::string> expected = {"screensize 1024 768",
                                         "fullscreen 0",
                                         "customcursors 1",
                                         "HighScore challenge_01 \"Ann\" 83.500",
                                         "HighScore challenge_01 \"-\" 0.000",
                                         "HighScore challenge_01 \"-\" 0.000",
                                         "HighScore challenge_01 \"-\" 0.000",
                                         "HighScore challenge_01 \"-\" 0.000",
                                         "SFXVolume 0.80",
                                         "MusicVolume 0.40",
                                         "LastProfile profile1"};
    EXPECT_EQ(Config(), expected);

    // a profile whose file is gone is not made again: without a profile file the menus start a new player
    Stop();
    std::filesystem::remove(user / "profile1.vsc");
    Start();
    ASSERT_NE(game->GetProfile(), nullptr);
    // The configuration still names profile1 at this start, so the name alone must neither select
    // that profile nor create its file.
    EXPECT_STREQ(game->GetProfile()->GetFileName().CStr(), "profile0");
    EXPECT_FALSE(std::filesystem::exists(user / "profile1.vsc"));
}

TEST_F(ConfigTest, ChoosingAProfileRewritesTheConfigurationAndSavesTheProfile)
{
    Start();
    // Both volumes are changed before the profile exists, so finding them in its file shows that a
    // new profile takes over the game's current settings.
    game->Execute("MusicVolume 0.6");
    game->Execute("SFXVolume 1");
    game->SetProfile("profile2"); // new: the defaults, then the file
    std::vector<std::string> lines = Config();
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end, because the number of score lines before the volumes depends on the
    // tables.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"SFXVolume 1.00", "MusicVolume 0.60", "LastProfile profile2"}));
    std::string saved = Read("profile2.vsc");
    // The profile keeps ten decimals where the configuration keeps two, so the float nearest to
    // 0.6 shows as 0.6000000238.
    EXPECT_NE(saved.find("sp \"MusicVolume\" 0.6000000238\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MissionInProgress 0\r\n"), std::string::npos);

    // the profile's own settings are applied: volumes to the sound manager, its cursor choice to the game
    Write("profile3.vsc", "sp \"SFXVolume\" 0.25\r\nsp \"MusicVolume\" 0.5\r\nsp \"CustomCursors\" 0\r\n");
    // The choice must be on beforehand, or the profile's 0 would change nothing and the check
    // below would prove nothing.
    ASSERT_TRUE(game->HasCustomCursors());
    game->SetProfile("profile3");
    EXPECT_NEAR(game->GetSoundManager()->GetSFXVolume(), 0.25f, 1e-5f);
    EXPECT_FALSE(game->HasCustomCursors());
    lines = Config();
    EXPECT_EQ(lines[2], "customcursors 0");
    EXPECT_EQ(lines.back(), "LastProfile profile3");
    EXPECT_EQ(lines[lines.size() - 2], "MusicVolume 0.50");
}

TEST_F(ConfigTest, WithoutASoundDeviceTheProfileGetsSilenceToo)
{
    // Comes before Start, since the sound manager is made during start-up.
    platform::SetSoundDeviceAvailable(false);
    Start();
    game->SetProfile("profile4");
    std::vector<std::string> lines = Config();
    EXPECT_EQ(lines[lines.size() - 3], "SFXVolume 0.00");
    EXPECT_EQ(lines[lines.size() - 2], "MusicVolume 0.00");
    // The silence goes into the profile's own properties as well, not just into the
    // configuration's lines.
    EXPECT_EQ(game->GetProfile()->GetProperty("SFXVolume"), 0.0f);
    EXPECT_EQ(game->GetProfile()->GetProperty("MusicVolume"), 0.0f);
}

TEST_F(ConfigTest, TimesTakeTheirPlacesInTheTable)
{
    Start();
    const struct
    {
        std::vector<float> before;
        float time;
        // Counted from 0; 5, one past the last place, means the time was not entered.
        int place;
        // All five places afterwards, 0 for a free one. With 75 against 40 50 60 70 80 the new
        // time takes place 4 and 80 drops out; a second 80 would stand behind its equal, at place
        // 5, and so stays out. A time of 0 counts as no time and is never entered.
        std::vector<float> after;
    } cases[] = {
        {{}, 83.5f, 0, {83.5f, 0, 0, 0, 0}},
        {{40, 50, 60}, 50, 2, {40, 50, 50, 60, 0}}, // after its equals
        {{40, 50, 60}, 10, 0, {10, 40, 50, 60, 0}},
        {{40, 50, 60, 70, 80}, 75, 4, {40, 50, 60, 70, 75}},
        {{40, 50, 60, 70, 80}, 80, 5, {40, 50, 60, 70, 80}},
        {{40, 50, 60, 70, 80}, 90, 5, {40, 50, 60, 70, 80}},
        {{40, 50, 60, 70, 80}, 0, 5, {40, 50, 60, 70, 80}},
        {{}, 0, 5, {0, 0, 0, 0, 0}},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A key of its own gives each case an empty table.
        cString key = cString("key_") + cString::FromInt(n++, 1);
        for (float t : c.before)
            game->AddHighScore(key, "old", t);
        EXPECT_EQ(game->AddHighScore(key, "new", c.time), c.place) << key.CStr();
        auto* table = static_cast<cGame::cHighScores*>(game->GetHighScores().Find(key));
        ASSERT_NE(table, nullptr) << key.CStr(); // made even for a time that is not entered
        for (int i = 0; i < 5; i++)
        {
            EXPECT_EQ(table->times[i], c.after[i]) << key.CStr() << " place " << i;
            // Both the time and the place must match for "new". When 50 joins 40 50 60, places 1
            // and 2 both hold 50, and only place 2 is the new one.
            const char* name = c.after[i] == 0 ? "-" : (c.after[i] == c.time && i == c.place ? "new" : "old");
            EXPECT_STREQ(table->names[i].CStr(), name) << key.CStr() << " place " << i;
        }
    }
}

TEST_F(ConfigTest, TablesComeBackFromTheFileAsTheyWere)
{
    Start();
    // Entered out of order: Bo comes first and ends last, while Ann and Cy tie and keep the order
    // they were entered in. Float holds these times exactly and three decimals write them in full,
    // so the comparison after the restart can be exact.
    for (auto [name, time] : {std::pair{"Bo", 70.0f}, {"Ann", 50.25f}, {"Cy", 50.25f}, {"", 61}})
        game->AddHighScore("challenge_01", name, time);
    game->AddHighScore("challenge_02", "Nobody", 0); // a table of empty places
    // a typed name must not add or change a line
    game->AddHighScore("challenge_03", "O'Neil \"Bo\"\nquit", 42.125f);
    EXPECT_EQ(Tables()[0], "challenge_01: Ann 50.250000 Cy 50.250000  61.000000 Bo 70.000000 - 0.000000");
    game->WriteConfig();
    std::vector<std::string> lines = Config();
    ASSERT_EQ(lines.size(), 3u + 15u + 2u + 1u); // and the last profile: the player made at start-up
    EXPECT_EQ(lines[3], "HighScore challenge_01 \"Ann\" 50.250");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.begin() + 13),
              std::vector<std::string>(std::begin(kEmptyPlaces), std::end(kEmptyPlaces)));
    EXPECT_EQ(lines[5], "HighScore challenge_01 \"-\" 61.000"); // an empty name would lose its time
    // The apostrophe, the quotes and the line end are dropped, which joins "Bo" and "quit".
    // Written as typed, "quit" would begin a line of its own and run as a command at the next
    // start, hence the check after the restart that no quit was requested.
    EXPECT_EQ(lines[13], "HighScore challenge_03 \"ONeil Boquit\" 42.125");

    Stop();
    Start(); // the file runs again
    EXPECT_FALSE(game->IsQuitRequested());
    std::vector<std::string> after = Tables();
    ASSERT_EQ(after.size(), 3u);
    // Differs from the table before the restart only in the third place, where the empty name has
    // become "-" and the time is kept.
    EXPECT_EQ(after[0], "challenge_01: Ann 50.250000 Cy 50.250000 - 61.000000 Bo 70.000000 - 0.000000");
    EXPECT_EQ(after[1], "challenge_02: - 0.000000 - 0.000000 - 0.000000 - 0.000000 - 0.000000");
    EXPECT_EQ(after[2], "challenge_03: ONeil Boquit 42.125000 - 0.000000 - 0.000000 - 0.000000 - 0.000000");
}

TEST_F(ConfigTest, LevelNamesWithBlanksOrCommasComeBackAsOneKey)
{
    Start();
    game->AddHighScore("challenge 04, night", "Ann", 12.5f);
    game->AddHighScore("challenge_05", "Bo", 30);
    // The table is accepted in memory and left out only when the file is written, so ten score
    // lines follow instead of fifteen and two tables come back.
    game->AddHighScore("a \"quoted\" level", "Cy", 40); // no line can name it
    Logged();
    game->WriteConfig();
    std::vector<std::string> lines = Config();
    // then the player made at start-up is saved with the configuration, which names it last
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"Game[GAME]: Warning: Cannot save the best times of 'a "
                                        "\"quoted\" level'. A level name with a quote or a line end "
                                        "cannot stand in a line.",
                                        "profile0[PROFILE]: Profile 'profile0' = 'Player' saved."}));
    ASSERT_EQ(lines.size(), 3u + 10u + 2u + 1u);
    EXPECT_EQ(lines[3], "HighScore \"challenge 04, night\" \"Ann\" 12.500");
    EXPECT_EQ(lines[8], "HighScore challenge_05 \"Bo\" 30.000"); // a plain name stays bare, as files hold it

    Stop();
    Start();
    EXPECT_EQ(Tables(), (std::vector<std::string>{
                            "challenge 04, night: Ann 12.500000 - 0.000000 - 0.000000 - 0.000000 - 0.000000",
                            "challenge_05: Bo 30.000000 - 0.000000 - 0.000000 - 0.000000 - 0.000000"}));
}

// best times and saved missions need the level being played
class SaveGameTest : public LevelTest
{
protected:
    // A fatal failure in the base set-up returns only from there, so it is asked for before the
    // game is used. The name given to the profile is the one a submitted time is entered under.
    void SetUp() override
    {
        LevelTest::SetUp();
        if (HasFailure()) return;
        user = config.parent_path();
        game->SetProfile("profile5");
        game->GetProfile()->SetStringProperty("PlayerName", "Dee");
    }
    // The files go by name, since a profile5.vsc left behind would be read by the next test's
    // SetProfile. Permissions come back first because Lock may have left a file read-only.
    void TearDown() override
    {
        for (const char* name : {"profile5.vsc", "profile5_level.vsc", "profile5_world.vsc"})
            if (std::filesystem::exists(user / name))
            {
                std::filesystem::permissions(user / name, std::filesystem::perms::owner_all);
                std::filesystem::remove(user / name);
            }
        LevelTest::TearDown();
    }
    std::string Read(const char* name)
    {
        std::ifstream in(user / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Saved(const char* name) { return std::filesystem::exists(user / name); }
    // Looks at the file and not at the profile in memory. It is also false when the file is
    // missing, so a test that expects false may need to check that the profile was saved.
    bool MissionFlag() { return Read("profile5.vsc").find("MissionInProgress 1\r\n") != std::string::npos; }
    // The text is written before the permission is taken away, as the other order would make the
    // write fail. Its "old" lets a test see that a save left the file alone.
    void Lock(const char* name)
    {
        std::ofstream(user / name, std::ios::binary) << "old\r\n";
        std::filesystem::permissions(user / name, std::filesystem::perms::owner_read);
    }
    // Compares whole lines, so a part of a longer message does not count.
    bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::filesystem::path user;
};

TEST_F(SaveGameTest, ABestTimeNeedsALevelAndAProfile)
{
    // Refused without a level, and no table is made, unlike AddHighScore, which makes one even for
    // a time it does not enter.
    EXPECT_EQ(game->SubmitScore(61.5f), 5); // no level yet
    EXPECT_EQ(game->GetHighScores().GetCount(), 0);
    StartMission("", {}, "challenge_01");
    EXPECT_EQ(game->SubmitScore(61.5f), 0);
    // The name the level was loaded under is the key of the table.
    auto* table = static_cast<cGame::cHighScores*>(game->GetHighScores().Find("challenge_01"));
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->names[0].CStr(), "Dee");
}

TEST_F(SaveGameTest, BeforeTheStartOnlyTheProfileIsSaved)
{
    // The queue stops at "waitforload" when the world has loaded, so "start" has not run and the
    // mission counts as not begun.
    StartMission("Script waitforload\r\nScript start\r\n");
    ASSERT_FALSE(level->IsStarted());
    game->SaveGame();
    EXPECT_FALSE(MissionFlag());
    EXPECT_TRUE(Saved("profile5.vsc"));
    EXPECT_FALSE(Saved("profile5_level.vsc"));
    EXPECT_FALSE(Saved("profile5_world.vsc"));
}

TEST_F(SaveGameTest, AStartedMissionIsSavedAsItsLevelAndWorldScripts)
{
    StartMission("Script start\r\nScript \"wait 4\"\r\n", {"SpawnEntity Rock STATIC"});
    ASSERT_TRUE(level->IsStarted());
    Logged();
    game->SaveGame();
    EXPECT_TRUE(MissionFlag());
    // No frame runs between the save and this call, so the level still gives the same script; the
    // file adds just the last line end.
    EXPECT_EQ(Read("profile5_level.vsc"), std::string(level->SaveScript("", false).CStr()) + "\r\n");
    EXPECT_NE(Read("profile5_world.vsc").find("SpawnEntity \"Rock\""), std::string::npos);
    EXPECT_TRUE(Has(Logged(), "Game[GAME]: Game saved."));
}

// The save goes level, world, then flag, and a failure ends it. A locked level file means no world
// file at all; a locked world file comes after the level is already written. In both cases the
// flag stays unset, so a half-saved mission is not marked as one in progress.
TEST_F(SaveGameTest, AReadOnlyFileLeavesTheMissionFlagUnset)
{
    StartMission("Script start\r\n", {"SpawnEntity Rock STATIC"});
    Lock("profile5_level.vsc");
    Logged();
    game->SaveGame();
    std::vector<std::string> lines = Logged();
    EXPECT_TRUE(Has(lines, "Game[GAME]: Warning: Cannot save level. World 'profile5_level' is read only."));
    EXPECT_FALSE(Has(lines, "Game[GAME]: Game saved."));
    EXPECT_FALSE(MissionFlag());
    EXPECT_EQ(Read("profile5_level.vsc"), "old\r\n");
    EXPECT_FALSE(Saved("profile5_world.vsc"));

    // The level file must be writable again for the second save to get as far as the world.
    std::filesystem::permissions(user / "profile5_level.vsc", std::filesystem::perms::owner_all);
    Lock("profile5_world.vsc");
    game->SaveGame();
    lines = Logged();
    EXPECT_TRUE(Has(lines, "Game[GAME]: Warning: Cannot save world. World 'profile5_world' is read only."));
    EXPECT_FALSE(Has(lines, "Game[GAME]: Game saved."));
    EXPECT_FALSE(MissionFlag());
    EXPECT_NE(Read("profile5_level.vsc"), "old\r\n"); // written by then
    EXPECT_EQ(Read("profile5_world.vsc"), "old\r\n");
}
