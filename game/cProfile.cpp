/*
 * Keeps a player's progress as two lists of named records plus a set of registered properties, and
 * turns both into a command script and back. Loading runs that script with the profile as its
 * target, so the state lines come back through OnCommand and end in the same setters that the game
 * calls. Every lookup goes through FindOrAdd, so asking for a state also creates its record.
 * Defaults and completed levels raise states through comparisons, and the result is written by
 * Save. Reset comes before a script is run, because the script only sets what it names.
 */
#include "game/cProfile.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cFileSystem.h"
#include "core/cFS_File.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "game/cGame.h"
#include "game/cLevel.h"

namespace
{
enum Command
{
    kMissionInProgress = 0,
    kSetItemState = 1,
    kSetLevelState = 2,
};

const int kLastOwnProperty = 13; // "PlayerName" (0) to "TrophyValue7" (13) have no member behind them

const char* const kUserFolder = "@Morvane\\Quillmoor\\";

// Returns the record of that name, adding one on a miss, so the result is never null. The cast is
// unchecked: a list must hold records of one type only, levels in levelStates and items in
// itemStates.
template <class tRecord> tRecord* FindOrAdd(cNamedList& list, const cString& name)
{
    tRecord* record = static_cast<tRecord*>(list.Find(name));
    if (!record)
    {
        // The constructor's default state of 0 is kLocked for an item and kLevelLocked for a
        // level.
        record = NEW tRecord(name);
        list.InsertByName(record);
    }
    return record;
}

// Builds one line per record in list order, for example SetLevelState "level_1_01" 2, in the form
// that OnCommand reads back: the name first, then the state.
template <class tRecord>
cString StateLines(const cNamedList& list, const char* command, const cModule* logger)
{
    cString text;
    for (int i = 0; i < list.GetCount(); i++)
    {
        tRecord* record = static_cast<tRecord*>(list[i]);
        // a name that cannot stand in a quotation would change what the line does: it is left out
        cString name = cModule::QuoteForSave(record->GetName(), logger);
        if (name.GetLength() != record->GetName().GetLength()) continue;
        text +=
            (cString(command) + " \"" + name + "\" " + cString::FromInt(record->state, 0) + "\r\n").CStr();
    }
    return text;
}
} // namespace

// The type is set before the interpreter is asked about it, and the properties are registered
// before Reset assigns them by name.
cProfile::cProfile() : missionInProgress(false)
{
    type = "PROFILE";
    cSearchable::SetName("Profile");
    RegisterStringProperty("PlayerName", 0, "", 0);
    RegisterProperty("PlayTime", 1, 0.0f, 0);
    RegisterProperty("SFXVolume", 2, 1.0f, 0);
    RegisterProperty("MusicVolume", 3, 0.6f, 0);
    RegisterProperty("CustomCursors", 4, 1.0f, 0);
    RegisterProperty("TotalMoney", 5, 0.0f, 0);
    // The ids run from 6 to 13, so the last one equals kLastOwnProperty. Another property here
    // means moving that limit too.
    for (int i = 0; i < 8; i++)
        RegisterProperty(cString("TrophyValue") + cString::FromInt(i, 0), 6 + i, 0.0f, 0);
    cInterpreter* interpreter = cInterpreter::Get();
    // Commands are registered per type, so a later profile finds them present and skips this.
    if (interpreter && !interpreter->IsTypeRegistered(type))
    {
        interpreter->AddCommand(this, kSetLevelState, "SetLevelState null 0");
        interpreter->AddCommand(this, kSetItemState, "SetItemState null 0");
        interpreter->AddCommand(this, kMissionInProgress, "MissionInProgress 0");
    }
    Reset();
}

cProfile::~cProfile()
{
    Reset();
}

// Deletes the records themselves, not just the list entries, so no pointer to a record may be kept
// across this call. The values repeat the constructor's defaults and have to be changed together
// with them.
void cProfile::Reset()
{
    missionInProgress = false;
    levelStates.DeleteAll();
    itemStates.DeleteAll();
    SetProperty("PlayTime", 0.0f);
    SetProperty("SFXVolume", 1.0f);
    SetProperty("MusicVolume", 0.6f);
    SetProperty("CustomCursors", 1.0f);
    SetProperty("TotalMoney", 0.0f);
    for (int i = 0; i < 8; i++)
        SetProperty(cString("TrophyValue") + cString::FromInt(i, 0), 0.0f);
}

// Applies one line of the profile script. State numbers are stored as given, without a range
// check, and a name that occurs twice keeps the later state.
void cProfile::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kMissionInProgress:
        missionInProgress = command->GetArgument(0)->GetFloat() != 0.0f;
        break;
    case kSetItemState:
        SetItemState(command->GetArgument(0)->GetText(), command->GetArgument(1)->GetWhole());
        break;
    case kSetLevelState:
        SetLevelState(command->GetArgument(0)->GetText(), command->GetArgument(1)->GetWhole());
        break;
    default:
        cModule::OnCommand(command);
    }
}

cString cProfile::FilePath() const
{
    return cString(kUserFolder) + fileName + ".vsc";
}

// Resets first, so that levels and items the new file does not mention cannot keep the states of
// the profile loaded before.
void cProfile::Load(const cString& name)
{
    Reset();
    fileName = name;
    SetName(name);
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return;
    cFS_File* file = files->Open(FilePath());
    bool exists = file->Exists();
    // The file is opened only to ask whether it exists, and is closed again before RunFile or Save
    // opens it by name.
    files->Close(file);
    if (exists)
    {
        cInterpreter* interpreter = cInterpreter::Get();
        if (interpreter) interpreter->RunFile(cString(kUserFolder) + fileName, this);
        // Runs after the script, so it compares with the saved states and also covers catalogue
        // items that the file does not name yet.
        UnlockDefaults();
    }
    else
    {
        UnlockDefaults();
        Save(false);
    }
}

// Writes the mission flag, then levels, then items, and leaves the properties to the base class.
cString cProfile::SaveScript(cString indent, bool withChildren)
{
    cString text = indent + (missionInProgress ? "MissionInProgress 1\r\n" : "MissionInProgress 0\r\n");
    text += StateLines<cLevelState>(levelStates, "SetLevelState", this).CStr();
    text += StateLines<cItemState>(itemStates, "SetItemState", this).CStr();
    // the typed player name loses quotes and line ends here, with a warning, so it stays one "sp" line
    text += cModule::SaveScript(indent, withChildren).CStr();
    text += "\r\n";
    return text;
}

void cProfile::Save(bool missionWaiting)
{
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return;
    cFS_File* file = files->Open(FilePath());
    file->FreeBuffer();
    file->SetPosition(0);
    // Set before the text is built, because SaveScript writes this flag as its first line.
    missionInProgress = missionWaiting;
    cString text = SaveScript("", false);
    // a file that takes no write (read only) or whose write-back fails leaves the profile unsaved
    bool written = file->Write(uint32_t(text.GetLength()), text.CStr()) && file->Flush();
    files->Close(file);
    if (written)
        Log(cString("Profile '") + fileName + "' = '" + GetStringProperty("PlayerName") + "' saved.", 0);
    else
        Log(cString("Cannot save profile '") + fileName + "' = '" + GetStringProperty("PlayerName") + "'.",
            2);
}

// Not a pure read: an unknown name gets a record, which raises GetLevelCount and appears in the
// next save.
int cProfile::GetLevelState(const cString& levelName)
{
    return FindOrAdd<cLevelState>(levelStates, levelName)->state;
}

void cProfile::SetLevelState(const cString& levelName, int state)
{
    FindOrAdd<cLevelState>(levelStates, levelName)->state = state;
}

// Only raises: a locked level goes from 0 to 1, while one at 2 or 3 is left alone.
void cProfile::UnlockLevel(const cString& levelName)
{
    if (GetLevelState(levelName) < kLevelUnlocked) SetLevelState(levelName, kLevelUnlocked);
}

int cProfile::GetItemState(const cString& itemName)
{
    return FindOrAdd<cItemState>(itemStates, itemName)->state;
}

void cProfile::SetItemState(const cString& itemName, int state)
{
    FindOrAdd<cItemState>(itemStates, itemName)->state = state;
}

void cProfile::UnlockDefaults()
{
    UnlockLevel("level_1_01");
    UnlockLevel("challenge_01");
    cGame* game = GetGame();
    if (!game) return;
    const cNamedList& items = game->GetItemCatalogue();
    for (int i = 0; i < items.GetCount(); i++)
    {
        cModule* item = static_cast<cModule*>(items[i]);
        if (item->GetProperty("Locked") != 0.0f) continue; // opened by the level's "unlockitem" only
        // A price of 0 gives the item at once, state 3; any other price puts it on sale, state 2.
        int wanted = item->GetProperty("Price") == 0.0f ? kOwned : kBuyable;
        if (GetItemState(item->GetName()) < wanted) SetItemState(item->GetName(), wanted);
    }
}

void cProfile::LevelCompleted(const cString& levelName, bool expert)
{
    int reached = expert ? kLevelExpert : kLevelCompleted;
    // Finishing an expert level again at the normal goal compares 3 with 2 and keeps the 3.
    if (GetLevelState(levelName) < reached) SetLevelState(levelName, reached);
    cGame* game = GetGame();
    if (game)
    {
        const cNamedList& levels = game->GetLevelCatalogue();
        int missions = 0;
        int challenges = 0;
        for (int i = 0; i < levels.GetCount(); i++)
        {
            cLevel* level = static_cast<cLevel*>(static_cast<cModule*>(levels[i]));
            // Both trophy counters count expert completions only, and are recounted from the
            // records, so repeating a level does not count it twice.
            if (GetLevelState(level->GetLevelName()) < kLevelExpert) continue;
            if (level->GetStringProperty("Type") == "challenge")
                challenges++;
            else
                missions++;
        }
        SetProperty("TrophyValue1", float(missions));
        SetProperty("TrophyValue0", float(challenges));
        for (int i = 0; i < levels.GetCount(); i++)
        {
            cLevel* level = static_cast<cLevel*>(static_cast<cModule*>(levels[i]));
            const cArray<cString*>& needed = level->GetUnlockAfter();
            // Without this, a level with no prerequisites would pass the test below with nothing
            // to check and be opened.
            if (needed.GetCount() == 0) continue;
            bool open = true;
            for (int n = 0; n < needed.GetCount(); n++)
                if (GetLevelState(*needed[n]) < kLevelCompleted)
                    open = false; // every name asked: a record each
            // Opening gives state 1, below the 2 that a prerequisite needs, so one opening cannot
            // cause another and the catalogue order does not matter.
            if (open) UnlockLevel(level->GetLevelName());
        }
    }
    // Also clears the waiting mission flag, and runs even when there is no game to recount from.
    Save(false);
}

// Stops ids 0 to 13 here and passes the others to the base class. CommitProperty draws the same
// line.
void cProfile::UpdateProperty(cProperty* property)
{
    if (property->GetId() < 0 || property->GetId() > kLastOwnProperty) cModule::UpdateProperty(property);
}

void cProfile::CommitProperty(cProperty* property)
{
    if (property->GetId() < 0 || property->GetId() > kLastOwnProperty) cModule::CommitProperty(property);
}
