// The in-game HUD as the world and its entities use it: a full-screen root widget of the GUI layer with its
// mode, its cinematic movie bars, the tooltip it shows and its hint-box queue. The world creates and owns it
// and is its event handler; the HUD's own panels, shop and messages are the HUD's work.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "gui/cEventHandler.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cGameInterface : public cInterfaceObject, public cEventHandler
{
public:
    static constexpr int kPriority = 10;

    cGameInterface();

    void OnEvent(cInterfaceObject* sender, int code, int id, float a, float b, cInterfaceObject* c) override;

    // 0 off, 1 level intro (2 after 2 s), 2 intro pause (3 after 1 s), 3 playing, 4 finished, 5 level end
    // (4 after 8 s), 7 shop; the transitional modes hand over in the HUD's update
    void SetMode(int newMode);
    int GetMode() const { return mode; }
    float GetModeTimer() const { return modeTimer; }
    void Update(float step, float dt) override; // the mode timer, while the world is not paused
    void ShowMovieBars(bool show, bool immediate);
    bool AreMovieBarsShown() const { return movieBars; }
    bool WereMovieBarsPlacedAtOnce() const { return movieBarsAtOnce; } // the last change did not slide
    void RequestHintBox(int kind, const cString& textId);              // the box is busy from then on
    bool IsHintBoxBusy() const { return hintBoxBusy; }
    void ShowOrderFlowers(int flower1, int flower2, int flower3); // -1 none
    int GetOrderFlower(int i) const { return orderFlowers[i]; }
    void FadeScreen(uint32_t colour, float seconds); // 0 seconds: the colour at once

    // the last fade asked for, and how many were asked
    uint32_t fadeColour = 0;
    float fadeSeconds = 0;
    int fades = 0;

    struct cHintRequest
    {
        int kind;
        cString textId;
    };

    cString shownTooltipTitle; // the tooltip lines the HUD shows now
    cString shownTooltipText;
    cArray<cHintRequest*> hintRequests; // owned, oldest first
    int events;                         // events that reached the HUD's own handler
    bool hintBoxBusy;                   // a box is pending or showing; the HUD's update clears it

    ~cGameInterface() override;

private:
    int mode;
    int nextMode;    // entered when the mode timer runs out
    float modeTimer; // seconds left in a transitional mode; 0 when no change is pending
    bool movieBars;
    bool movieBarsAtOnce;
    int orderFlowers[3];
};
