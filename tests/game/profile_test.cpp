// Player profiles as the game keeps them: the profile script in the user folder, created with the default
// unlocks when missing, read back by running it, and written again byte for byte; the typed player name
// that must never add or change a line of it.
#include "tests/world/ItemFixture.h"

#include "game/cProfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each test works on one profile file beside the configuration file. A test loads, changes and
// saves profiles, then judges the result by the bytes of that file or by what a second profile
// object reads from it.
class ProfileTest : public ItemTest
{
protected:
    void TearDown() override
    {
        // Comes before the base class's clean-up because File builds its path from the fixture's
        // config. A file left behind would spoil the test that needs it missing; removing one that
        // does not exist is no error.
        std::filesystem::remove(File());
        ItemTest::TearDown();
    }

    std::filesystem::path File() const { return config.parent_path() / (std::string(kName) + ".vsc"); }
    std::string ReadFile() const
    {
        // Binary mode keeps each \r\n as it is. Text mode on Windows would turn it into \n, and
        // the comparisons byte for byte would fail.
        std::ifstream in(File(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts line feeds alone, so a single \r inside a name does not count as a line.
    static int CountLines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

    static constexpr const char* kName = "profile73";
};

TEST_F(ProfileTest, AMissingFileIsCreatedAtOnceWithTheDefaultUnlocks)
{
    ASSERT_FALSE(std::filesystem::exists(File()));
    cProfile fresh;
    fresh.SetStringProperty("PlayerName", "Ann"); // as the menus name a new profile before loading it
    // This value must be lost in the load while the player's name is kept: the reset clears the
    // first and spares the second.
    fresh.SetProperty("TotalMoney", 500);
    fresh.Load(kName);
    EXPECT_STREQ(fresh.GetName().CStr(), kName);
    EXPECT_STREQ(fresh.GetFileName().CStr(), kName);
    EXPECT_FLOAT_EQ(fresh.GetProperty("TotalMoney"), 0); // the reset inside the load
    EXPECT_FLOAT_EQ(fresh.GetProperty("MusicVolume"), 0.6f);
    // Nothing here has called Save, so the file read is the one that Load itself wrote.
    std::string text = ReadFile();
    // locked items get no record; free ones are owned, priced ones buyable
    EXPECT_EQ(text.rfind("MissionInProgress 0\r\n"
                         "SetLevelState \"challenge_01\" 1\r\n"
                         "SetLevelState \"level_1_01\" 1\r\n"
                         "SetItemState \"faucet_w1\" 3\r\n"
                         "SetItemState \"noanim\" 3\r\n"
                         "SetItemState \"seedbox\" 3\r\n"
                         "SetItemState \"shop_a\" 2\r\n"
                         "SetItemState \"shop_b\" 2\r\n"
                         "SetItemState \"shop_c\" 2\r\n"
                         "sp ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("sp \"PlayerName\" \"Ann\"\r\n"), std::string::npos);
    // substr throws when its start lies past the end, and size() - 4 would wrap round to a huge
    // number on a shorter text.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n"); // an empty line after the last "sp" line
}

TEST_F(ProfileTest, StatesReadBackSortedAndTheFileIsWrittenAgainUnchanged)
{
    cProfile first;
    first.Load(kName);
    first.SetLevelState("level_2_01", cProfile::kLevelExpert);
    // Entered against the alphabet, so the sorted order in the file cannot come from the order of
    // the calls.
    first.SetItemState("zz_extra", cProfile::kSuperseded);
    first.SetItemState("aa_extra", cProfile::kOwned);
    EXPECT_EQ(first.GetLevelState("level_0_never"), 0); // asking leaves a record behind
    // The script's number is cut to a whole one: 2.9 gives 2, which is kLevelCompleted.
    first.Execute("SetLevelState \"level_1_01\" 2.9");
    EXPECT_EQ(first.GetLevelState("level_1_01"), cProfile::kLevelCompleted);
    // As a flag, any value other than 0 counts as true, so 0.5 is not cut to 0, and the file shows
    // it as 1.
    first.Execute("MissionInProgress 0.5");
    EXPECT_TRUE(first.IsMissionInProgress());
    first.SetProperty("TrophyValue5", 7);
    first.Save(true);
    std::string saved = ReadFile();
    EXPECT_EQ(saved.rfind("MissionInProgress 1\r\n"
                          "SetLevelState \"challenge_01\" 1\r\n"
                          "SetLevelState \"level_0_never\" 0\r\n"
                          "SetLevelState \"level_1_01\" 2\r\n"
                          "SetLevelState \"level_2_01\" 3\r\n"
                          "SetItemState \"aa_extra\" 3\r\n",
                          0),
              0u)
        << saved;
    EXPECT_NE(saved.find("SetItemState \"shop_c\" 2\r\nSetItemState \"zz_extra\" 1\r\nsp "),
              std::string::npos);

    cProfile second;
    // The second object knows nothing but the file. Writing it again gives the same bytes because
    // the records are sorted and even the record with state 0 is read back.
    second.Load(kName);
    EXPECT_TRUE(second.IsMissionInProgress());
    EXPECT_EQ(second.GetLevelState("level_2_01"), cProfile::kLevelExpert);
    EXPECT_FLOAT_EQ(second.GetProperty("TrophyValue5"), 7);
    second.Save(true);
    EXPECT_EQ(ReadFile(), saved);
}

TEST_F(ProfileTest, LevelAndItemNamesWithBlanksAndCommasReadBack)
{
    cProfile first;
    first.Load(kName);
    // Blanks, commas and tabs may stand inside a name because the file puts names in quotes. Each
    // must come back as one name, not as several arguments.
    first.SetLevelState("level 3, the night", cProfile::kLevelCompleted);
    first.SetItemState("seed\tbox", cProfile::kOwned);
    first.Save(false);
    cProfile second;
    second.Load(kName);
    EXPECT_EQ(second.GetLevelState("level 3, the night"), cProfile::kLevelCompleted);
    EXPECT_EQ(second.GetItemState("seed\tbox"), cProfile::kOwned);
    // Equal counts show that no level name was split or lost on the way.
    EXPECT_EQ(second.GetLevelCount(), first.GetLevelCount());
}

TEST_F(ProfileTest, AFileThatCannotBeWrittenIsReportedNotSaved)
{
    profile->SetStringProperty("PlayerName", "Ann");
    profile->Load(kName);
    std::string before = ReadFile();
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
    // Makes the profile differ from its file, so a write that went through after all would show in
    // the last comparison.
    profile->SetProperty("TotalMoney", 99);
    // Called only to take away the lines logged so far, so that the next call returns just what
    // the save reports.
    Logged();
    profile->Save(false);
    std::vector<std::string> lines = Logged();
    // Write permission has to come back before TearDown, because Windows does not delete a
    // read-only file.
    std::filesystem::permissions(File(), std::filesystem::perms::owner_all);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("profile73[PROFILE]: Warning: Cannot save profile 'profile73' = 'Ann'.")),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(),
                        std::string("profile73[PROFILE]: Profile 'profile73' = 'Ann' saved.")),
              lines.end());
    // A failed save must leave the old contents whole, neither emptied nor partly written.
    EXPECT_EQ(ReadFile(), before);
}

TEST_F(ProfileTest, TheDefaultsRaiseStatesAndNeverLowerThem)
{
    cProfile bare; // holds no record yet, unlike the fixture's loaded one
    // Hides the fixture's member of the same name, so all the lines below work on the bare
    // profile.
    cProfile* profile = &bare;
    profile->SetItemState("shop_a", cProfile::kOwned);      // priced and owned
    profile->SetItemState("faucet_w1", cProfile::kBuyable); // free, somehow only buyable
    // The states rise from superseded, 1, through buyable, 2, to owned, 3. The defaults only ever
    // raise: this one goes from 1 to 2, while the owned shop_a stays at 3 although its price alone
    // would make it buyable.
    profile->SetItemState("shop_b", cProfile::kSuperseded);
    profile->SetLevelState("level_1_01", cProfile::kLevelCompleted);
    int items = profile->GetItemCount();
    profile->UnlockDefaults();
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kOwned);
    EXPECT_EQ(profile->GetItemState("faucet_w1"), cProfile::kOwned);
    EXPECT_EQ(profile->GetItemState("shop_b"), cProfile::kBuyable);
    EXPECT_EQ(profile->GetLevelState("level_1_01"), cProfile::kLevelCompleted);
    EXPECT_EQ(profile->GetLevelState("challenge_01"), cProfile::kLevelUnlocked);
    // A second run must change nothing. The names asked for above all have a record already, so
    // asking added none, and the three new ones are the work of the defaults.
    profile->UnlockDefaults();
    EXPECT_GE(profile->GetItemCount(), items);
    EXPECT_EQ(profile->GetItemCount(), items + 3); // seedbox, noanim, shop_c; never the locked one
}

TEST_F(ProfileTest, OwnValuesNeitherFollowNorRenameTheModule)
{
    profile->Load(kName);
    // The profile's name also decides its file, so a property called Name must not be able to
    // change it.
    profile->SetStringProperty("Name", "Renamed");
    EXPECT_STREQ(profile->GetName().CStr(), kName);
    profile->SetStringProperty("PlayerName", "Bea");
    profile->SetProperty("TotalMoney", 40);
    // The reset clears the progress and puts the volumes back, but the player's name and the file
    // name belong to the profile and stay.
    profile->Reset();
    EXPECT_STREQ(profile->GetStringProperty("PlayerName").CStr(), "Bea");
    EXPECT_STREQ(profile->GetFileName().CStr(), kName);
    EXPECT_FLOAT_EQ(profile->GetProperty("TotalMoney"), 0);
    EXPECT_FLOAT_EQ(profile->GetProperty("SFXVolume"), 1);
    EXPECT_EQ(profile->GetLevelCount(), 0);
}

TEST_F(ProfileTest, ATypedPlayerNameNeverAddsOrChangesALine)
{
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // The name is saved between quotes on one line, so a quote inside it would end it early and a
    // line feed would begin a new line. Both kinds of quote and the line feed are dropped; the \r
    // is kept.
    const Case cases[] = {
        {"Ann\" sp \"TotalMoney\" 99999", "Ann sp TotalMoney 99999"},
        {"O'Brien", "OBrien"},
        {"Eve\r\nsp \"TotalMoney\" 5", "Eve\rsp TotalMoney 5"},
    };
    cProfile plain;
    plain.Load(kName);
    plain.SetStringProperty("PlayerName", "Plain");
    plain.Save(false);
    // The number of lines with an ordinary name is the measure for each typed one.
    int lines = CountLines(ReadFile());
    Logged();
    for (const Case& c : cases)
    {
        cProfile typed;
        typed.Load(kName);
        typed.SetStringProperty("PlayerName", c.typed);
        typed.Save(false);
        EXPECT_EQ(CountLines(ReadFile()), lines) << c.typed;
        // Each round takes its own log lines, so the warning found here belongs to this name.
        std::vector<std::string> logged = Logged();
        EXPECT_TRUE(
            std::any_of(logged.begin(), logged.end(),
                        [](const std::string& line)
                        { return line.find("Cannot save the quotes or line ends") != std::string::npos; }))
            << c.typed;

        cProfile back;
        back.Load(kName);
        EXPECT_STREQ(back.GetStringProperty("PlayerName").CStr(), c.kept) << c.typed;
        // Shows that no part of the name was run as a command: 99999 or 5 would stand here.
        EXPECT_FLOAT_EQ(back.GetProperty("TotalMoney"), 0) << c.typed;
    }
}

// a level catalogue as the game builds it: each level script read and run on its own level object
class CompletionTest : public ProfileTest
{
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked before its folder and profile are used.
        if (HasFailure()) return;
        std::filesystem::create_directories(folder->Path() / "Data/Scripts/Levels");
        AddLevel("challenge_01", "sp \"Type\" \"challenge\"\r\n");
        AddLevel("challenge_02", "sp \"Type\" \"challenge\"\r\nUnlockLevel \"challenge_01\"\r\n");
        AddLevel("level_1_01", "");
        AddLevel("level_1_02", "sp \"Type\" \"mission\"\r\nUnlockLevel \"level_1_01\"\r\n");
        // The one level with two prerequisites, needed to tell "all completed" from "any
        // completed".
        AddLevel("level_1_03", "UnlockLevel \"level_1_01\"\r\nUnlockLevel \"challenge_01\"\r\n");
        AddLevel("level_1_04", "UnlockLevel \"level_1_1O\"\r\n"); // misspelt
        AddLevel("level_menu", "sp \"Type\" \"menu\"\r\n");
        profile->Load(kName);
    }
    void AddLevel(const std::string& name, const std::string& script)
    {
        // The stream is a temporary, closed at the end of this statement, so the script is fully
        // on disk before Load reads it.
        std::ofstream(folder->Path() / "Data/Scripts/Levels" / (name + ".vsc"), std::ios::binary) << script;
        cLevel* entry = new cLevel();
        entry->Load(name.c_str());
        // The type and the list of prerequisites come from running the script; an entry that was
        // only loaded would have neither.
        entry->RunLoadingScript();
        // The entry goes to the catalogue, and nothing here deletes it.
        game->AddToLevelCatalogue(entry);
    }
    int State(const char* name) { return profile->GetLevelState(name); }
    float Trophy(int n) { return profile->GetProperty(cString("TrophyValue") + cString::FromInt(n, 0)); }
};

TEST_F(CompletionTest, PrerequisitesOpenLevelsOnlyWhenAllAreCompleted)
{
    EXPECT_EQ(State("level_1_02"), cProfile::kLevelLocked);
    // The second argument tells whether the expert goal was met: false records the level as
    // completed, true as expert. The call then opens the levels whose prerequisites are all met,
    // recounts the trophies and saves the profile.
    profile->LevelCompleted("level_1_01", false);
    EXPECT_EQ(State("level_1_01"), cProfile::kLevelCompleted);
    EXPECT_EQ(State("level_1_02"), cProfile::kLevelUnlocked);
    EXPECT_EQ(State("level_1_03"), cProfile::kLevelLocked); // still needs the challenge
    profile->LevelCompleted("challenge_01", false);
    EXPECT_EQ(State("level_1_03"), cProfile::kLevelUnlocked);
    EXPECT_EQ(State("challenge_02"), cProfile::kLevelUnlocked);
    profile->LevelCompleted("level_1_02", true);
    EXPECT_EQ(State("level_1_04"), cProfile::kLevelLocked); // its prerequisite is no level
    EXPECT_EQ(State("level_menu"), cProfile::kLevelLocked); // no list: never opened by completion
    // a completed level stays completed when a later completion unlocks it again
    EXPECT_EQ(State("level_1_02"), cProfile::kLevelExpert);

    // the file was rewritten, listing every catalogue level and every name asked for
    std::ifstream in(File(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("MissionInProgress 0\r\n", 0), 0u);
    // Checking a prerequisite asks for its state and so leaves a record, even for a name that no
    // level has.
    EXPECT_NE(text.str().find("SetLevelState \"level_1_1O\" 0\r\n"), std::string::npos);
    EXPECT_NE(text.str().find("SetLevelState \"level_1_03\" 1\r\nSetLevelState \"level_1_04\" 0\r\n"),
              std::string::npos);
}

TEST_F(CompletionTest, TrophiesAreRecountedFromTheCatalogue)
{
    profile->SetProperty("TrophyValue0", 40); // whatever they held before
    profile->SetProperty("TrophyValue1", 40);
    profile->SetLevelState("level_menu", cProfile::kLevelExpert); // a menu level counts as a mission
    profile->SetLevelState("elsewhere", cProfile::kLevelExpert);  // not in the catalogue: not counted
    // TrophyValue0 counts the challenges at the expert goal and TrophyValue1 the other levels
    // there. Both are counted afresh, so the 40 vanishes: challenge_01 makes the first 1, and
    // level_menu makes the second 1 until level_1_01 raises it to 2.
    profile->LevelCompleted("challenge_01", true);
    EXPECT_FLOAT_EQ(Trophy(0), 1);
    EXPECT_FLOAT_EQ(Trophy(1), 1);
    profile->LevelCompleted("level_1_01", true);
    EXPECT_FLOAT_EQ(Trophy(1), 2);
    // A weaker result must not lower the state, or the recount would take a trophy away again.
    profile->LevelCompleted("level_1_01", false); // stays at the expert goal
    EXPECT_EQ(State("level_1_01"), cProfile::kLevelExpert);
    EXPECT_FLOAT_EQ(Trophy(0), 1);
    EXPECT_FLOAT_EQ(Trophy(1), 2);
}
