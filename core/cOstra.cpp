/*
 * Starts, runs and ends the application: it builds the console, job queue, interpreter, file
 * system, display and sound in the order in which they need each other, and Shutdown takes them
 * apart again. Frame measures the time step, ticks, renders and carries out a reset that was put
 * off. Commands mostly set fields that CreateDisplay and CreateSoundManager read later, which is
 * why the configuration runs before both. Records go to a separate editor window through one
 * buffer under a lock, and lines coming back from it run at once, wait in a queue or are dropped.
 */
#include "core/cOstra.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cConsole.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cJobHandler.h"
#include "core/cSoundManager.h"
#include "gui/cConsoleView.h"
#include "gui/cInterface.h"
#include "platform/files.h"
#include "platform/link.h"
#include "platform/time.h"
#include "platform/win.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"

#include <cstdio>
#include <cstring>

namespace
{
// The console's callbacks are static functions and reach the object through this pointer, so it is
// set in the constructor, before Init hands them out.
cOstra* theApplication = nullptr;

// The editor is recognised by this exact window caption and by nothing else.
const char* const kEditorCaption = "OstraEditor - Morvane";
const char* const kConfigFile = "@Morvane\\Quillmoor\\config.vsc";
// The same path as above without its extension: the file system opens the one, the interpreter's
// RunFile is given the other.
const char* const kConfigScript = "@Morvane\\Quillmoor\\config";
const char* const kDashes = "----------------------------------------------------- ";

// RegisterCommands hands these ids to the interpreter, and they come back to OnCommand through
// GetId, so a new command needs an entry in all three places.
enum ApplicationCommand
{
    kQuit = 101,
    kScreenSize = 102,
    kFullScreen = 103,
    kReset = 104,
    kHide = 105,
    kShow = 106,
    kSfxVolume = 107,
    kMusicVolume = 108,
    kCustomCursors = 109,
};

void LogOstra(const char* text)
{
    Log(text, 0, "Ostra", "");
}

void LogBare(const char* text)
{
    Log(text, 0, "", "");
}

// A missing argument reads as 0, so "fullscreen" without a number selects windowed mode and
// "SFXVolume" without one sets the volume to 0.
float ArgumentFloat(cCommand* command, int i)
{
    return i < command->GetArgumentCount() ? command->GetArgument(i)->GetFloat() : 0.0f;
}

// truncation toward zero, held within an int for numbers no int can hold ("1e39" reads as infinity)
int ArgumentInt(cCommand* command, int i)
{
    return i < command->GetArgumentCount() ? command->GetArgument(i)->GetWhole() : 0;
}

// how deep the calling thread is inside SendToEditor
thread_local int tSendDepth = 0;
} // namespace

cOstra* GetApplication()
{
    return theApplication;
}

cInterface* GetInterface()
{
    return theApplication ? theApplication->GetInterface() : nullptr;
}

cOstra::cOstra()
    : title("Ostra"), initialised(false), shutDown(false), quitRequested(false), displayCreated(false),
      renderer(nullptr), fileSystem(nullptr), console(nullptr), jobHandler(nullptr), gui(nullptr),
      interpreter(nullptr), consoleView(nullptr), previousCounter(0), currentCounter(0), previousTick(0),
      currentTick(0), useTickCount(false), frequency(0), soundManager(nullptr), windowShown(true),
      editorBuffer(nullptr), effectsVolume(1.0f), musicVolume(0.6f), windowed(false), screenWidth(0),
      screenHeight(0), customCursors(true), resetRequested(false), ticking(false), startingUp(false)
{
    // The lock exists from construction to destruction, longer than the buffer it guards, so
    // SendToEditor can be entered before Init and after Shutdown; it then finds no buffer and
    // sends nothing.
    InitializeCriticalSection(&editorLock);
    theApplication = this;
}

cOstra::~cOstra()
{
    // Shutdown still enters the editor lock, so the lock is deleted after it.
    Shutdown();
    DeleteCriticalSection(&editorLock);
    if (theApplication == this) theApplication = nullptr;
}

void cOstra::Init()
{
    if (initialised) return;

    // a second instance raises the first one and ends at its first frame
    if (HWND other = FindWindowA("OstraEngine", nullptr))
    {
        ShowWindow(other, SW_SHOWNORMAL);
        SetForegroundWindow(other);
        // As initialised stays false, Frame skips its work and returns true at once, and Shutdown
        // has nothing to undo.
        quitRequested = true;
        // without a console nothing else says why the program ended at once
        if (platform::IsHeadless())
            std::fprintf(stderr, "Ostra: Another instance is running; this one ends.\n");
        return;
    }

    // The buffer comes before the console because the console passes its lines to SendToEditor,
    // which drops them while there is no buffer.
    EnterCriticalSection(&editorLock);
    editorBuffer = NEW char[kEditorBufferSize];
    LeaveCriticalSection(&editorLock);

    console = NEW cConsole;
    SetLogSink(console);
    console->Init();
    console->SetEditorOutput(SendConsoleLine);
    console->SetBusyQuery(IsJobQueueBusy);

    LogBare((cString("Ostra Engine [") + __DATE__ + " / " + __TIME__ + "]").CStr());
    LogBare(("Application: " + title).CStr());
    LogBare(" ");
    LogBare(" ");
    LogBare(kDashes);
    LogOstra("Initializing...");

    jobHandler = NEW cJobHandler;
    jobHandler->Init();
    interpreter = NEW cInterpreter;
    interpreter->SetRoot(this); // config.vsc and the start-up scripts run before the interpreter is attached
    fileSystem = NEW cFileSystem;
    if (!fileSystem->IsInitialized()) fileSystem->Init();

    // an existing folder is the usual case and needs no word
    cString userPath = GetUserFolder() + "\\Morvane";
    CreateDirectoryA(userPath.CStr(), nullptr);
    userPath += "\\Quillmoor";
    CreateDirectoryA(userPath.CStr(), nullptr);
    Log("User path: " + userPath, 0);

    interpreter->LoadLanguage();
    RegisterCommands();
    // While this is set, OnCommand refuses "reset", which would otherwise tear down a display that
    // is still being built.
    startingUp = true;
    // The configuration runs before the display and the sound exist, so its commands only fill in
    // the size, mode and volume fields that the next two calls use.
    RunConfig();
    CreateDisplay();
    CreateSoundManager();

    LogOstra("Initialization completed.");
    LogBare(" ");
    LogOstra("Initializing application...");
    InitApplication();
    startingUp = false;
    LogOstra("Application initialized.");
    LogBare(kDashes);
    LogBare(" ");

    SendToEditor("start", nullptr, 0);

    initialised = true;
    // The clock readings are taken last, so the first frame's step does not include the loading
    // time.
    LARGE_INTEGER counter, counterFrequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&counterFrequency);
    previousCounter = currentCounter = counter.QuadPart;
    frequency = counterFrequency.QuadPart;
    previousTick = currentTick = GetTickCount();

    fileSystem->Attach(this);
    interpreter->Attach(this);
}

void cOstra::Shutdown()
{
    if (!initialised) return;

    // RemoveChild leaves the child's parent link standing, so it is cleared by hand.
    RemoveChild(fileSystem);
    fileSystem->SetParent(nullptr);
    RemoveChild(interpreter);
    interpreter->SetParent(nullptr);

    // The job handler goes first: its destructor waits for a running job, and a job may still use
    // what is deleted below.
    delete jobHandler;
    jobHandler = nullptr;
    ShutdownApplication();
    delete soundManager;
    soundManager = nullptr;
    DestroyDisplay();
    // The interpreter outlives the application's modules and the display, because the destructor
    // of each module asks it to forget that module.
    delete interpreter;
    interpreter = nullptr;

    console->Shutdown();
    // The log sink is cleared before the console is deleted, or the next log line would reach a
    // dead object.
    SetLogSink(nullptr);
    delete console;
    console = nullptr;

    fileSystem->Shutdown();
    delete fileSystem;
    fileSystem = nullptr;

    // The other thread may be in the middle of a send; the lock makes it finish first, and the
    // null pointer stops later sends.
    EnterCriticalSection(&editorLock);
    delete[] editorBuffer;
    editorBuffer = nullptr;
    LeaveCriticalSection(&editorLock);
    // Lines still waiting are dropped without being run.
    for (int i = 0; i < queuedEditorLines.GetCount(); i++)
        delete queuedEditorLines[i];
    queuedEditorLines.Clear();

    initialised = false;
    shutDown = true;
}

void cOstra::CreateDisplay()
{
    if (displayCreated) DestroyDisplay();

    renderer = NEW cRenderer;
    renderer->CreateD3D();
    renderer->InitDevice("Quillmoor", screenWidth, screenHeight, windowed);

    gui = NEW cInterface;
    gui->Init();
    // The size is asked of the renderer because screenWidth and screenHeight stay 0 until a
    // "screensize" command sets them.
    gui->SetMouseMax(renderer->GetScreenWidth(), renderer->GetScreenHeight());

    consoleView = NEW cConsoleView;
    consoleView->Build();
    consoleView->SetConsole(console);
    gui->AddObject(consoleView, consoleView->GetName());

    renderer->Attach(this);
    gui->Attach(this);
    displayCreated = true;
}

void cOstra::DestroyDisplay()
{
    if (!displayCreated) return;

    // The console view belongs to this object, so it is taken out and deleted here before the
    // interface shuts down. The renderer goes last, as it was made first.
    gui->RemoveObject(consoleView);
    consoleView->SetParent(nullptr);
    delete consoleView;
    consoleView = nullptr;

    gui->Shutdown();
    RemoveChild(gui);
    gui->SetParent(nullptr);
    delete gui;
    gui = nullptr;

    renderer->Shutdown();
    RemoveChild(renderer);
    renderer->SetParent(nullptr);
    delete renderer;
    renderer = nullptr;
    displayCreated = false;
}

void cOstra::CreateSoundManager()
{
    soundManager = NEW cSoundManager;
    // The volumes are kept in this object, so they survive the sound manager and can be given to
    // the next one.
    soundManager->SetMusicVolume(musicVolume);
    soundManager->SetSFXVolume(effectsVolume);
}

bool cOstra::Frame()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    currentCounter = counter.QuadPart;
    currentTick = GetTickCount();

    float dt;
    if (useTickCount)
        dt = (DWORD)(currentTick - previousTick) / 1000.0f;
    else
        dt = frequency > 0 ? (float)(currentCounter - previousCounter) / (float)frequency : 0.0f;
    // A counter that runs backwards costs one step of zero length; from the next frame on the tick
    // count is used for good.
    if (dt < 0.0f)
    {
        dt = 0.0f;
        useTickCount = true;
    }
    HWND mainWindow = gMainWindow;
    // Minimised or in the background, the application still ticks and renders, but with a step of
    // 0, so whatever is driven by dt stands still.
    if (IsIconic(mainWindow) || GetForegroundWindow() != mainWindow) dt = 0.0f;

    if (resetRequested)
    {
        // the readings stay: the next step spans the reset
        interpreter->Execute(this, "reset");
        resetRequested = false;
        return false;
    }

    if (initialised)
    {
        bool ready = renderer && renderer->IsDeviceReady();
        if (ready)
        {
            // A "reset" run inside Tick sees this flag and is put off, so the display is not
            // destroyed under the code that is using it.
            ticking = true;
            Tick(dt);
            ticking = false;
        }
        if (renderer) renderer->Render(dt);
        if (ready && jobHandler->GetJobCount() > 0) Sleep(jobHandler->GetWaitTime());
        if (soundManager && soundManager->HasDevice()) soundManager->UpdateChannels(dt);
    }

    previousCounter = currentCounter;
    previousTick = currentTick;
    return quitRequested;
}

void cOstra::RegisterCommands()
{
    cInterpreter* in = cInterpreter::Get();
    in->AddCommand(this, kQuit, "quit");
    in->AddCommand(this, kScreenSize, "screensize 1024 768");
    in->AddCommand(this, kFullScreen, "fullscreen 1");
    in->AddCommand(this, kCustomCursors, "customcursors 1");
    in->AddCommand(this, kReset, "reset");
    in->AddCommand(this, kHide, "hide");
    in->AddCommand(this, kShow, "show");
    in->AddCommand(this, kSfxVolume, "SFXVolume 1");
    in->AddCommand(this, kMusicVolume, "MusicVolume 1");
}

void cOstra::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kQuit:
        quitRequested = true;
        break;
    case kScreenSize:
        screenWidth = ArgumentInt(command, 0);
        screenHeight = ArgumentInt(command, 1);
        // Before the display exists the two fields are enough, as CreateDisplay reads them.
        if (renderer) renderer->SetScreenSize(screenWidth, screenHeight);
        break;
    case kFullScreen:
        // "fullscreen 1" gives windowed = false and "fullscreen 0" gives true. The display itself
        // changes at the next CreateDisplay, for instance through "reset".
        windowed = ArgumentFloat(command, 0) == 0.0f;
        break;
    case kReset:
        if (startingUp)
            LogOstra("Warning: Cannot reset while the configuration or the start scripts run.");
        else if (ticking || (jobHandler && jobHandler->IsJobThread()))
            // the display is the main thread's, and a job or a frame that waited for the reset here would
            // wait for itself: the next frame resets, once the job queue is empty
            resetRequested = true;
        else
            Reset();
        break;
    case kHide:
        ShowWindow(gMainWindow, SW_HIDE);
        windowShown = false;
        break;
    case kShow:
        ShowWindow(gMainWindow, SW_SHOW);
        windowShown = true;
        break;
    case kSfxVolume:
        effectsVolume = ArgumentFloat(command, 0);
        if (soundManager) soundManager->SetSFXVolume(effectsVolume);
        break;
    case kMusicVolume:
        musicVolume = ArgumentFloat(command, 0);
        if (soundManager) soundManager->SetMusicVolume(musicVolume);
        break;
    case kCustomCursors:
        customCursors = ArgumentFloat(command, 0) != 0.0f;
        break;
    default:
        break;
    }
}

void cOstra::RunConfig()
{
    // The file is opened just to learn whether it exists; the interpreter reads the script by its
    // own path.
    cFS_File* file = fileSystem->Open(kConfigFile);
    if (file->Exists())
    {
        LogOstra("Config file found. Loading...");
        interpreter->RunFile(kConfigScript, this);
    }
    fileSystem->Close(file);
    LogOstra("Config loaded.");
}

void cOstra::Reset()
{
    // Waits for the whole queue before anything a job might use is torn down. The count includes
    // the running job, so on the job thread this loop would wait for its own caller; OnCommand
    // puts the reset off in that case.
    while (jobHandler->GetJobCount() > 0)
    {
        ServeWaitingJobs();
        Sleep(100);
    }

    // Keeps a "reset" in the configuration or the start scripts from calling this method again
    // from inside itself.
    startingUp = true;
    ShutdownApplication();
    if (soundManager)
    {
        // The volumes are read back before the manager goes; a volume set in the configuration,
        // which runs below, replaces them.
        effectsVolume = soundManager->HasDevice() ? soundManager->GetSFXVolume() : 0.0f;
        musicVolume = soundManager->HasDevice() ? soundManager->GetMusicVolume() : 0.0f;
        delete soundManager;
        soundManager = nullptr;
    }
    DestroyDisplay();
    if (!windowed)
    {
        // a full-screen reset opens and closes one windowed display first
        windowed = true;
        CreateDisplay();
        DestroyDisplay();
        windowed = false;
    }
    // There is no display at this point, as at start-up, so size and mode from the configuration
    // take effect in the CreateDisplay that follows. They replace values given by command since
    // the start.
    RunConfig();
    CreateDisplay();
    CreateSoundManager();
    InitApplication();
    startingUp = false;
}

bool cOstra::IsEditorRunning() const
{
    return FindWindowA(nullptr, kEditorCaption) != nullptr;
}

// A record is a header of fixed size holding the kind as a zero-terminated word, followed by the
// payload. Without a running editor nothing is sent and nothing is logged.
void cOstra::SendToEditor(const char* kind, const void* payload, int size)
{
    // both threads log, so one record is built and sent at a time
    bool tooLarge = false;
    EnterCriticalSection(&editorLock);
    // SendMessage can deliver messages from other windows to this thread while it waits, so an
    // editor line can arrive during a send. The depth tells OnEditorLine so; it is kept per thread
    // because a send on the other thread does not matter here.
    tSendDepth++;
    if (editorBuffer)
    {
        HWND editor = FindWindowA(nullptr, kEditorCaption);
        if (editor)
        {
            if (size < 0 || size > kEditorBufferSize - kEditorHeaderSize)
                tooLarge = true;
            else
            {
                // A kind that is too long is cut so that its closing zero still fits into the
                // header.
                size_t kindLength = strnlen(kind, kEditorHeaderSize - 1);
                memcpy(editorBuffer, kind, kindLength);
                editorBuffer[kindLength] = 0;
                // "start" comes with a null payload and size 0; the copy is skipped and the header
                // goes alone.
                if (size > 0) memcpy(editorBuffer + kEditorHeaderSize, payload, size);
                COPYDATASTRUCT data;
                data.dwData = 0;
                data.cbData = kEditorHeaderSize + size;
                data.lpData = editorBuffer;
                // The call returns after the editor has handled the record, so the shared buffer
                // has to stay unchanged until then, and the lock is held throughout.
                SendMessageA(editor, WM_COPYDATA, (WPARAM)GetDesktopWindow(), (LPARAM)&data);
            }
        }
    }
    tSendDepth--;
    LeaveCriticalSection(&editorLock);
    // logged outside the lock: the warning goes to the editor as well, and it is short enough to fit
    if (tooLarge) ::Log(cString("Record '") + kind + "' is too large for the editor.", 2, "Ostra", "");
}

bool cOstra::CanRunEditorLine() const
{
    return jobHandler && jobHandler->GetJobCount() == 0 && cInterpreter::Get();
}

void cOstra::OnEditorLine(const char* line)
{
    // A line that arrives while jobs are pending is dropped, not queued.
    if (!CanRunEditorLine()) return;
    // while this thread waits for the editor's answer, a line run here would nest inside the send (a "reset"
    // inside a log line inside the display's creation): it waits for the message loop instead
    if (tSendDepth > 0)
    {
        // The queue owns this string; RunQueuedEditorLines deletes it after its turn, or Shutdown
        // does.
        queuedEditorLines.Add(NEW cString(line));
        return;
    }
    cInterpreter::Get()->Execute(nullptr,
                                 line); // like a console line: "enter" moves the current module for good
}

void cOstra::RunQueuedEditorLines()
{
    if (tSendDepth > 0) return;
    // The count is read anew each time, so lines added while one runs are served in the same call,
    // in order of arrival.
    while (queuedEditorLines.GetCount() > 0)
    {
        cString* line = queuedEditorLines[0];
        // The line leaves the queue before it runs, so a nested call would go on with the next one
        // instead of running this one twice.
        queuedEditorLines.RemoveAt(0);
        // a job queued since the line arrived keeps it from running, as at its arrival
        if (CanRunEditorLine()) cInterpreter::Get()->Execute(nullptr, line->CStr());
        delete line;
    }
}

void cOstra::SendConsoleLine(const char* line, int length)
{
    if (theApplication) theApplication->SendToEditor("consoleoutput", line, length);
}

bool cOstra::IsJobQueueBusy()
{
    // The console gets this query before the job handler is made and keeps it after the handler is
    // deleted; both times the answer is false.
    return theApplication && theApplication->jobHandler && theApplication->jobHandler->GetJobCount() > 0;
}

cString cOstra::GetUserFolder() const
{
    return cFileSystem::GetUserFolder();
}

// Blocks until the message box is closed and then returns; ending the program is left to the
// caller.
void cOstra::FatalError(const cString& text)
{
    MessageBoxA(nullptr, text.CStr(), "Fatal Error!", MB_OK);
}
