#include "game/cGame.h"

#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cSoundManager.h"
#include "core/cInterpreter.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "platform/files.h"
#include "render/cLayer.h"
#include "world/cGameWorld.h"
#include "world/ceFlower.h"
#include "world/ceItem.h"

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
};

// entities the world file leaves out: owners and the world make them anew at every load
bool IsSavedEntity(cModule* entity)
{
    const cString& kind = entity->GetType();
    return entity->IsSaveEnabled() && !(kind == "MOUSEDETECTORSPHERE") && !(kind == "TEXTHOLDER") &&
           !(kind == "PARTICLEHOLDER") && !entity->IsInGroup("Helpers");
}
} // namespace

cGame* GetGame()
{
    return dynamic_cast<cGame*>(GetApplication());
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

cGame::cGame() : quitting(false), world(nullptr), level(nullptr), profile(nullptr), state(kStatePlaying)
{
    type = "GAME";
    name = "Game";
    title = "Quillmoor";
    for (ceFlower*& flower : flowers)
        flower = nullptr;
}

cGame::~cGame()
{
    Shutdown();
}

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
        LoadWorld(command->GetArgument(0)->GetText());
        break;
    case kSaveWorld:
        SaveWorld(command->GetArgument(0)->GetText());
        break;
    case kLoadWorldSave:
    case kLoadLevel:
    case kLastProfile:
    case kHighScore:
        // worlds, levels, profiles and best times arrive with the game itself
        break;
    case kQuit:
        RequestQuit();
        break;
    default:
        cOstra::OnCommand(command);
        break;
    }
}

void cGame::InitApplication()
{
    world = NEW cGameWorld();
    world->Attach(this);
    LoadFlowerCatalogue();
    LoadItemCatalogue();
    profile = NEW cProfile();
    RunFile(IsEditorRunning() ? "scripts/initeditor" : "scripts/init");
}

void cGame::ShutdownApplication()
{
    if (world)
    {
        world->Release();
        RemoveChild(world);
        delete world;
        world = nullptr;
    }
    delete level;
    level = nullptr;
    delete profile;
    profile = nullptr;
    DeleteCatalogues();
}

void cGame::Tick(float dt)
{
    if (!world) return;
    world->ApplyPostedChanges(); // what a load on the job thread left for this thread
    if (state == kStateLoading) return;
    world->Update(dt, dt);
    world->UpdateTransform(cMatrix4(), true);
}

void cGame::SetLevel(cLevel* newLevel)
{
    if (newLevel == level) return;
    delete level;
    level = newLevel;
}

bool cGame::IsMenuLevel() const
{
    return level && state != kStateLoading && level->GetStringProperty("Type") == "menu";
}

ceFlower* cGame::GetFlower(int kind) const
{
    return kind >= 0 && kind < kFlowerKinds ? flowers[kind] : nullptr;
}

void cGame::LoadFlowerCatalogue()
{
    for (int kind = 0; kind < kFlowerKinds; kind++)
    {
        flowers[kind] = NEW ceFlower();
        flowers[kind]->cSearchable::SetName(cString("flower_") + cString::FromInt(kind, -2));
        flowers[kind]->RunFile(cString("Scripts/Flowers/flower_") + cString::FromInt(kind, -2));
    }
}

void cGame::LoadItemCatalogue()
{
    items.DeleteAll();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Data/Scripts/Items/*.vsc", &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do
    {
        cString file(found.cFileName);
        if (file.GetLength() <= 4) continue;
        cString itemName = file.Left(file.GetLength() - 4);
        // never initialised: the definition's properties without a model or parts
        ceItem* item = NEW ceItem();
        item->Load(itemName);
        item->cSearchable::SetName(itemName);
        items.AddUnique(item);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void cGame::DeleteCatalogues()
{
    for (ceFlower*& flower : flowers)
    {
        delete flower;
        flower = nullptr;
    }
    items.DeleteAll();
    levels.DeleteAll();
}

void cGame::AddToLevelCatalogue(cLevel* catalogueLevel)
{
    catalogueLevel->cSearchable::SetName(catalogueLevel->GetLevelName());
    levels.AddUnique(catalogueLevel);
}

void cGame::LoadWorld(const cString& worldName)
{
    state = kStateLoading; // from here on this thread leaves the world alone
    // what the frames themselves read is settled here, on this thread: the renderer's layer list gets the
    // world's layer, and the layer stops being drawn before the job thread empties its tree
    if (!world->IsBuilt()) world->CreateBodyClasses();
    if (world->GetLayer()) world->GetLayer()->SetVisible(false);
    if (GetJobHandler())
        GetJobHandler()->AddJob(this, kJobLoadWorld, cString("LoadWorld \"") + worldName + "\"");
    else
        BuildWorld(worldName);
}

void cGame::BuildWorld(const cString& worldName)
{
    BeginWorld();
    world->RunFile(cString("Worlds/") + worldName);
    EndWorld();
}

void cGame::BeginWorld()
{
    state = kStateLoading;
    if (!world->IsBuilt())
        world->CreateBodyClasses();
    else
        world->Clear();
    world->fogType = 0;
    world->fogColor = 0xFF000000u;
    world->fogStart = 0;
    world->fogEnd = 1000;
    world->SpawnPresets();
}

void cGame::EndWorld()
{
    world->OnWorldLoaded();
    state = kStatePlaying;
}

cString cGame::SaveWorldScript()
{
    cString text;
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* entity = world->GetChild(i);
        if (!IsSavedEntity(entity) || entity->GetType() == "ITEM") continue;
        cString entityName = QuoteForSave(entity->GetName(), nullptr);
        if (entityName.GetLength() != entity->GetName().GetLength()) continue;
        text += (cString("SpawnEntity \"") + entityName + "\" " + entity->GetType() + "\r\n").CStr();
    }
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* entity = world->GetChild(i);
        if (!IsSavedEntity(entity)) continue;
        cString entityName = QuoteForSave(entity->GetName(), nullptr);
        if (entityName.GetLength() != entity->GetName().GetLength())
        {
            Log(cString("Cannot save entity '") + entity->GetName() +
                    "'. Its name holds quotes or line ends.",
                2);
            continue;
        }
        text += (cString("\r\n> \"") + entityName + "\"\r\n").CStr();
        text += entity->SaveScript("\t", true).CStr();
        text += "\t<\r\n";
    }
    return text;
}

bool cGame::SaveWorld(const cString& worldName)
{
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files || !world) return false;
    cString text = SaveWorldScript();
    cFS_File* file = files->Open(cString("Worlds/") + worldName + ".vsc");
    file->FreeBuffer();
    file->SetPosition(0);
    file->Write(uint32_t(text.GetLength()), text.CStr());
    files->Close(file);
    return true;
}

void cGame::RequestQuit()
{
    // there is no fade to wait for yet, so the first request already quits
    quitting = true;
    SetQuitRequested(true);
}

void cGame::DoJob(cJob* job)
{
    if (job->GetId() == kJobLoadWorld && job->GetArgumentCount() > 0)
        BuildWorld(job->GetArgument(0)->GetText());
}

void cGame::WriteConfig()
{
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return;
    cFS_File* file = files->Open("@Morvane\\Quillmoor\\config.vsc");
    file->FreeBuffer();
    file->SetPosition(0);
    file->WriteLine("screensize " + cString::FromInt(GetScreenWidth(), 0) + " " +
                    cString::FromInt(GetScreenHeight(), 0));
    file->WriteLine(IsWindowed() ? "fullscreen 0" : "fullscreen 1");
    file->WriteLine(HasCustomCursors() ? "customcursors 1" : "customcursors 0");
    // without a sound device a reset keeps silence, so the file says what the next start would hear
    cSoundManager* sound = GetSoundManager();
    bool silent = sound && !sound->HasDevice();
    file->WriteLine("SFXVolume " + cString::FromFloat(silent ? 0.0f : GetEffectsVolume(), 0, 2));
    file->WriteLine("MusicVolume " + cString::FromFloat(silent ? 0.0f : GetMusicVolume(), 0, 2));
    files->Close(file);
}
