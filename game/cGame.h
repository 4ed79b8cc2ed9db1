// The game application: the application object named "Game" of type "GAME". It creates the game world at
// start-up, runs the playing state's frame (level, world update, transform pass), loads worlds on the job
// thread in the loader's order, saves worlds, and keeps the current level, the current profile and the
// catalogues of flower kinds and shop items. Menus, fades and the level runner proper come with the game.
#pragma once

#include "base/cNamedList.h"
#include "core/cOstra.h"

#include <atomic>

class cGameWorld;
class cLevel;
class cProfile;
class ceFlower;

class cGame : public cOstra
{
public:
    static constexpr int kFlowerKinds = 8;
    enum State
    {
        kStatePlaying = 2,
        kStateLoading = 3,
    };

    cGame();
    ~cGame() override;

    void OnCommand(cCommand* command) override;
    void InitApplication() override;     // the world and the catalogues, then the start script
    void ShutdownApplication() override; // releases and deletes the world
    void Tick(float dt) override;
    void RequestQuit() override;
    void RegisterCommands() override;
    void DoJob(cJob* job) override;

    void WriteConfig(); // "config.vsc" in the user folder

    // the world
    cGameWorld* GetWorld() const { return world; }
    void LoadWorld(const cString& worldName);  // queued for the job thread; the game is loading meanwhile
    void BuildWorld(const cString& worldName); // the load itself, in the loader's order
    void BeginWorld(); // the load up to the world script: the world built or cleared, the fog reset
    void EndWorld();   // the load after the world script: the world set up and live
    bool SaveWorld(const cString& worldName); // "Worlds/" + name + ".vsc"
    cString SaveWorldScript();

    // the current level and profile; set by their loaders, owned by the game
    cLevel* GetLevel() const { return level; }
    void SetLevel(cLevel* newLevel); // the previous one is deleted
    cProfile* GetProfile() const { return profile; }
    bool IsMenuLevel() const;
    int GetState() const { return state; }
    void SetState(int newState) { state = newState; }

    // the catalogues
    ceFlower* GetFlower(int kind) const; // null outside 0 to 7
    const cNamedList& GetItemCatalogue() const { return items; }
    void LoadItemCatalogue(); // one item per "Scripts/Items/*.vsc"
    const cNamedList& GetLevelCatalogue() const { return levels; }
    void AddToLevelCatalogue(cLevel* catalogueLevel); // owned from now on, kept by its level name

private:
    void LoadFlowerCatalogue();
    void DeleteCatalogues();

    bool quitting;     // a quit was asked for; a second request quits at once
    cGameWorld* world; // owned; a child module of the application
    cLevel* level;     // owned; null without a level
    cProfile* profile; // owned
    std::atomic<int> state;
    ceFlower* flowers[kFlowerKinds]; // owned prototypes, by kind
    cNamedList items;                // owned, by name
    cNamedList levels;               // owned cLevel objects, by level name
};

cGame* GetGame();              // the application as the game, or null
cLevel* GetCurrentLevel();     // the game's current level, or null
cProfile* GetCurrentProfile(); // the game's current profile, or null
