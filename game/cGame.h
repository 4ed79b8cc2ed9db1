// The game application: the application object named "Game" of type "GAME" and the worker that loads
// worlds on the job thread. It owns the world, the menus, the loading screen, the editor module, the current
// level and profile and the catalogues built at start-up (levels, shop items, the eight flower kinds,
// profiles); it runs the top-level states with their fades, the playing frame, world loads and world files.
#pragma once

#include "base/cNamedList.h"
#include "core/cOstra.h"

#include <atomic>
#include <mutex>

class cEditor;
class cFS_File;
class cGameWorld;
class cLevel;
class cLoadScreen;
class cMenuInterface;
class cProfile;
class ceFlower;

class cGame : public cOstra
{
public:
    static constexpr int kFlowerKinds = 8;
    static constexpr int kMaxProfiles = 8;
    enum State
    {
        kStateNone = 0,
        kStatePlaying = 1,
        kStateLoading = 3,
        kStateQuitting = 4,
    };
    static constexpr float kWhiteFadeSpeed = 1.4285715f; // per second: 0.7 s for a whole fade
    static constexpr float kEditFadeSpeed = 100.0f;      // while the world is in edit mode
    static constexpr float kQuitFadeSpeed = 1.0f;

    // one best-time table, kept by its level key: five places, the best first; an empty place holds the
    // name "-" and the time 0, and the empty places come last
    class cHighScores : public cSearchable
    {
    public:
        static constexpr int kPlaces = 5;
        cHighScores();
        cString names[kPlaces];
        float times[kPlaces];
    };

    cGame();
    ~cGame() override;

    void OnCommand(cCommand* command) override;
    void InitApplication() override;     // loading screen, world, menus, editor, catalogues, start script
    void ShutdownApplication() override; // everything InitApplication made, in reverse
    void Tick(float dt) override;        // the state change, then the playing frame
    void RequestQuit() override;         // the window closed: the menus save first
    void RegisterCommands() override;
    void DoJob(cJob* job) override;   // the world loads posted to the job thread
    void ServeWaitingJobs() override; // a load waiting for the loading state gets it without the frames
    cGame* AsGame() override { return this; }

    // top-level states; requests are safe from either thread
    void SetState(int requested);
    void UpdateState();         // one step of the change under way; the main thread's
    void CompleteStateChange(); // the requested state at once, without fades
    int GetState() const { return state; }
    int GetRequestedState() const { return requestedState; }
    bool IsTransitionStarted() const { return transitionStarted; }
    bool IsInsideTick() const { return insideTick; }
    bool IsMenuLevel() const;

    // loading
    void LoadWorld(const cString& worldName, bool asynchronous, bool fromUserFolder);
    void LoadLevel(const cString& levelName);
    void ContinueGame(); // the current profile's saved mission
    void BuildWorld(const cString& worldName) { LoadWorld(worldName, false, false); } // at once, here
    void BeginWorld(); // the load before the world script: built or cleared, the fog reset, the presets
    void EndWorld();   // the load after the world script: the world set up, what nothing holds released

    // saving
    bool SaveWorld(const cString& worldName, bool intoUserFolder = false);
    void SaveGame();    // the profile and, once the level has started, the mission
    void WriteConfig(); // "config.vsc" in the user folder

    // the current level and profile, owned by the game
    cGameWorld* GetWorld() const { return world; }
    cLevel* GetLevel() const { return level; }
    void SetLevel(cLevel* newLevel); // the previous one is deleted
    cProfile* GetProfile() const { return profile; }
    void SetProfile(const cString& fileName); // the profile of that file made current
    // the place given to the time (0 best), or 5 when it was not entered; the table is made when missing
    int AddHighScore(const cString& key, const cString& player, float time);
    int SubmitScore(float time); // the current level's table, the current profile's player name

    cMenuInterface* GetMenu() const { return menu; }
    cEditor* GetEditor() const { return editor; }
    cLoadScreen* GetLoadScreen() const { return loadScreen; }

    // the catalogues
    ceFlower* GetFlower(int kind) const; // the prototype of a flower kind; null outside 0 to 7
    const cNamedList& GetFlowerKinds() const { return flowerKinds; }
    const cNamedList& GetItemCatalogue() const { return items; }
    void LoadItemCatalogue(); // one item per "Scripts/Items/*.vsc"
    const cNamedList& GetLevelCatalogue() const { return levels; }
    void AddToLevelCatalogue(cLevel* catalogueLevel); // owned from now on, kept by its level name
    const cNamedList& GetProfileCatalogue() const { return profiles; }
    void AddToProfileCatalogue(cProfile* entry); // owned from now on, kept by its file name
    const cNamedList& GetHighScores() const { return highScores; }

private:
    void LoadLevelCatalogue();
    void LoadFlowerCatalogue();
    void LoadProfileCatalogue();
    void DeleteCatalogues();
    void EnterState(int newState); // the second half of a change, once the fade-in is over
    bool WaitForLoadingState();    // false when the program ends before the load may start
    bool OnLoadingThread() const;  // the real job thread, which waits for the main thread's frames
    void AwaitJobs();              // off the job thread: until the queue is empty
    bool IsPlainWorldName(const cString& worldName, const char* action) const;
    cString SaveWorldScript(cString* spawnLines);
    void BackUpWorld(const cString& worldName, const cFS_File* old);

    cNamedList highScores;   // owned cHighScores, by level key
    cNamedList levels;       // owned cLevel records, by level name
    cNamedList profiles;     // owned cProfile records, by file name
    cNamedList items;        // owned ceItem records, by definition name
    cNamedList flowerKinds;  // owned ceFlower prototypes "00" to "07": element i is kind i
    cGameWorld* world;       // owned; a child module of the game
    cMenuInterface* menu;    // owned; a root of the GUI
    cLoadScreen* loadScreen; // owned
    cEditor* editor;         // owned; a child module of the game
    cLevel* level;           // owned; null until a level is loaded
    cProfile* profile;       // owned; null until a profile is chosen

    std::mutex stateLock; // a request and a state step never interleave
    std::atomic<int> state;
    std::atomic<int> requestedState;
    std::atomic<bool> transitionStarted;
    std::atomic<bool> insideTick; // the job thread waits for the frame to leave it
};

cGame* GetGame();              // the application as the game, or null
cLevel* GetCurrentLevel();     // the game's current level, or null
cProfile* GetCurrentProfile(); // the game's current profile, or null
