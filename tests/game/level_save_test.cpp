// The level's resume script: its lines and number formats for the states a mission can be saved in, and a
// mission saved and resumed coming back to the same state.
#include "tests/game/LevelFixture.h"

#include <filesystem>
#include <sstream>

namespace
{
// Splits a script at each CR LF pair and drops the pair. A lone carriage return or line feed stays
// inside its line, and a last piece without the pair fails the test and is left out, since a
// resume script must end every line properly.
std::vector<std::string> Lines(const cString& text)
{
    std::vector<std::string> lines;
    std::string all(text.CStr());
    for (size_t at = 0; at < all.size();)
    {
        size_t end = all.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without its CR LF";
        if (end == std::string::npos) break;
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class ResumeTest : public LevelTest
{
protected:
    // the resume script up to the property block, and the block alone
    std::vector<std::string> Head()
    {
        // The level's script is its own lines followed by the property lines of its base class
        // cModule. Comparing the tail with the base's output proves that order, and cutting off as
        // many lines leaves just the level's part.
        std::vector<std::string> lines = Lines(level->SaveScript("", false));
        std::vector<std::string> block = Lines(level->cModule::SaveScript("", false));
        EXPECT_GE(lines.size(), block.size());
        std::vector<std::string> tail(lines.end() - block.size(), lines.end());
        EXPECT_EQ(tail, block);
        lines.resize(lines.size() - block.size());
        return lines;
    }
    // the moment a mission is compared at: the world loaded, "start", one update of no time while playing
    void Present()
    {
        Load();
        level->Execute("start");
        Play();
        // The zero step lets the queue run on to its next wait without taking time from that wait
        // or from a light transition, so the timers can be compared exactly.
        level->Update(0);
    }
    std::filesystem::path UserFile(const char* name) { return config.parent_path() / name; }
};
} // namespace

TEST_F(ResumeTest, TheLinesOfAMissionWaitingOutATimedWait)
{
    // The world load halts at "wait 5", which is consumed, so HINT_C is the one queued line left.
    // The wait itself survives only as state and timer, and the save has to turn it back into a
    // line.
    StartMission("setlight 0 0 ff00 ffffffff 1 60 0 30 0 1000\r\n"
                 "OrderSetup 0 1 2 -1 45 100 20 5\r\n"
                 "setorder 0 50\r\n"
                 "addhint HINT_B\r\n"
                 "addhint HINT_A\r\n"
                 "Script \"wait 5\"\r\n"
                 "Script \"addhint HINT_C\"\r\n");
    // A value with more than two decimals shows the rounding: 3.456 must be written as 3.46.
    level->waitTimer = 3.456f;
    // The "waitforload" line is written by the save although this mission has none. It stops the
    // resumed world load before the remaining wait, which therefore starts once the level is being
    // played.
    std::vector<std::string> expected = {
        "setlight 0 0 ff00 ffffffff 1.00 60.00 0.00 30.00 0.00 1000.00",
        "Script \"waitforload\"",
        "Script \"wait 3.46\"",
        "Script \"addhint HINT_C\"",
        "addhint \"HINT_A\"", // in name order
        "addhint \"HINT_B\"",
        "sethintfreq 20.00",
        "OrderSetup 0 1 2 -1 45.00 100.00 20 5",
        "setorder 0 50.00",
        "autopowerup 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
        "autospawnpests 0.00 0.00 0.00 0.00 0.00",
        "autospawnweed 0.00 0.00 0.00",
    };
    EXPECT_EQ(Head(), expected);
    std::string block = level->cModule::SaveScript("", false).CStr();
    EXPECT_NE(block.find("sp \"OriginalName\" \"level_1_01\"\r\n"), std::string::npos);
    // Properties are written with ten decimals, unlike the two used in the lines above.
    EXPECT_NE(block.find("sp \"PowerUpType2\" 6.0000000000\r\n"), std::string::npos);
}

TEST_F(ResumeTest, EachWaitStateWritesItsOwnLineOrNone)
{
    // The mission leaves one queued hint after the loading stop, so a state without a line of its
    // own shows that hint directly after "waitforload".
    StartMission("Script waitforload\r\nScript \"addhint HINT_A\"\r\n");
    const struct
    {
        int state;
        float timer;
        const char* line; // after "waitforload"; null: the queue follows at once
    } cases[] = {
        {cLevel::kWaitNone, 7, nullptr},
        {cLevel::kWaitTimed, 0.004f, "Script \"wait 0.00\""},
        {cLevel::kWaitMoney, 500, "Script \"waituntilmoney 500.00\""},
        {cLevel::kWaitClick, 7, "Script \"waituntilinteraction\""},
        {cLevel::kWaitShop, 7, nullptr}, // "shop" again would reopen the shop
        {cLevel::kWaitRunning, 7, nullptr},
    };
    for (const auto& c : cases)
    {
        level->waitState = c.state;
        level->waitTimer = c.timer;
        std::vector<std::string> head = Head();
        ASSERT_GE(head.size(), 4u);
        // Index 0 holds the setlight line that opens every script in these tests, so the loading
        // stop comes second and the wait, if any, third.
        EXPECT_EQ(head[1], "Script \"waitforload\"") << c.state;
        EXPECT_EQ(head[2], c.line ? c.line : "Script \"addhint HINT_A\"") << c.state;
    }
}

TEST_F(ResumeTest, LightsGroupsAndSettingsInTheirNumberFormats)
{
    // The first setlight takes no time and becomes the starting light; the second opens a
    // four-second transition away from it. Order group 0 is left unset on purpose, while groups 1
    // and 2 have values.
    StartMission("setlight 0 ff000000 ff000000 ff000000 0 0 0 0 0 100\r\n"
                 "setlight 4 ffffffff ff808080 ff0000ff 1 90 10 20 50 300\r\n"
                 "OrderSetup 2 3 -1 -1 30.005 12.5 7 0\r\n"
                 "setorder 1 25\r\n"
                 "setorder 2 -2.5\r\n"
                 "UnlockLevel level_1_02\r\n"
                 "UnlockLevel challenge_01\r\n"
                 "sethintfreq 0.7\r\n"
                 "autopowerup 10 15 100 0 0 0 0 1000\r\n"
                 "autospawnpests 30 60 100 0 0\r\n"
                 "autospawnweed 45 90 2\r\n");
    // At two of four seconds each number is the mean of both ends: 90 gives 45 and 100 to 300
    // gives 200. The save needs two lines for it, the blend at once and then a queued transition
    // over the two seconds left.
    level->lightTime = 2; // halfway
    // The queued setlight must stand before "waitforload", or the transition would wait for the
    // level to be played. Unlocks keep the order they were given in, unlike hints, which are
    // sorted by name. The 30.005 is written as 30.00 because the nearest float lies just below it.
    std::vector<std::string> expected = {
        // blended channel by channel, a full one coming out at fe
        "setlight 0 fe7e7e7e fe3f3f3f fe00007e 0.50 45.00 5.00 10.00 25.00 200.00",
        "Script \"setlight 2.00 ffffffff ff808080 ff0000ff 1.00 90.00 10.00 20.00 50.00 300.00\"",
        "Script \"waitforload\"",
        "UnlockLevel \"level_1_02\"",
        "UnlockLevel \"challenge_01\"",
        "sethintfreq 0.70",
        // groups from 0 up, an empty one with its setorder line alone
        "setorder 0 0.00",
        "setorder 1 25.00",
        "OrderSetup 2 3 -1 -1 30.00 12.50 7 0",
        "setorder 2 -2.50",
        "autopowerup 10.00 15.00 100.00 0.00 0.00 0.00 0.00 1000.00",
        "autospawnpests 30.00 60.00 100.00 0.00 0.00",
        "autospawnweed 45.00 90.00 2.00",
    };
    EXPECT_EQ(Head(), expected);
}

TEST_F(ResumeTest, QuotesAndLineEndsInQueuedTextsAreLeftOut)
{
    StartMission("");
    // A queued text is written between double quotes on one line, so a quote or a line feed inside
    // it would break the line when it is read back. The carriage return that remains cannot end a
    // line by itself.
    level->scriptQueue.Add(NEW cString("talk 0 \"HINT_X\"\r\nstart"));
    level->unlockAfter.Add(NEW cString("level_'2'"));
    Logged();
    std::vector<std::string> head = Head();
    EXPECT_EQ(head[2], "Script \"talk 0 HINT_X\rstart\""); // a lone carriage return ends no line
    // Single quotes are dropped as well as double ones.
    EXPECT_EQ(head[3], "UnlockLevel \"level_2\"");
    EXPECT_EQ(Logged().size(), 2u); // one warning for each text
}

TEST_F(ResumeTest, ASavedMissionResumesInTheSameState)
{
    StartMission("sp \"TutorialLevel\" 1\r\n"
                 "sp \"CompletionLevel_Honey\" 2\r\n"
                 "sp \"LevelMoney\" 125\r\n"
                 "sp \"DayTime\" 300\r\n"
                 "setlight 0 ff102030 20242424 ffffffff 0.8 50 10 40 5 800\r\n"
                 "UnlockLevel level_1_01\r\n"
                 "OrderSetup 0 1 2 -1 45 100 20 5\r\n"
                 "OrderSetup 0 3 -1 -1 30 50 10 0\r\n"
                 "OrderSetup 1 4 4 4 90 100 50 20\r\n"
                 "setorder 0 60\r\n"
                 "setorder 1 40\r\n"
                 "setorderwait 20 40\r\n"
                 "addhint HINT_B\r\n"
                 "addhint HINT_A\r\n"
                 "sethintfreq 12.5\r\n"
                 "autopowerup 20 40 50 10 10 10 10 10\r\n"
                 "autospawnpests 30 60 100 0 0\r\n"
                 "autospawnweed 45 90 2\r\n"
                 "addseed 1 5\r\n"
                 "Script \"waitforload\"\r\n"
                 "Script \"starttimer\"\r\n"
                 "Script \"wait 3.456\"\r\n"
                 "Script \"waituntilmoney 500\"\r\n"
                 "Script \"addhint HINT_C\"\r\n");
    // The queue has stopped at waitforload by now. The update that follows runs "starttimer" and
    // "wait 3.456", leaving the money wait and HINT_C queued.
    level->Execute("start");
    Play();
    level->Update(0);
    ASSERT_EQ(level->waitState, cLevel::kWaitTimed);
    cString saved = level->SaveScript("", false);
    // The extra line end adds an empty last line, which the load must pass over without effect.
    std::ofstream(UserFile("profile7_level.vsc"), std::ios::binary) << saved.CStr() << "\r\n";

    level = new cLevel;
    game->SetLevel(level);
    ASSERT_TRUE(level->Load("profile7_level", true));
    EXPECT_STREQ(level->GetLevelName().CStr(), "level_1_01");
    EXPECT_TRUE(level->IsResumed());
    EXPECT_FALSE(level->IsStarted());
    // Loading alone runs none of the queued lines, so the saved wait is not active until the level
    // is presented.
    EXPECT_EQ(level->waitState, cLevel::kWaitNone);
    Present();
    EXPECT_EQ(level->waitState, cLevel::kWaitTimed);
    EXPECT_FLOAT_EQ(level->waitTimer, 3.46f);
    EXPECT_TRUE(level->IsStarted());
    EXPECT_EQ(level->unlockAfter.GetCount(), 1);
    // HINT_C is still behind both waits, so just the two hints added by plain lines exist.
    EXPECT_EQ(level->hints.GetCount(), 2);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 125);
    EXPECT_FLOAT_EQ(level->GetProperty("CompletionLevel_Honey"), 2);
    // Saving again must give the same text, which covers the lights, orders, automatic spawns and
    // queue in one check. It holds because 3.46, once rounded, is written as 3.46 again.
    EXPECT_STREQ(level->SaveScript("", false).CStr(), saved.CStr());
    std::filesystem::remove(UserFile("profile7_level.vsc"));
}

TEST_F(ResumeTest, AResumedTransitionReachesItsTargetWhenTheSavedOneWould)
{
    StartMission("setlight 0 ff000000 ff000000 ff000000 0 0 0 0 0 100\r\n"
                 "Script \"waitforload\"\r\n"
                 "Script \"setlight 4 ffffffff ff808080 ff0000ff 1 90 10 20 50 300\"\r\n");
    Present();
    level->lightTime = 2; // two of four seconds
    std::ofstream(UserFile("profile8_level.vsc"), std::ios::binary) << level->SaveScript("", false).CStr();
    // Copied by value, because the level it comes from is replaced before the comparison.
    cLevelLight target = level->targetLight;

    level = new cLevel;
    game->SetLevel(level);
    ASSERT_TRUE(level->Load("profile8_level", true));
    EXPECT_TRUE(level->currentLight == level->targetLight); // the blend at once, the rest still queued
    EXPECT_EQ(level->currentLight.fogColor, 0xFE7E7E7Eu);
    EXPECT_EQ(level->lightDuration, 0);
    Present();
    // Four seconds less the two already spent: the resumed transition runs for the remainder, not
    // for its full length.
    EXPECT_FLOAT_EQ(level->lightDuration, 2);
    EXPECT_TRUE(level->targetLight == target);
    // 195 frames are 1.95 seconds, just short of the end, and ten more make 2.05. A nonzero
    // lightDuration means that a transition is still running.
    Frames(195);
    EXPECT_NE(level->lightDuration, 0);
    Frames(10);
    EXPECT_EQ(level->lightDuration, 0);
    // The starting blend was rounded in the save, but the target is written in full, so the light
    // ends on the same values.
    EXPECT_TRUE(level->currentLight == target);
    std::filesystem::remove(UserFile("profile8_level.vsc"));
}
