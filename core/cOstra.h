// The engine's application class: the one application object, root of the module tree and owner of every
// engine service (console, job handler, interpreter, file system, display, sound, the editor link's buffer).
// It starts the engine, runs frames and shuts it down; the game's own work comes in through the last six
// virtual operations.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "core/cModule.h"
#include "core/cWorker.h"
#include "platform/threads.h"
#include "platform/wintypes.h"

#include <atomic>

class cConsole;
class cConsoleView;
class cFileSystem;
class cGame;
class cInterface;
class cInterpreter;
class cJobHandler;
class cRenderer;
class cSoundManager;

class cOstra : public cModule, public cWorker
{
public:
    static constexpr int kEditorBufferSize = 131072;
    static constexpr int kEditorHeaderSize = 64;

    cOstra();
    ~cOstra() override;

    void OnCommand(cCommand* command) override; // the application commands
    virtual void InitApplication() {}
    virtual void ShutdownApplication() {}
    virtual void Tick(float dt) { (void)dt; }
    virtual void RequestQuit() { quitRequested = true; }
    virtual void RegisterCommands();
    // called on the main thread while "reset" waits for the job queue: what a waiting job needs of this
    // thread (the state change a world load waits for) is done here, as the frames would have done it
    virtual void ServeWaitingJobs() {}
    virtual cGame* AsGame() { return nullptr; } // what a cast to the game application gives

    void Init();
    void Shutdown();
    void CreateDisplay();
    void DestroyDisplay();
    bool Frame(); // one frame; true when the program is to end

    // the outside editor
    bool IsEditorRunning() const;
    void SendToEditor(const char* kind, const void* payload, int size);
    // a line the editor sent: run now, or kept for the message loop while this thread waits inside a send
    void OnEditorLine(const char* line);
    void RunQueuedEditorLines(); // from the message loop, outside every send

    cString GetUserFolder() const;
    static void FatalError(const cString& text); // "Fatal Error!" box; the program goes on

    bool IsInitialized() const { return initialised; }
    bool IsQuitRequested() const { return quitRequested; }
    void SetQuitRequested(bool value) { quitRequested = value; }
    bool IsDisplayCreated() const { return displayCreated; }
    bool IsWindowShown() const { return windowShown; }
    bool IsWindowed() const { return windowed; }
    bool HasCustomCursors() const { return customCursors; }
    int GetScreenWidth() const { return screenWidth; }
    int GetScreenHeight() const { return screenHeight; }
    float GetEffectsVolume() const { return effectsVolume; }
    float GetMusicVolume() const { return musicVolume; }
    // what the sound manager is made with, and the custom-cursor flag, as a chosen profile sets them
    void SetConfiguredVolumes(float effects, float music)
    {
        effectsVolume = effects;
        musicVolume = music;
    }
    void SetCustomCursors(bool on) { customCursors = on; }
    void RequestReset() { resetRequested = true; }
    bool IsResetRequested() const { return resetRequested; }
    const cString& GetTitle() const { return title; }

    cConsole* GetConsole() const { return console; }
    cJobHandler* GetJobHandler() const { return jobHandler; }
    cInterpreter* GetInterpreter() const { return interpreter; }
    cFileSystem* GetFileSystem() const { return fileSystem; }
    cRenderer* GetRenderer() const { return renderer; }
    cInterface* GetInterface() const { return gui; }
    cSoundManager* GetSoundManager() const { return soundManager; }

protected:
    cString title; // shown in the start-up log

private:
    void RunConfig();              // "config.vsc" of the user folder, if it exists
    void Reset();                  // the "reset" command
    void CreateSoundManager();     // with the stored volumes
    bool CanRunEditorLine() const; // editor lines never reach a world the job thread is building
    static void SendConsoleLine(const char* line, int length);
    static bool IsJobQueueBusy();

    bool initialised;
    bool shutDown;
    std::atomic<bool> quitRequested; // the game's job thread may set it
    bool displayCreated;
    cRenderer* renderer;       // owned
    cFileSystem* fileSystem;   // owned
    cConsole* console;         // owned
    cJobHandler* jobHandler;   // owned
    cInterface* gui;           // owned
    cInterpreter* interpreter; // owned
    cConsoleView* consoleView; // owned
    LONGLONG previousCounter;
    LONGLONG currentCounter;
    DWORD previousTick;
    DWORD currentTick;
    bool useTickCount; // set for good once the performance counter went backwards
    LONGLONG frequency;
    cSoundManager* soundManager; // owned
    bool windowShown;
    char* editorBuffer;          // owned; null before Init and after Shutdown
    CRITICAL_SECTION editorLock; // one record is built and sent at a time, whichever thread logs
    float effectsVolume;
    float musicVolume;
    bool windowed;
    int screenWidth;
    int screenHeight;
    bool customCursors;
    std::atomic<bool> resetRequested; // a "reset" on the job thread asks for one, too
    bool ticking;                     // inside the frame's Tick: a "reset" there waits for the next frame
    bool startingUp; // the configuration or the start scripts run: a "reset" there would start them again
    cArray<cString*> queuedEditorLines; // owned; arrived while the main thread waited inside a send
};

cOstra* GetApplication();   // null before the application object exists
cInterface* GetInterface(); // the application's GUI root, or null
