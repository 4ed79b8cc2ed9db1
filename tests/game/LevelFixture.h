// A mission set up as the program starts one, headless: the game started (screen, world, HUD, catalogues,
// the profile), then the current level made and its level script loaded from a scratch "Data", then the
// world loaded in the loader's order, whose end runs the level's queue up to its first loading stop. Frames
// are 0.01 s of the level's update on a test clock that moves with them, so random draws repeat every run.
#pragma once

#include "tests/support/ScratchFolder.h"
#include "tests/world/WorldFixture.h"

#include "base/cMemoryPool.h"
#include "core/cTextData.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "world/ceItem.h"

#include <fstream>
#include <memory>
#include <string>

class LevelTest : public WorldTest
{
protected:
    static constexpr float kFrame = 0.01f;
    static constexpr int kPlaying = 3;

    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_level_",
            std::initializer_list<const char*>{"Data/Worlds", "Data/Scripts/Levels", "Data/Scripts/Items"});
        platform::TestClock clock;
        clock.tick = 5000;
        platform::SetTestClock(clock);
        WorldTest::SetUp();
        if (HasFailure()) return;
        hud = world->GetHud();
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        platform::ClearTestClock();
        folder.reset();
    }

    void WriteData(const std::string& name, const std::string& text)
    {
        std::ofstream(folder->Path() / "Data" / name, std::ios::binary) << text;
    }

    // the level script written and loaded into a new current level; the world is not loaded yet
    cLevel* LoadLevel(const std::string& script, const char* levelName = "level_1_01")
    {
        WriteData(std::string("Scripts/Levels/") + levelName + ".vsc", script);
        level = new cLevel;
        game->SetLevel(level);
        EXPECT_TRUE(level->Load(levelName));
        return level;
    }

    // LoadLevel, then the world as its lines, whose end runs the level's queue; the HUD then shows the
    // level's intro until Play
    cLevel* StartMission(const std::string& script, std::initializer_list<const char*> worldLines = {},
                         const char* levelName = "level_1_01")
    {
        LoadLevel(script, levelName);
        Load(worldLines);
        return level;
    }

    void Play() { hud->SetMode(kPlaying); }

    void Frames(int n)
    {
        for (int i = 0; i < n; i++)
        {
            platform::AdvanceTestClock(10);
            level->Update(kFrame);
        }
    }
    // frames until the condition holds, at most the given seconds; the seconds it took, or -1
    template <class tCondition> float FramesUntil(tCondition condition, float atMost)
    {
        for (int i = 1; i <= int(atMost / kFrame + 0.5f); i++)
        {
            Frames(1);
            if (condition()) return float(i) * kFrame;
        }
        return -1;
    }

    int QueueLength() const { return level->scriptQueue.GetCount(); }

    // a language text, as the language file would give it
    void AddText(const char* id, const char* text)
    {
        cInterpreter::Get()->GetTexts().InsertByName(NEW cTextData(id, text));
    }

    // a seed box of the garden holding seeds of one kind, as the world's set-up spawns a catalogue item
    ceItem* SeedItem(const char* itemName, int kind, int seeds)
    {
        WriteData(std::string("Scripts/Items/") + itemName + ".vsc",
                  "sp \"ItemClass\" \"seed\"\r\nsp \"ItemLevel\" " + std::to_string(kind) + "\r\n");
        ceItem* item = dynamic_cast<ceItem*>(world->SpawnEntity(itemName, "ITEM"));
        if (!item) return nullptr;
        item->Load(itemName);
        item->seeds = seeds;
        return item;
    }

    // a left click of the mouse, as the HUD hands it to the world
    void LeftClick() { world->OnEvent(hud, EVENT_MOUSEDOWN, 0, 0, 0, nullptr); }

    std::unique_ptr<ScratchFolder> folder;
    cGameInterface* hud = nullptr;
    cLevel* level = nullptr; // owned by the game
};
