// The game's files in the user folder: "config.vsc" with the screen, the best times, the sound and the last
// profile; the choice of the current profile; a mission in progress saved as its level and world scripts;
// and the best-time tables the configuration keeps.
#include "game/cGame.h"

#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cSoundManager.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "platform/win.h"

namespace
{
const char* const kUserFolder = "@Morvane\\Quillmoor\\";
const char* const kEmptyPlace = "-";

// a table's key as its "HighScore" lines name it: a plain level name bare, as the file has always held it,
// one with a blank, comma or tab quoted, so that it reads back as one word; empty for a key that no line
// can name (empty, or holding a quote or a line feed), whose table is left out
cString TableKey(const cString& key)
{
    if (key.GetLength() == 0 || cModule::QuoteForSave(key, nullptr).GetLength() != key.GetLength())
        return cString();
    for (const char* c = key.CStr(); *c; c++)
        if (*c == ' ' || *c == ',' || *c == '\t') return "\"" + key + "\"";
    return key;
}
} // namespace

cGame::cHighScores::cHighScores()
{
    for (int i = 0; i < kPlaces; i++)
    {
        names[i] = kEmptyPlace;
        times[i] = 0;
    }
}

int cGame::AddHighScore(const cString& key, const cString& player, float time)
{
    cHighScores* table = static_cast<cHighScores*>(highScores.Find(key));
    if (!table)
    {
        table = NEW cHighScores();
        table->SetName(key);
        highScores.AddUnique(table);
    }
    if (time == 0.0f) return cHighScores::kPlaces; // an empty place's time: never entered
    const int last = cHighScores::kPlaces - 1;
    int place = 0;
    while (place < last && table->times[place] != 0.0f && table->times[place] <= time)
        place++;
    if (place == last && table->times[last] != 0.0f && table->times[last] <= time)
        return cHighScores::kPlaces;
    for (int i = last; i > place; i--)
    {
        table->names[i] = table->names[i - 1];
        table->times[i] = table->times[i - 1];
    }
    table->names[place] = player;
    table->times[place] = time;
    return place;
}

int cGame::SubmitScore(float time)
{
    if (!level || !profile) return cHighScores::kPlaces;
    return AddHighScore(level->GetLevelName(), profile->GetStringProperty("PlayerName"), time);
}

void cGame::WriteConfig()
{
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return;
    cFS_File* file = files->Open(cString(kUserFolder) + "config.vsc");
    file->FreeBuffer();
    file->SetPosition(0);
    file->WriteLine("screensize " + cString::FromInt(GetScreenWidth(), 1) + " " +
                    cString::FromInt(GetScreenHeight(), 1));
    file->WriteLine(IsWindowed() ? "fullscreen 0" : "fullscreen 1");
    file->WriteLine(HasCustomCursors() ? "customcursors 1" : "customcursors 0");
    for (int t = 0; t < highScores.GetCount(); t++)
    {
        cHighScores* table = static_cast<cHighScores*>(highScores[t]);
        cString key = TableKey(table->GetName());
        if (key.GetLength() == 0)
        {
            if (table->GetName().GetLength() > 0)
                Log(cString("Cannot save the best times of '") + table->GetName() +
                        "'. A level name with a quote or a line end cannot stand in a line.",
                    2);
            continue;
        }
        for (int i = 0; i < cHighScores::kPlaces; i++)
        {
            // a quote or a line end in a typed name would change what the line does: they are left out;
            // and an empty quotation is no argument at all, which would lose the time, so it stands as "-"
            cString name = QuoteForSave(table->names[i], nullptr);
            if (name.GetLength() == 0) name = kEmptyPlace;
            file->WriteLine("HighScore " + key + " \"" + name + "\" " +
                            cString::FromFloat(table->times[i], 1, 3));
        }
    }
    cSoundManager* sound = GetSoundManager();
    float effects = sound ? sound->GetSFXVolume() : GetEffectsVolume(); // 0 without a sound device
    float music = sound ? sound->GetMusicVolume() : GetMusicVolume();
    file->WriteLine("SFXVolume " + cString::FromFloat(effects, 1, 2));
    file->WriteLine("MusicVolume " + cString::FromFloat(music, 1, 2));
    if (profile) file->WriteLine("LastProfile " + profile->GetFileName()); // last: all else is in place
    file->Flush();
    files->Close(file);

    if (!profile) return;
    profile->SetProperty("SFXVolume", effects);
    profile->SetProperty("MusicVolume", music);
    profile->SetProperty("CustomCursors", HasCustomCursors() ? 1.0f : 0.0f);
    profile->Save(profile->IsMissionInProgress());
}

void cGame::SetProfile(const cString& fileName)
{
    Log(cString("Setting profile to '") + fileName + "'.", 0);
    delete profile;
    profile = NEW cProfile();
    profile->Load(fileName);

    float effects = profile->GetProperty("SFXVolume");
    float music = profile->GetProperty("MusicVolume");
    if (cSoundManager* sound = GetSoundManager())
    {
        sound->SetSFXVolume(effects);
        sound->SetMusicVolume(music);
    }
    else
        SetConfiguredVolumes(effects, music); // the sound manager takes them when it is made

    bool wanted = profile->GetProperty("CustomCursors") != 0.0f;
    if (wanted && !HasCustomCursors())
    {
        SetCustomCursors(true);
        while (ShowCursor(FALSE) >= 0)
        {
        }
    }
    else if (!wanted && HasCustomCursors())
    {
        SetCustomCursors(false);
        while (ShowCursor(TRUE) < 0)
        {
        }
    }
    WriteConfig();
}

void cGame::SaveGame()
{
    if (!profile) return;
    if (!level || !level->IsStarted())
    {
        profile->Save(false);
        return;
    }
    // the flag is saved only once both files are written, so that "continue" never loads an older pair
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return;
    cString levelFile = profile->GetFileName() + "_level";
    cFS_File* file = files->Open(cString(kUserFolder) + levelFile + ".vsc");
    if (file->Exists() && !file->IsWritable())
    {
        Log(cString("Cannot save level. World '") + levelFile + "' is read only.", 2);
        files->Close(file);
        profile->Save(false);
        return;
    }
    file->FreeBuffer();
    file->SetPosition(0);
    file->WriteLine(level->SaveScript("", false)); // the script's own last line end, then one more
    bool written = file->Flush();
    files->Close(file);
    written = SaveWorld(profile->GetFileName() + "_world", true) && written;
    profile->Save(written);
    if (written) Log("Game saved.", 0);
}
