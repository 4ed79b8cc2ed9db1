// The level command set: the registered table, the argument readings and the effects of the commands on
// script control, hints, orders, seeds and bonus spots, shop items, light, weather, music and spawning.
#include "tests/game/LevelFixture.h"

#include "core/cCommand.h"
#include "world/ceFlower.h"

#include <algorithm>

// Single command lines go to the fixture's level through Execute, and the tests then read the
// level's fields, lists and properties, the profile or the placed entities to see what each line
// changed. A test calls LoadLevel before its commands, or StartMission where it needs play, seed
// boxes or flower places. Logged hands over the console lines gathered so far and empties them, so
// a call whose result is dropped clears the log for the next check. Timers are often set by hand
// to odd values first, which shows whether a command touched them.
TEST_F(LevelTest, TheThirtySixCommandsAreRegisteredOnceWithTheirIds)
{
    LoadLevel("");
    cLevel second; // a second level registers nothing again
    std::vector<int> ids;
    const cNamedList& commands = cInterpreter::Get()->GetCommands();
    for (int i = 0; i < commands.GetCount(); i++)
    {
        cCommand* command = static_cast<cCommand*>(commands[i]);
        // The interpreter's list is shared with other owners, so it is filtered. Commands
        // registered again by the second level would make more than 36 ids here.
        if (command->GetOwner() == "LEVEL") ids.push_back(command->GetId());
    }
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 36u);
    // The ids run from 0 to 36 without 13: position 12 holds id 12, position 13 holds id 14 and
    // position 35 holds id 36.
    for (int i = 0; i < 36; i++)
        EXPECT_EQ(ids[i], i < 13 ? i : i + 1);
    EXPECT_TRUE(Logged().empty());
}

// A line with just a name runs on the defaults of the command's signature. The last three lines
// name a hint that is not listed, order group 9 and seed number 12, which have to be ignored
// without a message.
TEST_F(LevelTest, EveryCommandWithItsDefaultsLogsNothing)
{
    StartMission("");
    Play();
    AddText("GUI_NONE", ""); // guitext looks its text up, and a missing one is the text's own line
    // Drops what the start of the mission logged, so the check below sees the commands alone.
    Logged();
    for (const char* line : {"UnlockLevel",    "Script",
                             "OrderSetup",     "wait",
                             "waituntilmoney", "waituntilinteraction",
                             "setorder",       "setorderwait",
                             "addhint",        "removehint",
                             "sethintfreq",    "menumode",
                             "setlight",       "shop",
                             "addseed",        "start",
                             "movie",          "waitforload",
                             "fade",           "cam",
                             "camt",           "actor",
                             "starttimer",     "talk",
                             "guitext",        "unlockitem",
                             "initpowerup",    "autopowerup",
                             "spawnpest",      "autospawnpests",
                             "bonusspot",      "endskip",
                             "spawnweed",      "autospawnweed",
                             "rain",           "removehint nothing",
                             "setorder 9 1",   "addseed 12"})
        level->Execute(line);
    std::vector<std::string> logged = Logged();
    // The message is built only when the check fails, and then the list has a first line to show.
    EXPECT_TRUE(logged.empty()) << logged[0];
}

// A wait ends the loading run in every row, but whether it holds the script depends on skipTime:
// with 0 or 0.5 left to skip the 2 s wait starts, with 1.5 it is passed over and no state is set.
TEST_F(LevelTest, WaitCommandsSetTheirStatesAndEndTheLoadingRun)
{
    LoadLevel("");
    const struct
    {
        float skip;
        int state;
        float timer;
    } waits[] = {{0, cLevel::kWaitTimed, 2}, {0.5f, cLevel::kWaitTimed, 2}, {1.5f, cLevel::kWaitNone, 0}};
    for (const auto& c : waits)
    {
        // Without the reset, the third row, which expects no wait, could still find the 2 s of the
        // second.
        level->Reset();
        level->skipTime = c.skip;
        level->Execute("wait 2");
        EXPECT_EQ(level->waitState, c.state) << c.skip;
        EXPECT_FLOAT_EQ(level->waitTimer, c.timer) << c.skip;
        EXPECT_FALSE(level->loading) << c.skip;
        EXPECT_FLOAT_EQ(level->skipTime, c.skip) << c.skip; // a wait never ends the fast-forward
    }
    level->Reset();
    // The amount of money shares the field of the timed wait: waitTimer holds 300 as a sum here,
    // and waitState tells how to read it.
    level->Execute("waituntilmoney 300");
    EXPECT_EQ(level->waitState, cLevel::kWaitMoney);
    EXPECT_FLOAT_EQ(level->waitTimer, 300);
    level->Reset();
    level->Execute("waitforload");
    EXPECT_EQ(level->waitState, cLevel::kWaitNone);
    EXPECT_FALSE(level->loading);
    // The default argument switches the mode on; leaving it takes an explicit 0.
    level->Execute("menumode");
    EXPECT_TRUE(level->IsMenuMode());
    level->Execute("menumode 0");
    EXPECT_FALSE(level->IsMenuMode());
}

// A new hint brings the running timer from 12 to 5. A hint already in the list, the word null or
// no name at all leaves both list and timer alone.
TEST_F(LevelTest, HintsAreAddedOnceAndRemovedByName)
{
    AddText("HINT_A", "Plant more");
    AddText("HINT_B", "Water them");
    LoadLevel("");
    level->hintTimer = 12;
    level->Execute("addhint HINT_B");
    EXPECT_EQ(level->hintTimer, 5);
    // 3 is not the 5 that a new hint sets, so a repeated add that touched the timer would be
    // noticed.
    level->hintTimer = 3;
    level->Execute("addhint HINT_B");
    level->Execute("addhint null");
    level->Execute("addhint");
    EXPECT_EQ(level->hints.GetCount(), 1);
    EXPECT_EQ(level->hintTimer, 3);
    level->Execute("addhint HINT_A");
    ASSERT_EQ(level->hints.GetCount(), 2);
    EXPECT_STREQ(level->hints[0]->GetName().CStr(), "HINT_A"); // in name order

    // The hint shown last is remembered by its text, not by its name. This is the text of HINT_B,
    // so removing HINT_A keeps the timer at 7, while removing HINT_B sets it to 0.
    level->lastHintText = "Water them";
    level->hintTimer = 7;
    level->Execute("removehint HINT_A"); // not the one shown last
    EXPECT_EQ(level->hintTimer, 7);
    level->Execute("removehint HINT_B");
    EXPECT_EQ(level->hintTimer, 0);
    EXPECT_EQ(level->hints.GetCount(), 0);
    level->Execute("sethintfreq 7.5");
    EXPECT_EQ(level->hintInterval, 7.5f);
}

TEST_F(LevelTest, OrderLinesMakeGroupsAndSetTheirShares)
{
    // The first number is the group, and naming group 1 makes an empty group 0 as well. The bonus
    // 20.9 is cut to 20. The second line adds another template to group 1 instead of replacing the
    // first, filled with the defaults.
    LoadLevel("OrderSetup 1 2 3 -1 45.5 150 20.9 5\r\n"
              "OrderSetup 1\r\n"
              "setorderwait 10 20\r\n");
    ASSERT_EQ(level->orderGroups.GetCount(), 2);
    EXPECT_EQ(level->orderGroups[0]->templates.GetCount(), 0);
    ASSERT_EQ(level->orderGroups[1]->templates.GetCount(), 2);
    const cOrderTemplate& first = *level->orderGroups[1]->templates[0];
    EXPECT_EQ(first.flower1, 2);
    EXPECT_EQ(first.flower2, 3);
    EXPECT_EQ(first.flower3, -1);
    EXPECT_FLOAT_EQ(first.time, 45.5f);
    EXPECT_FLOAT_EQ(first.frequency, 150);
    EXPECT_EQ(first.bonus, 20);
    EXPECT_EQ(first.timeBonus, 5);
    const cOrderTemplate& second = *level->orderGroups[1]->templates[1];
    EXPECT_EQ(second.flower1, -1);
    EXPECT_FLOAT_EQ(second.time, 60);
    EXPECT_FLOAT_EQ(second.frequency, 100);
    EXPECT_EQ(second.bonus, 10);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_OrderWaitMin"), 10);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_OrderWaitMax"), 20);

    // With two groups the valid numbers are 0 and 1. These are one well past the end, one negative
    // and one just past the end, and none of them may change a weight.
    for (const char* ignored : {"setorder 3 50", "setorder -1 50", "setorder 2 50"})
        level->Execute(ignored);
    EXPECT_EQ(level->orderGroups[0]->weight, 0);
    EXPECT_EQ(level->orderGroups[1]->weight, 0);
    // The group number is cut, not rounded: 1.7 means group 1, where rounding would give group 2
    // and be ignored.
    level->Execute("setorder 1.7 50");
    EXPECT_EQ(level->orderGroups[1]->weight, 50);
}

// The command marks the kind as offered, which is also kept in a Save_ property, and adds the
// seeds to the box of that kind if there is one.
TEST_F(LevelTest, AddSeedOffersTheKindAndFillsItsSeedBox)
{
    StartMission("");
    ceItem* box = SeedItem("seeds_red", 2, 1);
    ASSERT_NE(box, nullptr);
    level->Execute("addseed 2 5");
    // The box began with 1 seed, and 5 more make 6.
    EXPECT_EQ(box->seeds, 6);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_SeedAvailable2"), 1);
    level->Execute("addseed 4 5"); // no box of that kind
    EXPECT_TRUE(level->seedAvailable[4]);
    EXPECT_EQ(box->seeds, 6);
    level->Execute("addseed 9 5");
    level->Execute("addseed -1 5");
    // Going through the kinds shows that 9 and -1 did not switch on some other kind.
    for (int kind = 0; kind < cLevel::kSeedKinds; kind++)
        EXPECT_EQ(level->seedAvailable[kind], kind == 2 || kind == 4) << kind;
}

TEST_F(LevelTest, BonusSpotsGoToEmptyOrWitheredPlacesOutsideTheFirstTutorials)
{
    StartMission("");
    ceFlower* empty = Spawn<ceFlower>("Spot", "FLOWER");
    ceFlower* withered = Spawn<ceFlower>("Spot", "FLOWER");
    ceFlower* growing = Spawn<ceFlower>("Spot", "FLOWER");
    // Both marked places get a flower kind, so a spot that keeps the place's own kind can be told
    // from one that takes the default.
    withered->state = ceFlower::Withered;
    withered->flowerIndex = 5;
    growing->state = ceFlower::Growing;
    growing->flowerIndex = 3;
    for (int tutorial : {1, 2})
    {
        level->SetProperty("TutorialLevel", float(tutorial));
        level->Execute("bonusspot 2");
        // A place without a spot has instantIndex -1, so three untouched places add up to -3.
        EXPECT_EQ(empty->instantIndex + withered->instantIndex + growing->instantIndex, -3) << tutorial;
    }
    // Two spots for exactly two suitable places leave nothing to chance, so the result needs no
    // fixed random seed.
    level->SetProperty("TutorialLevel", 3);
    level->Execute("bonusspot 2"); // no kind offered: kind 1, but the withered place keeps its own
    EXPECT_EQ(empty->instantIndex, 1);
    EXPECT_EQ(withered->instantIndex, 5);
    EXPECT_EQ(growing->instantIndex, -1);
    // with no empty or withered place left, any place without a spot takes one, of its own kind
    level->Execute("bonusspot 3 0 4");
    EXPECT_EQ(growing->instantIndex, 3);
}

// An owned item stays owned, so it is not offered for sale again, while a superseded one can be
// bought again. An item the profile has no state for becomes buyable too, so it needs no entry
// beforehand.
TEST_F(LevelTest, UnlockItemMakesLockedItemsBuyableAndLowersNothing)
{
    LoadLevel("UnlockLevel level_1_01\r\nUnlockLevel level_1_01\r\n");
    EXPECT_EQ(level->GetUnlockAfter().GetCount(), 2); // no check for duplicates
    cProfile* profile = game->GetProfile();
    profile->SetItemState("owned", cProfile::kOwned);
    profile->SetItemState("superseded", cProfile::kSuperseded);
    for (const char* item : {"owned", "superseded", "neverseen"})
        level->Execute(cString("unlockitem ") + item);
    EXPECT_EQ(profile->GetItemState("owned"), cProfile::kOwned);
    EXPECT_EQ(profile->GetItemState("superseded"), cProfile::kBuyable);
    EXPECT_EQ(profile->GetItemState("neverseen"), cProfile::kBuyable);
}

TEST_F(LevelTest, SetLightStartsATransitionFromThePreviousTarget)
{
    LoadLevel("");
    // The first number is the duration; with 0 the current light equals the target at once. The
    // colours are hexadecimal without a prefix.
    level->Execute("setlight 0 ff102030 20202020 ff00ff00 0.5 10 20 30 5 500");
    EXPECT_TRUE(level->currentLight == level->targetLight);
    EXPECT_EQ(level->targetLight.fogColor, 0xFF102030u);
    EXPECT_EQ(level->targetLight.ambientColor, 0x20202020u);
    EXPECT_EQ(level->targetLight.lightColor, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(level->targetLight.lightIntensity, 0.5f);
    EXPECT_FLOAT_EQ(level->targetLight.lightAngleX, 10);
    EXPECT_FLOAT_EQ(level->targetLight.lightAngleZ, 30);
    EXPECT_FLOAT_EQ(level->targetLight.fogStart, 5);
    EXPECT_FLOAT_EQ(level->targetLight.fogEnd, 500);
    EXPECT_EQ(level->lightDuration, 0);

    cLevelLight first = level->targetLight;
    level->Execute("setlight 2 ff000000 0 ffffffff 1 0 0 0 0 100");
    // One of the two seconds has passed, so a start from the light shown now would be a mixture.
    // The exact 0xFF000000 below proves that the new transition starts from the old target.
    level->lightTime = 1;                                       // halfway
    level->Execute("setlight 2 ff0000ff 0 ffffffff 1 0 0 0 0"); // no fog end given
    EXPECT_FALSE(level->currentLight == first);                 // from the previous target, reached or not
    EXPECT_EQ(level->currentLight.fogColor, 0xFF000000u);
    EXPECT_EQ(level->lightDuration, 2);
    EXPECT_EQ(level->lightTime, 0);
    EXPECT_EQ(level->targetLight.fogColor, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(level->targetLight.fogEnd, 1000);
}

// The values are stored in the order of the arguments. Only the pest command sets its timer back
// to 0; the weed and power-up timers keep their 4.
TEST_F(LevelTest, AutomaticSpawnSettingsAndTheirTimers)
{
    LoadLevel("");
    level->pestTimer = level->weedTimer = level->powerUpTimer = 4;
    level->Execute("autospawnpests 5 6 1 2 3");
    level->Execute("autospawnweed 7 8 2");
    level->Execute("autopowerup 1 2 3 4 5 6 7 8");
    EXPECT_EQ(level->pestTimer, 0);
    EXPECT_EQ(level->weedTimer, 4);
    EXPECT_EQ(level->powerUpTimer, 4);
    const float pests[] = {5, 6, 1, 2, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(level->autoPests[i], pests[i]);
    const float weed[] = {7, 8, 2};
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(level->autoWeed[i], weed[i]);
    for (int i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(level->autoPowerUp[i], float(1 + i));
}

TEST_F(LevelTest, RainMusicAndTheTimersStart)
{
    LoadLevel("");
    level->Execute("rain");
    // A second rain does not add to the first: the timer stays at 0.2 instead of 0.4.
    level->Execute("rain");
    EXPECT_FLOAT_EQ(level->rainTimer, 0.2f);
    level->Execute("changemusic none 2");
    EXPECT_STREQ(level->GetStringProperty("Music").CStr(), "none");
    level->Execute("starttimer");
    EXPECT_TRUE(level->timerStarted);
    // Starting the timer also records two tutorial events, in this order.
    ASSERT_EQ(level->tutorialEvents.GetCount(), 2);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "GUI_CLICKTOBUY");
    EXPECT_STREQ(level->tutorialEvents[1]->CStr(), "GUI_CLICKTOUPGRADE");
}
