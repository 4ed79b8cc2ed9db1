// The level module: its properties and the members behind them, the reset for a new mission, the rain and
// time-bonus queries, the start of fast-forward and the level's two forms of random draw.
#include "tests/game/LevelFixture.h"

#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"

// The script and the SetProperty calls fill the level with two sorts of state, and one Reset then
// parts them. The money goal, the world's name and the earned money stay, while the tutorial
// level, script lists, statistics, day time and timers go back to their defaults.
TEST_F(LevelTest, ResetClearsTheMissionAndKeepsTheDefinition)
{
    LoadLevel("sp World meadow\r\n"
              "sp MoneyGoal 250\r\n"
              "sp TutorialLevel 1\r\n"
              "OrderSetup 1 2\r\n"
              "addhint HINT_A\r\n"
              "UnlockLevel level_0\r\n"
              "Script wait\r\n"
              "setlight 2 ff000000 80808080 ff00ff00 0.5 1 2 3 4 500\r\n"
              "autospawnweed 1 2 3\r\n"
              "addseed 3\r\n"
              "rain\r\n");
    level->SetProperty("LevelMoney", 77);
    level->SetProperty("PowerUpFound12", 1);
    level->SetProperty("PowerUpType1", 2);
    level->SetProperty("DayTime", 40);
    level->SetProperty("Stat_MixMade", 3);
    level->SetProperty("Save_OrderTimeOut", 9);
    level->tutorialDelay = 0.5f;
    // A copy by value, taken before the reset, so that the comparison at the end is with the
    // earlier light and not with the member itself.
    cLevelLight target = level->targetLight;
    level->Reset();

    // An empty slot reads as type 6 with its four found flags at 0. Slot and part are the two
    // digits of the name, so the PowerUpFound12 set above is part 2 of slot 1.
    for (int slot = 0; slot < 3; slot++)
    {
        EXPECT_FLOAT_EQ(level->GetProperty(cString("PowerUpType") + cString::FromInt(slot, 1)), 6) << slot;
        for (int part = 0; part < 4; part++)
            EXPECT_FLOAT_EQ(level->GetProperty(cString("PowerUpFound") + cString::FromInt(slot, 1) +
                                               cString::FromInt(part, 1)),
                            0);
    }
    EXPECT_FLOAT_EQ(level->GetProperty("MoneyGoal"), 250);
    EXPECT_STREQ(level->GetStringProperty("World").CStr(), "meadow");
    // Reset does not touch the money: code that needs it at 0 has to write that itself.
    EXPECT_FLOAT_EQ(level->GetProperty("LevelMoney"), 77);
    EXPECT_FLOAT_EQ(level->GetProperty("TutorialLevel"), 0);
    EXPECT_FLOAT_EQ(level->GetProperty("Stat_MixMade"), 0);
    EXPECT_FLOAT_EQ(level->GetProperty("DayTime"), 0);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_OrderTimeOut"), 0);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_SeedAvailable3"), 0);
    EXPECT_EQ(level->orderGroups.GetCount(), 0);
    EXPECT_EQ(level->hints.GetCount(), 0);
    EXPECT_EQ(level->unlockAfter.GetCount(), 0);
    EXPECT_EQ(QueueLength(), 0);
    EXPECT_EQ(level->rainTimer, 0);
    EXPECT_EQ(level->autoWeed[2], 0);
    EXPECT_EQ(level->lightDuration, 0);
    // Not every default is zero: the level counts as loading again, and the hint interval returns
    // to 20.
    EXPECT_TRUE(level->loading);
    EXPECT_EQ(level->hintInterval, 20);
    EXPECT_EQ(level->GetLevelName().GetLength(), 0);
    // the light records and the tutorial's pause are not the mission's
    EXPECT_TRUE(level->targetLight == target);
    EXPECT_EQ(level->tutorialDelay, 0.5f);
}

TEST_F(LevelTest, ResetSilencesAndForgetsTheRainLoop)
{
    LoadLevel("");
    cSoundManager* sound = game->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    cSoundChannel* rain = sound->GetFreeChannel();
    ASSERT_NE(rain, nullptr);
    rain->SetVolume(1);
    rain->SetLevel(1);
    rain->Play(true);
    DWORD status = 0;
    rain->GetBuffer()->GetStatus(&status);
    // The buffer must really be playing at this point, or the checks for silence below would pass
    // on a channel that never ran.
    ASSERT_NE(status & DSBSTATUS_PLAYING, 0u);
    level->rainChannel = rain;
    level->Reset();
    // The state is read from the DirectSound buffer as well as from the channel, so a channel that
    // merely reports itself as stopped would not pass.
    LONG volume = 0;
    rain->GetBuffer()->GetVolume(&volume);
    rain->GetBuffer()->GetStatus(&status);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    EXPECT_FALSE(rain->IsPlaying());
    EXPECT_EQ(level->rainChannel, nullptr);
}

TEST_F(LevelTest, PropertiesWriteAndReadTheirMembers)
{
    LoadLevel("");
    struct Case
    {
        const char* property;
        float written;
        float readBack;
    };
    // Whole-number members cut towards zero, so -2.9 gives -2 and not -3. Flags turn a value other
    // than 0 into 1, so 0.5 must not be cut to a whole number first. The order counts: the member
    // checks after the loop see the last value written to each property.
    const Case cases[] = {
        {"Save_OrderBonus", 2.9f, 2},     {"Save_OrderBonus", -2.9f, -2}, {"Save_TimeBonus", 7.5f, 7},
        {"Save_SeedAvailable3", 0.5f, 1}, {"Save_SeedAvailable3", 0, 0},  {"IsTimerStarted", 0.25f, 1},
        {"DayTime", 12.5f, 12.5f},        {"Save_RainTimer", 3.5f, 3.5f}, {"Save_WeedTimer", 4, 4},
        {"Save_OrderTimeOutMax", 61, 61},
    };
    for (const Case& c : cases)
    {
        level->SetProperty(c.property, c.written);
        EXPECT_FLOAT_EQ(level->GetProperty(c.property), c.readBack) << c.property << " " << c.written;
    }
    EXPECT_EQ(level->orderBonus, -2);
    EXPECT_EQ(level->timeBonus, 7);
    EXPECT_FALSE(level->seedAvailable[3]);
    EXPECT_TRUE(level->timerStarted);
    EXPECT_EQ(level->dayTime, 12.5f);
    EXPECT_EQ(level->orderTimeOutMax, 61);

    // members changed by code are what the properties read and save
    level->seedAvailable[5] = true;
    level->pestTimer = 2.5f;
    EXPECT_FLOAT_EQ(level->GetProperty("Save_SeedAvailable5"), 1);
    EXPECT_FLOAT_EQ(level->GetProperty("Save_PestTimer"), 2.5f);
    // Naming cModule makes the call non-virtual, which keeps anything the level's own SaveScript
    // would add out of the line count.
    std::string saved = level->cModule::SaveScript("", false).CStr(); // the property block
    EXPECT_NE(saved.find("sp \"Save_PestTimer\" 2.5000000000\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("sp \"OriginalName\" \"level_1_01\"\r\n"), std::string::npos) << saved;
    int lines = 0;
    for (char c : saved)
        lines += c == '\n';
    EXPECT_EQ(lines, 60) << saved; // the sixty level properties
}

TEST_F(LevelTest, RainAndTimeBonusQueries)
{
    LoadLevel("");
    const struct
    {
        float timer;
        bool raining;
    } rain[] = {{0, false}, {1, false}, {1.5f, true}, {13.9f, true}, {14, false}};
    // Both ends are excluded: it rains strictly between 1 and 14. A shower whose timer has just
    // been set to 0.1 is therefore not yet rain.
    for (const auto& c : rain)
    {
        level->rainTimer = c.timer;
        EXPECT_EQ(level->IsRaining(), c.raining) << c.timer;
    }

    const struct
    {
        int bonus;
        float left, full;
        int expected;
    } bonus[] = {{10, 5, 60, 0}, {10, 30, 60, 5}, {10, 59, 60, 9}, {10, 5, 0, 0}, {-10, 30, 60, -5}};
    // The bonus shrinks with the time left and is cut to a whole number: 10 * 59 / 60 = 9.83 gives
    // 9, and 10 * 5 / 60 = 0.83 gives 0. A full time of 0 must give 0 without a division.
    for (const auto& c : bonus)
    {
        level->timeBonus = c.bonus;
        level->orderTimeOut = c.left;
        level->orderTimeOutMax = c.full;
        EXPECT_EQ(level->GetCurrentTimeBonus(), c.expected) << c.bonus << " " << c.left << " " << c.full;
    }
}

TEST_F(LevelTest, FastForwardStartsOnceAndOnlyBeforeTheStart)
{
    StartMission("");
    level->StartSkip();
    // A skipTime other than 0 marks a running fast-forward, which is why it begins at 0.01. The
    // second call meets 0.5 and neither sets the time back nor fades again.
    EXPECT_FLOAT_EQ(level->skipTime, 0.01f);
    EXPECT_EQ(hud->fades, 1);
    EXPECT_EQ(hud->fadeColour, 0xFF000000u);
    EXPECT_FLOAT_EQ(hud->fadeSeconds, 1);
    level->skipTime = 0.5f;
    level->StartSkip(); // already skipping
    EXPECT_FLOAT_EQ(level->skipTime, 0.5f);
    EXPECT_EQ(hud->fades, 1);

    level->skipTime = 0;
    level->Execute("start");
    level->StartSkip(); // after the start
    EXPECT_EQ(level->skipTime, 0);
    EXPECT_EQ(hud->fades, 1);
}

TEST(LevelWithoutWorld, FastForwardStartsWithoutAFade)
{
    cLevel level;
    // This level stands alone, with no world to fade, and the skip has to start all the same.
    level.StartSkip();
    EXPECT_FLOAT_EQ(level.skipTime, 0.01f);
}

TEST_F(LevelTest, RandomDrawsTakeTheLevelsOwnGenerator)
{
    LoadLevel("");
    level->random.seed = 12345;
    // One step of the generator is seed * 69069 + 1, and the wrap-around of uint32_t supplies the
    // modulus 2^32.
    uint32_t next = 12345u * 69069u + 1u;
    EXPECT_EQ(level->DrawIndex(1), 0);
    EXPECT_EQ(level->random.seed, 12345u); // one choice: no step
    // The lowest bit of such a generator merely alternates between 0 and 1, so it is shifted out
    // before the remainder is taken.
    EXPECT_EQ(level->DrawIndex(7), int((next >> 1) % 7u));
    EXPECT_EQ(level->random.seed, next);
    uint32_t after = next * 69069u + 1u;
    // The whole 32-bit seed becomes a fraction from 0 up to but not including 1, which is then
    // stretched over the 8 between the two limits.
    EXPECT_FLOAT_EQ(level->DrawUniform(2, 10), float(2 + 8 * (double(after) / 4294967296.0)));
}

TEST_F(LevelTest, SeedKindsAreDrawnFromTheOfferedOnes)
{
    LoadLevel("");
    // no kind offered: kind 1; one kind offered: that kind whatever the draw
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(level->DrawSeedKind(), 1);
    level->seedAvailable[3] = true;
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(level->DrawSeedKind(), 3);
    // kinds 1 and 5: a draw of 3 counts 1, 5, 1, 5 and takes 5
    level->seedAvailable[3] = false;
    level->seedAvailable[1] = level->seedAvailable[5] = true;
    // Neighbouring seeds move the draw by only 69069 / 2^32 of its range, so the search takes some
    // 23,000 rounds to reach 3. It draws from a separate probe because a draw steps the seed, and
    // DrawSeedKind must meet it unstepped.
    for (uint32_t seed = 0;; seed++)
    {
        cRandom probe(seed);
        if (int(probe.Float(8)) != 3) continue;
        level->random.seed = seed;
        EXPECT_EQ(level->DrawSeedKind(), 5);
        break;
    }
}
