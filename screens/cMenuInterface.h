// The front-end menus as the game uses them: a root widget of the GUI with its current page, the mission
// buttons of the level catalogue and the profile buttons, and the saving that a quit request asks of the
// current page. The pages' panels, their slides and the buttons' looks are the menus' own work.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "gui/cInterfaceObject.h"

class cLevel;
class cProfile;

class cMenuInterface : public cInterfaceObject
{
public:
    enum Page
    {
        kPageHidden = 12,     // every panel slid off the screen
        kPageProfiles = 15,   // choose a player
        kPageNewProfile = 16, // create a player
        kPageInGame = 17,
        kPageInGameOptions = 18,
    };

    struct cMissionButton
    {
        cLevel* level; // not owned: an entry of the game's level catalogue
        cString nameText;
        float mapX, mapY;
        cString type;
    };

    cMenuInterface();
    ~cMenuInterface() override;

    void SetScreen(int page);
    int GetScreen() const { return page; }
    void AddMissionButton(cLevel* level, const cString& nameText, float mapX, float mapY,
                          const cString& type);
    void AddProfileButton(cProfile* profile); // none: the empty slot for a new player
    void SaveBeforeQuit();                    // what the current page keeps when the window closes

    // Stands in for the player choosing a profile at the menus before the first mission starts: when the
    // game has none current, the first of the profile catalogue is chosen, as its button would choose it,
    // or, with no profile at all, a new player of the default name is created. Nothing while the menus
    // are closed for the outside editor.
    void ChooseStartingProfile();
    static constexpr const char* kDefaultPlayerName = "Player"; // as glyph codes: each letter its own byte

    cArray<cMissionButton*> missionButtons; // owned, in the order added
    cArray<cProfile*> profileButtons;       // not owned; a null entry is the empty slot

private:
    void CreateProfile(const cString& playerName); // the lowest free "profile" number, made current
    void RebuildProfileButtons();                  // one per profile of the catalogue, then the empty slot

    int page;
};
