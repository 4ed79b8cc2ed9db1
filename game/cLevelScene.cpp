// The level's scene commands: movie bars, screen fades, camera moves, actors, queen messages and screen
// texts. While the level fast-forwards they drop what only shows (fades, messages, texts, new actors) and cut
// camera pans to a second.
#include "game/cLevel.h"

#include "core/cCommand.h"
#include "core/cTextData.h"
#include "render/cRenderer.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceCamera.h"
#include "world/ceTextHolder.h"

namespace
{
// the translation of the entity's world matrix, from the local matrices up to the world: right also before
// the first frame has transformed what a loading script spawned
cVector3 EntityPosition(cBody* entity)
{
    // Begins in the entity's own space and lifts the matrix one parent at a time, so after the
    // loop it maps straight to the world.
    cMatrix4 m = entity->GetLocalMatrix();
    // Parents that are not bodies have no matrix to add and are stepped over, but the walk goes on
    // to whatever stands above them.
    for (cModule* up = entity->GetParent(); up; up = up->GetParent())
        if (cBody* body = dynamic_cast<cBody*>(up)) m = cMatrix4::MultiplyAffine(m, body->GetLocalMatrix());
    return cVector3(m.m[12], m.m[13], m.m[14]);
}

// a screen text of guitext: spawned, given the menu font when asked, shown for its hold and set drifting
void ShowScreenText(cGameWorld* world, int style, bool menuFont, const cVector3& where, const cString& text,
                    float size, uint32_t top, uint32_t bottom, float hold, float drift)
{
    ceTextHolder* holder = dynamic_cast<ceTextHolder*>(world->SpawnEntity("Text", "TEXTHOLDER"));
    if (!holder) return;
    if (menuFont) holder->SetFont("menufont_02");
    holder->Show(false, style, 1, hold, 1, true, where, text, size, top, bottom);
    // Only the sliding texts pass a drift; a fading or zooming text passes 0 and stays where it
    // was put.
    if (drift != 0.0f) holder->SetVelocity(cVector3(drift, 0, 0));
}
} // namespace

// Argument 0 switches the bars: any number but zero begins a movie scene, zero ends it.
void cLevel::CommandMovie(cCommand* command)
{
    cGameInterface* hud = Hud();
    if (Number(command, 0) != 0.0f)
    {
        if (!hud) return;
        hud->ShowMovieBars(true, loading);
        // With started cleared, the stage 5 lesson in ShowLessonArrow holds back its arrow.
        started = false;
        return;
    }
    if (hud)
    {
        // The end of the movie is also where a running fast-forward stops. It is ended before the
        // bars are taken away.
        if (skipTime != 0.0f) EndSkip();
        hud->ShowMovieBars(false, loading);
    }
    // This stands outside the interface check, so the property is reset even when there is no
    // interface to update.
    SetProperty("ShowShopItems", 0);
}

void cLevel::CommandFade(cCommand* command)
{
    if (skipTime != 0.0f) return;
    if (cGameInterface* hud = Hud()) hud->FadeScreen(Hex(command, 0), Number(command, 1));
}

void cLevel::CommandCam(cCommand* command)
{
    CameraCommand(command, false);
}

void cLevel::CommandCamT(cCommand* command)
{
    CameraCommand(command, true);
}

// Argument 1 names the entity to aim at, while argument 2 depends on the action: a flag for an
// immediate "jump", a duration for a "pan". An unknown action, a missing camera or an unknown
// entity leaves the camera as it is.
void cLevel::CameraCommand(cCommand* command, bool look)
{
    cGameWorld* world = GetGameWorld();
    ceCamera* camera = world ? world->GetCamera() : nullptr;
    if (!camera) return;
    const cString& action = Text(command, 0);
    bool jump = action == "jump";
    if (!jump && action != "pan") return;
    cBody* entity = world->FindEntity(Text(command, 1));
    if (!entity) return;
    // The position is taken once, so the camera goes to where the entity stands now and does not
    // follow it afterwards.
    cVector3 p = EntityPosition(entity);
    if (jump)
    {
        bool atOnce = Number(command, 2) != 0.0f;
        if (look)
            camera->SetCameraLookTarget(p, atOnce);
        else
        {
            camera->SetCameraPosition(p, atOnce);
            // Only an immediate change of place stills the wobble; a jump of the look target, or
            // one that is not immediate, leaves it running.
            if (atOnce) camera->SetWobble(0, 0, 0, 0);
        }
        return;
    }
    // The argument itself is overwritten before either call below reads it, so a pan written as 5
    // is carried out as 1. The threshold is 1, not merely nonzero: a pan issued while skipTime is
    // 0.5 keeps its own length.
    if (skipTime >= 1.0f) command->GetArgument(2)->Set("1");
    if (look)
        camera->LookAtOverTime(p, Number(command, 2));
    else
        camera->MoveToOverTime(p, Number(command, 2));
}

void cLevel::CommandActor(cCommand* command)
{
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    const cString& action = Text(command, 0);
    const cString& name = Text(command, 1);
    if (action == "create")
    {
        // An actor dropped here is not found by later commands that name it, and those then end
        // quietly at the null check below. Actors that already exist still obey while the level
        // fast-forwards.
        if (skipTime != 0.0f) return;
        if (ceBug* bug = dynamic_cast<ceBug*>(world->SpawnBug(name, Text(command, 2), 0, Text(command, 3))))
            bug->MakeScriptedActor();
        return;
    }
    cBody* entity = world->FindEntity(name);
    ceBug* actor = entity && entity->GetType() == "BUG" ? dynamic_cast<ceBug*>(entity) : nullptr;
    if (!actor) return;
    // For "say", argument 3 is the time if it is above 3, otherwise argument 4 is: 5 and 2 give 5,
    // while 3 and 2 give 2. An action that matches no branch does nothing.
    if (action == "dir")
        actor->SetTargetObjectName(Text(command, 2));
    else if (action == "say")
        actor->Say(GetText(Text(command, 2)),
                   Number(command, 3) > 3 ? Number(command, 3) : Number(command, 4));
    else if (action == "flyto")
        actor->FlyTo(Text(command, 2), Number(command, 3));
    else if (action == "destroy")
        actor->Kill();
    else if (action == "noshadow")
        actor->DisableShadow();
    else if (action == "hit")
        actor->Hit(Number(command, 3), false);
}

void cLevel::CommandTalk(cCommand* command)
{
    if (skipTime != 0.0f) return;
    if (cGameInterface* hud = Hud()) hud->RequestHintBox(Whole(command, 0), Text(command, 1));
}

// The arguments are kind, text id, size, x, y, top colour, bottom colour, hold and font switch, in
// that order.
void cLevel::CommandGuiText(cCommand* command)
{
    if (skipTime != 0.0f) return;
    int kind = Whole(command, 0);
    cGameWorld* world = GetGameWorld();
    // Kinds outside 0 to 4 end here, so the default branch of the switch below can only be kind 4.
    if (kind < 0 || kind > 4 || !world) return;
    cString text = GetText(Text(command, 1));
    float size = Number(command, 2);
    uint32_t top = Hex(command, 5), bottom = Hex(command, 6);
    float hold = Number(command, 7);
    bool menuFont = kind <= 2 && Whole(command, 8) == 0;
    cRenderer* renderer = cRenderer::GetRenderer();
    // With a width of 1920, an x of 800 gives 960 + 800 - 800 = 960, the middle of the screen; a y
    // of 0 gives 600.
    int width = renderer ? renderer->GetVirtualWidth() : 0;
    // x from the left edge of a centred area 1600 wide, y from the middle of the screen
    cVector3 anchor(float(width / 2) + Number(command, 3) - 800, Number(command, 4) + 600, 0);
    switch (kind)
    {
    case 0:
        ShowScreenText(world, ceTextHolder::kSlideFromLeft, menuFont, anchor, text, size, top, bottom, hold,
                       8);
        break;
    case 1:
        ShowScreenText(world, ceTextHolder::kSlideFromRight, menuFont, anchor, text, size, top, bottom, hold,
                       -8);
        break;
    case 2:
    {
        // two lines that cross at the anchor halfway through their lives
        int feed = text.Find('\n');
        // Without a line feed the left line is a single space and the whole text comes from the
        // right. With one, the text is split at the first feed, which belongs to neither half.
        cString first = feed < 0 ? cString(" ") : text.Left(feed);
        cString second = feed < 0 ? text : text.MidToEnd(feed + 1);
        // Half of the life, hold + 2, at the drift speed of 8. For a hold of 3 each line starts 20
        // units away and needs 2.5 of its 5 seconds to reach the anchor.
        float travel = 4 * (hold + 2);
        ShowScreenText(world, ceTextHolder::kSlideFromLeft, menuFont,
                       cVector3(anchor.x - travel, anchor.y - size / 2, 0), first, size, top, bottom, hold,
                       8);
        ShowScreenText(world, ceTextHolder::kSlideFromRight, menuFont,
                       cVector3(anchor.x + travel, anchor.y + size / 2, 0), second, size, top, bottom, hold,
                       -8);
        break;
    }
    case 3:
        ShowScreenText(world, ceTextHolder::kFade, false, anchor, text, size, top, bottom, hold, 0);
        break;
    default:
        ShowScreenText(world, ceTextHolder::kZoom, false, anchor, text, size, top, bottom, hold, 0);
        break;
    }
}
