/*
 * Keeps the menus' page number and button lists, and turns a quit or a missing profile into calls
 * on the game. SetScreen only records the page, but that number steers the rest: SaveBeforeQuit
 * picks what to save by it, and ChooseStartingProfile does nothing on the hidden page. With an
 * empty catalogue ChooseStartingProfile goes on to CreateProfile, which rebuilds the profile
 * buttons before it makes the new profile current. Mission buttons are deleted with the menu; the
 * profiles behind the profile buttons are not.
 */
#include "screens/cMenuInterface.h"

#include "base/cMemoryPool.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"

cMenuInterface::cMenuInterface() : page(0)
{
    type = "MENUINTERFACE";
    cSearchable::SetName("MenuInterface");
    SetMouseTransparent(true); // the pages take the input, not the frame that holds them
}

cMenuInterface::~cMenuInterface()
{
    for (int i = 0; i < missionButtons.GetCount(); i++)
        delete missionButtons[i];
    missionButtons.Clear();
    profileButtons.Clear();
}

void cMenuInterface::SetScreen(int newPage)
{
    page = newPage;
}

void cMenuInterface::AddMissionButton(cLevel* level, const cString& nameText, float mapX, float mapY,
                                      const cString& levelType)
{
    missionButtons.Add(NEW cMissionButton{level, nameText, mapX, mapY, levelType});
}

void cMenuInterface::AddProfileButton(cProfile* profile)
{
    profileButtons.Add(profile);
}

void cMenuInterface::SaveBeforeQuit()
{
    cGame* game = GetGame();
    cProfile* profile = game ? game->GetProfile() : nullptr;
    // While a player is being chosen or created nothing is saved, even if a profile is current.
    if (!profile || page == kPageNewProfile || page == kPageProfiles) return;
    if (page == kPageInGame || page == kPageInGameOptions)
    {
        cLevel* level = game->GetLevel();
        // A started level is saved through the game and ends the call; without one the in-game
        // pages fall through to the profile save.
        if (level && level->IsStarted())
        {
            game->SaveGame();
            return;
        }
    }
    profile->Save(false);
}

void cMenuInterface::ChooseStartingProfile()
{
    cGame* game = GetGame();
    if (!game || game->GetProfile() || page == kPageHidden) return;
    const cNamedList& catalogue = game->GetProfileCatalogue();
    if (catalogue.GetCount() > 0)
        game->SetProfile(static_cast<cProfile*>(catalogue[0])->GetFileName());
    else
        CreateProfile(kDefaultPlayerName);
}

void cMenuInterface::CreateProfile(const cString& playerName)
{
    cGame* game = GetGame();
    const cNamedList& catalogue = game->GetProfileCatalogue();
    int number = 0;
    for (int i = 0; i < catalogue.GetCount(); i++)
        if (static_cast<cProfile*>(catalogue[i])->GetFileName() == "profile" + cString::FromInt(number, 1))
            number++;
    cString fileName = "profile" + cString::FromInt(number, 1);
    cProfile* created = NEW cProfile();
    // Set before Load, so that the file saved there already carries the name.
    created->SetStringProperty("PlayerName", playerName);
    created->Load(fileName); // no file yet: the default unlocks, saved at once
    game->AddToProfileCatalogue(created);
    RebuildProfileButtons();
    game->SetProfile(fileName);
}

void cMenuInterface::RebuildProfileButtons()
{
    const cNamedList& catalogue = GetGame()->GetProfileCatalogue();
    profileButtons.Clear();
    for (int i = 0; i < catalogue.GetCount() && i < cGame::kMaxProfiles; i++)
        profileButtons.Add(static_cast<cProfile*>(catalogue[i]));
    // A full catalogue gets no empty slot, so a rebuild adds at most kMaxProfiles entries.
    if (catalogue.GetCount() < cGame::kMaxProfiles) profileButtons.Add(nullptr);
}
