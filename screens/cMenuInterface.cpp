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
    if (!profile || page == kPageNewProfile || page == kPageProfiles) return;
    if (page == kPageInGame || page == kPageInGameOptions)
    {
        cLevel* level = game->GetLevel();
        if (level && level->IsStarted())
        {
            game->SaveGame();
            return;
        }
    }
    profile->Save(false);
}
