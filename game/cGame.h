// The game application as the engine shell needs it: the application object named "Game" of type "GAME",
// with the game's commands registered and quitting handled. It builds no world, screens or profiles yet:
// those come with the game application itself.
#pragma once

#include "core/cOstra.h"

class cGame : public cOstra
{
public:
    cGame();
    ~cGame() override;

    void OnCommand(cCommand* command) override;
    void InitApplication() override;     // runs the start script
    void ShutdownApplication() override; // nothing to release yet
    void Tick(float dt) override;
    void RequestQuit() override;
    void RegisterCommands() override;
    void DoJob(cJob* job) override;

    void WriteConfig(); // "config.vsc" in the user folder

private:
    bool quitting; // a quit was asked for; a second request quits at once
};
