/*
 * Runs the game as a small state machine and moves whole worlds between files and memory. A load
 * or a quit asks for a state with SetState; Tick fades the screen and then enters it. World loads
 * asked for by commands run as jobs: LoadWorld queues one, DoJob calls it again, and on the job
 * thread that call waits until the loading state is entered and no frame is under way before it
 * rebuilds the world from its script. Saving writes such a script. stateLock guards the requests,
 * which come from both threads.
 */
#include "game/cGame.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cSoundManager.h"
#include "core/cTextData.h"
#include "editor/cEditor.h"
#include "game/cLevel.h"
#include "game/cLoadScreen.h"
#include "game/cProfile.h"
#include "gui/cFader.h"
#include "gui/cInterface.h"
#include "platform/files.h"
#include "platform/time.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "screens/cMenuInterface.h"
#include "world/cGameWorld.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"

#include <cstdio>
#include <functional>

namespace
{
enum GameCommand
{
    kLoadWorld = 0,
    kLoadWorldSave = 1,
    kSaveWorld = 2,
    kLoadLevel = 3,
    kLastProfile = 4,
    kHighScore = 5,
    kQuit = 101,
};

enum GameJob
{
    kJobLoadWorld = 0,
    kJobLoadWorldSave = 1,
};

const char* const kUserPrefix = "@Morvane\\Quillmoor\\";
const uint32_t kWhite = 0xFFFFFFFF;
const uint32_t kBlack = 0xFF000000;
const DWORD kStatePollMs = 10;
const DWORD kSettleMs = 500;

// A command given too few arguments yields an empty string here instead of a read past its
// argument list.
cString Text(cCommand* command, int i)
{
    return i < command->GetArgumentCount() ? command->GetArgument(i)->GetString() : cString();
}

// every file a search finds, without its extension, in the order the search gives them
void ForEachFile(const cString& pattern, const std::function<void(const cString&)>& visit)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.CStr(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do
    {
        cString file(found.cFileName);
        // Cuts the four characters of an extension such as .vsc: profile1.vsc is visited as
        // profile1. A name of four characters or fewer, such as the folder entries . and .., is
        // passed over.
        if (file.GetLength() > 4) visit(file.Left(file.GetLength() - 4));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

cString WorldFile(const cString& worldName, bool userFolder)
{
    return (userFolder ? cString(kUserPrefix) : cString("Worlds/")) + worldName;
}

bool IsType(cModule* module, const char* typeWord)
{
    return module->GetType() == typeWord;
}

// what a world file holds of a world child: a spawn line, a property block, both or neither
struct cSaveChoice
{
    bool spawn;
    bool block;
};

// The tests run from the strongest exclusion down, and the first match decides. A killed item is
// therefore left out altogether, although a living one gets a block without a spawn line, and a
// helper is left out whatever its type.
cSaveChoice ChooseSaved(cModule* entity)
{
    const cString& entityName = entity->GetName();
    cBody* body = cBody::Of(entity);
    if (entityName == "ExplosionLight" || entityName == "ProjectileLight" || (body && body->IsKilled()) ||
        !entity->IsSaveEnabled())
        return {false, false};
    // the world, its owners and the editor make these anew at every load
    for (const char* remade :
         {"MOUSEDETECTORSPHERE", "TEXTHOLDER", "BODY", "PARTICLEHOLDER", "CAMERA", "PLAYER", "PROJECTILE"})
        if (IsType(entity, remade)) return {false, false};
    if (entity->IsInGroup("Helpers")) return {false, false};
    // the presets spawn these before the world script runs: their blocks find them
    if (IsType(entity, "ITEM") || IsType(entity, "JAR")) return {false, true};
    return {true, true};
}
// a white fade's length: all but instant while the world is edited
float WhiteFadeSeconds(const cGameWorld* world)
{
    return 1.0f / (world && world->editMode ? cGame::kEditFadeSpeed : cGame::kWhiteFadeSpeed);
}
} // namespace

// Null both before an application exists and when AsGame gives null, so callers have one case to
// test.
cGame* GetGame()
{
    cOstra* application = GetApplication();
    return application ? application->AsGame() : nullptr;
}

cLevel* GetCurrentLevel()
{
    cGame* game = GetGame();
    return game ? game->GetLevel() : nullptr;
}

cProfile* GetCurrentProfile()
{
    cGame* game = GetGame();
    return game ? game->GetProfile() : nullptr;
}

cGame::cGame()
    : world(nullptr), menu(nullptr), loadScreen(nullptr), editor(nullptr), level(nullptr), profile(nullptr),
      state(kStateNone), requestedState(kStateNone), transitionStarted(false), insideTick(false)
{
    type = "GAME";
    name = "Game";
    title = "Quillmoor";
}

cGame::~cGame()
{
    // Called here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    Shutdown();
}

// ---- commands --------------------------------------------------------------------------------------------

void cGame::RegisterCommands()
{
    cOstra::RegisterCommands();
    cInterpreter* in = cInterpreter::Get();
    in->AddCommand(this, kLoadWorld, "LoadWorld default");
    in->AddCommand(this, kLoadWorldSave, "LoadWorldSave default");
    in->AddCommand(this, kSaveWorld, "SaveWorld default");
    in->AddCommand(this, kLoadLevel, "LoadLevel default");
    in->AddCommand(this, kLastProfile, "LastProfile null");
    in->AddCommand(this, kHighScore, "HighScore null null 0");
}

void cGame::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kLoadWorld:
        LoadWorld(Text(command, 0), true, false);
        break;
    case kLoadWorldSave:
        LoadWorld(Text(command, 0), true, true);
        break;
    case kSaveWorld:
        SaveWorld(Text(command, 0), false);
        break;
    case kLoadLevel:
        LoadLevel(Text(command, 0));
        break;
    case kLastProfile:
    {
        cString fileName = Text(command, 0);
        cFileSystem* files = cFileSystem::GetFileSystem();
        if (!files) break;
        // Open gives a file object even for a missing file, so Exists has to be asked, and the
        // object is closed in either case. A profile that is gone leaves the current one in place.
        cFS_File* file = files->Open(cString(kUserPrefix) + fileName + ".vsc");
        bool exists = file->Exists();
        files->Close(file);
        if (exists) SetProfile(fileName);
        break;
    }
    case kHighScore:
        AddHighScore(Text(command, 0), Text(command, 1),
                     command->GetArgumentCount() > 2 ? command->GetArgument(2)->GetFloat() : 0.0f);
        break;
    case kQuit:
        SetState(kStateQuitting); // without saving
        break;
    default:
        cOstra::OnCommand(command);
        break;
    }
}

// ---- start-up and teardown -------------------------------------------------------------------------------

void cGame::InitApplication()
{
    cInterface* gui = cInterface::Get();
    loadScreen = NEW cLoadScreen();
    if (gui)
    {
        // the screen has been black since the GUI was made; it clears within two seconds
        cFader* top = gui->GetTopFader();
        top->SetColor(kBlack);
        top->FadeOut(2.0f);
    }

    // The world comes before the editor, which is handed a pointer to it, and the menu comes
    // before the catalogues, whose loaders add a button to it for each level and profile.
    world = NEW cGameWorld();
    world->Attach(this);

    menu = NEW cMenuInterface();
    menu->SetVisible(true);
    if (gui) gui->AddObject(menu, menu->GetName());
    if (IsEditorRunning())
    {
        menu->SetScreen(cMenuInterface::kPageHidden);
        menu->SetVisible(false);
    }

    editor = NEW cEditor();
    editor->SetWorld(world);
    editor->Rebuild();
    editor->Attach(this);
    if (gui) gui->SortRoots();

    LoadLevelCatalogue();
    LoadItemCatalogue();
    LoadFlowerCatalogue();
    LoadProfileCatalogue();
    // Needs the profile catalogue, so it follows the loaders.
    if (menu) menu->ChooseStartingProfile(); // the last profile, if any, was read with the configuration

    Sleep(kSettleMs);
    cInterpreter::Get()->RunFile(IsEditorRunning() ? "scripts/initeditor" : "scripts/init", nullptr);
}

// Takes down what InitApplication and later loads made. Objects known to the GUI or to this
// module's child list are removed from there before they are deleted, so neither keeps a dangling
// pointer. The pointers are nulled, which makes a second call harmless.
void cGame::ShutdownApplication()
{
    delete level;
    level = nullptr;
    delete profile;
    profile = nullptr;
    DeleteCatalogues();
    if (menu)
    {
        if (cInterface* gui = cInterface::Get()) gui->RemoveObject(menu);
        delete menu;
        menu = nullptr;
    }
    if (editor)
    {
        RemoveChild(editor);
        delete editor;
        editor = nullptr;
    }
    if (world)
    {
        world->Release();
        RemoveChild(world);
        delete world;
        world = nullptr;
    }
    delete loadScreen;
    loadScreen = nullptr;
}

void cGame::LoadLevelCatalogue()
{
    ForEachFile("Data\\Scripts\\Levels\\*.vsc",
                [this](const cString& levelName)
                {
                    cLevel* entry = NEW cLevel();
                    entry->Load(levelName);
                    // The name is the key of the list, so it is set before AddUnique files the
                    // entry. The call names cSearchable to set that key directly, past any SetName
                    // of a class in between.
                    entry->cSearchable::SetName(levelName);
                    levels.AddUnique(entry);
                    if (menu)
                        menu->AddMissionButton(entry, GetText(entry->GetStringProperty("NameText")),
                                               entry->GetProperty("MapX"), entry->GetProperty("MapY"),
                                               entry->GetStringProperty("Type"));
                });
}

void cGame::LoadItemCatalogue()
{
    // The list is emptied first, so the items can be read again without each one being filed
    // twice.
    items.DeleteAll();
    ForEachFile("Data\\Scripts\\Items\\*.vsc",
                [this](const cString& itemName)
                {
                    // never initialised: the definition's properties without a model or parts
                    ceItem* item = NEW ceItem();
                    item->Load(itemName);
                    item->cSearchable::SetName(itemName);
                    items.AddUnique(item);
                });
}

void cGame::LoadFlowerCatalogue()
{
    for (int kind = 0; kind < kFlowerKinds; kind++)
    {
        // Kinds are added in rising order from 0, so a flower's place in the list equals its kind.
        // GetFlower indexes by that and would return the wrong flower if one were skipped or the
        // order changed.
        ceFlower* flower = NEW ceFlower();
        flower->SetFlowerIndex(kind, false); // at once: the definition and the models
        flower->cSearchable::SetName(cString::FromInt(kind, -2));
        flowerKinds.AddUnique(flower);
    }
}

void cGame::LoadProfileCatalogue()
{
    ForEachFile(GetUserFolder() + "\\Morvane\\Quillmoor\\profile?.vsc",
                [this](const cString& fileName)
                {
                    cProfile* entry = NEW cProfile();
                    entry->Load(fileName);
                    entry->cSearchable::SetName(fileName);
                    profiles.AddUnique(entry);
                    if (menu) menu->AddProfileButton(entry);
                });
    // While there is room for another profile, one more button is added without an entry behind
    // it. With kMaxProfiles or more in the catalogue there is none.
    if (profiles.GetCount() < kMaxProfiles && menu) menu->AddProfileButton(nullptr);
}

// The catalogue takes the entry over: DeleteCatalogues deletes it with the others, so the caller
// must not.
void cGame::AddToProfileCatalogue(cProfile* entry)
{
    entry->cSearchable::SetName(entry->GetFileName());
    profiles.AddUnique(entry);
}

void cGame::DeleteCatalogues()
{
    highScores.DeleteAll();
    levels.DeleteAll();
    profiles.DeleteAll();
    items.DeleteAll();
    flowerKinds.DeleteAll();
}

void cGame::AddToLevelCatalogue(cLevel* catalogueLevel)
{
    catalogueLevel->cSearchable::SetName(catalogueLevel->GetLevelName());
    levels.AddUnique(catalogueLevel);
}

ceFlower* cGame::GetFlower(int kind) const
{
    return kind >= 0 && kind < flowerKinds.GetCount() ? static_cast<ceFlower*>(flowerKinds[kind]) : nullptr;
}

// Takes ownership of the new level and deletes the old one. Handing in the current level again
// must change nothing, or it would be deleted and then kept.
void cGame::SetLevel(cLevel* newLevel)
{
    if (newLevel == level) return;
    delete level;
    level = newLevel;
}

// ---- states and the frame --------------------------------------------------------------------------------

void cGame::SetState(int requested)
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (requestedState == kStateQuitting)
    {
        SetQuitRequested(true); // a second request while quitting ends the program at once
        return;
    }
    requestedState = requested;
    transitionStarted = false;
    if (requested == kStateQuitting && menu) menu->SetScreen(cMenuInterface::kPageHidden);
}

// Moves a requested change on by one step per call. The first call starts the fade and returns,
// later calls return while it still runs, and the call that finds it finished enters the state.
// Without a fader the state is entered on the second call.
void cGame::UpdateState()
{
    std::lock_guard<std::mutex> guard(stateLock);
    int requested = requestedState;
    if (state == requested) return;
    cInterface* gui = cInterface::Get();
    cFader* middle = gui ? gui->GetMiddleFader() : nullptr;
    cFader* top = gui ? gui->GetTopFader() : nullptr;
    float whiteSeconds = WhiteFadeSeconds(world);

    if (requested == kStateLoading || requested == kStatePlaying)
    {
        if (!transitionStarted)
        {
            if (middle)
            {
                middle->SetColor(kWhite);
                // The very first state has no picture to fade from, so the fader only gets its
                // colour.
                if (state != kStateNone) middle->FadeIn(whiteSeconds);
            }
            transitionStarted = true;
            return;
        }
        if (middle && middle->GetState() == FADER_FADINGIN) return;
        EnterState(requested);
    }
    else if (requested == kStateQuitting)
    {
        if (!transitionStarted)
        {
            if (top)
            {
                top->SetColor(kBlack);
                // The fade constants are speeds and the fader wants seconds: a speed of 2 gives
                // half a second.
                top->FadeIn(1.0f / kQuitFadeSpeed);
            }
            transitionStarted = true;
            return;
        }
        if (top && top->GetState() == FADER_FADINGIN) return;
        EnterState(requested);
    }
}

// Enters the requested state at once, skipping the fades, for a thread whose frames are not
// running to carry them.
void cGame::CompleteStateChange()
{
    std::lock_guard<std::mutex> guard(stateLock);
    if (state != requestedState) EnterState(requestedState);
}

// The callers hold stateLock, which is not recursive: calling SetState from here would deadlock.
// Clearing transitionStarted lets the next request start with its own fade.
void cGame::EnterState(int newState)
{
    cInterface* gui = cInterface::Get();
    cFader* middle = gui ? gui->GetMiddleFader() : nullptr;
    float whiteSeconds = WhiteFadeSeconds(world);
    state = newState;
    transitionStarted = false;
    if (newState == kStateLoading)
    {
        if (middle) middle->FadeOut(whiteSeconds);
        // the world is not drawn again until its load is over
        if (world && world->GetLayer()) world->GetLayer()->SetVisible(false);
        if (loadScreen)
        {
            loadScreen->PickLoadingBug();
            loadScreen->Show(true);
        }
    }
    else if (newState == kStatePlaying)
    {
        if (middle) middle->FadeOut(whiteSeconds);
        if (loadScreen) loadScreen->Show(false);
    }
    else if (newState == kStateQuitting)
        SetQuitRequested(true);
}

void cGame::Tick(float dt)
{
    // A load on the job thread polls this flag and does not touch the world while it is set. It is
    // raised before anything else in the frame and lowered last, so the world cannot be cleared in
    // the middle of an update.
    insideTick = true;
    if (world) world->ApplyPostedChanges(); // what a load on the job thread left for this thread
    UpdateState();
    if (state == kStatePlaying && world)
    {
        if (editor) editor->Update(dt);
        // A pause stops the level only; the world is still updated and has its own paused flag.
        if (level && !world->paused) level->Update(dt);
        world->Update(dt, dt);
        world->UpdateTransform(cMatrix4(), true);
    }
    insideTick = false;
}

void cGame::RequestQuit()
{
    // Saving comes first, while the state is still the one being left. The quit command goes
    // straight to SetState and skips this.
    if (menu) menu->SaveBeforeQuit();
    SetState(kStateQuitting);
}

bool cGame::IsMenuLevel() const
{
    return level && state != kStateLoading && level->HasType("menu");
}

// ---- loading ---------------------------------------------------------------------------------------------

bool cGame::OnLoadingThread() const
{
    cJobHandler* jobs = GetJobHandler();
    return jobs && jobs->HasThread() && jobs->IsJobThread();
}

bool cGame::IsPlainWorldName(const cString& worldName, const char* action) const
{
    // the name goes into a path and into an unquoted job line
    const char* text = worldName.CStr();
    // Two dots could climb out of the worlds folder, and a blank or comma would split the job
    // line: meadow2 is accepted, while my meadow and ../meadow are refused. An empty name passes.
    bool plain = !strstr(text, "..");
    for (const char* c = text; *c && plain; c++)
        plain = !(*c == '/' || *c == '\\' || *c == ':' || *c == ' ' || *c == ',' || *c == '\t' || *c == '"' ||
                  *c == '\'');
    if (!plain)
        Log(cString("Cannot ") + action + " world '" + worldName +
                "'. A world name holds no folders, blanks, commas, tabs or quotes.",
            2);
    return plain;
}

// Works in two passes. Off the job thread with asynchronous set, it only queues a job and returns,
// so the caller must not expect the new world yet. Otherwise, or without a job handler, it loads
// before it returns. A missing file still gives a cleared world with its presets, under the new
// name.
void cGame::LoadWorld(const cString& worldName, bool asynchronous, bool fromUserFolder)
{
    if (!world || !IsPlainWorldName(worldName, "load")) return;
    cJobHandler* jobs = GetJobHandler();
    if (asynchronous && jobs && !jobs->IsJobThread())
    {
        // the renderer's layer list is the main thread's: the world's layer joins it before the job runs
        if (!world->IsBuilt()) world->CreateBodyClasses();
        if (fromUserFolder)
            jobs->AddJob(this, kJobLoadWorldSave, cString("LoadWorldSave ") + worldName);
        else
            jobs->AddJob(this, kJobLoadWorld, cString("LoadWorld ") + worldName);
        return;
    }

    cFileSystem* files = cFileSystem::GetFileSystem();
    cString script = WorldFile(worldName, fromUserFolder);
    cFS_File* file = files ? files->Open(script + ".vsc") : nullptr;
    bool exists = file && file->Exists();
    // The request must precede the wait, which is over once state and requestedState agree.
    SetState(kStateLoading);
    if (!WaitForLoadingState())
    {
        // the program ends: the world stays as it was
        if (file) files->Close(file);
        return;
    }
    BeginWorld();
    cInterpreter* interpreter = cInterpreter::Get();
    // The script's lines apply to the current module, so the world takes that place while it runs
    // and the game takes it back afterwards.
    interpreter->SetCurrentModule(world);
    if (exists) interpreter->RunFile(script, nullptr);
    interpreter->SetCurrentModule(this);
    world->worldName = worldName;
    EndWorld();
    Sleep(kSettleMs);
    // Only a saved game starts its level here, once its world is complete.
    if (fromUserFolder && level) level->Execute("start");
    SetState(kStatePlaying);
    // On the job thread the frames will enter the playing state with a fade. On any other thread
    // no frame runs during this call, so the remaining jobs are awaited and the state is entered
    // here.
    if (!OnLoadingThread())
    {
        AwaitJobs(); // the class loads the build queued
        CompleteStateChange();
    }
    if (file) files->Close(file);
}

bool cGame::WaitForLoadingState()
{
    if (!OnLoadingThread())
    {
        // the frames are this thread's own, or wait for it: nothing would move the state on
        CompleteStateChange();
        AwaitJobs();
        return true;
    }
    cJobHandler* jobs = GetJobHandler();
    cRenderer* renderer = cRenderer::GetRenderer();
    // All three must be settled before the world may be cleared: the loading state entered, which
    // hides the world's layer, no Tick under way, and no picture being drawn.
    while (state != requestedState || insideTick || (renderer && renderer->IsRendering()))
    {
        // Once the program is ending the frames may stop, and the state would then never change;
        // giving up here keeps this thread from waiting forever.
        if (IsQuitRequested() || jobs->IsStopping()) return false;
        Sleep(kStatePollMs);
    }
    return true;
}

void cGame::AwaitJobs()
{
    // the interpreter serves one thread at a time: a build here waits for what the job thread is running,
    // taking the state changes a waiting load asks of this thread
    cJobHandler* jobs = GetJobHandler();
    // The job thread must not wait here, since it is the one that brings the job count down.
    if (!jobs || !jobs->HasThread() || jobs->IsJobThread()) return;
    while (jobs->GetJobCount() > 0 && !IsQuitRequested() && !jobs->IsStopping())
    {
        // A load on the job thread may be waiting for its state while this thread waits for that
        // load. Without this call neither would go on.
        CompleteStateChange();
        Sleep(kStatePollMs);
    }
}

void cGame::ServeWaitingJobs()
{
    CompleteStateChange();
}

// Leaves an empty world with default fog and the presets, ready for the script. The helpers go
// before Clear, and the fog is reset because a script that does not mention it would otherwise
// inherit the last world's. The presets come last, since Clear would remove them.
void cGame::BeginWorld()
{
    if (!world->IsBuilt()) world->CreateBodyClasses();
    if (editor) editor->RemoveHelpers();
    world->Clear();
    world->fogType = 0;
    world->fogColor = kBlack;
    world->fogStart = 0;
    world->fogEnd = 1000;
    world->SpawnPresets();
}

void cGame::EndWorld()
{
    world->OnWorldLoaded();
    cRenderer* renderer = cRenderer::GetRenderer();
    // Unused resources are dropped only after the new world is built, so those it shares with the
    // old one are still in use and need no second load.
    if (renderer && renderer->GetResourceManager()) renderer->GetResourceManager()->DestroyUnused();
}

// Reads the level at once on the calling thread, because its World property names the world to
// queue. An existing level object is reset and reused, so pointers to it stay valid.
void cGame::LoadLevel(const cString& levelName)
{
    if (level)
        level->Reset();
    else
        level = NEW cLevel();
    level->Load(levelName);
    LoadWorld(level->GetStringProperty("World"), true, false);
}

// A profile named profile1 continues from profile1_level and profile1_world, both in the user
// folder. Without a current profile nothing happens.
void cGame::ContinueGame()
{
    if (!profile) return;
    // the start script's first level gives the usual case one; a saved mission needs a level to run in
    if (level)
        level->Reset();
    else
        level = NEW cLevel();
    level->Load(profile->GetFileName() + "_level", true);
    LoadWorld(profile->GetFileName() + "_world", true, true);
}

// Passes false for asynchronous, so the job does the load itself instead of queuing another.
void cGame::DoJob(cJob* job)
{
    // an empty name leaves the job line without an argument
    cString worldName = job->GetArgumentCount() > 0 ? job->GetArgument(0)->GetString() : cString();
    if (job->GetId() == kJobLoadWorld)
        LoadWorld(worldName, false, false);
    else if (job->GetId() == kJobLoadWorldSave)
        LoadWorld(worldName, false, true);
}

// ---- saving ----------------------------------------------------------------------------------------------

cString cGame::SaveWorldScript(cString* spawnLines)
{
    // Blocks are returned and spawn lines go to the caller's string, so that the file can list
    // every spawn line before the first block. A FLOWER named Rose gives SpawnEntity "Rose"
    // "FLOWER" in one and a block opened by > "Rose" and closed by < in the other.
    cString blocks;
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* entity = world->GetChild(i);
        cSaveChoice choice = ChooseSaved(entity);
        if (!choice.block) continue;
        const cString& entityName = entity->GetName();
        // Quoting that changes the length means the name held a character it had to treat.
        if (QuoteForSave(entityName, nullptr).GetLength() != entityName.GetLength())
        {
            // a quote in the name would end the quotation and add lines of its own to the file
            Log(cString("Cannot save entity '") + entityName + "'. Its name holds quotes or line ends.", 2);
            continue;
        }
        if (choice.spawn)
            *spawnLines +=
                (cString("SpawnEntity \"") + entityName + "\" \"" + entity->GetType() + "\"\r\n").CStr();
        blocks += (cString("> \"") + entityName + "\"\r\n").CStr();
        blocks += entity->SaveScript("\t", true).CStr();
        blocks += "\t<\r\n\r\n";
    }
    return blocks;
}

void cGame::BackUpWorld(const cString& worldName, const cFS_File* old)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    char stamp[32];
    // The stamp is in UTC and takes 15 characters, with fixed widths so that the backups of one
    // world sort by time.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    cFileSystem* files = cFileSystem::GetFileSystem();
    cString base = cString("Worlds/#") + worldName + stamp;
    // a second save within the same second keeps the first backup
    cFS_File* backup = files->Open(base + ".vsc");
    // Tries the plain name, then the suffixes from 1 up, closing each taken file before it opens
    // the next. The loop ends with a file open that did not exist.
    for (int n = 1; backup->Exists(); n++)
    {
        files->Close(backup);
        backup = files->Open(base + "_" + cString::FromInt(n, 1) + ".vsc");
    }
    backup->FreeBuffer();
    backup->SetPosition(0);
    if (old->GetSize() > 0) backup->WriteFrom(old);
    backup->Flush();
    files->Close(backup);
}

bool cGame::SaveWorld(const cString& worldName, bool intoUserFolder)
{
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files || !world || !IsPlainWorldName(worldName, "save")) return false;
    cFS_File* file = files->Open(WorldFile(worldName, intoUserFolder) + ".vsc");
    if (file->Exists())
    {
        if (!file->IsWritable())
        {
            Log(cString("Cannot save world. World '") + worldName + "' is read only.", 2);
            files->Close(file);
            return false;
        }
        // The backup copies from the open file, so it has to be made before FreeBuffer drops the
        // contents. Saves into the user folder get none.
        if (!intoUserFolder) BackUpWorld(worldName, file);
    }
    file->FreeBuffer();
    file->SetPosition(0);
    // The order matters at loading: the world's own properties, then the spawn lines, then the
    // blocks, which need their entities to exist.
    file->WriteLine(world->SaveScript("", false));
    cString spawnLines;
    cString blocks = SaveWorldScript(&spawnLines);
    file->Write(uint32_t(spawnLines.GetLength()), spawnLines.CStr());
    file->Write(uint32_t(blocks.GetLength()), blocks.CStr());
    file->Flush();
    world->worldName = worldName;
    files->Close(file);
    return true;
}
