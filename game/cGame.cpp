#include "game/cGame.h"

#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"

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
} // namespace

cGame::cGame() : quitting(false)
{
    type = "GAME";
    name = "Game";
    title = "Quillmoor";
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
    case kLoadWorldSave:
    case kSaveWorld:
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
    RunFile(IsEditorRunning() ? "scripts/initeditor" : "scripts/init");
}

void cGame::ShutdownApplication()
{
}

void cGame::Tick(float dt)
{
    (void)dt;
}

void cGame::RequestQuit()
{
    // there is no fade to wait for yet, so the first request already quits
    quitting = true;
    SetQuitRequested(true);
}

void cGame::DoJob(cJob* job)
{
    (void)job;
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
    file->WriteLine("SFXVolume " + cString::FromFloat(GetEffectsVolume(), 0, 2));
    file->WriteLine("MusicVolume " + cString::FromFloat(GetMusicVolume(), 0, 2));
    files->Close(file);
}
