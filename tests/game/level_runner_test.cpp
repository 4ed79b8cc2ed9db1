// The level's script runner: loading a level or resume script, the lines run while the world is presented,
// the per-frame gate by HUD mode, the six wait states, fast-forward, hint rotation, the day clock and the
// refund of unsown seeds.
#include "tests/game/LevelFixture.h"

#include "world/ceCamera.h"
#include "world/ceTextHolder.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
// HUD modes are plain numbers here. Mode 1 is the one the HUD is found in straight after
// StartMission, and 7 is the one the script line "shop" switches to.
const int kIntro = 1;
const int kLevelEnd = 5;
const int kScriptedShop = 7;
} // namespace

// Load splits the script in two: bare commands such as sp and addhint take effect during the call,
// while the text after Script is stored in scriptQueue in file order and run later.
TEST_F(LevelTest, AScriptsPlainLinesActAtOnceAndItsScriptLinesAreQueued)
{
    LoadLevel("sp MoneyGoal 300\r\n"
              "addhint HINT_A\r\n"
              "Script \"addhint HINT_B\"\r\n"
              "Script\r\n");
    EXPECT_FLOAT_EQ(level->GetProperty("MoneyGoal"), 300);
    EXPECT_EQ(level->hints.GetCount(), 1);
    ASSERT_EQ(QueueLength(), 2);
    EXPECT_STREQ(level->scriptQueue[0]->CStr(), "addhint HINT_B");
    // A Script line without an argument still takes a place in the queue, as the text "null",
    // which is why the length above is two.
    EXPECT_STREQ(level->scriptQueue[1]->CStr(), "null");
    EXPECT_STREQ(level->GetLevelName().CStr(), "level_1_01");
    EXPECT_STREQ(level->GetStringProperty("OriginalName").CStr(), "level_1_01");
    EXPECT_FALSE(level->IsResumed());
    EXPECT_FALSE(level->IsStarted());

    // a missing script leaves the level empty, reported by the interpreter
    Logged();
    // Messages from before this failed load must not count in the size check below, so Logged() is
    // called once beforehand and its result dropped.
    EXPECT_FALSE(level->Load("level_9_99"));
    // The two lines queued by the first load are gone: a load that fails still empties the queue.
    EXPECT_EQ(QueueLength(), 0);
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("File 'Scripts/Levels/level_9_99.vsc' not found."), std::string::npos);
}

TEST_F(LevelTest, TheWorldLoadRunsTheQueueUpToTheFirstLineThatEndsLoading)
{
    // The stopping line is itself consumed. Of the three queued lines HINT_A runs, the stop leaves
    // the queue and HINT_B stays, so each case ends with one hint and a queue of one.
    for (const char* stop :
         {"waitforload", "wait 2", "waituntilmoney 5", "waituntilinteraction", "shop", "start"})
    {
        StartMission(std::string("Script \"addhint HINT_A\"\r\nScript \"") + stop +
                     "\"\r\nScript \"addhint HINT_B\"\r\n");
        EXPECT_EQ(level->hints.GetCount(), 1) << stop;
        EXPECT_EQ(QueueLength(), 1) << stop;
        EXPECT_FALSE(level->loading) << stop;
    }
}

TEST_F(LevelTest, AQueuedWaitRunsOnlyWhilePlayingAndThenTheRunnerIdles)
{
    // The world load consumes waitforload and halts there, so "wait 3" is the one line left for
    // the playing updates.
    StartMission("Script waitforload\r\nScript \"wait 3\"\r\n");
    EXPECT_EQ(hud->GetMode(), kIntro);
    Frames(100); // the intro: nothing below the tutorial runs
    EXPECT_EQ(QueueLength(), 1);

    Play();
    Frames(1);
    EXPECT_EQ(QueueLength(), 0);
    EXPECT_EQ(level->waitState, cLevel::kWaitTimed);
    hud->SetMode(2); // the shop before the level holds the wait
    Frames(100);
    // A hundred frames make one second, yet the timer still reads the full 3, so a held wait loses
    // no time.
    EXPECT_FLOAT_EQ(level->waitTimer, 3);
    Play();
    float took = FramesUntil([&] { return level->waitState == cLevel::kWaitRunning; }, 4);
    // FramesUntil gives the elapsed seconds. A frame lasts 0.01 s, so the tolerance of 0.03 allows
    // three frames either way.
    EXPECT_NEAR(took, 3, 0.03);
    Frames(50);
    EXPECT_EQ(level->waitState, cLevel::kWaitRunning);
    EXPECT_FALSE(level->IsScriptBusy());
}

TEST_F(LevelTest, WaitsOfZeroEndAtOnceAndNegativeOnesAtTheNextUpdate)
{
    // Traced by update: the first runs "wait 0", HINT_A and "wait -1", which does enter the timed
    // state; the second ends that wait; the third runs HINT_B.
    StartMission("Script waitforload\r\nScript \"wait 0\"\r\nScript \"addhint HINT_A\"\r\n"
                 "Script \"wait -1\"\r\nScript \"addhint HINT_B\"\r\n");
    Play();
    Frames(1); // the zero wait let the next line run in the same update
    EXPECT_EQ(level->hints.GetCount(), 1);
    EXPECT_EQ(level->waitState, cLevel::kWaitTimed);
    Frames(1);
    EXPECT_EQ(level->waitState, cLevel::kWaitRunning);
    Frames(1);
    EXPECT_EQ(level->hints.GetCount(), 2);
}

TEST_F(LevelTest, AWaitForMoneyEndsWhenTheLevelMoneyReachesIt)
{
    StartMission("Script waitforload\r\nScript \"waituntilmoney 100\"\r\nScript \"addhint HINT_A\"\r\n");
    Play();
    Frames(1);
    EXPECT_EQ(level->waitState, cLevel::kWaitMoney);
    EXPECT_FLOAT_EQ(level->waitTimer, 100);
    // Half a unit short must keep the wait, while reaching exactly 100 ends it: the comparison
    // includes the goal itself.
    level->SetProperty("LevelMoney", 99.5f);
    Frames(10);
    EXPECT_EQ(level->waitState, cLevel::kWaitMoney);
    level->SetProperty("LevelMoney", 100);
    Frames(1);
    EXPECT_EQ(level->waitState, cLevel::kWaitRunning);
    EXPECT_EQ(level->hints.GetCount(), 0); // the queue goes on from the next update
    Frames(1);
    EXPECT_EQ(level->hints.GetCount(), 1);
}

TEST_F(LevelTest, AWaitForTheScriptedShopEndsWhenTheShopCloses)
{
    StartMission("Script waitforload\r\nScript shop\r\nScript \"addhint HINT_A\"\r\n");
    Play();
    Frames(1);
    EXPECT_EQ(hud->GetMode(), kScriptedShop);
    EXPECT_EQ(level->waitState, cLevel::kWaitShop);
    // A full second in the shop mode must not let the queue move on; this wait depends on the HUD
    // mode and not on time.
    Frames(100);
    EXPECT_EQ(level->hints.GetCount(), 0);
    Play();
    Frames(2);
    EXPECT_EQ(level->hints.GetCount(), 1);
}

TEST_F(LevelTest, AWaitForInteractionEndsAtALeftClickOnly)
{
    StartMission("Script waitforload\r\nScript waituntilinteraction\r\nScript \"addhint HINT_A\"\r\n");
    // A click is not remembered: one made before the wait begins must not end it later.
    LeftClick(); // before the wait: nothing to end
    Play();
    Frames(1);
    EXPECT_EQ(level->waitState, cLevel::kWaitClick);
    // The argument after the event code is the panel's id, 0 for none, and the next is the button:
    // 0 left, 1 middle, 2 right. Just the button decides, so the left click on panel 7 further
    // down does end the wait.
    world->OnEvent(hud, EVENT_MOUSEDOWN, 0, 2, 0, nullptr); // right button
    world->OnEvent(hud, EVENT_MOUSEDOWN, 7, 1, 0, nullptr); // middle button on a panel of the HUD
    Frames(300);
    EXPECT_EQ(level->waitState, cLevel::kWaitClick);
    EXPECT_EQ(level->hints.GetCount(), 0);
    world->OnEvent(hud, EVENT_MOUSEDOWN, 7, 0, 0, nullptr); // left, on a panel
    // The state changes inside OnEvent, with no frame in between; the queued hint still needs the
    // next update.
    EXPECT_EQ(level->waitState, cLevel::kWaitRunning);
    Frames(1);
    EXPECT_EQ(level->hints.GetCount(), 1);
}

TEST_F(LevelTest, AWaitForInteractionStaysHaltedThroughASaveAndResume)
{
    // the resume script a saved mission leaves for a script halted in that wait
    std::ofstream(config.parent_path() / "profile4_level.vsc", std::ios::binary)
        << "Script \"waitforload\"\r\nScript \"waituntilinteraction\"\r\nScript \"addhint HINT_A\"\r\n"
           "sp \"OriginalName\" \"level_1_03\"\r\n";
    level = new cLevel;
    game->SetLevel(level);
    ASSERT_TRUE(level->Load("profile4_level", true));
    EXPECT_TRUE(level->IsResumed());
    // The second argument of Load marks a resume script. The level's name then comes from the
    // OriginalName property in the script, not from the file name, so later lookups by name still
    // find the mission.
    EXPECT_STREQ(level->GetLevelName().CStr(), "level_1_03");
    Load();
    // The world load stopped at waitforload, so the wait for the click is still queued when
    // "start" is executed and begins at the first playing update.
    level->Execute("start"); // what the game runs after a saved world
    Play();
    Frames(300);
    EXPECT_EQ(level->waitState, cLevel::kWaitClick);
    EXPECT_EQ(level->hints.GetCount(), 0);
    LeftClick();
    Frames(1);
    EXPECT_EQ(level->hints.GetCount(), 1);
    std::filesystem::remove(config.parent_path() / "profile4_level.vsc");
}

TEST_F(LevelTest, FastForwardRunsTheStoryThroughUntilThePlayerIsNeeded)
{
    // Each ender is a line that needs the player or opens the level. The two timed waits before it
    // add up to 105 seconds, so reaching the ender within two seconds shows that they were cut
    // short.
    for (const char* ender : {"waituntilmoney 5", "waituntilinteraction", "shop", "start"})
    {
        StartMission(
            std::string("Script waitforload\r\nScript \"wait 100\"\r\nScript \"wait 5\"\r\nScript \"") +
            ender + "\"\r\n");
        Play();
        Frames(1);
        ASSERT_EQ(level->waitState, cLevel::kWaitTimed) << ender;
        ceCamera* camera = world->GetCamera();
        ASSERT_NE(camera, nullptr);
        // The move is given 100 seconds so that the camera can be at its end, as checked below,
        // just by jumping there.
        camera->MoveToOverTime(cVector3(5, 6, -7), 100);
        level->StartSkip();
        // Counted after StartSkip, so a fade made by starting the fast-forward is left out and the
        // one extra fade found later belongs to its end.
        int fades = hud->fades;
        ASSERT_GT(FramesUntil([&] { return level->skipTime >= 1; }, 2), 0) << ender;
        EXPECT_EQ(level->waitState, cLevel::kWaitRunning) << ender; // ended in the same update
        Frames(1);
        // the next wait was dropped, and the ender ended the fast-forward with the fade back in
        EXPECT_EQ(QueueLength(), 0) << ender;
        // A skipTime of 0 means that no fast-forward is running; other scene commands test the
        // same value to decide whether to act.
        EXPECT_EQ(level->skipTime, 0) << ender;
        EXPECT_EQ(hud->fades, fades + 1) << ender;
        EXPECT_EQ(hud->fadeColour, 0u) << ender;
        EXPECT_FLOAT_EQ(hud->fadeSeconds, 1) << ender;
        EXPECT_NE(level->waitState, cLevel::kWaitTimed) << ender;
        EXPECT_EQ(camera->cameraTarget.x, 5) << ender; // the camera's move jumped to its end
        EXPECT_EQ(camera->cameraTarget.z, -7) << ender;
    }
}

TEST_F(LevelTest, AfterTheLevelEndOnlyARunningScriptKeepsTheUpdateGoing)
{
    AddText("HINT_A", "Plant more");
    for (int state : {cLevel::kWaitMoney, cLevel::kWaitClick, cLevel::kWaitShop, cLevel::kWaitTimed})
    {
        StartMission("addhint HINT_A\r\nScript waitforload\r\n");
        hud->SetMode(kLevelEnd);
        // The state is written straight into the level because in this HUD mode the queue could
        // not be relied on to reach it. A timer of 50 outlasts the one second of frames below.
        level->waitState = state;
        level->waitTimer = 50;
        level->timerStarted = true;
        level->dayTime = 50;
        level->hintTimer = 0.5f;
        Frames(100);
        bool runs = state == cLevel::kWaitTimed;
        EXPECT_EQ(level->dayTime < 50, runs) << state;
        // If the update runs, the hint timer either counts down below 0.5 or expires and is set to
        // a much longer time. If it does not, the timer stays at exactly 0.5, outside both ranges.
        EXPECT_EQ(level->hintTimer < 0.5f || level->hintTimer > 1, runs) << state;
    }
}

TEST_F(LevelTest, TheLevelEndClearsAScriptWaitingForTheClick)
{
    StartMission("Script waitforload\r\nScript waituntilinteraction\r\nScript \"addhint HINT_A\"\r\n");
    Play();
    Frames(1);
    hud->SetMode(kLevelEnd);
    // One update in the level-end mode is enough to drop the queued hint along with the wait.
    Frames(1);
    EXPECT_EQ(QueueLength(), 0);
    LeftClick(); // on the results
    // Set again so that the ten frames below run in the level-end mode whatever the click did to
    // the HUD.
    hud->SetMode(kLevelEnd);
    Frames(10);
    EXPECT_EQ(level->hints.GetCount(), 0);
}

TEST_F(LevelTest, ALoneHintIsChosenOnceAndThenDrawnEverySecond)
{
    AddText("HINT_A", "Plant more");
    StartMission("addhint HINT_A\r\nsethintfreq 20\r\n");
    Play();
    Frames(1);
    EXPECT_STREQ(level->lastHintText.CStr(), "Plant more");
    EXPECT_NEAR(level->hintTimer, 20, 0.001);
    std::vector<int> draws; // frames at which the timer was set again
    float previous = level->hintTimer;
    for (int frame = 2; frame <= 2500; frame++)
    {
        Frames(1);
        // The timer otherwise just counts down, so a rise between two frames marks the moment it
        // was set again.
        if (level->hintTimer > previous) draws.push_back(frame);
        previous = level->hintTimer;
        ASSERT_STREQ(level->lastHintText.CStr(), "Plant more");
    }
    ASSERT_GE(draws.size(), 4u);
    // The first choice at frame 1 sets 20 seconds, or 2000 frames, giving 2001. Later draws find
    // just the text already chosen and retry after one second, so they fall near 2101, 2201, 2301
    // and 2401.
    EXPECT_NEAR(draws[0], 2001, 2);
    for (size_t i = 1; i < draws.size(); i++)
        EXPECT_NEAR(draws[i] - draws[i - 1], 100, 1);

    // no hint left: the text is forgotten, the timer kept
    level->Execute("removehint HINT_A");
    EXPECT_EQ(level->hintTimer, 0); // it was the text chosen last
    Frames(1);
    EXPECT_EQ(level->lastHintText.GetLength(), 0);
}

TEST_F(LevelTest, TheDayClockCountsDownAndSellsTheSeedsBackOnce)
{
    StartMission("sp DayTime 3\r\nstarttimer\r\n");
    ceItem* seeds = SeedItem("seeds_red", 2, 4);
    // An item with no seeds left must add nothing to the refund: the total below is 20, from the
    // four red seeds at 5 apiece.
    ceItem* empty = SeedItem("seeds_blue", 3, 0);
    ASSERT_NE(seeds, nullptr);
    ASSERT_NE(empty, nullptr);
    cProfile* profile = game->GetProfile();
    float trophy = profile->GetProperty("TrophyValue3");
    Play();
    // After 99 frames the clock stands at 3 - 0.99 = 2.01, and two frames later at 1.99. The sale
    // comes as the clock passes two seconds left, not when it reaches zero.
    Frames(99);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 0);
    EXPECT_EQ(seeds->seeds, 4);
    Frames(2);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 20);
    EXPECT_FLOAT_EQ(profile->GetProperty("TrophyValue3"), trophy + 20);
    EXPECT_EQ(seeds->seeds, 0);
    EXPECT_NE(dynamic_cast<ceTextHolder*>(world->FindEntity("Text")), nullptr); // "+$20" over the box
    // Four more seconds take the clock well past its end, which would show a second sale or a
    // negative time.
    Frames(400);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 20);
    EXPECT_EQ(level->GetProperty("DayTime"), 0); // held at 0
}

TEST_F(LevelTest, AChallengesClockCountsUpAndSellsNothing)
{
    StartMission("sp Type challenge\r\nsp DayTime 1\r\nstarttimer\r\n");
    ceItem* seeds = SeedItem("seeds_red", 2, 4);
    ASSERT_NE(seeds, nullptr);
    Play();
    Frames(200);
    // The clock starts at 1 and 200 frames add two seconds.
    EXPECT_NEAR(level->GetProperty("DayTime"), 3, 0.01);
    EXPECT_EQ(seeds->seeds, 4);
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 0);

    // without the timer the clock stands
    level->timerStarted = false;
    Frames(100);
    EXPECT_NEAR(level->GetProperty("DayTime"), 3, 0.01);
}

TEST_F(LevelTest, AWorldLoadOnTheJobThreadRunsTheQueueThereUpToTheLoadingStop)
{
    WriteData("Worlds/garden.vsc", "SpawnEntity Rose FLOWER\r\n");
    LoadLevel("Script \"addhint HINT_A\"\r\nScript waitforload\r\nScript \"addhint HINT_B\"\r\n");
    game->Execute("LoadWorld garden");
    ASSERT_TRUE(RunFramesUntilPlaying());
    // The entity comes from the world's own script, so finding it shows that the load really
    // finished on this path and not just the level's queue.
    EXPECT_NE(world->FindEntity("Rose"), nullptr);
    EXPECT_EQ(level->hints.GetCount(), 1);
    // HINT_B is still queued: finishing the world load does not carry the queue past waitforload.
    EXPECT_EQ(QueueLength(), 1);
    EXPECT_FALSE(level->loading);
}
