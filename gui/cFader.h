// A full-screen cover of one colour whose opacity, the level, runs between 0 (clear) and 1 (covered) at a
// set speed. The GUI root keeps three of them; callers start fades and poll the state. A fader is
// mouse-transparent and has no handler, so it never takes input.
#pragma once

#include "gui/cInterfaceObject.h"

#include <cstdint>

class cRectangle;

enum FaderState
{
    FADER_FADINGIN = 0,
    FADER_FADINGOUT = 1,
    FADER_CLEAR = 2,
    FADER_COVERED = 3,
};

class cFader : public cInterfaceObject
{
public:
    cFader();

    void Update(float step, float dt) override;
    void Build() override;
    void DestroyVisuals() override;
    void Rebuild() override;

    void Cover();                // covered from the next update on
    void FadeIn(float seconds);  // from the current level; no time covers at once
    void FadeOut(float seconds); // from the current level; no time clears at once
    void SetColor(uint32_t argb) { color = argb; }
    uint32_t GetColor() const { return color; }
    int GetState() const { return state; }
    float GetLevel() const { return level; }
    cRectangle* GetRectangle() const { return rectangle; }

private:
    uint32_t color; // its alpha is the alpha at level 1
    float level;
    float speed; // level per second
    int state;
    cRectangle* rectangle; // in the model list
};
