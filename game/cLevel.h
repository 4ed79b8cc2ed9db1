// The current level as the world and its entities use it: its flags (started, menu mode, resumed), its name
// and properties, the queued lines of its script up to the first wait, free seeds, tutorial events and the
// commands "bonusspot" and "unlockitem". Orders, hints, pests and weather belong to the level runner proper.
#pragma once

#include "base/cArray.h"
#include "base/cRandom.h"
#include "core/cModule.h"

class cLevel : public cModule
{
public:
    cLevel();
    ~cLevel() override;

    void OnCommand(cCommand* command) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;

    bool Load(const cString& levelName); // queues the lines of "Scripts/Levels/" + name
    void QueueLine(const cString& line);
    void RunLoadingScript(); // the queued lines up to "waitforload" or a wait command
    void DropFreeSeeds();    // three seeds fly in while the level allows it
    void OnTutorialEvent(const cString& textId);
    void BonusSpot(int count, bool announce, int kind);
    void UnlockItem(const cString& itemName);

    bool IsStarted() const { return started; }
    bool IsMenuMode() const { return menuModeFlag; }
    bool IsResumed() const { return resumed; }
    void SetStarted(bool on) { started = on; }
    void SetResumed(bool on) { resumed = on; }
    const cString& GetLevelName() const { return levelName; }
    const cArray<cString*>& GetUnlockAfter() const { return unlockAfter; } // the levels to complete first

    cArray<cString*> tutorialEvents; // owned: the hint ids reported, oldest first
    int freeSeedDrops;               // times three free seeds were dropped

private:
    void RegisterCommands();

    bool started;
    bool menuModeFlag;
    bool resumed;
    cString levelName;
    cArray<cString*> lines;       // owned: the script lines not run yet
    cArray<cString*> unlockAfter; // owned: the names of "UnlockLevel" lines, in script order
    cRandom random;
};
