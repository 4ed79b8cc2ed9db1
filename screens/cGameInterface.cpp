#include "screens/cGameInterface.h"

#include "base/cMemoryPool.h"
#include "world/cGameWorld.h"

cGameInterface::cGameInterface()
    : events(0), hintBoxBusy(false), mode(0), nextMode(0), modeTimer(0), movieBars(false),
      movieBarsAtOnce(false), orderFlowers{-1, -1, -1}
{
    type = "GAMEINTERFACE";
    cSearchable::SetName("GameInterface");
    SetWidgetId(0);
    SetMouseTransparent(false);
    SetKey(kPriority);
}

cGameInterface::~cGameInterface()
{
    // the GUI root deletes its roots when the display goes; the world must not use or delete this again
    if (cGameWorld* world = GetGameWorld()) world->ForgetHud(this);
    for (int i = 0; i < hintRequests.GetCount(); i++)
        delete hintRequests[i];
    hintRequests.Clear();
}

void cGameInterface::OnEvent(cInterfaceObject* sender, int code, int id, float a, float b,
                             cInterfaceObject* c)
{
    (void)sender, (void)code, (void)id, (void)a, (void)b, (void)c;
    events++;
}

void cGameInterface::SetMode(int newMode)
{
    if (newMode == mode) return;
    // the intro, its pause and the level end hand over to the next mode after their time
    struct Handover
    {
        int from, to;
        float seconds;
    };
    static const Handover handovers[] = {{1, 2, 2.0f}, {2, 3, 1.0f}, {5, 4, 8.0f}};
    modeTimer = 0;
    for (const Handover& h : handovers)
        if (h.from == newMode)
        {
            nextMode = h.to;
            modeTimer = h.seconds;
        }
    mode = newMode;
}

void cGameInterface::Update(float step, float dt)
{
    cGameWorld* world = GetGameWorld();
    if (modeTimer != 0 && !(world && world->paused))
    {
        modeTimer -= dt;
        if (modeTimer <= 0)
        {
            modeTimer = 0;
            SetMode(nextMode);
        }
    }
    cInterfaceObject::Update(step, dt);
}

void cGameInterface::ShowMovieBars(bool show, bool immediate)
{
    // the bars slide in the HUD's own animation; whether they are up is what the garden needs to know
    if (movieBars == show) return;
    movieBars = show;
    movieBarsAtOnce = immediate;
}

void cGameInterface::RequestHintBox(int kind, const cString& textId)
{
    hintRequests.Add(NEW cHintRequest{kind, textId});
    hintBoxBusy = true;
}

void cGameInterface::ShowOrderFlowers(int flower1, int flower2, int flower3)
{
    orderFlowers[0] = flower1;
    orderFlowers[1] = flower2;
    orderFlowers[2] = flower3;
}

void cGameInterface::FadeScreen(uint32_t colour, float seconds)
{
    // the full-screen fader is the HUD's own; the request is what the level needs to be heard
    fadeColour = colour;
    fadeSeconds = seconds;
    fades++;
}
