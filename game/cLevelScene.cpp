// The level's scene commands: movie bars, screen fades, camera moves, actors, queen messages and screen
// texts.
#include "game/cLevel.h"

#include "core/cCommand.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"

namespace
{
cGameInterface* Hud()
{
    cGameWorld* world = GetGameWorld();
    return world ? world->GetHud() : nullptr;
}
} // namespace

void cLevel::CommandMovie(cCommand* command)
{
    cGameInterface* hud = Hud();
    if (command->GetArgument(0)->GetFloat() != 0.0f)
    {
        if (!hud) return;
        hud->ShowMovieBars(true, loading);
        started = false;
        return;
    }
    if (hud)
    {
        if (skipTime != 0.0f) EndSkip();
        hud->ShowMovieBars(false, loading);
    }
    SetProperty("ShowShopItems", 0);
}

void cLevel::CommandFade(cCommand* command)
{
    if (skipTime != 0.0f) return;
    if (cGameInterface* hud = Hud())
        hud->FadeScreen(uint32_t(command->GetArgument(0)->GetInt()), command->GetArgument(1)->GetFloat());
}

void cLevel::CommandCam(cCommand* command)
{
    (void)command;
}

void cLevel::CommandCamT(cCommand* command)
{
    (void)command;
}

void cLevel::CommandActor(cCommand* command)
{
    (void)command;
}

void cLevel::CommandTalk(cCommand* command)
{
    (void)command;
}

void cLevel::CommandGuiText(cCommand* command)
{
    (void)command;
}
