// One player's profile: the typed name, options, money, trophy counters, the state of every level and
// every shop item by name, and whether a saved mission waits. Kept as the command script
// "@Morvane\Quillmoor\" + file name + ".vsc", read back by running it and written whole on every save.
#pragma once

#include "base/cNamedList.h"
#include "core/cModule.h"

class cProfile : public cModule
{
public:
    enum ItemState
    {
        kLocked = 0,
        kSuperseded = 1, // an upgrade of it is owned
        kBuyable = 2,
        kOwned = 3,
    };
    enum LevelState
    {
        kLevelLocked = 0,
        kLevelUnlocked = 1,
        kLevelCompleted = 2,
        kLevelExpert = 3, // completed at the expert goal
    };

    // a record of one level or one shop item: named by it, with its state
    class cLevelState : public cSearchable
    {
    public:
        explicit cLevelState(const cString& levelName, int value = 0) : state(value) { SetName(levelName); }
        int state;
    };
    class cItemState : public cSearchable
    {
    public:
        explicit cItemState(const cString& itemName, int value = 0) : state(value) { SetName(itemName); }
        int state;
    };

    cProfile();
    ~cProfile() override;

    void OnCommand(cCommand* command) override;        // "MissionInProgress", "SetItemState", "SetLevelState"
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    cString SaveScript(cString indent, bool withChildren) override; // the whole profile file

    void Reset();                   // defaults and no records; the player name and file name stay
    void Load(const cString& name); // a missing file is created at once with the default unlocks
    void Save(bool missionWaiting);

    int GetLevelState(const cString& levelName); // an unknown name is added as locked
    void SetLevelState(const cString& levelName, int state);
    void UnlockLevel(const cString& levelName); // a completed level stays completed
    int GetItemState(const cString& itemName);  // an unknown name is added as locked
    void SetItemState(const cString& itemName, int state);
    int GetItemCount() const { return itemStates.GetCount(); }
    int GetLevelCount() const { return levelStates.GetCount(); }

    void UnlockDefaults(); // the first mission, the first challenge and the free or buyable shop items
    // raises the level's state, recounts the trophies, opens the levels whose prerequisites are all
    // completed, and writes the file
    void LevelCompleted(const cString& levelName, bool expert);

    bool IsMissionInProgress() const { return missionInProgress; }
    const cString& GetFileName() const { return fileName; }

private:
    cString FilePath() const;

    cString fileName;       // "profile" and a number, without folder and extension
    cNamedList levelStates; // owned cLevelState records, by name
    cNamedList itemStates;  // owned cItemState records, by name
    bool missionInProgress;
};
